// Reading one key of a settings file of 1,000, 10,000 and 100,000 keys
// (the largest about the 1 MiB limit), against reading the same bytes from
// the same file: the ratio stays about the same as the file grows.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "util/Debug.h"
#include "util/IniFileUtil.h"
#include "util/internal/DevicePath.h"

namespace {

using Clock = std::chrono::steady_clock;

// The file's bytes, as a reader that knows no ini would take them.
size_t readBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st {};
    ::fstat(fd, &st);
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    // A read may return fewer bytes than asked for, so each one continues where the last stopped.
    // End of file or an error ends the loop early, and the count returned is then short of the
    // buffer's size.
    while (got < text.size()) {
        const ssize_t n = ::read(fd, &text[got], text.size() - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(text.data());
    return got;
}

void BM_ReadOneKey(benchmark::State& state) {
    zel::util::DEBUG::set(0, false, false);
    const int keys = static_cast<int>(state.range(0));
    char tmpl[] = "/tmp/zel-inibench.XXXXXX";
    const std::string root = ::mkdtemp(tmpl);
    ::mkdir((root + "/customer").c_str(), 0700);
    // The library is given the path /customer/big.ini, which this root places inside the temporary
    // folder; the previous root is kept to be put back at the end.
    const std::string old = zel::util::internal::setDeviceRoot(root);
    const std::string path = root + "/customer/big.ini";
    {
        std::string text = "[s]\n";
        for (int i = 0; i < keys; ++i) text += "k" + std::to_string(i) + "=" + std::to_string(i % 10) + "\n";
        FILE* f = std::fopen(path.c_str(), "w");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // The last key written, so its line stands at the very end: with 1,000 keys it is s:k999,
    // stored as k999=9.
    const std::string last = "s:k" + std::to_string(keys - 1);
    double iniS = 0, bytesS = 0;
    size_t bytes = 0;
    // Both reads are timed separately in each iteration, as the benchmark's own time covers the
    // two together. The string is made before the first clock reading, so it is not counted.
    for (auto _ : state) {
        std::string value;
        const auto t0 = Clock::now();
        if (zel::util::iniFileUtil::readIniValue(last, value, "/customer/big.ini") != 1)
            state.SkipWithError("the last key was not read");
        const auto t1 = Clock::now();
        bytes = readBytes(path);
        const auto t2 = Clock::now();
        iniS += std::chrono::duration<double>(t1 - t0).count();
        bytesS += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["file_kib"] = static_cast<double>(bytes) / 1024;
    state.counters["ini_ms"] = iniS * 1000 / n;
    state.counters["bytes_ms"] = bytesS * 1000 / n;
    // Total against total, which equals the ratio of the averages: 0.6 s against 0.2 s gives 3.
    // The test avoids a division by zero.
    state.counters["ratio"] = bytesS > 0 ? iniS / bytesS : 0;
    zel::util::internal::setDeviceRoot(old);
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_ReadOneKey)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
