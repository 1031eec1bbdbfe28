/* GPIO lines through sysfs: the exported functions, and the steps the panel
 * link and the audio amplifier share with them. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include "board_file.h"
#include "board_gpio_internal.h"
#include "board_seams.h"
#include "zel_board_gpio.h"

/* Drives GPIO lines by writing short texts to their sysfs files, opening and closing the file on
   each access so that no descriptor is kept. The zel_gpio_ steps tell a file that would not open
   from a write that failed; the zel_user_ functions turn both into -1. A line must be exported
   before its direction and value files exist, and made an output before a value is driven, which
   is the order zel_gpio_amplifier_on follows. */
int zel_gpio_class_write(const char* file, uint8_t line)
{
    char path[64];
    snprintf(path, sizeof path, "/sys/class/gpio/%s", file);
    int fd = zel_dev_open(path, O_WRONLY | O_APPEND, 0);
    if (fd < 0)
        return ZEL_GPIO_NO_FILE;
    char text[8];
    snprintf(text, sizeof text, "%u", line);
    int rc = zel_file_write_text(fd, text);
    zel_dev_close(fd);
    return rc == 0 ? ZEL_GPIO_OK : ZEL_GPIO_WRITE_FAILED;
}

int zel_gpio_line_open(uint8_t line, const char* file, int flags)
{
    char path[64];
    snprintf(path, sizeof path, "/sys/class/gpio/gpio%u/%s", line, file);
    return zel_dev_open(path, flags, 0);
}

int zel_gpio_line_write(uint8_t line, const char* file, const char* text, size_t len, int flags)
{
    int fd = zel_gpio_line_open(line, file, flags);
    if (fd < 0)
        return ZEL_GPIO_NO_FILE;
    ssize_t n = zel_dev_write(fd, text, len);
    zel_dev_close(fd);
    /* A short write counts as failed too, since part of a word means nothing to sysfs. */
    return n == (ssize_t)len ? ZEL_GPIO_OK : ZEL_GPIO_WRITE_FAILED;
}

void zel_gpio_amplifier_on(void)
{
    zel_user_export_gpio(12);
    zel_user_set_gpio_direction(12, "out");
    zel_user_set_gpio_value(12, 1);
}

int zel_user_export_gpio(uint8_t line)
{
    int rc = zel_gpio_class_write("export", line);
    if (rc == ZEL_GPIO_NO_FILE) {
        printf("Cannot open export file.\n");
        return -1;
    }
    if (rc != ZEL_GPIO_OK)
        return -1;
    printf("user export gpio:%d\n", line);
    return 0;
}

int zel_user_unexport_gpio(uint8_t line)
{
    int rc = zel_gpio_class_write("unexport", line);
    if (rc == ZEL_GPIO_NO_FILE) {
        printf("Cannot open unexport file.\n");
        return -1;
    }
    if (rc != ZEL_GPIO_OK) {
        printf("close gpio error\n");
        return -1;
    }
    return 0;
}

int zel_user_set_gpio_direction(uint8_t line, const char* direction)
{
    if (!direction)
        return -1;
    /* The length as the one byte it is kept in. */
    uint8_t len = (uint8_t)strlen(direction);
    return zel_gpio_line_write(line, "direction", direction, len, O_WRONLY) == ZEL_GPIO_OK ? 0 : -1;
}

/* Any nonzero value drives the line to 1. */
int zel_user_set_gpio_value(uint8_t line, uint8_t value)
{
    return zel_gpio_line_write(line, "value", value ? "1" : "0", 1, O_WRONLY) == ZEL_GPIO_OK ? 0 : -1;
}

int zel_user_get_gpio_value(uint8_t line)
{
    int fd = zel_gpio_line_open(line, "value", O_RDWR);
    if (fd < 0)
        return -1;
    /* Only one byte is read; the second stays 0 and ends the string for zel_leading_number. */
    char buf[2] = {0};
    ssize_t n = zel_dev_read(fd, buf, 1);
    zel_dev_close(fd);
    /* -1 cannot be mistaken for a line level, which reads as 0 or 1. */
    if (n < 0)
        return -1;
    return (int)zel_leading_number(buf);
}
