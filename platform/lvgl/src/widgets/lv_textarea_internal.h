// What the input method needs of the text area beyond the public API. Not
// part of the public C API.
#pragma once

#include "lvgl.h"

namespace zel::lv {

// Inserts text typed on the input method at the cursor: the pre-input hook
// (whatever its flag) and the filters apply; no event. True when the text
// changed.
bool textareaTypeText(lv_obj_t* ta, const char* txt);
// Whether the cursor shows now (focused and in the shown phase of its
// blink).
bool textareaCursorShown(const lv_obj_t* ta);

}  // namespace zel::lv
