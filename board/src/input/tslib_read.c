/* Compiled with tslib's own time width (ZEL_LIBS_TIME_BITS), so that struct
 * ts_sample is laid out here as tslib fills it; nothing with a time in it
 * leaves this unit. */
#if defined(ZEL_LIBS_TIME_BITS) && ZEL_LIBS_TIME_BITS == 32
#undef _TIME_BITS
#endif
#include <time.h>
#include <tslib.h>

#include "board_tslib.h"

#if defined(ZEL_LIBS_TIME_BITS)
_Static_assert(sizeof(time_t) * 8 == ZEL_LIBS_TIME_BITS, "struct ts_sample as tslib lays it out");
#endif

int zel_tslib_read(struct tsdev * ts, zel_ts_point * points, int nr)
{
    int got = 0;
    while(got < nr) {
        struct ts_sample samp;
        const int n = ts_read(ts, &samp, 1);
        if(n != 1) return got > 0 ? got : n;
        points[got].x = samp.x;
        points[got].y = samp.y;
        points[got].pressure = samp.pressure;
        got++;
    }
    return got;
}
