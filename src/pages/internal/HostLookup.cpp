/*
 * Resolves a host name on a thread of its own and hands the first IPv4 address to a callback on
 * that thread. The resolver and the thread starter are function pointers held in atomics; null in
 * either means the built-in one. A lookup reads both once when it starts, so a later install does
 * not touch it. Built-in threads come from one shared pool, which joinHostLookups() waits on.
 */
#include "pages/internal/HostLookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>

#include "util/Debug.h"
#include "util/internal/OneShotThreads.h"

namespace zel {
namespace pages {
namespace internal {

namespace {

bool resolveWithSystem(const std::string& name, std::string& address) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    // One socket type keeps getaddrinfo from listing the same address once for each type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    const int rc = getaddrinfo(name.c_str(), nullptr, &hints, &res);
    // Success with an empty list counts as a failure too, logged as EAI_NONAME because rc holds no
    // error then.
    if (rc != 0 || !res) {
        ZLOG(2, "host lookup of %s failed: %s", name.c_str(), gai_strerror(rc != 0 ? rc : EAI_NONAME));
        if (res) freeaddrinfo(res);
        return false;
    }
    char text[INET_ADDRSTRLEN] = {0};
    // The cast holds because the hints admit AF_INET results only.
    const auto* in = reinterpret_cast<const sockaddr_in*>(res->ai_addr);
    const bool ok = inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr;
    freeaddrinfo(res);
    if (ok) address = text;
    return ok;
}

std::atomic<HostResolver> g_hostResolver{nullptr};
std::atomic<LookupStarter> g_starter{nullptr};

// Never freed: a lookup still waiting for the resolver at exit is left to
// the system rather than waited for.
util::internal::OneShotThreads& lookups() {
    static auto* pool = new util::internal::OneShotThreads;
    return *pool;
}

bool startThread(std::function<void()> job) { return lookups().start(std::move(job)); }

}  // namespace

LookupStarter installLookupStarter(LookupStarter starter) {
    return g_starter.exchange(starter, std::memory_order_acq_rel);
}

HostResolver installHostResolver(HostResolver resolver) {
    return g_hostResolver.exchange(resolver, std::memory_order_acq_rel);
}

bool lookUpHost(const std::string& name, std::function<void(bool, const std::string&)> answer) {
    HostResolver resolver = g_hostResolver.load(std::memory_order_acquire);
    if (!resolver) resolver = &resolveWithSystem;
    LookupStarter start = g_starter.load(std::memory_order_acquire);
    if (!start) start = &startThread;
    const bool started = start([name, resolver, answer = std::move(answer)] {
        std::string address;
        const bool ok = resolver(name, address);
        // The callback sees an empty address after a failure, whatever the resolver left in it.
        answer(ok, ok ? address : std::string());
    });
    if (!started) ZLOG(2, "host lookup of %s: no thread", name.c_str());
    return started;
}

// Waits on the pool behind startThread(); a job handed to an installed starter is not in it.
void joinHostLookups() { lookups().joinAll(); }

}  // namespace internal
}  // namespace pages
}  // namespace zel
