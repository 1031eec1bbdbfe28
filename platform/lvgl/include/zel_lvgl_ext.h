/*
 * Additions of this graphics layer build that the stock API does not have.
 * Valid C99 and C++.
 */
#ifndef ZEL_LVGL_EXT_H
#define ZEL_LVGL_EXT_H

#include "lvgl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Deletes every timer whose user data is `user_data`, but those calling
 * `keep` (NULL: none kept): for code that goes while timers it handed a
 * pointer to are left. */
void zel_lv_timer_del_by_user_data(const void * user_data, lv_timer_cb_t keep);

/* Removes every event callback of `obj` registered with `user_data`. */
void zel_lv_obj_remove_event_cb_by_user_data(lv_obj_t * obj, const void * user_data);
/* The same for every user data of `sorted` (`count` pointers in ascending
 * address order), in one pass over the object's callbacks. */
void zel_lv_obj_remove_event_cb_by_user_data_in(lv_obj_t * obj, const void * const * sorted, size_t count);

/* Millisecond tick source. NULL selects the steady clock counted from
 * lv_init (a wall-clock step never stalls timers). Tests install a fake one
 * to drive time; the board may install its own tick. */
void zel_lv_tick_set_source(uint32_t (*source)(void));

/* Registers an in-memory display of w x h pixels (no draw buffer needed);
 * the first display registered becomes the default. NULL on bad sizes. */
lv_disp_t * zel_lv_headless_display_create(lv_coord_t w, lv_coord_t h);

/* The last frame a headless display showed: *w x *h words 0xFFRRGGBB, rows
 * top first, in the display's current orientation. NULL for other
 * displays. Valid until the next refresh or rotation. */
const lv_color_t * zel_lv_headless_display_frame(lv_disp_t * disp, lv_coord_t * w, lv_coord_t * h);

/* A headless display's flush hook: called after each area of a refresh is
 * in the frame (screen coordinates of the display's current orientation);
 * `last` is true for the last area of that refresh. NULL removes it. A
 * desktop window copies the areas and shows the picture at the last one. */
typedef void (*zel_lv_flush_hook_t)(lv_disp_t * disp, const lv_area_t * area, bool last, void * user);
void zel_lv_headless_display_set_flush_hook(lv_disp_t * disp, zel_lv_flush_hook_t hook, void * user);

/* A point on the display's (rotated) screen turned into the panel's
 * unrotated coordinates, as pointer readers report them. */
lv_point_t zel_lv_disp_screen_to_panel(lv_disp_t * disp, lv_point_t point);

/* Every screen and layer of every display, the shown ones or not, by
 * `index` from 0; NULL past the last. For code that looks through all
 * objects there are. */
lv_obj_t * zel_lv_screen_at(uint32_t index);

/* Writes w x h pixels of 0xAARRGGBB words (a snapshot's data) to `path`:
 * a PNG with alpha when `flag` is false, a JPEG (quality 90, alpha dropped)
 * when true. Written under a temporary name in the same folder and renamed
 * into place: a reader never sees a partial file. True only when the file
 * is complete. */
bool save_png(const char * path, const void * data, uint32_t w, uint32_t h, bool flag);

/* Label: the text flags it lays its text out with: LV_TEXT_FLAG_RECOLOR
 * while recolouring, EXPAND in the scrolling long modes, FIT while the text
 * sets its width (content width that no layout overrides). */
lv_text_flag_t lv_label_get_text_flags(const lv_obj_t * obj);

/* Button matrix: the number of buttons (the "\n" entries not counted), and
 * a button's area relative to the object's outer top-left corner
 * ((0, 0, -1, -1) out of range). */
uint16_t lv_btnmatrix_get_btn_count(const lv_obj_t * obj);
void lv_btnmatrix_get_btn_area(const lv_obj_t * obj, uint16_t btn_id, lv_area_t * area);

/* A pointer's previous raw point: while it stays pressed, the point its
 * reader reported (unrotated, unclamped) at the reading before the current
 * one; at the first pressed reading, that reading's own point. (0, 0) for
 * NULL and other device types. */
void lv_indev_get_last_raw_point(const lv_indev_t * indev, lv_point_t * point);

/* The driver record a device was registered with (NULL for NULL): a host
 * may wrap its read callback. */
lv_indev_drv_t * zel_lv_indev_get_driver(lv_indev_t * indev);

/* Key beep of the on-screen keyboard: the input method calls the stored
 * callback (with no arguments) on each key press. NULL removes it. Returns
 * 0. Safe from any thread. */
typedef void (*zel_lv_beep_cb_t)(void);
int init_beep_handler(zel_lv_beep_cb_t handler);
/* Called by the input method on a key press: runs the stored callback, if
 * any. */
void zel_lv_key_beep(void);

/* ------------------------------------------------------------ picture files
 * One decoder for PNG (libpng), JPEG (libjpeg-turbo) and uncompressed BMP
 * files, from a file or from memory. Every decode reads the declared size
 * first and refuses a width or height of 0, and more pixels than the
 * caller's budget, before it allocates anything. Safe from any thread (no
 * shared state). */

typedef enum {
    ZEL_LV_IMG_OK = 0,
    ZEL_LV_IMG_ERR_ARG,         /* a NULL argument */
    ZEL_LV_IMG_ERR_IO,          /* missing, unreadable or not a regular file */
    ZEL_LV_IMG_ERR_FORMAT,      /* neither PNG, JPEG nor BMP */
    ZEL_LV_IMG_ERR_UNSUPPORTED, /* a kind of PNG, JPEG or BMP not read here
                                   (run-length or embedded BMP data ...) */
    ZEL_LV_IMG_ERR_SIZE,        /* a width or height of 0 */
    ZEL_LV_IMG_ERR_BUDGET,      /* more pixels than the caller allows */
    ZEL_LV_IMG_ERR_CORRUPT,     /* damaged or truncated data */
    ZEL_LV_IMG_ERR_NOMEM        /* the pixels could not be allocated */
} zel_lv_img_res_t;

typedef struct {
    uint32_t w;
    uint32_t h;
    /* w * h pixels, rows top first, each 0xAARRGGBB (as lv_color_t.full)
     * with straight (not premultiplied) alpha; NULL after an info call. */
    uint32_t * argb;
} zel_lv_img_t;

/* Decodes a picture. `max_pixels` is the caller's budget for w * h. On
 * success `out` holds the picture (release it with zel_lv_img_free); on any
 * other result `out` is all zero. */
zel_lv_img_res_t zel_lv_img_decode_file(const char * path, uint64_t max_pixels, zel_lv_img_t * out);
zel_lv_img_res_t zel_lv_img_decode_mem(const void * data, size_t size, uint64_t max_pixels,
                                       zel_lv_img_t * out);

/* Reads only the header: fills out->w and out->h (out->argb stays NULL).
 * The same checks as a decode, without decoding the pixels. */
zel_lv_img_res_t zel_lv_img_info_file(const char * path, uint64_t max_pixels, zel_lv_img_t * out);
zel_lv_img_res_t zel_lv_img_info_mem(const void * data, size_t size, uint64_t max_pixels,
                                     zel_lv_img_t * out);

/* Frees the pixels and zeroes the struct; NULL and empty structs are fine. */
void zel_lv_img_free(zel_lv_img_t * img);

/* A short English text for a result ("ok", "truncated or damaged data" ...). */
const char * zel_lv_img_strerror(zel_lv_img_res_t res);

/* A style property of `part` resolved as the object shows it in `state`
 * (its own states, not its current ones; inherited values still come from
 * the ancestors as they are). */
lv_style_value_t zel_lv_obj_get_style_prop_in_state(const lv_obj_t * obj, lv_part_t part, lv_state_t state,
                                                    lv_style_prop_t prop);

/* Table: selects a cell from code, silently (no event); a row or column
 * outside the grid stores LV_TABLE_CELL_NONE for both. */
void lv_table_set_selected_cell(lv_obj_t * obj, uint16_t row, uint16_t col);
/* Table: the height of a row as laid out now (0 outside the grid). */
lv_coord_t lv_table_get_row_height(lv_obj_t * obj, uint16_t row);

/* Text area pre-input hook: called with the text area and the text about
 * to be inserted before text typed on the input method or by a KEY event
 * goes in; returning false refuses the whole insertion (nothing changes,
 * no event). With the pre-input flag set it also checks add_char and
 * add_text from program code; a new text area has the flag clear.
 * lv_textarea_set_text is never checked. NULL removes the hook. */
typedef bool (*zel_lv_textarea_pre_input_cb_t)(lv_obj_t * ta, const char * txt);
void lv_textarea_set_pre_input_cb(lv_obj_t * obj, zel_lv_textarea_pre_input_cb_t cb);
zel_lv_textarea_pre_input_cb_t lv_textarea_get_pre_input_cb(const lv_obj_t * obj);
void lv_textarea_set_pre_input_flag(lv_obj_t * obj, bool en);
bool lv_textarea_get_pre_input_flag(const lv_obj_t * obj);

/* Chart: what the stock API keeps in the object. Division-line counts;
 * zoom (256 = 1x); the range of an axis; the tick record of axis `index`
 * (0 primary Y, 1 primary X, 2 secondary Y, 3 secondary X; NULL beyond),
 * live and writable; a one-byte trend flag stored for the trend widgets. */
void lv_chart_get_div_line_count(lv_obj_t * obj, uint8_t * hdiv, uint8_t * vdiv);
uint16_t lv_chart_get_zoom_x(const lv_obj_t * obj);
uint16_t lv_chart_get_zoom_y(const lv_obj_t * obj);
void lv_chart_get_range(lv_obj_t * obj, lv_chart_axis_t axis, lv_coord_t * min, lv_coord_t * max);
lv_chart_tick_dsc_t * lv_chart_get_tick_dsc(lv_obj_t * obj, uint8_t index);
void lv_chart_set_trend_flag(lv_obj_t * obj, uint8_t flag);
uint8_t lv_chart_get_trend_flag(const lv_obj_t * obj);

/* ------------------------------------------------------------ input method
 * One default on-screen input method: child 0 the key area (a button
 * matrix), child 1 the candidate area (hidden while empty). Created hidden
 * on the active screen, full width and half the screen high at the bottom;
 * the callers show, hide and place it. Its areas join no group and take no
 * click focus. A key activation beeps (zel_lv_key_beep), asks the custom
 * handler (true: handled), then: OK sends VALUE_CHANGED to the attached
 * text area, close sends CANCEL, backspace/left/right edit, mode keys switch
 * maps, any other key replaces the selection and types its text through the
 * text area's pre-input hook and filters (no VALUE_CHANGED). */
lv_obj_t * zel_ime_get_def(void);
/* NULL detaches; deleting the attached text area detaches it. */
void zel_ime_set_ta(lv_obj_t * ta);
lv_obj_t * zel_ime_get_ta(void);
/* 0 lower case, 1 upper case, 2 number pad, 3 pinyin, 4 symbols with the
 * special keys, 5 the custom map (0 while none is set); others: 0.
 * Pinyin with a source: letters collect in a buffer, the candidate area
 * shows the buffer, then the characters read that way a page at a time
 * ("<" and ">" turn pages); a tapped candidate (space: the first) is typed
 * through the hook and empties the buffer; backspace shortens the buffer,
 * OK types its letters, close empties it. Without a source letters are
 * typed directly. */
void zel_ime_set_mode(uint8_t mode);
/* Deletes the default input method; an attached text area gets CANCEL
 * first. */
void zel_ime_del_def(void);
/* Adds the key area (and the candidate area while shown) to the group and
 * focuses the key area in edit mode. Focus moves between the attached text
 * area and these areas send the text area neither DEFOCUSED nor FOCUSED. */
void zel_ime_group_add(lv_group_t * group);
void zel_ime_group_remove(void);
/* Special key n (0-7) of the symbols map shows `label` and types `text`;
 * a NULL label hides it; other n are ignored. */
void zel_ime_set_special_key(const char * label, const char * text, int n);
/* Kept by pointer (button-matrix format): the caller keeps them alive.
 * NULL returns to none. */
void init_custom_map(const char ** map);
void init_custom_map_ctrl(const uint16_t * ctrl);
/* Called with each activated key's text; true ends its handling. */
void init_custom_handler(bool (*handler)(const char * key));
/* Stored only. */
void set_open_ime_once(bool en);
bool get_open_ime_once(void);
/* Fonts of candidates / Latin key texts; NULL: the built-in 14-pixel font. */
void zel_fnt_set_def(const lv_font_t * font);
void zel_fnt_set_def_en(const lv_font_t * font);
/* Where the pinyin mode finds the syllable of a GB2312 code (row * 100 +
 * column: upper case without tone, "?" for none); NULL: none. The host sets
 * it (the simulated board does in zel_simboard_init). */
void zel_ime_set_pinyin_source(const char * (*source)(unsigned code));

/* Media player: the companion object the layer keeps beside the player
 * (NULL for other objects). Showing or hiding a player means doing the same
 * to its companion. */
lv_obj_t * lv_ffmpeg_player_get_companion(const lv_obj_t * obj);
/* The value last given to lv_ffmpeg_player_set_auto_restart (false for
 * other objects). */
bool lv_ffmpeg_player_get_auto_restart(const lv_obj_t * obj);
/* Media player, process-wide: how many bytes handed to the audio play
 * callback the output still holds (negative: unknown). With it the players
 * hold their pictures to the sound as it is heard; without it they keep the
 * sound no further ahead of their own clock than one hand-over. NULL removes
 * it. Called on the players' worker threads. */
void lv_ffmpeg_set_audio_device_delay_cb(int (*cb)(void));
/* Media player, process-wide: a medium whose pictures are larger than
 * w x h is refused (3840 x 2160 unless set). */
void lv_ffmpeg_set_max_picture(int w, int h);
/* Media player, process-wide: how long a camera or a network source may
 * take to open, and to give each packet, in ms (3000 unless set). */
void lv_ffmpeg_set_open_timeout(int ms);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZEL_LVGL_EXT_H */
