#pragma once
// The registry of living history trends, by their alive names. Work that
// comes back later (a delayed move, a background read's result) reaches a
// trend only while its name is registered; a trend takes its name out
// first thing in its destructor. Any thread.
#include <functional>
#include <string>

namespace zel {

// Inserts (`alive`) or removes `name`.
void setHistoryTrendAlive(const std::string& name, bool alive);
// Calls `fn` while the registry's lock is held, when `name` is registered
// and `fn` is not empty; true when it was called. `fn` must not come back
// into the registry.
bool runHistoryTrendIfAlive(const std::string& name, const std::function<void()>& fn);

}  // namespace zel
