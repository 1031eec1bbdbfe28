// The button matrix's data, shared by its API and its drawing.
#pragma once

#include "lv_internal.h"

#include <vector>

namespace zel::lv {

struct BtnmExt : ObjExt {
    const char** map = nullptr;
    std::vector<lv_btnmatrix_ctrl_t> ctrl;  // one a button
    std::vector<uint16_t> row;              // row of each button
    std::vector<uint16_t> textIndex;        // index of each button's text in map
    uint16_t rows = 0;
    uint16_t sel = LV_BTNMATRIX_BTN_NONE;
};

// Each shown button as an ITEMS part (`id` = its index): its rectangle in
// its state (CHECKED, DISABLED, and on the selected one PRESSED, FOCUSED,
// FOCUS_KEY, EDITED as the matrix has them), then its text centred.
void btnmatrixDrawMain(lv_obj_t* obj, lv_draw_ctx_t* ctx);

}  // namespace zel::lv
