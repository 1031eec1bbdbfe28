/* Software-fed input devices of the board library (encoder, buttons,
 * keypad), the global focus group and the encoder cursor, with the desktop
 * start-up that stands in for the device's display and touch bring-up.
 *
 * Everything runs on the user-interface thread: the posting functions store
 * a value, the readers consume it when the graphics layer polls them. */
#include <stdio.h>
#include <string.h>

#include "board_input_internal.h"
#include "zel_board_input.h"
#include "zel_lvgl_ext.h"
#include "zel_pinyin.h"

/* ------------------------------------------------------------ state */

static lv_group_t * g_group;
static lv_obj_t * cursor_encoder;
static int cursor_type;

static lv_indev_drv_t encoder_drv;
static lv_indev_drv_t buttoner_drv;
static lv_indev_drv_t keypader_drv;

/* Encoder: the posted key (0 none) and what the last poll reported. */
static int act_key;
static int16_t encoder_diff;
static lv_indev_state_t encoder_state;
static uint32_t encoder_last_key;
/* Compared by address only, never dereferenced. */
static const lv_obj_t * last_focused_obj;

/* Buttons: the posted id, negative when none. It starts at 0, so the first
 * poll after the device is enabled reports button 0. */
static int act_button;
static lv_point_t default_btn_points[1];

/* Keypad: pending text and whether a release is due. */
static char bufKB[32];
static int keypad_release_due;

static void reset_state(void)
{
    g_group = NULL;
    cursor_encoder = NULL;
    cursor_type = 0;
    act_key = 0;
    encoder_diff = 0;
    encoder_state = LV_INDEV_STATE_RELEASED;
    encoder_last_key = 0;
    last_focused_obj = NULL;
    act_button = 0;
    memset(bufKB, 0, sizeof bufKB);
    keypad_release_due = 0;
}

/* ------------------------------------------------------------ readers */

static void encoder_read_cb(lv_indev_drv_t * drv, lv_indev_data_t * data)
{
    (void)drv;
    switch(act_key) {
        case 0:
            encoder_diff = 0;
            encoder_state = LV_INDEV_STATE_RELEASED;
            break;
        case 1:
            encoder_last_key = LV_KEY_ENTER;
            encoder_diff = 0;
            encoder_state = LV_INDEV_STATE_PRESSED;
            break;
        case 2:
            encoder_last_key = LV_KEY_LEFT;
            encoder_diff = -1;
            encoder_state = LV_INDEV_STATE_RELEASED;
            break;
        case 3:
            encoder_last_key = LV_KEY_RIGHT;
            encoder_diff = 1;
            encoder_state = LV_INDEV_STATE_RELEASED;
            break;
        default:
            /* Another key keeps the step and state of the last poll. */
            encoder_last_key = (uint32_t)act_key;
            break;
    }
    act_key = 0;
    data->key = encoder_last_key;
    data->enc_diff = encoder_diff;
    data->state = encoder_state;

    /* The cursor goes to the centre of a newly focused object. */
    lv_obj_t * focused = g_group ? lv_group_get_focused(g_group) : NULL;
    if(focused != NULL && cursor_encoder != NULL) {
        if(lv_obj_check_type(focused, &lv_btnmatrix_class)) {
            /* On a key area the cursor sits on the selected key (the first
             * when none is), at every poll. */
            uint16_t id = lv_btnmatrix_get_selected_btn(focused);
            lv_area_t a, b;
            if(id == LV_BTNMATRIX_BTN_NONE) id = 0;
            lv_obj_get_coords(focused, &a);
            lv_btnmatrix_get_btn_area(focused, id, &b);
            if(b.x2 >= b.x1) {
                lv_coord_t x = a.x1 + (b.x1 + b.x2) / 2;
                lv_coord_t y = a.y1 + (b.y1 + b.y2) / 2;
                lv_obj_set_pos(cursor_encoder, x, y);
                data->point.x = x;
                data->point.y = y;
            }
        }
        else if(focused != last_focused_obj) {
            lv_area_t a;
            lv_obj_get_coords(focused, &a);
            lv_coord_t x = (a.x1 + a.x2) / 2;
            lv_coord_t y = (a.y1 + a.y2) / 2;
            lv_obj_set_pos(cursor_encoder, x, y);
            data->point.x = x;
            data->point.y = y;
        }
        last_focused_obj = focused;
    }
}

static void buttoner_read_cb(lv_indev_drv_t * drv, lv_indev_data_t * data)
{
    (void)drv;
    if(act_button >= 0) {
        data->btn_id = (uint32_t)act_button;
        data->state = LV_INDEV_STATE_PRESSED;
        act_button = -1;
    }
    else {
        data->state = LV_INDEV_STATE_RELEASED;
    }
}

static void arm_keypader_read(lv_indev_drv_t * drv, lv_indev_data_t * data)
{
    (void)drv;
    if(keypad_release_due) {
        data->state = LV_INDEV_STATE_RELEASED;
        keypad_release_due = 0;
        data->continue_reading = bufKB[0] != '\0';
        return;
    }
    if(bufKB[0] != '\0') {
        /* Sign-extended, as the character type is signed here. */
        data->key = (uint32_t)(int32_t)(signed char)bufKB[0];
        data->state = LV_INDEV_STATE_PRESSED;
        memmove(bufKB, bufKB + 1, sizeof bufKB - 1);
        bufKB[sizeof bufKB - 1] = '\0';
        keypad_release_due = 1;
        data->continue_reading = true;
    }
}

/* ------------------------------------------------------------ exported API */

lv_group_t * get_global_group(void)
{
    return g_group;
}

lv_obj_t * get_encoder_cursor(void)
{
    return cursor_encoder;
}

void set_encoder_cursor_type(int type)
{
    if(type != 0 && type != 1) return;
    cursor_type = type;
    if(cursor_encoder != NULL)
        lv_img_set_src(cursor_encoder, type == 1 ? &mouse_hand_icon : &mouse_cursor_icon);
}

void send_encoder_key(int key)
{
    act_key = key;
}

void send_buttoner_id(int id)
{
    if(id < 0) return;
    act_button = id;
}

void set_keycode_type(uint8_t type)
{
    (void)type;
}

void enable_input_mode(uint8_t mode)
{
    (void)mode;
}

uint8_t get_keycode_type(void)
{
    return 0;
}

void send_keypader_char(char c)
{
    memset(bufKB, 0, sizeof bufKB);
    bufKB[0] = c;
}

/* ------------------------------------------------------------ desktop start-up */

uint8_t zel_board_rotation_code(int degrees)
{
    switch(degrees) {
        case 90: return 1;
        case 180: return 2;
        case 270: return 3;
        default: return 0;
    }
}

/* The devices both start-ups share, on `disp`: the group, the encoder with
 * its cursor, the button device (disabled), the keypad (disabled), and the
 * input method's pinyin source. */
void zel_board_input_setup(lv_disp_t * disp)
{
    g_group = lv_group_create();
    lv_group_set_default(g_group);

    lv_indev_drv_init(&encoder_drv);
    encoder_drv.type = LV_INDEV_TYPE_ENCODER;
    encoder_drv.read_cb = encoder_read_cb;
    encoder_drv.disp = disp;
    lv_indev_t * encoder = lv_indev_drv_register(&encoder_drv);
    lv_indev_set_group(encoder, g_group);

    cursor_encoder = lv_img_create(lv_disp_get_scr_act(disp));
    lv_img_set_src(cursor_encoder, &mouse_cursor_icon);
    lv_indev_set_cursor(encoder, cursor_encoder);
    lv_obj_set_parent(cursor_encoder, lv_disp_get_layer_sys(disp));
    lv_obj_clear_flag(cursor_encoder, LV_OBJ_FLAG_CLICKABLE);
    lv_obj_add_flag(cursor_encoder, LV_OBJ_FLAG_IGNORE_LAYOUT | LV_OBJ_FLAG_FLOATING);
    lv_obj_add_flag(cursor_encoder, LV_OBJ_FLAG_HIDDEN);

    lv_indev_drv_init(&buttoner_drv);
    buttoner_drv.type = LV_INDEV_TYPE_BUTTON;
    buttoner_drv.read_cb = buttoner_read_cb;
    buttoner_drv.disp = disp;
    lv_indev_t * buttoner = lv_indev_drv_register(&buttoner_drv);
    default_btn_points[0].x = 0;
    default_btn_points[0].y = 0;
    lv_indev_set_button_points(buttoner, default_btn_points);
    lv_indev_enable(buttoner, false);

    lv_indev_drv_init(&keypader_drv);
    keypader_drv.type = LV_INDEV_TYPE_KEYPAD;
    keypader_drv.read_cb = arm_keypader_read;
    keypader_drv.disp = disp;
    lv_indev_t * keypader = lv_indev_drv_register(&keypader_drv);
    lv_indev_set_group(keypader, g_group);
    lv_indev_enable(keypader, false);

    /* The input method's pinyin candidates read the board's syllable table. */
    zel_ime_set_pinyin_source(ZelPinyinByCode);
}

void zel_board_input_reset(void)
{
    reset_state();
}

void zel_simboard_init(int w, int h, int rotation)
{
    if(!lv_is_initialized()) lv_init();
    reset_state();
    lv_disp_t * disp = zel_lv_headless_display_create(w, h);
    if(disp == NULL) {
        fprintf(stderr, "zel_simboard_init: invalid display size %dx%d, no input devices\n", w, h);
        return;
    }
    lv_disp_set_rotation(disp, zel_board_rotation_code(rotation));
    zel_board_input_setup(disp);
}

void zel_simboard_deinit(void)
{
    lv_deinit();
    reset_state();
}
