/* The GPIO family's sysfs steps, shared by the exported GPIO functions, the
 * panel link and the audio amplifier. */
#ifndef ZEL_BOARD_GPIO_INTERNAL_H
#define ZEL_BOARD_GPIO_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "board_internal.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the steps below. */
#define ZEL_GPIO_OK 0
#define ZEL_GPIO_WRITE_FAILED (-1)
#define ZEL_GPIO_NO_FILE (-2)

/* Writes the line number to "/sys/class/gpio/export" ("unexport"). */
ZEL_BOARD_INTERNAL int zel_gpio_class_write(const char* file, uint8_t line);
/* Writes `len` bytes of `text` to "/sys/class/gpio/gpio<line>/<file>",
 * opened with `flags`. */
ZEL_BOARD_INTERNAL int zel_gpio_line_write(uint8_t line, const char* file, const char* text, size_t len, int flags);
/* Opens "/sys/class/gpio/gpio<line>/<file>"; the descriptor or -1. */
ZEL_BOARD_INTERNAL int zel_gpio_line_open(uint8_t line, const char* file, int flags);
/* Switches the audio amplifier on: line 12 exported, "out", 1 (results not
 * looked at: a line exported before is refused harmlessly). */
ZEL_BOARD_INTERNAL void zel_gpio_amplifier_on(void);

#ifdef __cplusplus
}
#endif

#endif
