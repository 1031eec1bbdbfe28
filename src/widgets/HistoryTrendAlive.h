#pragma once
// The registry of living history trends, by their alive names. Work that
// comes back later (a delayed move, a background read's result) reaches a
// trend only while its name is registered; a trend takes its name out
// first thing in its destructor. Any thread.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zel {

class IRuntime;

// One background read's result: per series index the chart's points, and
// the number its refine took (a trend draws only results newer than the
// last one drawn, so a late older window never replaces a newer one).
struct HistoryTrendResult {
    uint64_t sequence = 0;
    std::map<uint8_t, std::vector<float>> values;
};

// Inserts (`alive`) or removes `name`.
void setHistoryTrendAlive(const std::string& name, bool alive);
// Calls `fn` while the registry's lock is held, when `name` is registered
// and `fn` is not empty; true when it was called. `fn` must not come back
// into the registry.
bool runHistoryTrendIfAlive(const std::string& name, const std::function<void()>& fn);
// While `name` is registered: moves `result` into a new message and emits it
// on the message signal of that name (under the registry's lock, so the
// trend's connection must be queued). True when emitted.
bool postHistoryTrendDataIfAlive(IRuntime* runtime, const std::string& name, HistoryTrendResult& result);

}  // namespace zel
