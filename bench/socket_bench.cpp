// Counted socket reads: CPU spent while waiting out a time-out, and the cost
// of a small-frame round trip, each against a plain receive loop.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>

#include "util/Debug.h"
#include "util/Util.h"

using zel::util::Util;

namespace {

// A loopback connection: `a` is the connecting side, `b` the accepted one.
struct Loopback {
    int server = 0, a = -1, b = -1;
    Loopback() {
        zel::util::DEBUG::set(0, false, false);
        server = Util::socketCreate(0, true);
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len);
        a = Util::socketConnect("127.0.0.1", ntohs(addr.sin_port));
        b = Util::socketAccept(server);
    }
    ~Loopback() {
        Util::socketClose(a);
        Util::socketClose(b);
        Util::socketClose(server);
    }
};

// Baseline: what a receive loop that never sleeps burns in the same second.
void BM_TimeoutBusyRecvLoop(benchmark::State& state) {
    Loopback s;
    char buf[256];
    for (auto _ : state) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < end)
            benchmark::DoNotOptimize(recv(s.a, buf, sizeof buf, MSG_DONTWAIT));
    }
}
BENCHMARK(BM_TimeoutBusyRecvLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TimeoutSocketReadAll(benchmark::State& state) {
    Loopback s;
    char buf[256];
    for (auto _ : state) benchmark::DoNotOptimize(Util::socketReadAll(s.a, buf, 10, 1000, false));
}
BENCHMARK(BM_TimeoutSocketReadAll)->Iterations(1)->Unit(benchmark::kMillisecond);

// Baseline: one 64-byte frame there and back with plain receive loops.
int recvAll(int fd, char* buf, int n) {
    int got = 0;
    while (got < n) {
        ssize_t r = recv(fd, buf + got, n - got, 0);
        if (r > 0) got += static_cast<int>(r);
        else if (r == 0) return -1;
    }
    return got;
}

void BM_RoundTripPlainRecv(benchmark::State& state) {
    Loopback s;
    char frame[64] = {1, 2, 3}, buf[64];
    for (auto _ : state) {
        Util::socketWrite(s.a, frame, 64, 0);
        recvAll(s.b, buf, 64);
        Util::socketWrite(s.b, buf, 64, 0);
        benchmark::DoNotOptimize(recvAll(s.a, buf, 64));
    }
}
BENCHMARK(BM_RoundTripPlainRecv);

void BM_RoundTripSocketReadAll(benchmark::State& state) {
    Loopback s;
    char frame[64] = {1, 2, 3}, buf[64];
    for (auto _ : state) {
        Util::socketWrite(s.a, frame, 64, 0);
        Util::socketReadAll(s.b, buf, 64, 1000, false);
        Util::socketWrite(s.b, buf, 64, 0);
        benchmark::DoNotOptimize(Util::socketReadAll(s.a, buf, 64, 1000, false));
    }
}
BENCHMARK(BM_RoundTripSocketReadAll);

}  // namespace
