// The roller's data, shared by its API and its drawing.
#pragma once

#include "lv_internal.h"

#include <string>

namespace zel::lv {

// Copies of the options an infinite roller shows, the selection kept in
// the middle one.
constexpr uint16_t kRollerPages = 7;

struct RollerExt : ObjExt {
    std::string options;   // as set
    std::string shown;     // what the wheel shows (repeated when infinite)
    uint16_t option_cnt = 0;
    uint16_t sel = 0;      // index among the options
    uint8_t mode = LV_ROLLER_MODE_NORMAL;
    // The wheel: the row of `shown` in the middle times the row height,
    // minus the drag in progress (what the renderer draws).
    lv_coord_t offset = 0;
    lv_coord_t drag_y = 0; // pointer movement since the press
    bool moved = false;
};

// The SELECTED band across the middle row, the options as centred rows
// moved by the wheel's offset, and the text inside the band again in the
// band's text colour.
void rollerDrawMain(lv_obj_t* obj, lv_draw_ctx_t* ctx);

}  // namespace zel::lv
