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

/* ---------------------------------------------------------------- roller */

typedef uint8_t lv_roller_mode_t;
enum {
    LV_ROLLER_MODE_NORMAL = 0,
    LV_ROLLER_MODE_INFINITE = 1 /* the options repeat for endless spinning */
};

extern const lv_obj_class_t lv_roller_class;

lv_obj_t * lv_roller_create(lv_obj_t * parent);
/* "\n"-separated options, copied; an empty line is an option. Selects the
 * first. */
void lv_roller_set_options(lv_obj_t * obj, const char * options, lv_roller_mode_t mode);
/* The index changes at once; LV_ANIM_ON moves the wheel there animated.
 * Beyond the last option selects the last. */
void lv_roller_set_selected(lv_obj_t * obj, uint16_t sel_opt, lv_anim_enable_t anim);
uint16_t lv_roller_get_selected(const lv_obj_t * obj);
uint16_t lv_roller_get_option_cnt(const lv_obj_t * obj);
/* Height of `row_cnt` rows (line height and line space) and the border. */
void lv_roller_set_visible_row_count(lv_obj_t * obj, uint8_t row_cnt);

/* ---------------------------------------------------------------- dropdown */

#define LV_DROPDOWN_POS_LAST 0xFFFF

extern const lv_obj_class_t lv_dropdown_class;
extern const lv_obj_class_t lv_dropdownlist_class;

/* Its list exists from creation, hidden, on the dropdown's screen. */
lv_obj_t * lv_dropdown_create(lv_obj_t * parent);
/* Copies `option` in before option `pos` (LV_DROPDOWN_POS_LAST or past the
 * end: last). */
void lv_dropdown_add_option(lv_obj_t * obj, const char * option, uint32_t pos);
/* No options left; selects 0. */
void lv_dropdown_clear_options(lv_obj_t * obj);
/* Beyond the last option selects the last. */
void lv_dropdown_set_selected(lv_obj_t * obj, uint16_t sel_opt);
uint16_t lv_dropdown_get_selected(const lv_obj_t * obj);
uint16_t lv_dropdown_get_option_cnt(const lv_obj_t * obj);
/* The selected option's text into `buf`, cut to at most size - 1 bytes at
 * a UTF-8 letter boundary and always terminated; size 0 writes nothing; ""
 * without options. */
void lv_dropdown_get_selected_str(const lv_obj_t * obj, char * buf, uint32_t buf_size);
/* Kept by pointer: the caller keeps the text alive while it is set. NULL:
 * none. */
void lv_dropdown_set_symbol(lv_obj_t * obj, const void * symbol);
const char * lv_dropdown_get_symbol(lv_obj_t * obj);
/* Where the list opens: LV_DIR_BOTTOM (default), TOP, LEFT or RIGHT. */
void lv_dropdown_set_dir(lv_obj_t * obj, lv_dir_t dir);
lv_dir_t lv_dropdown_get_dir(const lv_obj_t * obj);
void lv_dropdown_set_selected_highlight(lv_obj_t * obj, bool en);
bool lv_dropdown_get_selected_highlight(lv_obj_t * obj);
/* Shows the list on top of its screen beside the box (flipped to the other
 * side when it does not fit), as wide as the box, with the selected option
 * in view; close hides it. */
void lv_dropdown_open(lv_obj_t * obj);
void lv_dropdown_close(lv_obj_t * obj);
/* The list object (made again if it was deleted). */
lv_obj_t * lv_dropdown_get_list(lv_obj_t * obj);

/* ---------------------------------------------------------------- list */

extern const lv_obj_class_t lv_btn_class;
extern const lv_obj_class_t lv_list_class;
extern const lv_obj_class_t lv_list_btn_class;

/* A scrollable flex column. */
lv_obj_t * lv_list_create(lv_obj_t * parent);
/* Appends a button holding an image of `icon` (a symbol text or a path)
 * when given, then a label of `txt` when given. */
lv_obj_t * lv_list_add_btn(lv_obj_t * list, const void * icon, const char * txt);
/* The text of the button's first label, "" without one. */
const char * lv_list_get_btn_text(lv_obj_t * list, lv_obj_t * btn);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZEL_LV_OPTION_WIDGETS_H */
