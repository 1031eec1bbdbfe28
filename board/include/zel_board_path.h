/* Where the device's fixed folders live. On the panel "/vendor",
 * "/customer", "/misc", "/sys", "/dev" and "/etc" (the time zone) are the
 * real folders; tests and the desktop build put a root folder in front of
 * them so that nothing touches the host's own. One root for the whole process, shared by the core and the
 * board library; empty by default. Thread-safe. */
#ifndef ZEL_BOARD_PATH_H
#define ZEL_BOARD_PATH_H

#include <stddef.h>

#include "zel_assets_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the root. A trailing "/" is dropped; "/", "" and null mean none. */
ZEL_ASSETS_API void zel_board_set_root(const char* root);
/* Writes the root into `buf` (may be null when `size` is 0) and returns its
 * full length, as snprintf does. */
ZEL_ASSETS_API size_t zel_board_get_root(char* buf, size_t size);
/* `path` with the root put in front when it starts with one of the device
 * folders as a whole path component ("/dev" and "/dev/x" map, "/devices"
 * does not); any other path, and every path while the root is empty,
 * unchanged. Writes into `out` (may be null when `size` is 0) and returns the
 * full length as snprintf does: a result of `size` or more means the path did
 * not fit, which callers treat as a failure. */
ZEL_ASSETS_API size_t zel_board_path(const char* path, char* out, size_t size);

#ifdef __cplusplus
}
#endif

#endif
