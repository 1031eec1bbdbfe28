/*
 * Graphics layer: object tree, geometry, events, timers and displays.
 *
 * Names, types and constant values follow the LVGL 8.3 API that the system
 * is written against: 32-bit coordinates, 32-bit colours (0xAARRGGBB),
 * UTF-8 text. This header is valid C99 and C++; everything here is called
 * from the user-interface thread only.
 */
#ifndef ZEL_LVGL_H
#define ZEL_LVGL_H

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- basics */

typedef int32_t lv_coord_t;
typedef uint8_t lv_opa_t;
typedef uint8_t lv_res_t;

enum {
    LV_RES_INV = 0, /* the object was deleted or the action failed */
    LV_RES_OK = 1
};

enum {
    LV_OPA_TRANSP = 0,
    LV_OPA_COVER = 255
};

typedef enum {
    LV_ANIM_OFF = 0,
    LV_ANIM_ON = 1
} lv_anim_enable_t;

typedef union {
    struct {
        uint8_t blue;
        uint8_t green;
        uint8_t red;
        uint8_t alpha;
    } ch;
    uint32_t full; /* 0xAARRGGBB */
} lv_color_t;

static inline lv_color_t lv_color_make(uint8_t r, uint8_t g, uint8_t b)
{
    lv_color_t c;
    c.full = 0xFF000000u | ((uint32_t)r << 16) | ((uint32_t)g << 8) | (uint32_t)b;
    return c;
}

static inline lv_color_t lv_color_hex(uint32_t c)
{
    lv_color_t r;
    r.full = 0xFF000000u | (c & 0x00FFFFFFu);
    return r;
}

typedef struct {
    lv_coord_t x;
    lv_coord_t y;
} lv_point_t;

/* Inclusive on both ends: a 10 px wide area has x2 = x1 + 9. */
typedef struct {
    lv_coord_t x1;
    lv_coord_t y1;
    lv_coord_t x2;
    lv_coord_t y2;
} lv_area_t;

/* Coordinates carry a 2-bit type tag above bit 29 so that sizes can encode
 * percentages and "size to content" in one 32-bit number. */
#define _LV_COORD_TYPE_SHIFT (29U)
#define _LV_COORD_TYPE_MASK (3 << _LV_COORD_TYPE_SHIFT)
#define _LV_COORD_TYPE_PX (0 << _LV_COORD_TYPE_SHIFT)
#define _LV_COORD_TYPE_SPEC (1 << _LV_COORD_TYPE_SHIFT)
#define _LV_COORD_TYPE_PX_NEG (3 << _LV_COORD_TYPE_SHIFT)
#define _LV_COORD_TYPE(x) ((x) & _LV_COORD_TYPE_MASK)
#define _LV_COORD_PLAIN(x) ((x) & ~_LV_COORD_TYPE_MASK)
#define LV_COORD_IS_PX(x) (_LV_COORD_TYPE(x) == _LV_COORD_TYPE_PX || _LV_COORD_TYPE(x) == _LV_COORD_TYPE_PX_NEG)
#define LV_COORD_IS_SPEC(x) (_LV_COORD_TYPE(x) == _LV_COORD_TYPE_SPEC)
#define LV_COORD_SET_SPEC(x) ((x) | _LV_COORD_TYPE_SPEC)
#define LV_COORD_MAX ((1 << _LV_COORD_TYPE_SHIFT) - 1)
#define LV_COORD_MIN (-LV_COORD_MAX)
#define LV_PCT(x) ((x) < 0 ? LV_COORD_SET_SPEC(1000 - (x)) : LV_COORD_SET_SPEC(x))
#define LV_COORD_IS_PCT(x) (LV_COORD_IS_SPEC(x) && _LV_COORD_PLAIN(x) <= 2000)
#define LV_COORD_GET_PCT(x) (_LV_COORD_PLAIN(x) > 1000 ? 1000 - _LV_COORD_PLAIN(x) : _LV_COORD_PLAIN(x))
#define LV_SIZE_CONTENT LV_COORD_SET_SPEC(2001)

void lv_init(void);
void lv_deinit(void);
bool lv_is_initialized(void);

void * lv_mem_alloc(size_t size);
void lv_mem_free(void * data);
void * lv_mem_realloc(void * data, size_t new_size);
int lv_snprintf(char * buffer, size_t count, const char * format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

/* Log levels handed to the print callback. */
#define LV_LOG_LEVEL_TRACE 0
#define LV_LOG_LEVEL_INFO 1
#define LV_LOG_LEVEL_WARN 2
#define LV_LOG_LEVEL_ERROR 3

/* Receives finished text: `text` is never a format string. */
typedef void (*lv_log_print_g_cb_t)(int8_t level, const char * file, uint32_t line, const char * func,
                                    const char * text);
void lv_log_register_print_cb(lv_log_print_g_cb_t print_cb);

uint32_t lv_tick_get(void);
/* Milliseconds since `prev_tick`, modulo 2^32 so a wrapped tick still counts. */
uint32_t lv_tick_elaps(uint32_t prev_tick);

/* ---------------------------------------------------------------- objects */

typedef struct _lv_obj_t lv_obj_t;
typedef struct _lv_obj_class_t lv_obj_class_t;
typedef struct _lv_disp_t lv_disp_t;

typedef uint32_t lv_obj_flag_t;
enum {
    LV_OBJ_FLAG_HIDDEN = (1L << 0),
    LV_OBJ_FLAG_CLICKABLE = (1L << 1),
    LV_OBJ_FLAG_CLICK_FOCUSABLE = (1L << 2),
    LV_OBJ_FLAG_CHECKABLE = (1L << 3),
    LV_OBJ_FLAG_SCROLLABLE = (1L << 4),
    LV_OBJ_FLAG_SCROLL_ELASTIC = (1L << 5),
    LV_OBJ_FLAG_SCROLL_MOMENTUM = (1L << 6),
    LV_OBJ_FLAG_SCROLL_ONE = (1L << 7),
    LV_OBJ_FLAG_SCROLL_CHAIN_HOR = (1L << 8),
    LV_OBJ_FLAG_SCROLL_CHAIN_VER = (1L << 9),
    LV_OBJ_FLAG_SCROLL_ON_FOCUS = (1L << 10),
    LV_OBJ_FLAG_SCROLL_WITH_ARROW = (1L << 11),
    LV_OBJ_FLAG_SNAPPABLE = (1L << 12),
    LV_OBJ_FLAG_PRESS_LOCK = (1L << 13),
    LV_OBJ_FLAG_EVENT_BUBBLE = (1L << 14),
    LV_OBJ_FLAG_GESTURE_BUBBLE = (1L << 15),
    LV_OBJ_FLAG_ADV_HITTEST = (1L << 16),
    LV_OBJ_FLAG_IGNORE_LAYOUT = (1L << 17),
    LV_OBJ_FLAG_FLOATING = (1L << 18),
    LV_OBJ_FLAG_OVERFLOW_VISIBLE = (1L << 19)
};

typedef uint16_t lv_state_t;
enum {
    LV_STATE_DEFAULT = 0x0000,
    LV_STATE_CHECKED = 0x0001,
    LV_STATE_FOCUSED = 0x0002,
    LV_STATE_FOCUS_KEY = 0x0004,
    LV_STATE_EDITED = 0x0008,
    LV_STATE_HOVERED = 0x0010,
    LV_STATE_PRESSED = 0x0020,
    LV_STATE_SCROLLED = 0x0040,
    LV_STATE_DISABLED = 0x0080,
    LV_STATE_ANY = 0xFFFF
};

typedef uint32_t lv_part_t;
enum {
    LV_PART_MAIN = 0x000000,
    LV_PART_SCROLLBAR = 0x010000,
    LV_PART_INDICATOR = 0x020000,
    LV_PART_KNOB = 0x030000,
    LV_PART_SELECTED = 0x040000,
    LV_PART_ITEMS = 0x050000,
    LV_PART_TICKS = 0x060000,
    LV_PART_CURSOR = 0x070000,
    LV_PART_ANY = 0x0F0000
};

/* A part ORed with a state. */
typedef uint32_t lv_style_selector_t;

typedef uint8_t lv_align_t;
enum {
    LV_ALIGN_DEFAULT = 0,
    LV_ALIGN_TOP_LEFT,
    LV_ALIGN_TOP_MID,
    LV_ALIGN_TOP_RIGHT,
    LV_ALIGN_BOTTOM_LEFT,
    LV_ALIGN_BOTTOM_MID,
    LV_ALIGN_BOTTOM_RIGHT,
    LV_ALIGN_LEFT_MID,
    LV_ALIGN_RIGHT_MID,
    LV_ALIGN_CENTER,
    LV_ALIGN_OUT_TOP_LEFT,
    LV_ALIGN_OUT_TOP_MID,
    LV_ALIGN_OUT_TOP_RIGHT,
    LV_ALIGN_OUT_BOTTOM_LEFT,
    LV_ALIGN_OUT_BOTTOM_MID,
    LV_ALIGN_OUT_BOTTOM_RIGHT,
    LV_ALIGN_OUT_LEFT_TOP,
    LV_ALIGN_OUT_LEFT_MID,
    LV_ALIGN_OUT_LEFT_BOTTOM,
    LV_ALIGN_OUT_RIGHT_TOP,
    LV_ALIGN_OUT_RIGHT_MID,
    LV_ALIGN_OUT_RIGHT_BOTTOM
};

/* The plain object's class; every widget class derives from it. */
extern const lv_obj_class_t lv_obj_class;

/* parent NULL creates a new screen on the default display. */
lv_obj_t * lv_obj_create(lv_obj_t * parent);
void lv_obj_del(lv_obj_t * obj);
void lv_obj_clean(lv_obj_t * obj);
void lv_obj_set_parent(lv_obj_t * obj, lv_obj_t * parent);
lv_obj_t * lv_obj_get_parent(const lv_obj_t * obj);
lv_obj_t * lv_obj_get_screen(const lv_obj_t * obj);
lv_disp_t * lv_obj_get_disp(const lv_obj_t * obj);
/* Negative ids count from the end (-1 is the last child); out of range gives NULL. */
lv_obj_t * lv_obj_get_child(const lv_obj_t * obj, int32_t id);
uint32_t lv_obj_get_child_cnt(const lv_obj_t * obj);
/* Position among the parent's children, 0xFFFFFFFF without a parent. */
uint32_t lv_obj_get_index(const lv_obj_t * obj);
void lv_obj_move_to_index(lv_obj_t * obj, int32_t index);
void lv_obj_move_foreground(lv_obj_t * obj);
bool lv_obj_is_valid(const lv_obj_t * obj);
bool lv_obj_is_visible(const lv_obj_t * obj);
void lv_obj_set_user_data(lv_obj_t * obj, void * user_data);
void * lv_obj_get_user_data(lv_obj_t * obj);
bool lv_obj_check_type(const lv_obj_t * obj, const lv_obj_class_t * class_p);
bool lv_obj_has_class(const lv_obj_t * obj, const lv_obj_class_t * class_p);
const lv_obj_class_t * lv_obj_get_class(const lv_obj_t * obj);
void lv_obj_invalidate(const lv_obj_t * obj);
/* Asks the object again how far it draws past its box (REFR_EXT_DRAW_SIZE,
 * param lv_coord_t *: raise it, never lower it). */
void lv_obj_refresh_ext_draw_size(lv_obj_t * obj);

void lv_obj_add_flag(lv_obj_t * obj, lv_obj_flag_t f);
void lv_obj_clear_flag(lv_obj_t * obj, lv_obj_flag_t f);
/* True when all bits of `f` are set. */
bool lv_obj_has_flag(const lv_obj_t * obj, lv_obj_flag_t f);
void lv_obj_add_state(lv_obj_t * obj, lv_state_t state);
void lv_obj_clear_state(lv_obj_t * obj, lv_state_t state);
bool lv_obj_has_state(const lv_obj_t * obj, lv_state_t state);
lv_state_t lv_obj_get_state(const lv_obj_t * obj);

/* ---------------------------------------------------------------- geometry */

void lv_obj_set_pos(lv_obj_t * obj, lv_coord_t x, lv_coord_t y);
void lv_obj_set_x(lv_obj_t * obj, lv_coord_t x);
void lv_obj_set_y(lv_obj_t * obj, lv_coord_t y);
void lv_obj_set_size(lv_obj_t * obj, lv_coord_t w, lv_coord_t h);
void lv_obj_set_width(lv_obj_t * obj, lv_coord_t w);
void lv_obj_set_height(lv_obj_t * obj, lv_coord_t h);
void lv_obj_set_content_width(lv_obj_t * obj, lv_coord_t w);
void lv_obj_set_content_height(lv_obj_t * obj, lv_coord_t h);
void lv_obj_set_layout(lv_obj_t * obj, uint32_t layout);
void lv_obj_mark_layout_as_dirty(lv_obj_t * obj);
void lv_obj_update_layout(const lv_obj_t * obj);
void lv_obj_set_align(lv_obj_t * obj, lv_align_t align);
void lv_obj_align(lv_obj_t * obj, lv_align_t align, lv_coord_t x_ofs, lv_coord_t y_ofs);
/* base NULL aligns to the parent. */
void lv_obj_align_to(lv_obj_t * obj, const lv_obj_t * base, lv_align_t align, lv_coord_t x_ofs,
                     lv_coord_t y_ofs);
void lv_obj_center(lv_obj_t * obj);
void lv_obj_move_to(lv_obj_t * obj, lv_coord_t x, lv_coord_t y);
void lv_obj_set_ext_click_area(lv_obj_t * obj, lv_coord_t size);
bool lv_obj_refresh_self_size(lv_obj_t * obj);

lv_coord_t lv_obj_get_x(const lv_obj_t * obj);
lv_coord_t lv_obj_get_y(const lv_obj_t * obj);
lv_coord_t lv_obj_get_width(const lv_obj_t * obj);
lv_coord_t lv_obj_get_height(const lv_obj_t * obj);
lv_coord_t lv_obj_get_content_width(const lv_obj_t * obj);
lv_coord_t lv_obj_get_content_height(const lv_obj_t * obj);
void lv_obj_get_coords(const lv_obj_t * obj, lv_area_t * coords);
lv_coord_t lv_obj_get_scroll_x(const lv_obj_t * obj);
lv_coord_t lv_obj_get_scroll_y(const lv_obj_t * obj);

/* ---------------------------------------------------------------- events */

typedef enum {
    LV_EVENT_ALL = 0,
    LV_EVENT_PRESSED,
    LV_EVENT_PRESSING,
    LV_EVENT_PRESS_LOST,
    LV_EVENT_SHORT_CLICKED,
    LV_EVENT_LONG_PRESSED,
    LV_EVENT_LONG_PRESSED_REPEAT,
    LV_EVENT_CLICKED,
    LV_EVENT_RELEASED,
    LV_EVENT_SCROLL_BEGIN,
    LV_EVENT_SCROLL_END,
    LV_EVENT_SCROLL,
    LV_EVENT_GESTURE,
    LV_EVENT_KEY,
    LV_EVENT_FOCUSED,
    LV_EVENT_DEFOCUSED,
    LV_EVENT_LEAVE,
    LV_EVENT_HIT_TEST,
    LV_EVENT_COVER_CHECK,
    LV_EVENT_REFR_EXT_DRAW_SIZE,
    LV_EVENT_DRAW_MAIN_BEGIN,
    LV_EVENT_DRAW_MAIN,
    LV_EVENT_DRAW_MAIN_END,
    LV_EVENT_DRAW_POST_BEGIN,
    LV_EVENT_DRAW_POST,
    LV_EVENT_DRAW_POST_END,
    LV_EVENT_DRAW_PART_BEGIN,
    LV_EVENT_DRAW_PART_END,
    LV_EVENT_VALUE_CHANGED,
    LV_EVENT_INSERT,
    LV_EVENT_REFRESH,
    LV_EVENT_READY,
    LV_EVENT_CANCEL,
    LV_EVENT_DELETE,
    LV_EVENT_CHILD_CHANGED,
    LV_EVENT_CHILD_CREATED,
    LV_EVENT_CHILD_DELETED,
    LV_EVENT_SCREEN_UNLOAD_START,
    LV_EVENT_SCREEN_LOAD_START,
    LV_EVENT_SCREEN_LOADED,
    LV_EVENT_SCREEN_UNLOADED,
    LV_EVENT_SIZE_CHANGED,
    LV_EVENT_STYLE_CHANGED,
    LV_EVENT_LAYOUT_CHANGED,
    LV_EVENT_GET_SELF_SIZE,
    _LV_EVENT_LAST
} lv_event_code_t;

/* The record every callback receives. The fields up to the flag bits are
 * read by the widget layer; the rest is private. */
typedef struct _lv_event_t {
    lv_obj_t * target;
    lv_obj_t * current_target;
    lv_event_code_t code;
    void * user_data;
    void * param;
    unsigned int deleted : 1;
    unsigned int stop_processing : 1;
    unsigned int stop_bubbling : 1;
    struct _lv_event_t * prev; /* private: the dispatch this one is nested in */
} lv_event_t;

typedef void (*lv_event_cb_t)(lv_event_t * e);
typedef struct _lv_event_dsc_t lv_event_dsc_t;

/* filter LV_EVENT_ALL receives every code. */
lv_event_dsc_t * lv_obj_add_event_cb(lv_obj_t * obj, lv_event_cb_t event_cb, lv_event_code_t filter,
                                     void * user_data);
/* Removes the earliest registration of `event_cb`; true when one was removed. */
bool lv_obj_remove_event_cb(lv_obj_t * obj, lv_event_cb_t event_cb);
/* LV_RES_INV when the target was deleted during the dispatch. */
lv_res_t lv_event_send(lv_obj_t * obj, lv_event_code_t event_code, void * param);
lv_event_code_t lv_event_get_code(lv_event_t * e);
lv_obj_t * lv_event_get_target(lv_event_t * e);
lv_obj_t * lv_event_get_current_target(lv_event_t * e);
void * lv_event_get_user_data(lv_event_t * e);
void * lv_event_get_param(lv_event_t * e);
void lv_event_stop_bubbling(lv_event_t * e);

/* ---------------------------------------------------------------- timers */

struct _lv_timer_t;
typedef void (*lv_timer_cb_t)(struct _lv_timer_t *);

typedef struct _lv_timer_t {
    uint32_t period;       /* ms between runs */
    uint32_t last_run;     /* tick of the last run */
    lv_timer_cb_t timer_cb;
    void * user_data;
    int32_t repeat_count;  /* -1 endless, n > 0 runs left */
    unsigned int paused : 1;
} lv_timer_t;

lv_timer_t * lv_timer_create(lv_timer_cb_t timer_xcb, uint32_t period, void * user_data);
void lv_timer_del(lv_timer_t * timer);
void lv_timer_pause(lv_timer_t * timer);
void lv_timer_resume(lv_timer_t * timer);
void lv_timer_reset(lv_timer_t * timer);
void lv_timer_ready(lv_timer_t * timer);
void lv_timer_set_period(lv_timer_t * timer, uint32_t period);
void lv_timer_set_repeat_count(lv_timer_t * timer, int32_t repeat_count);
/* Runs the due timers and settles pending layout; returns the ms until the
 * next timer is due (0xFFFFFFFF when none is). */
uint32_t lv_timer_handler(void);

#include "lv_font.h"
#include "lv_flex_scroll.h"
#include "lv_style_anim.h"
#include "lv_img.h"
#include "lv_draw.h"
#include "lv_canvas.h"
#include "lv_basic_widgets.h"
#include "lv_value_widgets.h"
#include "lv_option_widgets.h"
#include "lv_extra_widgets.h"
#include "lv_textarea.h"
#include "lv_chart.h"
#include "lv_ffmpeg.h"

/* ---------------------------------------------------------------- display */

typedef struct _lv_disp_draw_buf_t {
    void * buf1;
    void * buf2;
    void * buf_act;
    uint32_t size; /* in pixels */
    volatile int flushing;      /* a flush not yet acknowledged (set before flush_cb) */
    volatile int flushing_last; /* that flush ends its refresh */
} lv_disp_draw_buf_t;

typedef struct _lv_disp_drv_t {
    lv_coord_t hor_res;
    lv_coord_t ver_res;
    lv_disp_draw_buf_t * draw_buf;
    void (*flush_cb)(struct _lv_disp_drv_t * disp_drv, const lv_area_t * area, lv_color_t * color_p);
    unsigned int sw_rotate : 1;
    unsigned int rotated : 2; /* 0..3: 0, 90, 180, 270 degrees */
    unsigned int full_refresh : 1;
    void * user_data;
} lv_disp_drv_t;

/* Areas are drawn compact (stride = area width) into buf_act, an area
 * larger than the buffer in bands of whole rows; with buf2 the buffers take
 * turns. A buffer is drawn into again only after lv_disp_flush_ready. */
void lv_disp_draw_buf_init(lv_disp_draw_buf_t * draw_buf, void * buf1, void * buf2, uint32_t size_in_px_cnt);
void lv_disp_drv_init(lv_disp_drv_t * driver);
/* The driver record is used in place and must outlive the display. */
lv_disp_t * lv_disp_drv_register(lv_disp_drv_t * driver);
/* The flush of the last area is done: its buffer may be drawn into again.
 * Safe from any thread (the flush callback's own included). */
void lv_disp_flush_ready(lv_disp_drv_t * disp_drv);
/* Redraws what is dirty at once (NULL: every display); the displays' own
 * timers do it every 30 ms. */
void lv_refr_now(lv_disp_t * disp);
lv_disp_t * lv_disp_get_default(void);
/* NULL means the default display in the functions below. */
lv_coord_t lv_disp_get_hor_res(lv_disp_t * disp);
lv_coord_t lv_disp_get_ver_res(lv_disp_t * disp);
void lv_disp_set_rotation(lv_disp_t * disp, uint8_t rotation);
lv_obj_t * lv_disp_get_scr_act(lv_disp_t * disp);
lv_obj_t * lv_disp_get_layer_top(lv_disp_t * disp);
lv_obj_t * lv_disp_get_layer_sys(lv_disp_t * disp);

static inline lv_obj_t * lv_scr_act(void) { return lv_disp_get_scr_act(lv_disp_get_default()); }
static inline lv_obj_t * lv_layer_top(void) { return lv_disp_get_layer_top(lv_disp_get_default()); }
static inline lv_obj_t * lv_layer_sys(void) { return lv_disp_get_layer_sys(lv_disp_get_default()); }

#ifdef __cplusplus
} /* extern "C" */
#endif

#include "lv_indev_group.h"

#endif /* ZEL_LVGL_H */
