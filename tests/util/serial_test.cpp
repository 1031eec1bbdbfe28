// test-labels: threads
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "util/Debug.h"
#include "util/Util.h"
#include "util/internal/SerialLine.h"

using namespace zel::util;
using namespace std::chrono;

namespace {

// A pseudo-terminal pair: the slave plays the serial port, the master the
// device at the other end of the line.
class SerialTest : public ::testing::Test {
protected:
    // Each test gets a fresh pseudo-terminal pair: openpty writes the slave's device name into
    // name, and path_ keeps it so that the code under test can open the port by path, as it would
    // a real one.
    void SetUp() override {
        DEBUG::set(3, false, false);
        char name[128] = {};
        ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        // The master must not block: fromPort polls it, and a blocking read on a silent line would
        // hold waitFor past its limit.
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        path_ = name;
    }
    // Tests that close the handle or the master themselves set the field to -1, so neither is
    // closed twice here. No test closes slave_. Keeping it open also means the master does not see
    // a hang-up when the port under test is closed.
    void TearDown() override {
        if (handle_ >= 0) Util::uartClose(handle_);
        if (master_ >= 0) close(master_);
        close(slave_);
        DEBUG::set(0, false, false);
    }
    // The handle is stored even when it is -1, and TearDown closes it. A test that opens again
    // must first close the old handle, because the field holds just one.
    long long open(int baud = 9600, int bits = 8, int parity = 0, int stop = 1) {
        handle_ = Util::openComPort(path_.c_str(), baud, bits, parity, stop);
        return handle_;
    }
    // A failed ASSERT leaves this helper alone, not the test that called it.
    void toPort(const std::string& s) { ASSERT_EQ(write(master_, s.data(), s.size()), (ssize_t)s.size()); }
    // Collects until n bytes have come or waitFor gives up, so the result can be shorter than n
    // and callers check its size. One read takes at most 512 bytes, so 600 bytes need at least two
    // rounds.
    std::string fromPort(size_t n) {
        std::string got;
        zel_test::waitFor([&] {
            char buf[512];
            ssize_t r = read(master_, buf, sizeof buf);
            if (r > 0) got.append(buf, r);
            return got.size() >= n;
        });
        return got;
    }

    // The value -1 means not open, for the descriptors and the handle alike.
    int master_ = -1, slave_ = -1;
    long long handle_ = -1;
    std::string path_;
};

}  // namespace

// Works on a bare termios structure without a terminal, so it can check the data bits and the
// parity bit, which a pseudo-terminal would not keep.
TEST(SerialLineTest, SettingsTable) {
    struct Case {
        int baud, bits, parity, stop;
        speed_t speed;
        tcflag_t size;
        bool parenb, parodd, inpck, cstopb;
    } cases[] = {
        {9600, 8, 0, 1, B9600, CS8, false, false, false, false},
        {115200, 7, 1, 2, B115200, CS7, true, false, true, true},
        {1200, 5, 2, 1, B1200, CS5, true, true, true, false},
        {4000000, 6, 2, 2, B4000000, CS6, true, true, true, true},
        // Unknown parity and stop-bit values keep what the port had (odd, two).
        {19200, 8, 3, 0, B19200, CS8, true, true, true, true},
        {19200, 8, -1, 3, B19200, CS8, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.baud) + " " + std::to_string(c.bits) + " " + std::to_string(c.parity) +
                     " " + std::to_string(c.stop));
        termios t{};
        // The structure starts with the opposite of what raw mode needs, so a flag that is merely
        // left alone shows up as a failure. Parity 0 has to clear PARENB, PARODD and INPCK, while
        // the rows with parity 3 or -1 must find them still set.
        t.c_cflag = CS8 | PARENB | PARODD | CSTOPB | CRTSCTS;
        t.c_iflag = INPCK | ICRNL | IXON | IXOFF | IXANY;
        t.c_oflag = OPOST;
        t.c_lflag = ICANON | ECHO | ISIG;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 5;
        ASSERT_TRUE(internal::applyLineSettings(t, c.baud, c.bits, c.parity, c.stop));
        EXPECT_EQ(cfgetispeed(&t), c.speed);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        // CSIZE is a field of two bits, not a flag, so the whole field is compared. The old size
        // has to be cleared first: CS7 merely added to the starting CS8 would still read as CS8.
        EXPECT_EQ(t.c_cflag & CSIZE, c.size);
        EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parenb);
        EXPECT_EQ((t.c_cflag & PARODD) != 0, c.parodd);
        EXPECT_EQ((t.c_iflag & INPCK) != 0, c.inpck);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.cstopb);
        EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(t.c_iflag & (ICRNL | IXON | IXOFF | IXANY), 0u);
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        // With VMIN and VTIME both 0 a read returns at once with whatever is there. The starting
        // values 1 and 5 prove that both are written.
        EXPECT_EQ(t.c_cc[VMIN], 0);
        EXPECT_EQ(t.c_cc[VTIME], 0);
    }
    // Speeds without a termios constant, zero and negative speeds, and the data bits just outside
    // 5 to 8 are refused. Zero is worth its own row because termios has B0, which means hang up.
    for (auto bad : {std::vector<int>{12345, 8}, {0, 8}, {-9600, 8}, {9600, 9}, {9600, 4}}) {
        termios t{};
        EXPECT_FALSE(internal::applyLineSettings(t, bad[0], bad[1], 0, 1)) << bad[0] << " " << bad[1];
    }
}

// A pseudo-terminal keeps the speed, stop bits, parity sense and checking and
// the raw mode it is given (it forces 8 data bits without a parity bit itself).
TEST_F(SerialTest, OpenAppliesSettingsToTheTerminal) {
    // The rows run in order on one terminal, and that matters: the first leaves odd parity, input
    // checking and two stop bits, which the second, with parity 0 and one stop bit, must clear
    // again.
    struct Case {
        int baud, parity, stop;
        speed_t speed;
        bool parodd, inpck, cstopb;
    } cases[] = {
        {19200, 2, 2, B19200, true, true, true},
        {9600, 0, 1, B9600, false, false, false},
        {115200, 1, 1, B115200, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baud);
        ASSERT_GE(open(c.baud, 8, c.parity, c.stop), 0);
        termios t{};
        ASSERT_EQ(tcgetattr(static_cast<int>(handle_), &t), 0);
        EXPECT_EQ(cfgetispeed(&t), c.speed);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ((t.c_cflag & PARODD) != 0, c.parodd);
        EXPECT_EQ((t.c_iflag & INPCK) != 0, c.inpck);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.cstopb);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ(t.c_cc[VMIN], 0);
        EXPECT_EQ(t.c_cc[VTIME], 0);
        // The port has to be free before the next row, since a second open of a held port is
        // refused.
        EXPECT_EQ(Util::uartClose(handle_), 0);
        handle_ = -1;
    }
}

// Flow control an earlier program left on the line (hardware or XON/XOFF)
// would hold every write until a signal that never comes: opening switches it
// off.
TEST_F(SerialTest, OpenSwitchesOffFlowControlLeftOnTheLine) {
    // Settings belong to the terminal, not to a descriptor, so what is set through slave_ is what
    // the open by path_ finds.
    termios before{};
    ASSERT_EQ(tcgetattr(slave_, &before), 0);
    before.c_cflag |= CRTSCTS;
    before.c_iflag |= IXON | IXOFF | IXANY;
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &before), 0);
    // tcsetattr reports success when it could make just some of the changes. Reading the settings
    // back shows whether CRTSCTS was really kept; otherwise the later check would prove nothing.
    ASSERT_EQ(tcgetattr(slave_, &before), 0);
    ASSERT_NE(before.c_cflag & CRTSCTS, 0u) << "this terminal does not keep the flag";
    ASSERT_GE(open(), 0);
    termios t{};
    ASSERT_EQ(tcgetattr(static_cast<int>(handle_), &t), 0);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), 0u);
}

// A device that reads nothing: the write gives up after a second without
// progress instead of holding the caller.
TEST_F(SerialTest, WriteThatTheLineNeverTakesFailsWithinItsBound) {
    ASSERT_GE(open(), 0);
    // One mebibyte is far more than the terminal buffers, and nothing reads the master, so the
    // write must get stuck part of the way.
    std::vector<unsigned char> data(1 << 20, 0x5A);
    zel_test::StdoutCapture cap;
    const auto t0 = steady_clock::now();
    EXPECT_EQ(Util::uartWrite(handle_, data.data(), 0, static_cast<int>(data.size())), -1);
    const auto took = steady_clock::now() - t0;
    // The lower limit is a little under the one-second bound to allow for timing, the upper one
    // generous for a slow machine.
    EXPECT_GE(took, milliseconds(900));
    EXPECT_LT(took, seconds(10));
    EXPECT_NE(cap.take().find("took no byte"), std::string::npos);
}

TEST_F(SerialTest, OpenFailuresReturnMinusOneAndLeaveThePortFree) {
    zel_test::TempDir dir;
    zel_test::writeFile(dir.file("plain"), "x");
    // The log text tells the failures apart, as each returns -1: 2 is ENOENT and 25 is ENOTTY. The
    // two rows with bad settings use the real port, so they could leave it held.
    struct Case {
        std::string path;
        int baud, bits;
        const char* log;
    } cases[] = {
        {dir.file("missing"), 9600, 8, "error ==2"},
        {dir.file("plain"), 9600, 8, "error ==25"},  // not a terminal: no exclusive hold
        {path_, 12345, 8, "unsupported baud rate 12345"},
        {path_, 9600, 9, "data bits 9"},
        {"", 9600, 8, "no port name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.baud));
        zel_test::StdoutCapture cap;
        EXPECT_EQ(Util::openComPort(c.path.c_str(), c.baud, c.bits, 0, 1), -1);
        std::string log = cap.take();
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
    // The null name stands outside the table because a std::string cannot be built from a null
    // pointer.
    EXPECT_EQ(Util::openComPort(nullptr, 9600, 8, 0, 1), -1);
    EXPECT_GE(open(), 0) << "a failed open left the port held";
}

TEST_F(SerialTest, SecondOpenIsRefusedUntilTheFirstCloses) {
    // The second open goes straight to Util::openComPort, since the helper would overwrite handle_
    // with -1 and lose the first handle.
    ASSERT_GE(open(), 0);
    // The suite runs as root in CI, which the terminal's own exclusive flag
    // does not stop; the lock must.
    EXPECT_EQ(Util::openComPort(path_.c_str(), 9600, 8, 0, 1), -1);
    EXPECT_EQ(Util::uartClose(handle_), 0);
    handle_ = -1;
    EXPECT_GE(open(), 0);
}

TEST_F(SerialTest, WriteSendsEveryByteInOrder) {
    ASSERT_GE(open(), 0);
    // 605 bytes are an offset of 5 plus the 600 to send, so the first byte on the line must be
    // data[5], which is 5 * 7 + 3 = 38.
    std::vector<unsigned char> data(605);
    // Since 7 is odd, the pattern runs through all 256 byte values before it repeats. That
    // includes newline and the XON and XOFF characters, which a line not in raw mode could change
    // or swallow.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + 3);
    EXPECT_EQ(Util::uartWrite(handle_, data.data(), 5, 600), 600);
    std::string got = fromPort(600);
    ASSERT_EQ(got.size(), 600u);
    EXPECT_EQ(got, std::string(data.begin() + 5, data.end()));
    EXPECT_EQ(Util::uartWrite(handle_, data.data(), 0, 0), 0);
}

TEST_F(SerialTest, ReadReturnsAtOnceWithWhatArrived) {
    ASSERT_GE(open(), 0);
    unsigned char buf[264];
    auto t0 = steady_clock::now();
    // An empty line is not an error here: the result is 0, where uartReadAll gives -1.
    EXPECT_EQ(Util::uartRead(handle_, buf, 0, 256), 0);
    EXPECT_EQ(Util::uartAvailable(handle_), 0);
    EXPECT_LT(steady_clock::now() - t0, seconds(1));

    toPort("0123456789");
    ASSERT_TRUE(zel_test::waitFor([&] { return Util::uartAvailable(handle_) == 10; }));
    // The filler shows how far a read wrote: after four bytes the fifth and sixth must still be
    // '#'.
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(Util::uartRead(handle_, buf, 0, 4), 4);
    EXPECT_EQ(std::string((char*)buf, 6), "0123##") << "read past the size it was given";
    EXPECT_EQ(Util::uartAvailable(handle_), 6);
    // Size 0 does not mean nothing: it takes what has arrived, here the six bytes the first read
    // left.
    EXPECT_EQ(Util::uartRead(handle_, buf, 0, 0), 6);
    EXPECT_EQ(std::string((char*)buf, 6), "456789");
}

TEST_F(SerialTest, ReadAllCountsAndTimesOut) {
    ASSERT_GE(open(), 0);
    char buf[264];
    std::memset(buf, '#', sizeof buf);
    // Count 0 with time-out 0 asks for whatever is there; on a silent line that is -1, not 0.
    EXPECT_EQ(Util::uartReadAll(handle_, buf, 0, 0, false), -1);

    toPort("hello world");
    ASSERT_TRUE(zel_test::waitFor([&] { return Util::uartAvailable(handle_) == 11; }));
    // Takes exactly 5 of the 11 bytes and leaves the other 6 in the line for the next call, which
    // has count 0 and so returns them without a fixed length.
    EXPECT_EQ(Util::uartReadAll(handle_, buf, 5, 1000, false), 5);
    EXPECT_EQ(std::string(buf, 6), "hello#");
    EXPECT_EQ(Util::uartReadAll(handle_, buf, 0, 0, false), 6);
    EXPECT_EQ(std::string(buf, 6), " world");

    toPort("abcd");
    auto t0 = steady_clock::now();
    // Four of ten bytes come, so the call waits its full 150 ms and returns -1. The four are in
    // the buffer all the same, but the result does not say how many there are.
    EXPECT_EQ(Util::uartReadAll(handle_, buf, 10, 150, false), -1);
    EXPECT_GE(steady_clock::now() - t0, milliseconds(150));
    EXPECT_EQ(std::string(buf, 4), "abcd");
}

TEST_F(SerialTest, ReadAllEndsAtOnceWhenTheLineGoes) {
    ASSERT_GE(open(), 0);
    toPort("hi");
    ASSERT_TRUE(zel_test::waitFor([&] { return Util::uartAvailable(handle_) == 2; }));
    char buf[16] = {};
    const long long h = handle_;
    // The future's destructor waits for the call to end. It is declared after buf and h, so it
    // goes first and the reader never uses a dead buffer.
    auto result = std::async(std::launch::async, [&] { return Util::uartReadAll(h, buf, 10, 65535, false); });
    // Once nothing is left to read, the reader has taken "hi" and still wants eight more bytes, so
    // the hang-up below meets a read in progress.
    EXPECT_TRUE(zel_test::waitFor([&] { return Util::uartAvailable(h) == 0; }));
    close(master_);
    master_ = -1;
    // Ten seconds is far below the time-out of 65535 ms, so a reader that ignores the hang-up
    // fails here.
    ASSERT_EQ(result.wait_for(seconds(10)), std::future_status::ready)
        << "the read waited for its time-out after the line went";
    EXPECT_EQ(result.get(), -1);
    EXPECT_EQ(std::string(buf, 2), "hi");
}

TEST_F(SerialTest, BadHandlesAndArgumentsGiveErrors) {
    unsigned char buf[256] = {};
    EXPECT_EQ(Util::uartRead(-1, buf, 0, 256), -1);
    EXPECT_EQ(Util::uartReadAll(-1, (char*)buf, 1, 10, false), -1);
    EXPECT_EQ(Util::uartAvailable(-1), -1);
    EXPECT_EQ(Util::uartClose(-1), -1);
    EXPECT_EQ(Util::uartWrite(-1, buf, 0, 4), -1);
    // From here the handle is good, so the errors below can come only from the negative count, the
    // negative offset or the null buffer.
    ASSERT_GE(open(), 0);
    EXPECT_EQ(Util::uartWrite(handle_, buf, 0, -1), -1);
    EXPECT_EQ(Util::uartWrite(handle_, buf, -1, 4), -1);
    EXPECT_EQ(Util::uartWrite(handle_, nullptr, 0, 4), -1);
    EXPECT_EQ(Util::uartRead(handle_, nullptr, 0, 4), -1);
}
