/* The FFmpeg entry points of the media player, filled by the loading
 * process. */
#include <stdio.h>

#include "player_internal.h"

#define ZEL_AV_FN(ret, name, params) ret(*dl_##name) params = NULL;
#include "zel_av_fns.h"
#undef ZEL_AV_FN

int mm_av_bound(void)
{
    /* Nothing is ever called through an empty entry. */
#define ZEL_AV_FN(ret, name, params)                                                                                  \
    if (!dl_##name) {                                                                                                 \
        printf("[zel error]the FFmpeg entry point %s is not provided\n", #name);                                     \
        return 0;                                                                                                     \
    }
#include "zel_av_fns.h"
#undef ZEL_AV_FN
    return 1;
}
