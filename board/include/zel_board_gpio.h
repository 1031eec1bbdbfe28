/* Board support library: GPIO lines through sysfs, I2C register access on
 * an i2c-dev descriptor, a temperature and humidity sensor test and the
 * chip's unique id. */
#ifndef ZEL_BOARD_GPIO_H
#define ZEL_BOARD_GPIO_H

#include <stdint.h>

#include "zel_assets_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0 done, -1 failure (exporting a line already exported fails silently). */
ZEL_ASSETS_API int zel_user_export_gpio(uint8_t line);
ZEL_ASSETS_API int zel_user_unexport_gpio(uint8_t line);
/* `direction` is normally "in" or "out". */
ZEL_ASSETS_API int zel_user_set_gpio_direction(uint8_t line, const char* direction);
/* Non-zero writes "1", 0 writes "0". */
ZEL_ASSETS_API int zel_user_set_gpio_value(uint8_t line, uint8_t value);
/* 0 or 1 as read; -1 failure. */
ZEL_ASSETS_API int zel_user_get_gpio_value(uint8_t line);

/* The bus device "/dev/i2c-<bus>" opened for reading and writing: its
 * descriptor, or -1. Close it with zel_i2c_close (0 or -1). */
ZEL_ASSETS_API int zel_i2c_open(uint8_t bus);
ZEL_ASSETS_API int zel_i2c_close(int fd);

/* One combined transfer on the bus descriptor `fd`; the 16-bit register goes
 * high byte first. Write: 0 sent, 1 transfer failed, -1 no memory or n
 * outside 0-65533. Read (repeated start): 0 read, 1 transfer failed. */
ZEL_ASSETS_API int zel_i2c0_write(int fd, uint8_t address, uint16_t reg, const uint8_t* data, int n);
ZEL_ASSETS_API int zel_i2c0_read(int fd, uint8_t address, uint16_t reg, uint8_t* buffer, uint16_t n);

/* Reads the GXHT30 sensor at 0x44 on "/dev/i2c-0" and prints its bytes, the
 * temperature and the humidity. Always 0. */
ZEL_ASSETS_API int GXHT30_read_result_test(void);

/* The chip's 64-bit unique id; 0 when it cannot be read. */
ZEL_ASSETS_API uint64_t korvi_get_uid(void);

#ifdef __cplusplus
}
#endif

#endif
