// The dropdown's data, shared by its API and its drawing.
#pragma once

#include "lv_internal.h"

#include <string>
#include <vector>

namespace zel::lv {

struct DropdownExt : ObjExt {
    std::vector<std::string> options;
    uint16_t sel = 0;
    uint16_t highlight = 0;  // the option marked in the open list
    const char* symbol = LV_SYMBOL_DOWN;
    lv_dir_t dir = LV_DIR_BOTTOM;
    bool selected_highlight = true;
    lv_obj_t* list = nullptr;
    uint64_t list_serial = 0;
};

struct DropdownListExt : ObjExt {
    lv_obj_t* dropdown = nullptr;
    uint64_t dropdown_serial = 0;
};

// The box: the selected option at the left, the symbol at the right end.
void dropdownDrawMain(lv_obj_t* obj, lv_draw_ctx_t* ctx);
// The open list: its options, the highlighted one on the SELECTED part
// (CHECKED, and PRESSED while the list is pressed) with its text again in
// that part's colour.
void dropdownListDrawMain(lv_obj_t* list, lv_obj_t* dropdown, lv_draw_ctx_t* ctx);

}  // namespace zel::lv
