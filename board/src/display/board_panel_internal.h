/* Internals of the panel link that the sequences and the tests use. */
#ifndef ZEL_BOARD_PANEL_INTERNAL_H
#define ZEL_BOARD_PANEL_INTERNAL_H

#include <stdint.h>

#include "board_internal.h"

#ifdef __cplusplus
extern "C" {
#endif

ZEL_BOARD_INTERNAL void init_cmd(uint8_t b);
ZEL_BOARD_INTERNAL void init_data(uint8_t b);
/* `ms` sleeps of 1 ms. */
ZEL_BOARD_INTERNAL void WaitTime(int ms);

/* A sequence: entries "n, command, n data bytes", ZEL_SEQ_WAIT followed by
 * a number of ms, and ZEL_SEQ_END. */
#define ZEL_SEQ_WAIT 0xF0
#define ZEL_SEQ_END 0xF1
ZEL_BOARD_INTERNAL void zel_panel_send_sequence(const uint8_t* seq);

/* Value files of the three lines that are open (0-3). */
ZEL_BOARD_INTERNAL int zel_panel_lines_open(void);

#ifdef __cplusplus
}
#endif

#endif
