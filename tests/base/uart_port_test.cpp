// test-labels: threads
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/PortTestSupport.h"
#include "base/UARTBase.h"
#include "support/TestSupport.h"
#include "util/Debug.h"
#include "util/internal/ClockSource.h"
#include "util/internal/DevicePath.h"

using namespace zel;
using zel_test::StatusRecorder;
using zel_test::waitFor;

namespace {

// The slave of a pseudo-terminal is the port; the test plays the device on
// the master side.
class UartPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        util::DEBUG::set(0, false);
        char name[128] = {};
        ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        path_ = name;
        ticker_ = zel_test::stoppedTicker();
    }
    void TearDown() override {
        if (master_ >= 0) close(master_);
        close(slave_);
    }
    std::string settings(const std::string& framing) {
        return R"({"p":")" + path_ + R"(","b":"115200","s":"8","r":"0","o":"1",)" + framing + "}";
    }
    void openPort(UARTBase& port, const std::string& framing) {
        port.setTicker(ticker_.get());
        ASSERT_EQ(port.set(settings(framing)), 1);
        ASSERT_EQ(port.open(), 1);
        ASSERT_EQ(port.status(), 1);
    }
    void fromDevice(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Ticks until every byte the device sent has been read and parsed.
    void tickUntilRead(UARTBase& port) {
        ASSERT_TRUE(waitFor([&] {
            port.sendTick(0);
            int waiting = -1;
            ioctl(slave_, FIONREAD, &waiting);
            return waiting == 0;
        }));
    }
    std::string toDevice(std::size_t n) {
        std::string got;
        waitFor([&] {
            char buf[512];
            const ssize_t r = read(master_, buf, sizeof buf);
            if (r > 0) got.append(buf, static_cast<std::size_t>(r));
            return got.size() >= n;
        });
        return got;
    }

    int master_ = -1, slave_ = -1;
    std::string path_;
    std::unique_ptr<op::_RTThread_VarOpHelper> ticker_;
};

TEST_F(UartPortTest, BlocksReachTheDeviceOnePerTick) {
    UARTBase port;
    openPort(port, R"("m":"1","h":"AA55")");
    EXPECT_EQ(port.wr({'a', 'b'}), 1);
    EXPECT_EQ(port.wr({'c'}), 2);
    EXPECT_EQ(port.wr({}), 0);
    port.sendTick(0);
    EXPECT_EQ(port.blocksWaiting(), 1);
    port.sendTick(0);
    EXPECT_EQ(toDevice(3), "abc");
}

// Written at once where nothing waits; behind what waits otherwise; what
// the line cannot take yet goes first in the queue; a line gone is said at
// once.
TEST_F(UartPortTest, AWriteNowIsTheLinesAnswerAndOvertakesNothing) {
    UARTBase port;
    openPort(port, R"("d":"0")");
    EXPECT_EQ(port.writeNow({'a', 'b'}), 2);
    EXPECT_EQ(toDevice(2), "ab");
    ASSERT_EQ(port.wr({'c'}), 1);
    EXPECT_EQ(port.writeNow({'d'}), 2) << "queued behind c";
    port.sendTick(0);
    port.sendTick(0);
    EXPECT_EQ(toDevice(2), "cd");

    // A line that reads nothing fills up: the rest waits in front of the
    // queue for the ticks.
    const std::vector<uint8_t> big(1 << 20, 0x5A);
    const int took = port.writeNow(big);
    ASSERT_GT(took, 0);
    ASSERT_LT(took, static_cast<int>(big.size()));
    EXPECT_EQ(port.blocksWaiting(), 1);
    EXPECT_EQ(port.status(), 1);

    close(master_);
    master_ = -1;
    EXPECT_EQ(port.clean(1), 1);
    EXPECT_EQ(port.writeNow({'e'}), -1);
    EXPECT_EQ(port.status(), 3);
    EXPECT_EQ(port.writeNow({'e'}), -10);
}

TEST_F(UartPortTest, ReceivedFramesAreAnnouncedOnce) {
    UARTBase port;
    StatusRecorder rec(port.statusVar);
    openPort(port, R"("m":"1","h":"aa55{LEN}")");  // set announces 0, open 1
    fromDevice({0xAA, 0x55, 0x03, 0x01, 0x02, 0x03, 0xAA, 0x55, 0x01, 0x09});
    tickUntilRead(port);
    EXPECT_EQ(port.status(), 11);
    EXPECT_EQ(rec.seen(), (std::vector<int>{0, 1, 11}));

    std::vector<uint8_t> frame;
    EXPECT_EQ(port.rd(frame), 6);
    EXPECT_EQ(frame, (std::vector<uint8_t>{0xAA, 0x55, 0x03, 0x01, 0x02, 0x03}));
    EXPECT_EQ(port.rd(frame), 4);
    EXPECT_EQ(frame, (std::vector<uint8_t>{0xAA, 0x55, 0x01, 0x09}));
    EXPECT_EQ(port.rd(frame), 0);

    // The next tick re-arms silently, so the next frames announce again.
    port.sendTick(0);
    EXPECT_EQ(port.status(), 1);
    fromDevice({0xAA, 0x55, 0x01, 0x07});
    tickUntilRead(port);
    EXPECT_EQ(rec.seen(), (std::vector<int>{0, 1, 11, 11}));
}

TEST_F(UartPortTest, QueueLimits) {
    UARTBase port;
    openPort(port, R"("m":"3","l":"4")");
    for (int i = 1; i <= 256; ++i) ASSERT_EQ(port.wr({static_cast<uint8_t>(i)}), i);
    EXPECT_EQ(port.wr({0}), -1);

    // 300 frames before anyone reads: the newest 256 stay.
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 300; ++i) {
        bytes.push_back(static_cast<uint8_t>(i >> 8));
        bytes.push_back(static_cast<uint8_t>(i & 0xFF));
        bytes.push_back(0xEE);
        bytes.push_back(0xFF);
    }
    port.clean(1);  // the queued blocks would only slow the ticks down
    fromDevice(bytes);
    tickUntilRead(port);
    EXPECT_EQ(port.framesWaiting(), 256);
    std::vector<uint8_t> frame;
    ASSERT_EQ(port.rd(frame), 4);
    EXPECT_EQ(frame[0] << 8 | frame[1], 44);
}

// While paused nothing crosses the line either way: queued blocks stay
// queued, what the device sends stays in the line; resume() lets both go.
TEST_F(UartPortTest, PauseHoldsUntilResume) {
    UARTBase port;
    openPort(port, R"("m":"2","h":"02","t":"03")");
    ASSERT_EQ(port.resume(), 0);
    ASSERT_EQ(port.wr({'a'}), 1);
    ASSERT_EQ(port.wr({'b'}), 2);
    ASSERT_EQ(port.pause(), 1);
    fromDevice({0x02, 'x', 0x03});
    int waiting = -1;
    // The terminal hands the bytes to the line a moment later.
    ASSERT_TRUE(waitFor([&] { return ioctl(slave_, FIONREAD, &waiting) == 0 && waiting == 3; }));
    for (int i = 0; i < 3; ++i) port.sendTick(0);
    EXPECT_EQ(port.status(), 2);
    char sink[16];
    // Time for a block, were one sent, to reach the device.
    EXPECT_FALSE(waitFor([&] { return read(master_, sink, sizeof sink) > 0; }, std::chrono::milliseconds(200)))
        << "a block was sent while paused";
    ioctl(slave_, FIONREAD, &waiting);
    EXPECT_EQ(waiting, 3) << "the line was read while paused";
    EXPECT_EQ(port.blocksWaiting(), 2);
    std::vector<uint8_t> frame;
    EXPECT_EQ(port.wr({1}), -10);
    EXPECT_EQ(port.rd(frame), -10);
    EXPECT_EQ(port.pause(), 0);

    ASSERT_EQ(port.resume(), 1);
    tickUntilRead(port);
    port.sendTick(0);
    EXPECT_EQ(toDevice(2), "ab");
    ASSERT_EQ(port.rd(frame), 3);
    EXPECT_EQ(frame, (std::vector<uint8_t>{0x02, 'x', 0x03}));
    EXPECT_EQ(port.wr({1}), 1);
}

TEST_F(UartPortTest, CloseDropsBothQueuesAndKeepsSettings) {
    UARTBase port;
    openPort(port, R"("d":"0")");
    ASSERT_EQ(port.wr({1, 2}), 1);
    fromDevice({9, 9, 9});
    tickUntilRead(port);
    ASSERT_EQ(port.framesWaiting(), 1);
    ASSERT_EQ(port.wr({3}), 1);  // the tick sent the first block

    EXPECT_EQ(port.close(), 1);
    EXPECT_EQ(port.status(), 0);
    EXPECT_EQ(port.blocksWaiting(), 0);
    EXPECT_EQ(port.framesWaiting(), 0);
    EXPECT_EQ(port.close(), 0);
    std::vector<uint8_t> frame;
    EXPECT_EQ(port.wr({1}), -10);
    EXPECT_EQ(port.rd(frame), -10);
    // Settings stay; the port opens again (and can, as it was released).
    EXPECT_EQ(port.open(), 1);
}

TEST_F(UartPortTest, RefusedOpens) {
    UARTBase unset;
    EXPECT_EQ(unset.open(), 0);
    EXPECT_EQ(unset.clean(0), 0);

    UARTBase missing;
    ASSERT_EQ(missing.set(R"({"p":"/nonexistent/tty","b":"9600","s":"8","r":"0","o":"1","d":"1"})"), 1);
    EXPECT_EQ(missing.open(), 0);
    EXPECT_EQ(missing.status(), 0);

    UARTBase port;
    openPort(port, R"("d":"0")");
    EXPECT_EQ(port.open(), 0);
    EXPECT_EQ(port.set(settings(R"("d":"5")")), 0);  // not while open
}

TEST_F(UartPortTest, WriteFailureHoldsUntilReopen) {
    UARTBase port;
    openPort(port, R"("d":"0")");
    ASSERT_EQ(port.wr({1}), 1);
    close(master_);  // the line is gone: writes fail
    master_ = -1;
    port.sendTick(0);
    EXPECT_EQ(port.status(), 3);
    port.sendTick(0);
    EXPECT_EQ(port.status(), 3);
    EXPECT_EQ(port.wr({1}), -10);
    EXPECT_EQ(port.close(), 1);
    EXPECT_EQ(port.status(), 0);
}

// A pty whose device end reads nothing: the block fails within the write
// bound with status 3, and close() returns.
TEST_F(UartPortTest, WriteThatTheLineNeverTakesFailsAndCloseReturns) {
    UARTBase port;
    openPort(port, R"("m":"3","l":"2")");
    ASSERT_EQ(port.wr(std::vector<uint8_t>(1 << 20, 0x5A)), 1);
    const auto t0 = std::chrono::steady_clock::now();
    port.sendTick(0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    EXPECT_EQ(port.status(), 3);
    EXPECT_EQ(port.close(), 1);
    EXPECT_EQ(port.status(), 0);
}

// A subscriber connected directly to the status closes the port inside the
// tick that announced frames: no tick of the port follows, and deleting it
// afterwards is safe while the ticker goes on.
TEST_F(UartPortTest, CloseFromASubscriberInsideTheTick) {
    op::_RTThread_VarOpHelper ticker("port-self-close", 5);
    auto* port = new zel_test::SelfClosingPort<UARTBase>(11);
    port->setTicker(&ticker);
    ASSERT_EQ(port->set(settings(R"("m":"3","l":"2")")), 1);
    ASSERT_EQ(port->open(), 1);
    fromDevice({1, 2});
    ASSERT_TRUE(waitFor([&] { return port->closedFromTick(); }));
    EXPECT_EQ(port->closeResult(), 1);
    EXPECT_EQ(port->status(), 0);
    zel_test::TickCounter witness;
    ticker.put(&witness);
    EXPECT_TRUE(waitFor([&] { return witness.ticks.load() >= 3; }));
    ticker.remove(&witness);
    EXPECT_EQ(port->ticksAfterClose.load(), 0);
    EXPECT_EQ(ticker.remove(port), 0) << "the closed port is still registered";
    delete port;
}

// The read window is real waiting on the line: with the settable clock
// pinned (as tests pin it) a mode-0 tick still ends after its window.
TEST_F(UartPortTest, ReadWindowRunsOnTheSteadyClock) {
    UARTBase port;
    openPort(port, R"("m":"0","d":"50")");
    util::internal::ClockSource::pin(1721075445LL * 1000000000LL, 5000LL * 1000000LL);
    std::atomic<bool> done{false};
    std::thread tick([&] {
        port.sendTick(0);
        done = true;
    });
    const bool ended = waitFor([&] { return done.load(); }, std::chrono::seconds(5));
    util::internal::ClockSource::unpin();  // lets a tick stuck on the pinned clock end
    tick.join();
    EXPECT_TRUE(ended) << "the tick waited on the pinned clock";
}

// "COMn" names lead to the on-board lines under the device root.
TEST_F(UartPortTest, ComNameOpensTheMappedLine) {
    zel_test::TempDir root;
    ASSERT_EQ(mkdir(root.file("dev").c_str(), 0755), 0);
    ASSERT_EQ(symlink(path_.c_str(), root.file("dev/ttyS2").c_str()), 0);
    const std::string old = util::internal::setDeviceRoot(root.path());
    UARTBase port;
    port.setTicker(ticker_.get());
    ASSERT_EQ(port.set(R"({"p":"com3","b":"9600","s":"8","r":"0","o":"1","d":"0"})"), 1);
    const int opened = port.open();
    util::internal::setDeviceRoot(old);
    ASSERT_EQ(opened, 1);
    ASSERT_EQ(port.wr({'o', 'k'}), 1);
    port.sendTick(0);
    EXPECT_EQ(toDevice(2), "ok");
}

// With a running ticker: the user's thread writes, reads and cleans while the
// ticks run.
TEST_F(UartPortTest, UserThreadAgainstTicks) {
    op::_RTThread_VarOpHelper ticker("port-live", 5);
    UARTBase port;
    port.setTicker(&ticker);
    ASSERT_EQ(port.set(settings(R"("m":"3","l":"2")")), 1);
    ASSERT_EQ(port.open(), 1);

    std::atomic<bool> stop{false};
    std::thread device([&] {
        const uint8_t pair[2] = {0x12, 0x34};
        while (!stop.load()) {
            (void)!write(master_, pair, 2);
            char sink[256];
            while (read(master_, sink, sizeof sink) > 0) {
            }
            std::this_thread::yield();
        }
    });
    int frames = 0;
    int round = 0;
    std::vector<uint8_t> frame;
    const bool enough = waitFor([&] {
        ++round;
        port.wr({1, 2, 3});
        if (round % 7 == 0) port.clean(0);
        if (round % 5 == 0) port.clean(1);
        while (port.rd(frame) > 0) {
            // A clean between the two bytes of a pair leaves the frames one
            // byte out of step with the pairs: both orders are whole frames.
            EXPECT_TRUE(frame == (std::vector<uint8_t>{0x12, 0x34}) || frame == (std::vector<uint8_t>{0x34, 0x12}))
                << "frame of " << frame.size() << " bytes";
            ++frames;
        }
        return frames >= 50 && round >= 30;
    }, std::chrono::seconds(20));
    stop = true;
    device.join();
    EXPECT_TRUE(enough);
    EXPECT_EQ(port.close(), 1);
}

// A line at 921600 baud streaming frames for 2 s: the port takes them as
// fast as they come (each tick reads on while bytes keep coming), so the
// bytes waiting in the line stay well below its 4 KiB, where a real UART
// without flow control would start losing them; every frame arrives, in
// order. The frames are 64 bytes: a tick that comes late may gather a full
// line and 50 ms more, over 8 KiB, and more than 256 shorter frames would
// overrun the queue of received frames.
TEST_F(UartPortTest, AFastLineIsReadAsFastAsItSends) {
    op::_RTThread_VarOpHelper ticker("port-fast", 20);
    UARTBase port;
    port.setTicker(&ticker);
    ASSERT_EQ(port.set(R"({"p":")" + path_ + R"(","b":"921600","s":"8","r":"0","o":"1","m":"3","l":"64"})"), 1);
    ASSERT_EQ(port.open(), 1);
    constexpr int kFrame = 64;
    constexpr int kBytesPerSecond = 921600 / 10;  // 8 data bits, start and stop bit
    constexpr int kFrames = 2 * kBytesPerSecond / kFrame;
    std::atomic<long> waitingSum{0}, samples{0};
    std::atomic<int> waitingMost{0};
    std::thread device([&] {
        // Paced like the line: frame i leaves at i * 32 / rate; a full line
        // holds the writer back, as a pseudo-terminal does.
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; ++i) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(i) * kFrame * 1000000 /
                                                                            kBytesPerSecond));
            uint8_t frame[kFrame];
            for (int b = 0; b < kFrame; ++b) frame[b] = static_cast<uint8_t>(b < 4 ? i >> (24 - 8 * b) : i + b);
            for (size_t sent = 0; sent < sizeof frame;) {
                const ssize_t n = write(master_, frame + sent, sizeof frame - sent);
                if (n > 0) {
                    sent += static_cast<size_t>(n);
                } else {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
            int waiting = 0;
            ioctl(slave_, FIONREAD, &waiting);
            waitingSum += waiting;
            ++samples;
            if (waiting > waitingMost) waitingMost = waiting;
        }
    });
    // Taken inside the tick that announces them, as a driver's own port
    // thread would.
    struct Taker : ZelObject {
        UARTBase* port = nullptr;
        std::atomic<int> next{0}, firstOutOfOrder{-1};
        void on(ZelObject*, IVariable*) {
            std::vector<uint8_t> f;
            while (port->rd(f) > 0) {
                const int seq = f[0] << 24 | f[1] << 16 | f[2] << 8 | f[3];
                if (firstOutOfOrder < 0 && (f.size() != size_t(kFrame) || seq != next)) firstOutOfOrder = next.load();
                ++next;
            }
        }
    } taker;
    taker.port = &port;
    ASSERT_TRUE(port.statusVar.changed.connect(&taker, &Taker::on, CONNECT_DIRECT));
    waitFor([&] { return taker.next >= kFrames; }, std::chrono::seconds(30));
    device.join();
    EXPECT_EQ(port.close(), 1);
    port.statusVar.changed.disconnect(&taker, &Taker::on);
    EXPECT_EQ(taker.next.load(), kFrames);
    EXPECT_EQ(taker.firstOutOfOrder.load(), -1);
    const long mean = waitingSum / std::max(1L, samples.load());
    EXPECT_LT(mean, 2048) << "bytes waiting in the line, on average (most " << waitingMost << ")";
}

// Frames reach a subscriber on another thread through the queued signal.
TEST_F(UartPortTest, SubscriberOnItsOwnThreadTakesFrames) {
    op::_RTThread_VarOpHelper ticker("port-live", 20);
    zel_test::LooperThread ui;
    ASSERT_TRUE(ui.start());
    struct Reader : ZelObject {
        UARTBase* port = nullptr;
        std::mutex m;
        std::vector<std::vector<uint8_t>> got;
        void onStatus(ZelObject*, IVariable*) {
            std::vector<uint8_t> f;
            while (port->rd(f) > 0) {
                std::lock_guard<std::mutex> lk(m);
                got.push_back(f);
            }
        }
    } reader;
    reader.moveToThread(&ui);
    UARTBase port;
    reader.port = &port;
    ASSERT_TRUE(port.statusVar.changed.connect(&reader, &Reader::onStatus));
    port.setTicker(&ticker);
    ASSERT_EQ(port.set(settings(R"("m":"2","h":"02","t":"03")")), 1);
    ASSERT_EQ(port.open(), 1);
    fromDevice({0x02, 'h', 'i', 0x03});
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lk(reader.m);
        return !reader.got.empty();
    }));
    EXPECT_EQ(port.close(), 1);
    port.statusVar.changed.disconnect(&reader, &Reader::onStatus);
    ui.stop();
    std::lock_guard<std::mutex> lk(reader.m);
    EXPECT_EQ(reader.got.front(), (std::vector<uint8_t>{0x02, 'h', 'i', 0x03}));
}

}  // namespace
