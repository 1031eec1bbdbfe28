/*
 * Graphics layer: option-picking objects. Included by lvgl.h; valid C99 and
 * C++. User-interface thread only.
 *
 * Programmatic selection is silent; a user's pick sends VALUE_CHANGED with
 * `param` pointing at the uint32_t index, also when it is already selected.
 */
/* Included alone, it takes lvgl.h first, which brings this file in at its
 * own place. */
#include "lvgl.h"

#ifndef ZEL_LV_OPTION_WIDGETS_H
#define ZEL_LV_OPTION_WIDGETS_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- button matrix */

#define LV_BTNMATRIX_BTN_NONE 0xFFFF

typedef uint16_t lv_btnmatrix_ctrl_t;
enum {
    _LV_BTNMATRIX_WIDTH = 0x0007,            /* width units 1..7 (0 counts as 1) */
    LV_BTNMATRIX_CTRL_HIDDEN = 0x0008,       /* keeps its place, not shown or pressed */
    LV_BTNMATRIX_CTRL_NO_REPEAT = 0x0010,    /* no VALUE_CHANGED on long-press repeats */
    LV_BTNMATRIX_CTRL_DISABLED = 0x0020,     /* never sends */
    LV_BTNMATRIX_CTRL_CHECKABLE = 0x0040,
    LV_BTNMATRIX_CTRL_CHECKED = 0x0080,
    LV_BTNMATRIX_CTRL_CLICK_TRIG = 0x0100,   /* sends on release instead of on press */
    LV_BTNMATRIX_CTRL_POPOVER = 0x0200,      /* stored only */
    LV_BTNMATRIX_CTRL_RECOLOR = 0x1000,
    LV_BTNMATRIX_CTRL_CUSTOM_1 = 0x4000,
    LV_BTNMATRIX_CTRL_CUSTOM_2 = 0x8000
};

extern const lv_obj_class_t lv_btnmatrix_class;

lv_obj_t * lv_btnmatrix_create(lv_obj_t * parent);
/* `map`: button texts, "\n" starts a row, "" ends the map. Kept by pointer:
 * the caller keeps it (and its texts) alive while it is set. Resets the
 * control bits and the selection. */
void lv_btnmatrix_set_map(lv_obj_t * obj, const char * map[]);
/* One entry a button (not for the "\n" entries); copied. */
void lv_btnmatrix_set_ctrl_map(lv_obj_t * obj, const lv_btnmatrix_ctrl_t ctrl_map[]);
/* Out of range selects none. */
void lv_btnmatrix_set_selected_btn(lv_obj_t * obj, uint16_t btn_id);
uint16_t lv_btnmatrix_get_selected_btn(const lv_obj_t * obj);
/* NULL out of range. */
const char * lv_btnmatrix_get_btn_text(const lv_obj_t * obj, uint16_t btn_id);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZEL_LV_OPTION_WIDGETS_H */
