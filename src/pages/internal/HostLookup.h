#pragma once
// Host-name lookups of the network test page, off the user-interface
// thread: the system resolver can block for its whole time-out, which would
// freeze the screen. Each lookup runs on a one-shot thread of its own.
#include <functional>
#include <string>

namespace zel {
namespace pages {
namespace internal {

// Resolves `name` to one IPv4 address in dotted decimal; false when it does
// not resolve. Runs on a lookup thread.
using HostResolver = bool (*)(const std::string& name, std::string& address);

// Installs `resolver` for the lookups started afterwards and returns the one
// before; null restores the system's (getaddrinfo, IPv4).
HostResolver installHostResolver(HostResolver resolver);

// Starts `job` on a thread of its own; false when no thread could be
// started (`job` never runs then).
using LookupStarter = bool (*)(std::function<void()> job);
// Installs `starter` for the lookups started afterwards and returns the one
// before; null restores the one that starts a thread.
LookupStarter installLookupStarter(LookupStarter starter);

// Starts resolving `name`; `answer(ok, address)` runs once on the lookup
// thread when it is done. False (log line) when no thread could be started;
// `answer` never runs then.
bool lookUpHost(const std::string& name, std::function<void(bool ok, const std::string& address)> answer);

// Waits for every lookup started so far to end.
void joinHostLookups();

}  // namespace internal
}  // namespace pages
}  // namespace zel
