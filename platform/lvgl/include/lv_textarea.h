/*
 * Graphics layer: text area. Included by lvgl.h; valid C99 and C++.
 * User-interface thread only.
 *
 * A scrollable box holding a label (lv_textarea_get_label) with a cursor
 * (part LV_PART_CURSOR; the selection is the label's LV_PART_SELECTED).
 * Positions count characters. Outside password mode the text is the
 * label's text: lv_label_set_text on the label changes it too.
 *
 * Events: VALUE_CHANGED is sent only for a change of the text that a KEY
 * event caused (a keypad through its group, or lv_group_send_data), once
 * per change, while the device that caused it is active. Program calls
 * (set_text, add_char, add_text, del_char, del_char_forward) never send it.
 * ENTER in one-line mode sends READY instead of inserting a line break.
 *
 * Filters: the accepted characters and the maximum length apply to every
 * insertion, character by character. The pre-input hook (zel_lvgl_ext.h)
 * may refuse typed insertions as a whole.
 */
/* Included alone, it takes lvgl.h first, which brings this file in at its
 * own place. */
#include "lvgl.h"

#ifndef ZEL_LV_TEXTAREA_H
#define ZEL_LV_TEXTAREA_H

#ifdef __cplusplus
extern "C" {
#endif

#define LV_TEXTAREA_CURSOR_LAST (0x7FFF)

extern const lv_obj_class_t lv_textarea_class;

lv_obj_t * lv_textarea_create(lv_obj_t * parent);
/* Replaces the text (filters do not apply); the cursor goes to the end. */
void lv_textarea_set_text(lv_obj_t * obj, const char * txt);
/* The real text, also in password mode. */
const char * lv_textarea_get_text(const lv_obj_t * obj);
/* `c`: one character's UTF-8 bytes packed first byte lowest (an ASCII
 * character is its own code). Inserted at the cursor. */
void lv_textarea_add_char(lv_obj_t * obj, uint32_t c);
void lv_textarea_add_text(lv_obj_t * obj, const char * txt);
/* Deletes the character before / after the cursor. */
void lv_textarea_del_char(lv_obj_t * obj);
void lv_textarea_del_char_forward(lv_obj_t * obj);
/* Shown (when drawn) while the text is empty; copied. */
void lv_textarea_set_placeholder_text(lv_obj_t * obj, const char * txt);
const char * lv_textarea_get_placeholder_text(lv_obj_t * obj);
/* Copied; NULL or "" accepts every character. */
void lv_textarea_set_accepted_chars(lv_obj_t * obj, const char * list);
const char * lv_textarea_get_accepted_chars(lv_obj_t * obj);
/* In characters; 0: no limit. */
void lv_textarea_set_max_length(lv_obj_t * obj, uint32_t num);
uint32_t lv_textarea_get_max_length(lv_obj_t * obj);
/* The label shows one bullet a character; a typed character stays visible
 * for the show time. */
void lv_textarea_set_password_mode(lv_obj_t * obj, bool en);
bool lv_textarea_get_password_mode(const lv_obj_t * obj);
/* In ms, 1 500 by default; 0: a typed character is masked at once. */
void lv_textarea_set_password_show_time(lv_obj_t * obj, uint16_t time);
uint16_t lv_textarea_get_password_show_time(lv_obj_t * obj);
/* No wrapping, content height of one line; ENTER sends READY. */
void lv_textarea_set_one_line(lv_obj_t * obj, bool en);
bool lv_textarea_get_one_line(const lv_obj_t * obj);
/* LV_TEXTAREA_CURSOR_LAST or beyond the end: the end. */
void lv_textarea_set_cursor_pos(lv_obj_t * obj, int32_t pos);
uint32_t lv_textarea_get_cursor_pos(const lv_obj_t * obj);
/* A press places the cursor at the letter under the pointer (default on). */
void lv_textarea_set_cursor_click_pos(lv_obj_t * obj, bool en);
bool lv_textarea_get_cursor_click_pos(lv_obj_t * obj);
/* A pointer drag selects text (default off). */
void lv_textarea_set_text_selection(lv_obj_t * obj, bool en);
bool lv_textarea_get_text_selection(lv_obj_t * obj);
bool lv_textarea_text_is_selected(const lv_obj_t * obj);
void lv_textarea_clear_selection(lv_obj_t * obj);
void lv_textarea_cursor_right(lv_obj_t * obj);
void lv_textarea_cursor_left(lv_obj_t * obj);
void lv_textarea_cursor_down(lv_obj_t * obj);
void lv_textarea_cursor_up(lv_obj_t * obj);
lv_obj_t * lv_textarea_get_label(const lv_obj_t * obj);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZEL_LV_TEXTAREA_H */
