/*
 * Graphics layer: input devices and focus groups.
 *
 * Included by lvgl.h; valid C99 and C++. User-interface thread only.
 */
#ifndef ZEL_LV_INDEV_GROUP_H
#define ZEL_LV_INDEV_GROUP_H

#include "lvgl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- keys */

enum {
    LV_KEY_UP = 17,
    LV_KEY_DOWN = 18,
    LV_KEY_RIGHT = 19,
    LV_KEY_LEFT = 20,
    LV_KEY_ESC = 27,
    LV_KEY_DEL = 127,
    LV_KEY_BACKSPACE = 8,
    LV_KEY_ENTER = 10,
    LV_KEY_NEXT = 9,
    LV_KEY_PREV = 11,
    LV_KEY_HOME = 2,
    LV_KEY_END = 3
};

/* ---------------------------------------------------------------- input devices */

typedef enum {
    LV_INDEV_TYPE_NONE = 0,
    LV_INDEV_TYPE_POINTER = 1,
    LV_INDEV_TYPE_KEYPAD = 2,
    LV_INDEV_TYPE_BUTTON = 3,
    LV_INDEV_TYPE_ENCODER = 4
} lv_indev_type_t;

typedef enum {
    LV_INDEV_STATE_RELEASED = 0,
    LV_INDEV_STATE_PRESSED = 1
} lv_indev_state_t;

/* One reading. Before each read the record is zeroed, except that a pointer
 * finds its last reported point and a keypad its last key in it. */
typedef struct {
    lv_point_t point;      /* pointer: in the panel's unrotated coordinates */
    uint32_t key;          /* keypad and encoder */
    uint32_t btn_id;       /* button device: index into its button points */
    int16_t enc_diff;      /* encoder steps since the last read */
    lv_indev_state_t state;
    bool continue_reading; /* read again at once in the same pass */
} lv_indev_data_t;

typedef struct _lv_indev_t lv_indev_t;
typedef struct _lv_group_t lv_group_t;

typedef struct _lv_indev_drv_t {
    lv_indev_type_t type;
    void (*read_cb)(struct _lv_indev_drv_t * indev_drv, lv_indev_data_t * data);
    void * user_data;
    lv_disp_t * disp;                /* NULL: the default display at registration */
    uint16_t long_press_time;        /* ms, default 400 */
    uint16_t long_press_repeat_time; /* ms, default 100 */
    uint8_t scroll_limit;            /* px a press moves before it scrolls, default 10 */
    uint8_t scroll_throw;            /* % of momentum lost per read, default 10 */
} lv_indev_drv_t;

/* Each registered device is read every 30 ms inside lv_timer_handler. */
#define LV_INDEV_DEF_READ_PERIOD 30

void lv_indev_drv_init(lv_indev_drv_t * driver);
/* The driver record is used in place and must outlive the device. NULL when
 * the record is unusable or no display exists. */
lv_indev_t * lv_indev_drv_register(lv_indev_drv_t * driver);
void lv_indev_delete(lv_indev_t * indev);
/* indev NULL switches every device. A disabled device is not read. */
void lv_indev_enable(lv_indev_t * indev, bool en);
/* NULL gives the first device; NULL after the last. */
lv_indev_t * lv_indev_get_next(lv_indev_t * indev);
/* The device whose reading is being processed; NULL otherwise. */
lv_indev_t * lv_indev_get_act(void);
/* LV_INDEV_TYPE_NONE for NULL. */
lv_indev_type_t lv_indev_get_type(const lv_indev_t * indev);
/* Pointer and button devices: the current point on the (rotated) screen;
 * keypads and encoders: (-1, -1); NULL: (0, 0). */
void lv_indev_get_point(const lv_indev_t * indev, lv_point_t * point);
/* Pointer and button devices: movement since the previous read; else (0, 0). */
void lv_indev_get_vect(const lv_indev_t * indev, lv_point_t * point);
/* Pointers: the object follows the point (moved to the system layer, not
 * clickable, floating). Other device types only keep it. */
void lv_indev_set_cursor(lv_indev_t * indev, lv_obj_t * cur_obj);
void lv_indev_set_group(lv_indev_t * indev, lv_group_t * group);
/* Button devices: button id n presses at points[n]. The table is kept by
 * pointer, not copied: the caller keeps it alive while it is set. Ids are not
 * checked against its length (the layer does not know it). */
void lv_indev_set_button_points(lv_indev_t * indev, const lv_point_t points[]);

/* ---------------------------------------------------------------- groups */

lv_group_t * lv_group_create(void);
void lv_group_set_default(lv_group_t * group);
lv_group_t * lv_group_get_default(void);
/* Appended in insertion order; the first object of an empty group is focused. */
void lv_group_add_obj(lv_group_t * group, lv_obj_t * obj);
void lv_group_remove_obj(lv_obj_t * obj);
void lv_group_remove_all_objs(lv_group_t * group);
void lv_group_focus_obj(lv_obj_t * obj);
void lv_group_focus_next(lv_group_t * group);
void lv_group_focus_prev(lv_group_t * group);
void lv_group_focus_freeze(lv_group_t * group, bool en);
void lv_group_set_wrap(lv_group_t * group, bool en);
void lv_group_set_editing(lv_group_t * group, bool edit);
bool lv_group_get_editing(const lv_group_t * group);
/* Sends LV_EVENT_KEY with `c` (param: uint32_t *) to the focused object. */
lv_res_t lv_group_send_data(lv_group_t * group, uint32_t c);
lv_obj_t * lv_group_get_focused(const lv_group_t * group);
uint32_t lv_group_get_obj_count(lv_group_t * group);
/* The index-th object counting from 1; NULL for 0 and past the end. */
lv_obj_t * lv_group_get_obj(lv_group_t * group, uint32_t index);
lv_group_t * lv_obj_get_group(const lv_obj_t * obj);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZEL_LV_INDEV_GROUP_H */
