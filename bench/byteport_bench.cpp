// Byte ports: frame-parser throughput per framing mode next to a plain copy
// of the same bytes, the worst case of a full 16 KB buffer without a head,
// and the tick-interval jitter a 20-ms probe sees on a ticker that also ticks
// N mode-0 serial ports (each holds the tick for its 50-ms read window) and
// one network port whose peer no longer answers, against no ports at all;
// "varop" ticks per second with and without one idle serial printer; and the
// bytes per second a serial port takes from a line that sends as fast as it
// can, against a plain read loop on the same kind of pseudo-terminal.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/NetComBase.h"
#include "base/IVariable.h"
#include "base/UARTBase.h"
#include "base/internal/FrameParser.h"
#include "core/IVarOperate.h"
#include "core/RTThreadVarOpHelper.h"
#include "misc/IBarcodePrinter.h"
#include "util/Debug.h"

using zel::base::internal::FrameFormat;
using zel::base::internal::parseFrames;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kBuffer = 16384;

// 16 KB of frames in the layout `mode` cuts (frames of 16 bytes).
std::vector<uint8_t> framedBytes(int mode, FrameFormat& f) {
    f = FrameFormat{};
    f.mode = static_cast<uint8_t>(mode);
    std::vector<uint8_t> out;
    while (out.size() + 16 <= kBuffer) {
        std::vector<uint8_t> frame(16, 0x30);
        switch (mode) {
            case 1:  // head AA55, length byte, 13 data bytes
                f.head = {0xAA, 0x55};
                f.lengthByte = true;
                frame[0] = 0xAA, frame[1] = 0x55, frame[2] = 13;
                break;
            case 2:  // head 02, 14 data bytes, tail 03
                f.head = {0x02};
                f.tail = {0x03};
                frame[0] = 0x02, frame[15] = 0x03;
                break;
            case 3:
                f.fixedLength = 16;
                break;
            default: break;
        }
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

void BM_ParseFrames(benchmark::State& state) {
    FrameFormat f;
    const std::vector<uint8_t> data = framedBytes(static_cast<int>(state.range(0)), f);
    std::size_t sum = 0;
    for (auto _ : state) {
        const auto r = parseFrames(f, data.data(), data.size(),
                                   [&](const uint8_t* p, std::size_t n) { sum += p[n - 1]; });
        benchmark::DoNotOptimize(r);
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_ParseFrames)->DenseRange(0, 3)->ArgName("mode");

// Baseline: copying the same 16 KB into frame-sized pieces.
void BM_CopyBaseline(benchmark::State& state) {
    std::vector<uint8_t> data(kBuffer, 0x30), dst(16);
    for (auto _ : state) {
        for (std::size_t at = 0; at + 16 <= data.size(); at += 16) {
            std::memcpy(dst.data(), data.data() + at, 16);
            benchmark::DoNotOptimize(dst.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_CopyBaseline);

// The worst case: a full buffer in which no head ever appears.
void BM_ParseNoHead(benchmark::State& state) {
    FrameFormat f;
    f.mode = static_cast<uint8_t>(state.range(0));
    f.head = {0xAA, 0x55};
    f.tail = {0x0D, 0x0A};
    f.lengthByte = state.range(1) != 0;
    std::vector<uint8_t> data(kBuffer);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 0x50);
    for (auto _ : state) {
        const auto r = parseFrames(f, data.data(), data.size(), [](const uint8_t*, std::size_t) {});
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_ParseNoHead)->Args({1, 0})->Args({1, 1})->Args({2, 0});

// ---- ticker jitter ----

class Probe : public zel::IVarOperate {
public:
    void sendEvent(uint8_t, void*) override {}
    void sendTick(uint64_t) override {
        std::lock_guard<std::mutex> lk(m);
        stamps.push_back(Clock::now());
    }
    int type() override { return 0; }
    int event() override { return 0; }
    std::mutex m;
    std::vector<Clock::time_point> stamps;
};

// A listener whose accept queue is kept full, so new connection attempts get
// no answer: the network port's reconnects meet an unreachable peer.
struct SilentPeer {
    int listener = -1;
    std::vector<int> fillers;
    int port = 0;
    SilentPeer() {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        listen(listener, 0);
    }
    // Takes the port's connection, fills the queue, and hangs up on the port.
    void goSilent() {
        const int c = accept(listener, nullptr, nullptr);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        for (int i = 0; i < 2; ++i) {
            const int f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fillers.push_back(f);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // handshakes settle
        if (c >= 0) close(c);
    }
    ~SilentPeer() {
        for (int f : fillers) close(f);
        close(listener);
    }
};

void BM_VaropJitter(benchmark::State& state) {
    zel::util::DEBUG::set(0, false);
    const int ports = static_cast<int>(state.range(0));
    const bool withNet = state.range(1) != 0;
    zel::op::_RTThread_VarOpHelper ticker("bench-varop", 20);
    Probe probe;
    std::vector<int> fds;
    std::vector<std::unique_ptr<zel::UARTBase>> serial;
    for (int i = 0; i < ports; ++i) {
        int master = -1, slave = -1;
        char name[128] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            state.SkipWithError("openpty failed");
            return;
        }
        fds.push_back(master);
        fds.push_back(slave);
        auto p = std::make_unique<zel::UARTBase>();
        p->setTicker(&ticker);
        p->set(std::string(R"({"p":")") + name + R"(","b":"9600","s":"8","r":"0","o":"1","m":"0","d":"50"})");
        p->open();
        serial.push_back(std::move(p));
    }
    std::unique_ptr<SilentPeer> peer;
    std::unique_ptr<zel::NetComBase> net;
    if (withNet) {
        peer = std::make_unique<SilentPeer>();
        net = std::make_unique<zel::NetComBase>();
        net->setTicker(&ticker);
        net->set(R"({"p":"127.0.0.1","b":")" + std::to_string(peer->port) + R"(","m":"0","d":"20","e":"1"})");
        net->open();
        peer->goSilent();
    }
    ticker.put(&probe);
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    ticker.remove(&probe);
    serial.clear();
    net.reset();
    ticker.stop();
    for (int fd : fds) close(fd);

    std::vector<double> gaps;
    for (std::size_t i = 1; i < probe.stamps.size(); ++i)
        gaps.push_back(std::chrono::duration<double, std::milli>(probe.stamps[i] - probe.stamps[i - 1]).count());
    std::sort(gaps.begin(), gaps.end());
    if (gaps.empty()) return;
    state.counters["ticks"] = static_cast<double>(gaps.size());
    state.counters["gap_p50_ms"] = gaps[gaps.size() / 2];
    state.counters["gap_p99_ms"] = gaps[std::min(gaps.size() - 1, gaps.size() * 99 / 100)];
    state.counters["gap_max_ms"] = gaps.back();
}
BENCHMARK(BM_VaropJitter)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({4, 1})
    ->ArgNames({"serial", "net"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// "varop" ticks per second with nothing else on the ticker, against the same
// with one idle receipt printer on a serial line: the printer's port reads in
// frame mode 0, which holds every tick for its read window (100 ms).
class TickCounter : public zel::IVarOperate {
public:
    void sendEvent(uint8_t, void*) override {}
    void sendTick(uint64_t) override { ticks.fetch_add(1); }
    int type() override { return 0; }
    int event() override { return 0; }
    std::atomic<int> ticks{0};
};

void BM_VaropTicksPerSecond(benchmark::State& state) {
    zel::util::DEBUG::set(0, false);
    const bool withPrinter = state.range(0) != 0;
    int master = -1, slave = -1;
    std::unique_ptr<zel::misc::IBarcodePrinter> printer;
    if (withPrinter) {
        char name[128] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            state.SkipWithError("openpty failed");
            return;
        }
        printer.reset(zel::misc::IBarcodePrinter::getPrinter());
        printer->set(std::string(R"({"pm":"2","p":")") + name + R"(","b":"9600","s":"8","r":"0","o":"1"})");
        if (printer->open() != 1) {
            state.SkipWithError("printer port did not open");
            return;
        }
    }
    zel::op::_RTThread_VarOpHelper& varop = zel::op::_RTThread_VarOpHelper::VarOpHelperThreadInstance();
    TickCounter counter;
    varop.put(&counter);
    const auto t0 = Clock::now();
    for (auto _ : state) std::this_thread::sleep_for(std::chrono::seconds(2));
    varop.remove(&counter);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    printer.reset();
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
    state.counters["ticks_per_s"] = counter.ticks.load() / seconds;
}
BENCHMARK(BM_VaropTicksPerSecond)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("serial_printer")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// ---- stream intake ----

// Bytes per second taken from a pseudo-terminal whose other end writes
// 64-byte frames as fast as the line takes them (a full line holds the
// writer back): by a plain read loop (the line's own rate, arg 0) or by a
// serial port on a 20-ms ticker cutting the frames (arg 1). 921600 baud is
// 92160 bytes per second.
void BM_SerialStreamIntake(benchmark::State& state) {
    zel::util::DEBUG::set(0, false);
    const bool viaPort = state.range(0) != 0;
    int master = -1, slave = -1;
    char name[128] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        state.SkipWithError("openpty failed");
        return;
    }
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> taken{0};

    struct Taker : zel::ZelObject {
        zel::UARTBase* port = nullptr;
        std::atomic<int64_t>* taken = nullptr;
        void on(zel::ZelObject*, zel::IVariable*) {
            std::vector<uint8_t> f;
            int n;
            while ((n = port->rd(f)) > 0) *taken += n;
        }
    } taker;
    std::unique_ptr<zel::op::_RTThread_VarOpHelper> ticker;
    std::unique_ptr<zel::UARTBase> port;
    std::thread reader;
    if (viaPort) {
        ticker = std::make_unique<zel::op::_RTThread_VarOpHelper>("bench-stream", 20);
        port = std::make_unique<zel::UARTBase>();
        port->setTicker(ticker.get());
        port->set(std::string(R"({"p":")") + name + R"(","b":"921600","s":"8","r":"0","o":"1","m":"3","l":"64"})");
        taker.port = port.get();
        taker.taken = &taken;
        port->statusVar.changed.connect(&taker, &Taker::on, zel::CONNECT_DIRECT);
        if (port->open() != 1) {
            state.SkipWithError("port did not open");
            return;
        }
    } else {
        reader = std::thread([&] {
            std::vector<char> buf(4096);
            while (!stop.load()) {
                pollfd p{slave, POLLIN, 0};
                if (poll(&p, 1, 10) <= 0) continue;
                const ssize_t n = read(slave, buf.data(), buf.size());
                if (n > 0) taken += n;
            }
        });
    }
    std::thread writer([&] {
        std::vector<uint8_t> block(4096);
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i % 64);
        while (!stop.load()) {
            pollfd p{master, POLLOUT, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            (void)!write(master, block.data(), block.size());
        }
    });
    const auto t0 = Clock::now();
    for (auto _ : state) std::this_thread::sleep_for(std::chrono::seconds(2));
    const int64_t bytes = taken.load();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    stop = true;
    writer.join();
    if (reader.joinable()) reader.join();
    if (port) {
        port->close();
        port->statusVar.changed.disconnect(&taker, &Taker::on);
    }
    close(master);
    close(slave);
    state.counters["bytes_per_s"] = static_cast<double>(bytes) / seconds;
}
BENCHMARK(BM_SerialStreamIntake)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("port")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
