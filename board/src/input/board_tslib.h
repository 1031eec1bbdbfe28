/* tslib at the board library's boundary. tslib's sample record carries a
 * struct timeval laid out as tslib was built: Debian 12's armhf tslib is
 * built with a 32-bit time_t, the board library with a 64-bit one. So the
 * record stays inside tslib_read.c, compiled with tslib's own time width,
 * and the readers get the point and the pressure only. */
#ifndef ZEL_BOARD_TSLIB_H
#define ZEL_BOARD_TSLIB_H

#include "board_internal.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tsdev;

typedef struct zel_ts_point {
    int x;
    int y;
    unsigned int pressure;
} zel_ts_point;

/* tslib's ts_read into `points`, one sample at a time: the number read (up
 * to `nr`), or ts_read's answer when it read none (0, or below 0 on an
 * error). */
ZEL_BOARD_INTERNAL int zel_tslib_read(struct tsdev * ts, zel_ts_point * points, int nr);

#ifdef __cplusplus
}
#endif

#endif
