/* Board support library: panel initialisation sequences. Panels with their
 * own driver IC receive a register sequence over a bit-banged 3-wire link
 * (GPIO 8 chip select, 9 clock, 10 data, through sysfs; 9-bit words: a D/C
 * bit, then the byte, most significant bit first), or a stored command
 * table through the vendor's panel command call. Two sequences must not run
 * at once. */
#ifndef ZEL_BOARD_PANEL_H
#define ZEL_BOARD_PANEL_H

#include <stdint.h>

#include "zel_assets_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One entry of the stored command table: a little-endian word in bytes 0-3
 * (0xFFFE: a delay of byte 4 ms; 0xFFFF: the end; else a 16-bit word to
 * send); all other bytes 0. */
typedef struct {
    uint8_t bytes[72];
} zel_panel_cmd_t;

#define ZEL_PANEL_CMD_ENTRIES 357
ZEL_ASSETS_API extern zel_panel_cmd_t Initialization_CmdTable[ZEL_PANEL_CMD_ENTRIES];

/* Exports lines 8, 9 and 10, makes them outputs, opens their value files
 * and sets all three to 1. 0 when the lines are ready; -1 (with "Cannot open
 * export file." or "Cannot open direction file.") when they are not. */
ZEL_ASSETS_API int user_spi_init(void);
/* Closes the three value files. */
ZEL_ASSETS_API void user_spi_deinit(void);
/* 0 done (an export the kernel refuses, because the line is exported
 * already, counts as done); -1 when the sysfs file cannot be opened. */
ZEL_ASSETS_API int _user_export_gpio(uint8_t line);
ZEL_ASSETS_API int _user_set_gpio_direction(uint8_t line, const char* direction);
/* Writes "1" (non-zero) or "0" to a prepared line; a line without an open
 * value file is not written. */
ZEL_ASSETS_API void _user_set_gpio_value(uint8_t line, uint8_t level);
/* One 9-bit word carrying the value's low byte: a command (D/C 0) or data
 * (D/C 1). */
ZEL_ASSETS_API void spi_set_cmd(uint16_t value);
ZEL_ASSETS_API void spi_send_data(uint16_t value);
/* The top `n` bytes of a 16-bit word, most significant bit first (zeros
 * beyond 16 bits). */
ZEL_ASSETS_API void user_spi_write(int word, uint8_t n);

/* The display path's sequence (a TTL panel whose name holds "SPI_INIT"). */
ZEL_ASSETS_API void init_panel_ST7701S_BH(void);
/* The host's sequences, one per panel driver IC or module. ST7796S,
 * ST7796S_N and ST7701S send over lines prepared earlier by
 * user_spi_init. */
ZEL_ASSETS_API void init_panel_ST7796S(void);
ZEL_ASSETS_API void init_panel_ST7796S_N(void);
ZEL_ASSETS_API void init_panel_ST7701S(void);
ZEL_ASSETS_API void init_panel_LX45FWI4077(void);
ZEL_ASSETS_API void init_panel_LX50FWB(void);
ZEL_ASSETS_API void init_panel_3AMB040CP(void);
ZEL_ASSETS_API void init_panel_QV040HT(void);
ZEL_ASSETS_API void init_panel_QV040AH(void);

#ifdef __cplusplus
}
#endif

#endif
