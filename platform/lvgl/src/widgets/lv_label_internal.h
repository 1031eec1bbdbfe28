// The label's data and the letter geometry the text area builds on. Not part
// of the public C API.
#pragma once

#include <string>

#include "lv_internal.h"

namespace zel::lv {

struct LabelExt : ObjExt {
    std::string text;
    uint8_t long_mode = LV_LABEL_LONG_WRAP;
    bool recolor = false;
    uint32_t sel_start = LV_LABEL_TEXT_SELECTION_OFF;  // letters
    uint32_t sel_end = LV_LABEL_TEXT_SELECTION_OFF;
    lv_point_t offset{0, 0};  // where a scrolling text has moved to
};

LabelExt* labelExt(const lv_obj_t* obj);

// The label class's DRAW_MAIN (after the base rectangle).
void labelDrawMain(lv_obj_t* obj, lv_draw_ctx_t* ctx);
// Starts again, or stops, the scrolling of a SCROLL or SCROLL_CIRCULAR
// label: it moves only while its text does not fit and its speed is not 0.
void labelRefreshScroll(lv_obj_t* obj);

// Position of the top-left corner of letter `letter_id` (a letter index; the
// text's length gives the place after the last letter), relative to the
// label's content box, as the text is laid out in it.
void labelLetterPos(lv_obj_t* obj, uint32_t letter_id, lv_point_t* pos);
// Index of the letter under `pos` (relative to the content box): a point
// left of or above the text gives the first letter of that line or the
// text; right of a line's end, the place after its last letter.
uint32_t labelLetterOn(lv_obj_t* obj, const lv_point_t* pos);
// Inserts `txt` before letter `pos` (past the end: appends), and removes
// `cnt` letters from letter `pos`; both measure the label again.
void labelInsText(lv_obj_t* obj, uint32_t pos, const char* txt);
void labelCutText(lv_obj_t* obj, uint32_t pos, uint32_t cnt);

}  // namespace zel::lv
