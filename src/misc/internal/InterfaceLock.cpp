#include "misc/internal/InterfaceLock.h"

#include <functional>

namespace zel {
namespace misc {
namespace internal {

namespace {

// A fixed set of locks, an interface's chosen by its name: whatever names
// callers pass, nothing grows, and two interfaces that share one only wait
// for each other. Never freed: a lock outlives every thread that may take it.
constexpr size_t kLocks = 16;

std::recursive_mutex& lockOf(const std::string& name) {
    static auto* locks = new std::recursive_mutex[kLocks];
    return locks[std::hash<std::string>()(name) % kLocks];
}

}  // namespace

InterfaceLock::InterfaceLock(const std::string& name) : held_(lockOf(name)) {}

}  // namespace internal
}  // namespace misc
}  // namespace zel
