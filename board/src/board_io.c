/* The device I/O seam. */
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdatomic.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "board_seams.h"
#include "zel_board_path.h"

/* Routes device calls through one table of functions, the C library's unless another is installed.
   Each wrapper loads the current table at the call, so a swap also affects descriptors opened
   earlier. Only zel_dev_open does more: it maps the path under the root first, and the other calls
   work on what it returned. */
static int libc_open(const char* path, int flags, mode_t mode) { return open(path, flags, mode); }
/* The C library's open and ioctl are variadic, so these fixed-argument wrappers provide the types
   the table's pointers require. */
static int libc_ioctl(int fd, unsigned long request, void* arg) { return ioctl(fd, request, arg); }

static const zel_devio_ops kLibc = {
    .open = libc_open,
    .close = close,
    .read = read,
    .write = write,
    .lseek = lseek,
    .ioctl = libc_ioctl,
    .mmap = mmap,
    .munmap = munmap,
};

static _Atomic(const zel_devio_ops*) g_ops = &kLibc;

const zel_devio_ops* zel_devio_install(const zel_devio_ops* ops)
{
    /* Null restores kLibc, so the pointer can be called through without a check. */
    return atomic_exchange(&g_ops, ops ? ops : &kLibc);
}

static const zel_devio_ops* ops(void) { return atomic_load(&g_ops); }

int zel_dev_open(const char* path, int flags, mode_t mode)
{
    char full[PATH_MAX];
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    /* The mapped length excludes the terminator, so a result equal to the buffer size already
       means a truncated path. */
    if (zel_board_path(path, full, sizeof full) >= sizeof full) {
        errno = ENAMETOOLONG;
        return -1;
    }
    /* O_CLOEXEC keeps the descriptor from leaking into programs the process executes. */
    return ops()->open(full, flags | O_CLOEXEC, mode);
}

int zel_dev_close(int fd) { return ops()->close(fd); }
ssize_t zel_dev_read(int fd, void* buf, size_t n) { return ops()->read(fd, buf, n); }
ssize_t zel_dev_write(int fd, const void* buf, size_t n) { return ops()->write(fd, buf, n); }
off_t zel_dev_lseek(int fd, off_t offset, int whence) { return ops()->lseek(fd, offset, whence); }
int zel_dev_ioctl(int fd, unsigned long request, void* arg) { return ops()->ioctl(fd, request, arg); }

void* zel_dev_mmap(void* addr, size_t len, int prot, int flags, int fd, off_t offset)
{
    return ops()->mmap(addr, len, prot, flags, fd, offset);
}

int zel_dev_munmap(void* addr, size_t len) { return ops()->munmap(addr, len); }
