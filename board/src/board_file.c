/* Small helpers over the device I/O seam for sysfs-style files. */
#include "board_file.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "board_seams.h"
#include "zel_board_path.h"

/* Writes short texts to device files in a single call, a partial write counting as failure, and
   offers a path check and a number parser. */
int zel_file_write_text(int fd, const char* text)
{
    size_t n = strlen(text);
    return zel_dev_write(fd, text, n) == (ssize_t)n ? 0 : -1;
}

int zel_dev_exists(const char* path)
{
    char full[PATH_MAX];
    /* A path that was cut short counts as absent. */
    if (zel_board_path(path, full, sizeof full) >= sizeof full)
        return 0;
    struct stat st;
    return stat(full, &st) == 0;
}

long zel_leading_number(const char* text) { return strtol(text, NULL, 10); }
