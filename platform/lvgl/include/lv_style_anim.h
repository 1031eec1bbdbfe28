/*
 * Styles and animations of the graphics layer. Included by lvgl.h after the
 * object declarations; valid C99 and C++. User-interface thread only.
 */
/* Included alone, it takes lvgl.h first, which brings this file in at its
 * own place. */
#include "lvgl.h"

#ifndef ZEL_LV_STYLE_ANIM_H
#define ZEL_LV_STYLE_ANIM_H

#include "lv_style_props.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- value types */

typedef uint8_t lv_blend_mode_t;
enum {
    LV_BLEND_MODE_NORMAL = 0,
    LV_BLEND_MODE_ADDITIVE = 1,
    LV_BLEND_MODE_SUBTRACTIVE = 2,
    LV_BLEND_MODE_MULTIPLY = 3
};

typedef uint8_t lv_base_dir_t;
enum {
    LV_BASE_DIR_LTR = 0,
    LV_BASE_DIR_RTL = 1,
    LV_BASE_DIR_AUTO = 2
};

typedef uint8_t lv_grad_dir_t;
enum {
    LV_GRAD_DIR_NONE = 0,
    LV_GRAD_DIR_VER = 1,
    LV_GRAD_DIR_HOR = 2
};

typedef uint8_t lv_border_side_t;
enum {
    LV_BORDER_SIDE_BOTTOM = 0x01,
    LV_BORDER_SIDE_TOP = 0x02,
    LV_BORDER_SIDE_LEFT = 0x04,
    LV_BORDER_SIDE_RIGHT = 0x08,
    LV_BORDER_SIDE_FULL = 0x0F
};

typedef uint8_t lv_text_decor_t;
enum {
    LV_TEXT_DECOR_NONE = 0x00,
    LV_TEXT_DECOR_UNDERLINE = 0x01,
    LV_TEXT_DECOR_STRIKETHROUGH = 0x02
};

typedef uint8_t lv_text_align_t;
enum {
    LV_TEXT_ALIGN_AUTO = 0,
    LV_TEXT_ALIGN_LEFT = 1,
    LV_TEXT_ALIGN_CENTER = 2,
    LV_TEXT_ALIGN_RIGHT = 3
};

struct _lv_color_filter_dsc_t;
typedef lv_color_t (*lv_color_filter_cb_t)(const struct _lv_color_filter_dsc_t * dsc, lv_color_t color,
                                           lv_opa_t opa);
typedef struct _lv_color_filter_dsc_t {
    lv_color_filter_cb_t filter_cb;
    void * user_data;
} lv_color_filter_dsc_t;

/* ---------------------------------------------------------------- styles */

typedef uint16_t lv_style_prop_t;
#define ZEL_LV_STYLE_ID(name, ID, num, kind, ctype, def, inh, lay, ext) LV_STYLE_##ID = num,
enum {
    LV_STYLE_PROP_INV = 0,
    ZEL_LV_STYLE_PROPS(ZEL_LV_STYLE_ID)
};
#undef ZEL_LV_STYLE_ID

typedef union {
    int32_t num;       /* coordinates, opacities, enumerations, booleans */
    const void * ptr;  /* images, fonts, colour filters */
    lv_color_t color;
} lv_style_value_t;

/* A shared style: declare it (usually static), lv_style_init it, set
 * properties, add it to objects. Objects refer to it, so it must outlive
 * them; lv_style_reset frees its properties. */
typedef struct {
    void * props;        /* private */
    uint16_t prop_cnt;   /* private */
    uint16_t prop_cap;   /* private */
} lv_style_t;

void lv_style_init(lv_style_t * style);
void lv_style_reset(lv_style_t * style);

#define ZEL_LV_DECLARE_STYLE_PROP(name, ID, num, kind, ctype, def, inh, lay, ext) \
    void lv_style_set_##name(lv_style_t * style, ctype value); \
    void lv_obj_set_style_##name(lv_obj_t * obj, ctype value, lv_style_selector_t selector); \
    ctype lv_obj_get_style_##name(const lv_obj_t * obj, uint32_t part);
ZEL_LV_STYLE_PROPS(ZEL_LV_DECLARE_STYLE_PROP)
#undef ZEL_LV_DECLARE_STYLE_PROP

/* `style` is referenced, not copied. Styles added later take precedence over
 * earlier ones at an equal state. */
void lv_obj_add_style(lv_obj_t * obj, lv_style_t * style, lv_style_selector_t selector);
/* Removes the added styles (only `style` when not NULL; with NULL, also the
 * local values) whose part and state equal the selector's; LV_PART_ANY and
 * LV_STATE_ANY in the selector match every part or state. */
void lv_obj_remove_style(lv_obj_t * obj, lv_style_t * style, lv_style_selector_t selector);
void lv_obj_set_local_style_prop(lv_obj_t * obj, lv_style_prop_t prop, lv_style_value_t value,
                                 lv_style_selector_t selector);
/* LV_RES_OK and the value when the object has a local value for exactly this
 * selector, else LV_RES_INV. `value` may be NULL. */
lv_res_t lv_obj_get_local_style_prop(lv_obj_t * obj, lv_style_prop_t prop, lv_style_value_t * value,
                                     lv_style_selector_t selector);
lv_style_value_t lv_obj_get_style_prop(const lv_obj_t * obj, lv_part_t part, lv_style_prop_t prop);
/* The background image recolour after the part's colour filter. */
lv_color_t lv_obj_get_style_bg_img_recolor_filtered(const lv_obj_t * obj, uint32_t part);
/* Off: style changes send no STYLE_CHANGED event and request no redraw;
 * values and layout stay exact. */
void lv_obj_enable_style_refresh(bool en);

/* ---------------------------------------------------------------- animations */

#define LV_ANIM_REPEAT_INFINITE 0xFFFF

struct _lv_anim_t;
typedef void (*lv_anim_exec_xcb_t)(void * var, int32_t value);
typedef int32_t (*lv_anim_path_cb_t)(const struct _lv_anim_t * a);
typedef void (*lv_anim_ready_cb_t)(struct _lv_anim_t * a);
typedef void (*lv_anim_deleted_cb_t)(struct _lv_anim_t * a);

/* Prepared by the caller, copied by lv_anim_start. `var` stays the first member. */
typedef struct _lv_anim_t {
    void * var;
    lv_anim_exec_xcb_t exec_cb;
    lv_anim_ready_cb_t ready_cb;
    lv_anim_deleted_cb_t deleted_cb;
    lv_anim_path_cb_t path_cb;
    int32_t start_value;
    int32_t current_value;
    int32_t end_value;
    int32_t time;             /* ms of the current direction */
    int32_t act_time;         /* ms into it; negative while waiting for a delay */
    uint32_t playback_delay;
    uint32_t playback_time;
    uint32_t repeat_delay;
    uint16_t repeat_cnt;
    uint8_t playback_now;     /* running back towards the start */
    uint32_t last_tick;       /* private: tick of the last step */
} lv_anim_t;

void lv_anim_init(lv_anim_t * a);
void lv_anim_set_var(lv_anim_t * a, void * var);
void lv_anim_set_exec_cb(lv_anim_t * a, lv_anim_exec_xcb_t exec_cb);
/* Also makes `start` the current value. */
void lv_anim_set_values(lv_anim_t * a, int32_t start, int32_t end);
void lv_anim_set_time(lv_anim_t * a, uint32_t duration);
void lv_anim_set_delay(lv_anim_t * a, uint32_t delay);
void lv_anim_set_deleted_cb(lv_anim_t * a, lv_anim_deleted_cb_t deleted_cb);
void lv_anim_set_ready_cb(lv_anim_t * a, lv_anim_ready_cb_t ready_cb);
/* 0 and 1: one run; LV_ANIM_REPEAT_INFINITE: endless. */
void lv_anim_set_repeat_count(lv_anim_t * a, uint16_t cnt);
void lv_anim_set_repeat_delay(lv_anim_t * a, uint32_t delay);
void lv_anim_set_playback_delay(lv_anim_t * a, uint32_t delay);
/* 0: no playback. */
void lv_anim_set_playback_time(lv_anim_t * a, uint32_t time);
void lv_anim_set_path_cb(lv_anim_t * a, lv_anim_path_cb_t path_cb);
/* Replaces a running animation of the same var and (non-NULL) exec_cb and
 * applies the start value at once. Returns the running copy. */
lv_anim_t * lv_anim_start(const lv_anim_t * a);
/* Deletes the animations of `var` (only those with `exec_cb` when not NULL),
 * calling their deleted_cb; true when any was deleted. */
bool lv_anim_del(void * var, lv_anim_exec_xcb_t exec_cb);
/* The most recently started matching animation, or NULL. */
lv_anim_t * lv_anim_get(void * var, lv_anim_exec_xcb_t exec_cb);

int32_t lv_anim_path_linear(const lv_anim_t * a);
int32_t lv_anim_path_ease_in(const lv_anim_t * a);
int32_t lv_anim_path_ease_out(const lv_anim_t * a);
int32_t lv_anim_path_ease_in_out(const lv_anim_t * a);
int32_t lv_anim_path_overshoot(const lv_anim_t * a);
int32_t lv_anim_path_bounce(const lv_anim_t * a);
int32_t lv_anim_path_step(const lv_anim_t * a);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZEL_LV_STYLE_ANIM_H */
