/* The two seams every device access of the board library goes through:
 *
 * - device I/O: open (the path mapped under the device-path root), close,
 *   read, write, lseek, ioctl, mmap and munmap, by default the C library's;
 *   tests install a fake kernel;
 * - clock and sleep: a monotonic clock and a sleep, by default
 *   CLOCK_MONOTONIC and nanosleep; tests install a virtual clock.
 *
 * Install the tables before any thread uses them; the pointers are swapped
 * atomically, the tables must outlive their use. */
#ifndef ZEL_BOARD_SEAMS_H
#define ZEL_BOARD_SEAMS_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <time.h>

#include "board_internal.h"

/* Times and file offsets are 64 bits wide on every target (the build defines
 * _TIME_BITS=64 and _FILE_OFFSET_BITS=64 for 32-bit ones): dates past 2038
 * and files past 2 GiB, checked where the device I/O and clock seams are. */
#ifdef __cplusplus
static_assert(sizeof(time_t) == 8 && sizeof(off_t) == 8, "64-bit time_t and off_t");
#else
_Static_assert(sizeof(time_t) == 8 && sizeof(off_t) == 8, "64-bit time_t and off_t");
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zel_devio_ops {
    /* `path` is already mapped under the root. */
    int (*open)(const char* path, int flags, mode_t mode);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void* buf, size_t n);
    ssize_t (*write)(int fd, const void* buf, size_t n);
    off_t (*lseek)(int fd, off_t offset, int whence);
    int (*ioctl)(int fd, unsigned long request, void* arg);
    void* (*mmap)(void* addr, size_t len, int prot, int flags, int fd, off_t offset);
    int (*munmap)(void* addr, size_t len);
} zel_devio_ops;

/* Installs `ops` (null: the C library) and returns the table used before. */
ZEL_BOARD_INTERNAL const zel_devio_ops* zel_devio_install(const zel_devio_ops* ops);

/* Opens a device path: mapped under the root (a path that does not fit
 * fails with ENAMETOOLONG), then opened through the seam. */
ZEL_BOARD_INTERNAL int zel_dev_open(const char* path, int flags, mode_t mode);
ZEL_BOARD_INTERNAL int zel_dev_close(int fd);
ZEL_BOARD_INTERNAL ssize_t zel_dev_read(int fd, void* buf, size_t n);
ZEL_BOARD_INTERNAL ssize_t zel_dev_write(int fd, const void* buf, size_t n);
ZEL_BOARD_INTERNAL off_t zel_dev_lseek(int fd, off_t offset, int whence);
ZEL_BOARD_INTERNAL int zel_dev_ioctl(int fd, unsigned long request, void* arg);
ZEL_BOARD_INTERNAL void* zel_dev_mmap(void* addr, size_t len, int prot, int flags, int fd, off_t offset);
ZEL_BOARD_INTERNAL int zel_dev_munmap(void* addr, size_t len);

typedef struct zel_clock_ops {
    uint64_t (*now_us)(void* ctx);
    void (*sleep_us)(void* ctx, uint64_t us);
    void* ctx;
} zel_clock_ops;

/* Installs `ops` (null: the monotonic clock and nanosleep) and returns the
 * table used before. */
ZEL_BOARD_INTERNAL const zel_clock_ops* zel_clock_install(const zel_clock_ops* ops);
ZEL_BOARD_INTERNAL uint64_t zel_board_now_us(void);
ZEL_BOARD_INTERNAL uint64_t zel_board_now_ms(void);
ZEL_BOARD_INTERNAL void zel_board_sleep_us(uint64_t us);
ZEL_BOARD_INTERNAL void zel_board_sleep_ms(uint64_t ms);

/* Condition variables whose timed waits run on the real monotonic clock
 * (never the virtual one: a wait must end even when a test holds time
 * still). The wait returns 0 when signalled, ETIMEDOUT after `ms`. */
ZEL_BOARD_INTERNAL int zel_cond_init_monotonic(pthread_cond_t* cond);
ZEL_BOARD_INTERNAL int zel_cond_wait_ms(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t ms);

#ifdef __cplusplus
}
#endif

#endif
