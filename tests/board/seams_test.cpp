// test-labels: board arm
// The device-path root, the device I/O seam's guard and the virtual clock
// every board test runs on.
#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/support/BoardTest.h"
#include "board_seams.h"
#include "util/internal/DevicePath.h"
#include "zel_board_path.h"

namespace {

using zel_board_test::BoardTest;
using zel_board_test::VirtualClock;

// Checks what the board tests stand on: device paths mapped under a root, opens and writes that
// are traced, and a clock that moves by recorded sleeps. The root is shared between the board and
// the core, so each test that changes it sets root() back at its end. mapped() expects a result
// that fits, because zel_board_path() returns the full length even when the buffer is too small.
std::string mapped(const char* path) {
    char out[PATH_MAX];
    const size_t n = zel_board_path(path, out, sizeof out);
    EXPECT_LT(n, sizeof out);
    return out;
}

class Seams : public BoardTest {};

TEST_F(Seams, TheBoardMapsPathsAsTheCoreDoes) {
    const std::string r = root();
    // Lists look-alikes beside device paths: "/devices" begins with "/dev" but is not below it, so
    // it must stay as it is.
    const char* table[] = {"/vendor/udisk_a", "/vendor",  "/customer/wifi.ini", "/misc/x",  "/sys/class/backlight",
                           "/dev/ttyS1",      "/vendorx/a", "/devices",          "./data/a.db", "/tmp/x"};
    for (const char* p : table) {
        EXPECT_EQ(mapped(p), zel::util::internal::devicePath(p)) << p;
    }
    EXPECT_EQ(mapped("/dev/fb0"), r + "/dev/fb0");
    EXPECT_EQ(mapped("/devices"), "/devices");

    // The core's setter and the board's getter see one root.
    const std::string before = zel::util::internal::setDeviceRoot(r + "/other/");
    // The setter returns the root it replaces. A final slash is dropped when the root is stored,
    // and "/" acts like no root, so "/dev/fb0" then maps to itself.
    EXPECT_EQ(before, r);
    char buf[PATH_MAX];
    zel_board_get_root(buf, sizeof buf);
    EXPECT_EQ(std::string(buf), r + "/other");
    zel::util::internal::setDeviceRoot("/");
    EXPECT_EQ(mapped("/dev/fb0"), "/dev/fb0");
    zel_board_set_root(r.c_str());
}

TEST_F(Seams, APathThatDoesNotFitReportsItsLengthAndStaysInTheBuffer) {
    const std::string longRoot = "/" + std::string(PATH_MAX, 'r');
    zel_board_set_root(longRoot.c_str());
    // The 8 bytes behind the PATH_MAX passed as the size are a guard: a '#' that changed would
    // reveal a write past the end.
    std::vector<char> out(PATH_MAX + 8, '#');
    const size_t n = zel_board_path("/sys/class/pwm", out.data(), PATH_MAX);
    // The length is that of the whole path, not of the cut text: PATH_MAX + 1 for the root plus
    // 14.
    EXPECT_EQ(n, longRoot.size() + strlen("/sys/class/pwm"));
    EXPECT_GE(n, static_cast<size_t>(PATH_MAX));
    EXPECT_EQ(out[PATH_MAX - 1], '\0');
    for (size_t i = PATH_MAX; i < out.size(); i++) EXPECT_EQ(out[i], '#') << i;
    errno = 0;
    EXPECT_EQ(zel_dev_open("/sys/class/pwm", O_RDONLY, 0), -1) << "fails like a missing file";
    EXPECT_EQ(errno, ENAMETOOLONG);
    zel_board_set_root(root().c_str());
}

TEST_F(Seams, OpensGoUnderTheRootAndWritesAreTraced) {
    put("/sys/class/gpio/value", "0");
    const int fd = zel_dev_open("/sys/class/gpio/value", O_WRONLY, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(zel_dev_write(fd, "1", 1), 1);
    kernel().refuse(zel_board_test::FakeKernel::Op::Write, "/sys/class/gpio/value", EIO, 1);
    EXPECT_EQ(zel_dev_write(fd, "0", 1), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(zel_dev_close(fd), 0);
    EXPECT_EQ(get("/sys/class/gpio/value"), "1");
    // The refused write is traced too, although the file still holds "1". Traced paths come
    // without the root.
    ASSERT_EQ(kernel().writes().size(), 2u);
    EXPECT_EQ(kernel().writes()[0].path, "/sys/class/gpio/value");
    EXPECT_EQ(kernel().writes()[0].data, "1");
    EXPECT_EQ(kernel().opens(), (std::vector<std::string>{"/sys/class/gpio/value"}));
}

TEST_F(Seams, TheGuardFailsAnOpenOfADevicePathWithoutARoot) {
    zel_board_set_root(nullptr);
    // The guard reports a test failure of its own, which this macro expects and absorbs. The open
    // must also return -1.
    EXPECT_NONFATAL_FAILURE(
        {
            const int fd = zel_dev_open("/sys/class/pwm/pwmchip0/export", O_WRONLY, 0);
            EXPECT_EQ(fd, -1);
        },
        "without a device-path root");
    zel_board_set_root(root().c_str());
}

// Sleeps of 50 ms and 7 us move the clock by 50007 us. advanceMs(2) takes it to 52007 without
// counting as a sleep, so after the real 10 us sleep sleptUs() is 50007 + 10 = 50017.
TEST_F(Seams, RecordedSleepsAdvanceTheVirtualClock) {
    VirtualClock& c = useVirtualClock();
    const uint64_t t0 = zel_board_now_us();
    EXPECT_EQ(t0, c.nowUs());
    zel_board_sleep_ms(50);
    zel_board_sleep_us(7);
    EXPECT_EQ(zel_board_now_us(), t0 + 50007);
    EXPECT_EQ(c.sleeps(), (std::vector<uint64_t>{50000, 7}));
    c.advanceMs(2);
    EXPECT_EQ(zel_board_now_ms(), (t0 + 52007) / 1000);

    // Real sleeps leave the virtual time alone.
    c.setSleeps(VirtualClock::Sleeps::Real);
    zel_board_sleep_us(10);
    EXPECT_EQ(zel_board_now_us(), t0 + 52007);
    EXPECT_EQ(c.sleptUs(), 50017u);
}

}  // namespace
