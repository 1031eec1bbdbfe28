/* Board support library: software-fed input devices (encoder, buttons,
 * keypad), the global focus group and the encoder cursor.
 *
 * User-interface thread only: the posting functions store a value that the
 * graphics layer's next poll of the matching device consumes, on the same
 * thread, inside lv_timer_handler. */
#ifndef ZEL_BOARD_INPUT_H
#define ZEL_BOARD_INPUT_H

#include <stdbool.h>
#include <stdint.h>

#include "lvgl.h"
#include "zel_assets_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The focus group made at start-up and set as the default group; the
 * encoder and the keypad are bound to it. */
ZEL_BOARD_API lv_group_t * get_global_group(void);
/* The cursor that follows the focused object on the system layer; hidden at
 * start, shown and hidden by the caller through its hidden flag. */
ZEL_BOARD_API lv_obj_t * get_encoder_cursor(void);
/* 0 arrow, 1 hand; other values change nothing. */
ZEL_BOARD_API void set_encoder_cursor_type(int type);
/* For the next encoder poll: 1 enter (pressed, released at the poll after),
 * 2 left (one step back), 3 right (one step forward); any other non-zero
 * value is reported as that key. A later post before the poll replaces it. */
ZEL_BOARD_API void send_encoder_key(int key);
/* The button device reports button `id` pressed once at its next poll, then
 * released. Negative ids post nothing. */
ZEL_BOARD_API void send_buttoner_id(int id);
ZEL_BOARD_API void set_keycode_type(uint8_t type);   /* does nothing here */
ZEL_BOARD_API void enable_input_mode(uint8_t mode);  /* does nothing here */
ZEL_BOARD_API uint8_t get_keycode_type(void);        /* always 0 */
/* The keypad's pending text becomes exactly `c` (anything pending is
 * dropped); the keypad presses and releases it at its next poll. */
ZEL_BOARD_API void send_keypader_char(char c);

/* Desktop host: starts the graphics layer (unless started) with a headless
 * display of w x h pixels, rotated by `rotation` degrees (90, 180, 270; any
 * other value: none), then the group, the encoder and its cursor, the button
 * device (disabled) and the keypad (disabled). No pointer: the host adds one. */
ZEL_BOARD_API void zel_simboard_init(int w, int h, int rotation);
/* Stops the graphics layer (lv_deinit) and forgets the devices. */
ZEL_BOARD_API void zel_simboard_deinit(void);

#ifdef __cplusplus
}
#endif

#endif
