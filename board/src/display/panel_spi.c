/* Panel initialisation over a bit-banged 3-wire link: GPIO 8 chip select
 * (active low), 9 clock, 10 data, all idle high, driven through sysfs. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include "board_file.h"
#include "board_panel_internal.h"
#include "board_seams.h"
#include "io/board_gpio_internal.h"
#include "zel_board_panel.h"

/* Clocks panel commands and data out bit by bit by writing "0" and "1" to three sysfs value files
   that stay open between words. user_spi_init must run first: it exports the lines, makes them
   outputs, opens the files and sets the idle levels. zel_panel_send_sequence then walks a byte
   table and sends it through send_word, while user_spi_write is a separate, slower path without a
   command/data bit. All of them share the line records, and writes to a line that is not open are
   silently dropped. */
#define LINE_CS 8
#define LINE_CLK 9
#define LINE_DATA 10

/* The line records; nothing locks them: two sequences must not run at
 * once. */
typedef struct {
    char path[100];
    uint8_t line;
    int fd; /* the value file, -1 when closed */
} LineRecord;

/* The loops here use the first three entries, in the order chip select, clock, data. */
static LineRecord gstgpio_value_path[5] = {{"", 0, -1}, {"", 0, -1}, {"", 0, -1}, {"", 0, -1}, {"", 0, -1}};

int _user_export_gpio(uint8_t line)
{
    /* Only a missing file counts as failure; any other result lets the set-up go on. */
    if (zel_gpio_class_write("export", line) == ZEL_GPIO_NO_FILE) {
        printf("Cannot open export file.\n");
        return -1;
    }
    return 0;
}

int _user_set_gpio_direction(uint8_t line, const char* direction)
{
    if (!direction)
        return -1;
    if (zel_gpio_line_write(line, "direction", direction, strlen(direction), O_RDWR) == ZEL_GPIO_NO_FILE) {
        printf("Cannot open direction file.\n");
        return -1;
    }
    return 0;
}

static LineRecord* record_of(uint8_t line)
{
    /* The path test skips records not yet filled in, whose line number 0 would otherwise match
       GPIO 0. */
    for (int i = 0; i < 3; i++)
        if (gstgpio_value_path[i].line == line && gstgpio_value_path[i].path[0])
            return &gstgpio_value_path[i];
    return NULL;
}

void _user_set_gpio_value(uint8_t line, uint8_t level)
{
    LineRecord* r = record_of(line);
    if (!r || r->fd < 0)
        return;
    /* Each level is the value file's whole content, at the line before the
     * call returns. */
    zel_dev_lseek(r->fd, 0, SEEK_SET);
    zel_dev_write(r->fd, level ? "1" : "0", 1);
}

void user_spi_deinit(void)
{
    for (int i = 0; i < 3; i++) {
        if (gstgpio_value_path[i].fd >= 0)
            zel_dev_close(gstgpio_value_path[i].fd);
        /* Marks the line closed, so a second call closes nothing and later level writes are
           ignored. */
        gstgpio_value_path[i].fd = -1;
    }
}

int user_spi_init(void)
{
    static const uint8_t kLines[3] = {LINE_CS, LINE_CLK, LINE_DATA};
    for (int i = 0; i < 3; i++) {
        gstgpio_value_path[i].line = kLines[i];
        snprintf(gstgpio_value_path[i].path, sizeof gstgpio_value_path[i].path, "/sys/class/gpio/gpio%u/value",
                 kLines[i]);
    }
    /* Without the export or direction files the panel stays dark; the host
     * runs on. */
    for (int i = 0; i < 3; i++) {
        if (_user_export_gpio(kLines[i]) != 0 || _user_set_gpio_direction(kLines[i], "out") != 0)
            return -1;
    }
    for (int i = 0; i < 3; i++) {
        LineRecord* r = &gstgpio_value_path[i];
        /* A repeated set-up closes the old descriptor first, so none leaks. */
        if (r->fd >= 0)
            zel_dev_close(r->fd);
        r->fd = zel_dev_open(r->path, O_RDWR, 0);
        /* A failed open is only reported and the function still returns 0; zel_panel_lines_open
           tells whether all three lines are usable. */
        if (r->fd < 0)
            printf("Cannot open gpio value file.\n");
    }
    for (int i = 0; i < 3; i++)
        _user_set_gpio_value(kLines[i], 1);
    return 0;
}

int zel_panel_lines_open(void)
{
    int n = 0;
    for (int i = 0; i < 3; i++)
        n += gstgpio_value_path[i].fd >= 0;
    return n;
}

/* Sends nine bits under one chip select: dc (0 command, 1 data), then the byte from its highest
   bit. Each bit is on the data line before the clock rises. For dc 1 and 0xA5 the line carries 1,
   then 1 0 1 0 0 1 0 1. */
static void send_word(int dc, uint8_t byte)
{
    _user_set_gpio_value(LINE_CS, 0);
    _user_set_gpio_value(LINE_DATA, (uint8_t)dc);
    /* The clock may be idling high, so it is lowered first to give the dc bit a rising edge of its
       own. */
    _user_set_gpio_value(LINE_CLK, 0);
    _user_set_gpio_value(LINE_CLK, 1);
    _user_set_gpio_value(LINE_CLK, 0);
    for (int bit = 7; bit >= 0; bit--) {
        _user_set_gpio_value(LINE_DATA, (uint8_t)((byte >> bit) & 1));
        _user_set_gpio_value(LINE_CLK, 1);
        _user_set_gpio_value(LINE_CLK, 0);
    }
    _user_set_gpio_value(LINE_CS, 1);
}

/* Only the low byte is sent: 0x1234 goes out as 0x34. */
void spi_set_cmd(uint16_t value) { send_word(0, (uint8_t)value); }
void spi_send_data(uint16_t value) { send_word(1, (uint8_t)value); }
void init_cmd(uint8_t b) { spi_set_cmd(b); }
void init_data(uint8_t b) { spi_send_data(b); }

void WaitTime(int ms)
{
    for (int i = 0; i < ms; i++)
        zel_board_sleep_ms(1);
}

/* Sends n bytes starting from bit 15 of word, with no command/data bit. For 0x1234, n = 1 sends
   0x12 and n = 2 sends 0x12 then 0x34; beyond 16 bits only zeros follow. */
void user_spi_write(int word, uint8_t n)
{
    unsigned w = (unsigned)word;
    _user_set_gpio_value(LINE_CS, 1);
    zel_board_sleep_us(1);
    _user_set_gpio_value(LINE_CS, 0);
    _user_set_gpio_value(LINE_DATA, 1);
    _user_set_gpio_value(LINE_CLK, 0);
    zel_board_sleep_us(1);
    for (int i = 0; i < n * 8; i++) {
        zel_board_sleep_us(10);
        _user_set_gpio_value(LINE_CLK, 0);
        _user_set_gpio_value(LINE_DATA, (uint8_t)((w >> 15) & 1));
        zel_board_sleep_us(3);
        _user_set_gpio_value(LINE_CLK, 1);
        w <<= 1;
    }
    _user_set_gpio_value(LINE_CS, 1);
    zel_board_sleep_us(5);
}

/* An entry is a data count, a command and that many data bytes, or ZEL_SEQ_WAIT and a pause in
   milliseconds. The bytes 2, 0x10, 0x20, 0x30 send command 0x10 with data 0x20 and 0x30, and i
   moves on by 4. The table must end with ZEL_SEQ_END where an entry would start, because nothing
   else stops the loop. A pause is one byte, so a wait above 255 ms needs several entries. */
void zel_panel_send_sequence(const uint8_t* seq)
{
    for (size_t i = 0; seq[i] != ZEL_SEQ_END;) {
        if (seq[i] == ZEL_SEQ_WAIT) {
            WaitTime(seq[i + 1]);
            i += 2;
            continue;
        }
        uint8_t n = seq[i];
        init_cmd(seq[i + 1]);
        for (uint8_t k = 0; k < n; k++)
            init_data(seq[i + 2 + k]);
        i += 2u + n;
    }
}
