#pragma once
// Times and file sizes are 64 bits wide in this build on every target, so
// that dates past 2038 and files past 2 GiB work on the device's 32-bit ARM
// as on the desktop (the build defines _TIME_BITS=64 and _FILE_OFFSET_BITS=64
// for 32-bit targets).
//
// The prebuilt libraries of a 32-bit target may still be built with a 32-bit
// time_t (Debian 12's armhf packages are; the build then defines
// ZEL_LIBS_TIME_BITS=32). A call that hands such a library a time passes it
// in the library's own layout, LibTimeval, never this build's struct timeval.
#include <sys/time.h>
#include <sys/types.h>
#include <time.h>

#include <cstdint>

static_assert(sizeof(time_t) == 8, "times need a 64-bit time_t (_TIME_BITS=64 on a 32-bit target)");
static_assert(sizeof(off_t) == 8, "file sizes need a 64-bit off_t (_FILE_OFFSET_BITS=64 on a 32-bit target)");

namespace zel {
namespace util {
namespace internal {

#if defined(ZEL_LIBS_TIME_BITS) && ZEL_LIBS_TIME_BITS == 32
// A library built without 64-bit time: its time_t and suseconds_t are long.
using LibTime = long;
struct LibTimeval {
    long tv_sec;
    long tv_usec;
};
#else
using LibTime = time_t;
using LibTimeval = struct timeval;
#endif

// `ms` as a time-out for such a library: below 0 counts as 0, and one longer
// than its seconds can hold is cut to the longest they can.
LibTimeval libTimeval(int64_t ms);

}  // namespace internal
}  // namespace util
}  // namespace zel
