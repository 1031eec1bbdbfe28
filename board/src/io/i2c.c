/* I2C register access through i2c-dev combined transfers, and the GXHT30
 * sensor test. */
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "board_seams.h"
#include "zel_board_gpio.h"

/* Reads and writes devices with 16-bit register numbers, sent high byte first, through the
   I2C_RDWR ioctl. The caller opens a bus once, passes the descriptor to each transfer and closes
   it at the end. A transfer returns 0 when done and 1 when the bus refused it; the write also
   returns -1 for arguments it rejects or when memory runs out. */
int zel_i2c_open(uint8_t bus)
{
    char path[32];
    snprintf(path, sizeof path, "/dev/i2c-%u", bus);
    return zel_dev_open(path, O_RDWR, 0);
}

int zel_i2c_close(int fd) { return fd < 0 ? -1 : zel_dev_close(fd); }

int zel_i2c0_write(int fd, uint8_t address, uint16_t reg, const uint8_t* data, int n)
{
    /* The message length is 16 bits: more would be cut and sent short. */
    if (n < 0 || n > 65533 || (n > 0 && !data))
        return -1;
    /* Register number and data share one message, as a second message would begin with a new start
       condition. The largest n, 65533, gives a length of 65535, just within 16 bits. */
    uint8_t* buf = malloc((size_t)n + 2);
    if (!buf)
        return -1;
    buf[0] = (uint8_t)(reg >> 8);
    buf[1] = (uint8_t)reg;
    if (n)
        memcpy(buf + 2, data, (size_t)n);
    struct i2c_msg msg = {.addr = address, .flags = 0, .len = (uint16_t)(n + 2), .buf = buf};
    struct i2c_rdwr_ioctl_data xfer = {.msgs = &msg, .nmsgs = 1};
    int rc = zel_dev_ioctl(fd, I2C_RDWR, &xfer);
    free(buf);
    if (rc < 0) {
        perror("i2c write:Unable to send data\n");
        return 1;
    }
    return 0;
}

/* Both messages go in one ioctl, so the register number and the read are joined by a repeated
   start and no other transfer comes between them. */
int zel_i2c0_read(int fd, uint8_t address, uint16_t reg, uint8_t* buffer, uint16_t n)
{
    uint8_t out[2] = {(uint8_t)(reg >> 8), (uint8_t)reg};
    struct i2c_msg msgs[2] = {
        {.addr = address, .flags = 0, .len = 2, .buf = out},
        {.addr = address, .flags = I2C_M_RD, .len = n, .buf = buffer},
    };
    struct i2c_rdwr_ioctl_data xfer = {.msgs = msgs, .nmsgs = 2};
    if (zel_dev_ioctl(fd, I2C_RDWR, &xfer) < 0) {
        perror("i2c read:Unable to send data\n");
        return 1;
    }
    return 0;
}

/* Returns 0 in every case; the outcome shows only in the printed text. */
int GXHT30_read_result_test(void)
{
    static const char kBus[] = "/dev/i2c-0";
    int fd = zel_dev_open(kBus, O_RDWR, 0);
    if (fd < 0) {
        printf("can not open file %s\n", kBus);
        return 0;
    }
    uint8_t buf[16] = {0};
    if (zel_i2c0_read(fd, 0x44, 0x2C10, buf, 6) != 0) {
        /* The zeroed buffer would read as -45 degrees and 0 %. */
        printf("GXHT30: no answer from the sensor\n");
        zel_dev_close(fd);
        return 0;
    }
    printf("GXHT30:\n");
    for (int i = 0; i < 6; i++)
        printf("%i:%d\n", i, buf[i]);
    /* High byte first; bytes 2 and 5 are printed but not used in the values. A raw 0x6666 is
       26214, 0.4 of 65535, which gives 70 - 45 = 25 degrees, or 40 % as humidity. */
    uint16_t raw_t = (uint16_t)(buf[0] * 256u + buf[1]);
    uint16_t raw_h = (uint16_t)(buf[3] * 256u + buf[4]);
    float t = (float)raw_t;
    float h = (float)raw_h;
    float temperature = (float)(t * 175.0 / 65535.0 - 45.0);
    float humidity = (float)(h * 100.0 / 65535.0);
    printf("Temperature:%f\n", temperature);
    printf("Humidity:%f\n", humidity);
    zel_dev_close(fd);
    return 0;
}
