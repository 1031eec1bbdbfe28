/* Small helpers over the device I/O seam for sysfs-style files. */
#ifndef ZEL_BOARD_FILE_H
#define ZEL_BOARD_FILE_H

#include <stddef.h>

#include "board_internal.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the whole text (its length, no terminator); 0 or -1. */
ZEL_BOARD_INTERNAL int zel_file_write_text(int fd, const char* text);
/* Whether a device path exists (mapped under the root). */
ZEL_BOARD_INTERNAL int zel_dev_exists(const char* path);
/* The leading decimal number of a text (after blanks, with a sign); 0 when
 * there is none. */
ZEL_BOARD_INTERNAL long zel_leading_number(const char* text);

#ifdef __cplusplus
}
#endif

#endif
