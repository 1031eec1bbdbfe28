#pragma once
// Process-wide diagnostic channel: one printf-style log function with a
// verbosity threshold, the last-error text and the monitor entry points.
#include <string>

namespace zel {
namespace util {
namespace DEBUG {

// level 1 "LOG:", 2 "WARN:", 3 "ERR:" print when the threshold is at least the
// level; any other level always prints, untagged.
void LOG(int level, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Accepts 0..3 only; anything else leaves threshold and flag as they are.
void set(int level, bool showFileLine, bool unused = false);

// Current threshold and location flag (for callers that want to skip work
// whose only purpose is a log line).
int level();
bool showFileLine();

void setLastErrorString(std::string text);
std::string getLastErrorString();

namespace MEM {
extern std::string availableMemory;
void startMemoryMonitor(int);
void stopMemoryMonitor();
void printAvailableMemory();
}  // namespace MEM

namespace CPU {
extern double cpuUsage;
void startCpuMonitor(int);
// The CPU group's stop operation bears this name in the exported interface.
void stopMemoryMonitor();
}  // namespace CPU

struct CPUData {
    std::string name;
    unsigned long long user = 0;
    unsigned long long nice = 0;
    unsigned long long system = 0;
    unsigned long long idle = 0;
    unsigned long long iowait = 0;
    unsigned long long irq = 0;
    unsigned long long softirq = 0;
};

CPUData readCPUStats();
// Same, from another file in the "/proc/stat" layout.
CPUData readCPUStats(const std::string& path);
double calculateCPUUsage(const CPUData& previous, const CPUData& current);

}  // namespace DEBUG
}  // namespace util
}  // namespace zel

// Logs with the caller's own source location.
#define ZLOG(level, ...) ::zel::util::DEBUG::LOG((level), __FILE__, __LINE__, __VA_ARGS__)
