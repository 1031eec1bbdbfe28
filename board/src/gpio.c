/* GPIO lines through sysfs. The panel link's lines and the audio amplifier
 * use these paths too. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include "board_file.h"
#include "board_seams.h"
#include "zel_board_gpio.h"

/* Controls GPIO lines by opening, using and closing a sysfs file on every call, so no state is
   kept between calls. A line has to be exported before its direction and value files exist, and
   needs its direction set before it is driven. The helper returns -2 when the file cannot be
   opened, which lets export and unexport tell that apart from a failed write; their callers see
   just 0 or -1. */
static int write_class_file(const char* file, uint8_t line)
{
    int fd = zel_dev_open(file, O_WRONLY, 0);
    if (fd < 0)
        return -2;
    char text[8];
    snprintf(text, sizeof text, "%u", line);
    int rc = zel_file_write_text(fd, text);
    zel_dev_close(fd);
    return rc;
}

int zel_user_export_gpio(uint8_t line)
{
    int rc = write_class_file("/sys/class/gpio/export", line);
    if (rc == -2) {
        printf("Cannot open export file.\n");
        return -1;
    }
    /* A refused write fails without a message; the kernel refuses, for instance, a line that is
       already exported. */
    if (rc != 0)
        return -1;
    printf("user export gpio:%d\n", line);
    return 0;
}

int zel_user_unexport_gpio(uint8_t line)
{
    int rc = write_class_file("/sys/class/gpio/unexport", line);
    if (rc == -2) {
        printf("Cannot open unexport file.\n");
        return -1;
    }
    if (rc != 0) {
        printf("close gpio error\n");
        return -1;
    }
    return 0;
}

static int open_line_file(uint8_t line, const char* file, int flags)
{
    char path[64];
    /* The line number has at most three digits, so the path fits easily with the short file names
       used here. */
    snprintf(path, sizeof path, "/sys/class/gpio/gpio%u/%s", line, file);
    return zel_dev_open(path, flags, 0);
}

int zel_user_set_gpio_direction(uint8_t line, const char* direction)
{
    if (!direction)
        return -1;
    int fd = open_line_file(line, "direction", O_WRONLY);
    if (fd < 0)
        return -1;
    uint8_t len = (uint8_t)strlen(direction);
    ssize_t n = zel_dev_write(fd, direction, len);
    zel_dev_close(fd);
    /* A short write counts as failure too, since the kernel would have received only part of the
       word. */
    return n == (ssize_t)len ? 0 : -1;
}

int zel_user_set_gpio_value(uint8_t line, uint8_t value)
{
    int fd = open_line_file(line, "value", O_WRONLY);
    if (fd < 0)
        return -1;
    /* Any non-zero value drives the line high. */
    int rc = zel_file_write_text(fd, value ? "1" : "0");
    zel_dev_close(fd);
    return rc;
}

/* Returns the level as a number, or -1 when the file cannot be opened or read, so test for a
   negative result before using it as a level. */
int zel_user_get_gpio_value(uint8_t line)
{
    int fd = open_line_file(line, "value", O_RDWR);
    if (fd < 0)
        return -1;
    /* One character is read into two zeroed bytes, so the text is always terminated for
       zel_leading_number. */
    char buf[2] = {0};
    ssize_t n = zel_dev_read(fd, buf, 1);
    zel_dev_close(fd);
    if (n < 0)
        return -1;
    return (int)zel_leading_number(buf);
}
