#include "util/Debug.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include "util/internal/LogText.h"

namespace zel {
namespace util {
namespace DEBUG {

namespace {
// Plain bytes in spirit; atomics so threads that log while the application
// changes the threshold stay well defined. Never destroyed: ticker threads may
// log while the process exits.
std::atomic<unsigned char> g_level{0};
std::atomic<bool> g_verso{false};

struct LastError {
    std::mutex mtx;
    std::string text;
};
LastError& lastError() {
    static LastError* le = new LastError();
    return *le;
}

const char* tagFor(int level) {
    switch (level) {
    case 1: return "LOG:";
    case 2: return "WARN:";
    case 3: return "ERR:";
    default: return "";
    }
}
}  // namespace

void LOG(int level, const char* file, int line, const char* format, ...) {
    if (level >= 1 && level <= 3 && level > g_level.load(std::memory_order_relaxed)) return;

    va_list ap;
    va_start(ap, format);
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string msg;
    if (n > 0) {
        msg.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&msg[0], msg.size(), format, ap2);
        msg.resize(static_cast<size_t>(n));
    }
    va_end(ap2);
    // Names and texts from outside must not break the line or forge another.
    msg = internal::escapeControls(msg);

    std::string out;
    if (level != 0 && g_verso.load(std::memory_order_relaxed)) {
        out.reserve(msg.size() + 64);
        out += '[';
        out += file ? file : "";
        out += ':';
        out += std::to_string(line);
        out += "] ";
        out += tagFor(level);
        out += ' ';
        out += msg;
    } else {
        out = std::move(msg);
    }
    out += '\n';
    // One write per line so lines of different threads do not interleave.
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

void set(int level, bool showFileLine, bool) {
    if (level < 0 || level > 3) return;
    g_level.store(static_cast<unsigned char>(level), std::memory_order_relaxed);
    g_verso.store(showFileLine, std::memory_order_relaxed);
}

int level() { return g_level.load(std::memory_order_relaxed); }
bool showFileLine() { return g_verso.load(std::memory_order_relaxed); }

void setLastErrorString(std::string text) {
    LastError& le = lastError();
    std::lock_guard<std::mutex> lk(le.mtx);
    le.text = std::move(text);
}

std::string getLastErrorString() {
    LastError& le = lastError();
    std::lock_guard<std::mutex> lk(le.mtx);
    return le.text;
}

namespace MEM {
std::string availableMemory = "used in arm after startMemoryMonitor!";
void startMemoryMonitor(int) {}
void stopMemoryMonitor() {}
void printAvailableMemory() {}
}  // namespace MEM

namespace CPU {
double cpuUsage = 0;
void startCpuMonitor(int) {}
void stopMemoryMonitor() {}
}  // namespace CPU

CPUData readCPUStats(const std::string& path) {
    CPUData d;
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return d;
    std::istringstream ls(line);
    CPUData r;
    if (!(ls >> r.name)) return d;
    ls >> r.user >> r.nice >> r.system >> r.idle >> r.iowait >> r.irq >> r.softirq;
    if (ls.fail()) {
        // A short or garbled line: keep the label, never half-parsed counters.
        d.name = r.name;
        return d;
    }
    return r;
}

CPUData readCPUStats() { return readCPUStats("/proc/stat"); }

double calculateCPUUsage(const CPUData& previous, const CPUData& current) {
    auto sum = [](const CPUData& d) {
        return d.user + d.nice + d.system + d.idle + d.iowait + d.irq + d.softirq;
    };
    unsigned long long total = sum(current) - sum(previous);
    if (total == 0) return 0;
    unsigned long long idle = current.idle - previous.idle;
    return static_cast<double>(total - idle) * 100.0 / static_cast<double>(total);
}

}  // namespace DEBUG
}  // namespace util
}  // namespace zel
