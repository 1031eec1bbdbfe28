// test-labels: board arm
// GPIO lines on the fake kernel's sysfs, I2C transfers on its i2c-dev bus,
// the sensor test and the chip id.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/i2c.h>

#include <string>
#include <vector>

#include "board/support/BoardTest.h"
#include "board_seams.h"
#include "mi_fake.h"
#include "zel_board_gpio.h"

namespace {

using zel_board_test::BoardTest;
using zel_board_test::FakeKernel;

// Uses the fake kernel's sysfs, where a line's files exist between its export and its unexport.
// The calls therefore depend on order: export first, then direction and value.
class Gpio : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        kernel().emulateSysfs();
    }
};

TEST_F(Gpio, LinesExportWriteAndRead) {
    {
        zel_test::StdoutCapture out;
        EXPECT_EQ(zel_user_export_gpio(12), 0);
        EXPECT_EQ(zel_user_export_gpio(12), -1);
        // One line for two exports: the second reports its failure through the return value alone.
        EXPECT_EQ(out.take(), "user export gpio:12\n") << "the second export fails silently";
    }
    EXPECT_EQ(zel_user_set_gpio_direction(12, "out"), 0);
    EXPECT_EQ(get("/sys/class/gpio/gpio12/direction"), "out");
    // Any nonzero value is written as "1", so 5 reads back as 1.
    EXPECT_EQ(zel_user_set_gpio_value(12, 5), 0);
    EXPECT_EQ(get("/sys/class/gpio/gpio12/value"), "1");
    EXPECT_EQ(zel_user_get_gpio_value(12), 1);
    EXPECT_EQ(zel_user_set_gpio_value(12, 0), 0);
    EXPECT_EQ(get("/sys/class/gpio/gpio12/value"), "0");
    EXPECT_EQ(zel_user_get_gpio_value(12), 0);

    EXPECT_EQ(zel_user_set_gpio_direction(200, "out"), -1) << "not exported";
    EXPECT_EQ(zel_user_set_gpio_value(200, 1), -1);
    EXPECT_EQ(zel_user_get_gpio_value(200), -1);

    EXPECT_EQ(zel_user_unexport_gpio(12), 0);
    // Unexporting takes the line's directory away, which is why the second unexport below fails.
    EXPECT_FALSE(exists("/sys/class/gpio/gpio12"));
    zel_test::StdoutCapture out;
    EXPECT_EQ(zel_user_unexport_gpio(12), -1);
    kernel().refuse(FakeKernel::Op::Open, "/sys/class/gpio/export", ENOENT, 1);
    EXPECT_EQ(zel_user_export_gpio(3), -1);
    // Holds the messages of both failing calls in the order they were made.
    EXPECT_EQ(out.take(), "close gpio error\nCannot open export file.\n");
}

// Opens bus 0 for every test and closes it afterwards. The bus has to be added to the fake kernel
// before zel_i2c_open() looks for it.
class I2c : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        kernel().addI2cBus("/dev/i2c-0");
        fd_ = zel_i2c_open(0);
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override {
        EXPECT_EQ(zel_i2c_close(fd_), 0);
        BoardTest::TearDown();
    }
    // Stays -1 until the bus is open.
    int fd_ = -1;
};

TEST_F(I2c, WritesAndReadsAreOneCombinedTransfer) {
    const uint8_t data[3] = {0xd0, 0xd1, 0xd2};
    // The 16-bit register goes out high byte first, followed by the data in the same message: 01
    // 02 d0 d1 d2.
    EXPECT_EQ(zel_i2c0_write(fd_, 0x50, 0x0102, data, 3), 0);
    // With no data the message is just the two register bytes, and the null pointer is allowed
    // because the length is 0.
    EXPECT_EQ(zel_i2c0_write(fd_, 0x50, 0x0102, nullptr, 0), 0);
    kernel().i2cAnswer("\x01\x02\x03\x04\x05\x06");
    uint8_t buf[6] = {};
    EXPECT_EQ(zel_i2c0_read(fd_, 0x44, 0x2C10, buf, 6), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 6), "\x01\x02\x03\x04\x05\x06");

    const auto t = kernel().i2cTransfers();
    ASSERT_EQ(t.size(), 3u);
    ASSERT_EQ(t[0].size(), 1u);
    EXPECT_EQ(t[0][0].addr, 0x50);
    EXPECT_EQ(t[0][0].flags, 0);
    EXPECT_EQ(t[0][0].bytes, "\x01\x02\xd0\xd1\xd2");
    ASSERT_EQ(t[1].size(), 1u);
    EXPECT_EQ(t[1][0].bytes, "\x01\x02");
    // A read is one transfer of two messages, the register write and then the read. Splitting it
    // into two transfers would let another bus user in between them.
    ASSERT_EQ(t[2].size(), 2u);
    EXPECT_EQ(t[2][0].addr, 0x44);
    EXPECT_EQ(t[2][0].bytes, "\x2c\x10");
    EXPECT_EQ(t[2][1].addr, 0x44);
    EXPECT_EQ(t[2][1].flags, I2C_M_RD);
    EXPECT_EQ(t[2][1].len, 6);

    // The register's two bytes count too: 65534 + 2 = 65536, one more than the 16-bit length can
    // hold. The array has three bytes, so the refusal must come before any data is copied, and the
    // transfer count below stays at 3.
    EXPECT_EQ(zel_i2c0_write(fd_, 0x50, 0, data, 65534), -1) << "longer than a message can say";
    EXPECT_EQ(kernel().i2cTransfers().size(), 3u);
}

TEST_F(I2c, RefusedTransfersReportThroughPerror) {
    kernel().i2cRefuse(2, EREMOTEIO);
    const uint8_t data[1] = {1};
    uint8_t buf[2];
    zel_test::StdoutCapture err(2);
    // A transfer the kernel refuses returns 1, unlike the -1 for a length that cannot be sent.
    EXPECT_EQ(zel_i2c0_write(fd_, 0x50, 1, data, 1), 1);
    EXPECT_EQ(zel_i2c0_read(fd_, 0x50, 1, buf, 2), 1);
    const std::string text = err.take();
    // perror adds its colon and error text after the prefix, and the prefix ends in a newline, so
    // the colon starts the next line.
    EXPECT_NE(text.find("i2c write:Unable to send data\n: Remote I/O error"), std::string::npos) << text;
    EXPECT_NE(text.find("i2c read:Unable to send data\n: Remote I/O error"), std::string::npos) << text;
}

TEST_F(I2c, SensorTestPrintsTemperatureAndHumidity) {
    // The length is given because the answer contains a zero byte. Temperature is 0x6666 = 26214,
    // and -45 + 175 * 26214 / 65535 = 25.0. Humidity is bytes 3 and 4, 0x8000, and 100 * 32768 /
    // 65535 = 50.0. Bytes 2 and 5 are printed but do not enter either value.
    kernel().i2cAnswer(std::string("\x66\x66\x99\x80\x00\x42", 6));
    {
        zel_test::StdoutCapture out;
        EXPECT_EQ(GXHT30_read_result_test(), 0);
        const std::string text = out.take();
        EXPECT_NE(text.find("GXHT30:\n0:102\n1:102\n2:153\n3:128\n4:0\n5:66\n"), std::string::npos) << text;
        EXPECT_NE(text.find("Temperature:25.0"), std::string::npos) << text;
        EXPECT_NE(text.find("Humidity:50.0"), std::string::npos) << text;
    }
    const auto t = kernel().i2cTransfers();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0][0].addr, 0x44);
    EXPECT_EQ(t[0][0].bytes, "\x2c\x10");

    // A low byte of 0x80 or more enters the raw value unsigned: 0x00FF -> -44.3.
    kernel().i2cAnswer(std::string("\x00\xff\x00\xff\xff\x00", 6));
    {
        zel_test::StdoutCapture out;
        GXHT30_read_result_test();
        const std::string text = out.take();
        // -45 + 175 * 255 / 65535 = -44.319. With the low byte taken as signed, 0xFF would count
        // as -1 and the result would be about -45.00.
        EXPECT_NE(text.find("Temperature:-44.31"), std::string::npos) << text;
        EXPECT_NE(text.find("Humidity:100.0"), std::string::npos) << text;
    }

    kernel().i2cRefuse(1);
    zel_test::StdoutCapture out;
    zel_test::StdoutCapture err(2);
    // The function returns 0 without an answer as well, so the printed text is the sole sign of
    // failure.
    EXPECT_EQ(GXHT30_read_result_test(), 0);
    err.take();
    const std::string text = out.take();
    EXPECT_EQ(text.find("Temperature"), std::string::npos) << "no made-up reading: " << text;
    EXPECT_NE(text.find("no answer from the sensor"), std::string::npos);
}

TEST_F(I2c, SensorWithoutBus) {
    // SetUp has already opened the bus, so this refusal meets the open that the sensor test does
    // for itself.
    kernel().refuse(FakeKernel::Op::Open, "/dev/i2c-0", ENOENT, 1);
    zel_test::StdoutCapture out;
    EXPECT_EQ(GXHT30_read_result_test(), 0);
    EXPECT_EQ(out.take(), "can not open file /dev/i2c-0\n");
}

TEST_F(I2c, AMissingBusDoesNotOpen) {
    EXPECT_EQ(zel_i2c_open(1), -1);
    // The bus number becomes part of the device path, and the open is attempted even though no
    // such bus was added.
    EXPECT_EQ(kernel().opens().back(), "/dev/i2c-1") << "under the device root";
    EXPECT_EQ(zel_i2c_close(-1), -1);
}

TEST_F(Gpio, ChipId) {
    mi_fake_set_uuid(0x1122334455667788ull);
    EXPECT_EQ(korvi_get_uid(), 0x1122334455667788ull);
    // A failed read yields 0 and not the id read before, so callers have to treat 0 as no id.
    mi_fake_fail("MI_SYS_ReadUuid", 1, -1);
    EXPECT_EQ(korvi_get_uid(), 0u);
}

}  // namespace
