// What the input method needs of the text area beyond the public API. Not
// part of the public C API.
#pragma once

#include "lvgl.h"

namespace zel::lv {

// Inserts text typed on the input method at the cursor, in place of the
// selection when there is one: the pre-input hook (whatever its flag) and
// the filters apply; a refusal leaves the text and the selection as they
// were; no event. True when the text changed.
bool textareaTypeText(lv_obj_t* ta, const char* txt);
// Whether the cursor shows now (focused and in the shown phase of its
// blink).
bool textareaCursorShown(const lv_obj_t* ta);
// The placeholder (DRAW_MAIN, under the label) and the cursor (DRAW_POST).
void textareaDrawMain(lv_obj_t* obj, lv_draw_ctx_t* ctx);
void textareaDrawPost(lv_obj_t* obj, lv_draw_ctx_t* ctx);

}  // namespace zel::lv
