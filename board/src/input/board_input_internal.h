/* Internals of the board library's input group: the shared device set-up of
 * both start-ups, the event-device readers and the tslib seam. User-interface
 * thread only (the seam's install excepted). */
#ifndef ZEL_BOARD_INPUT_INTERNAL_H
#define ZEL_BOARD_INPUT_INTERNAL_H

#include <stdint.h>

#include "board_internal.h"
#include "board_tslib.h"
#include "lvgl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 90, 180, 270 degrees -> 1, 2, 3; any other value -> 0. */
ZEL_BOARD_INTERNAL uint8_t zel_board_rotation_code(int degrees);
/* The group, encoder and cursor, button device, keypad and the input
 * method's pinyin source, on `disp`. */
ZEL_BOARD_INTERNAL void zel_board_input_setup(lv_disp_t * disp);
/* Forgets the software-fed devices' state (after lv_deinit). */
ZEL_BOARD_INTERNAL void zel_board_input_reset(void);

/* ------------------------------------------------------------ event devices */

/* The class of event node `name` ("event3") into `text` (20 bytes): bus
 * "USB", "I2C" or "Other", then kind "Key", "Mouse", "Touch" or "Other";
 * empty when the node cannot be classified. */
ZEL_BOARD_INTERNAL void get_device_full_info(const char * name, char * text);
/* Opens an input device: 1 I2C touch (tslib), 2 USB touch, 3 USB mouse. */
ZEL_BOARD_INTERNAL void evdev_init(int kind, char * path);
/* Closes the tslib handle. */
ZEL_BOARD_INTERNAL void evdev_deinit(void);
/* The descriptor the mapping table holds for `path`; -1 when none. */
ZEL_BOARD_INTERNAL int evdev_get_fd(const char * path);
ZEL_BOARD_INTERNAL int evdev_mapping_count(void);

ZEL_BOARD_INTERNAL void evdev_read_iic_touch(lv_indev_drv_t * drv, lv_indev_data_t * data);
ZEL_BOARD_INTERNAL void evdev_read_usb_touch(lv_indev_drv_t * drv, lv_indev_data_t * data);
ZEL_BOARD_INTERNAL void evdev_read_usb_mouse(lv_indev_drv_t * drv, lv_indev_data_t * data);

/* Back to the state before any device was opened: descriptors closed, the
 * table emptied, positions, speed and rotation reset (tests; a process
 * starts in that state). */
ZEL_BOARD_INTERNAL void zel_evdev_reset(void);

/* tslib's three calls, replaceable by tests. Null installs tslib itself
 * (its reads through zel_tslib_read); returns the table used before. */
typedef struct zel_tslib_ops {
    struct tsdev * (*setup)(const char * dev_name, int nonblock);
    int (*read)(struct tsdev * ts, zel_ts_point * points, int nr);
    int (*close)(struct tsdev * ts);
} zel_tslib_ops;
ZEL_BOARD_INTERNAL const zel_tslib_ops * zel_tslib_install(const zel_tslib_ops * ops);

#ifdef __cplusplus
}
#endif

#endif
