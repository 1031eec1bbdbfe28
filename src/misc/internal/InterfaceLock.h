#pragma once
// One change of a network interface's addresses and routes at a time, from
// any thread of the process: a change reads what is there, changes it and
// reads it again, and two at once would each find the other's half done
// (two new default routes mixed into one table, each call answering that
// its own stands). Held by one thread, the lock may be taken again by it:
// an apply of address, netmask and gateway holds it over the platform's
// own steps, which take it too.
#include <mutex>
#include <string>

namespace zel {
namespace misc {
namespace internal {

class InterfaceLock {
public:
    explicit InterfaceLock(const std::string& name);
    InterfaceLock(const InterfaceLock&) = delete;
    InterfaceLock& operator=(const InterfaceLock&) = delete;

private:
    std::lock_guard<std::recursive_mutex> held_;
};

}  // namespace internal
}  // namespace misc
}  // namespace zel
