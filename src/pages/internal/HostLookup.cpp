#include "pages/internal/HostLookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "util/Debug.h"

namespace zel {
namespace pages {
namespace internal {

namespace {

bool systemResolver(const std::string& name, std::string& address) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    const int rc = getaddrinfo(name.c_str(), nullptr, &hints, &res);
    if (rc != 0 || !res) {
        ZLOG(2, "host lookup of %s failed: %s", name.c_str(), gai_strerror(rc != 0 ? rc : EAI_NONAME));
        if (res) freeaddrinfo(res);
        return false;
    }
    char text[INET_ADDRSTRLEN] = {0};
    const auto* in = reinterpret_cast<const sockaddr_in*>(res->ai_addr);
    const bool ok = inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr;
    freeaddrinfo(res);
    if (ok) address = text;
    return ok;
}

std::atomic<HostResolver> g_resolver{nullptr};

struct Lookup {
    std::thread thread;
    std::atomic<bool> done{false};
};

std::mutex g_lookupsMtx;
std::list<std::unique_ptr<Lookup>> g_lookups;

// Joins the lookups that have ended; the caller holds the lock.
void reapEnded() {
    for (auto it = g_lookups.begin(); it != g_lookups.end();) {
        if ((*it)->done.load(std::memory_order_acquire)) {
            (*it)->thread.join();
            it = g_lookups.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

HostResolver installHostResolver(HostResolver resolver) {
    return g_resolver.exchange(resolver, std::memory_order_acq_rel);
}

bool lookUpHost(const std::string& name, std::function<void(bool, const std::string&)> answer) {
    HostResolver resolver = g_resolver.load(std::memory_order_acquire);
    if (!resolver) resolver = &systemResolver;
    std::lock_guard<std::mutex> lk(g_lookupsMtx);
    reapEnded();
    auto lookup = std::make_unique<Lookup>();
    Lookup* l = lookup.get();
    try {
        l->thread = std::thread([l, name, resolver, answer = std::move(answer)] {
            std::string address;
            const bool ok = resolver(name, address);
            answer(ok, ok ? address : std::string());
            l->done.store(true, std::memory_order_release);
        });
    } catch (const std::system_error& e) {
        ZLOG(2, "host lookup of %s: no thread: %s", name.c_str(), e.what());
        return false;
    }
    g_lookups.push_back(std::move(lookup));
    return true;
}

void joinHostLookups() {
    std::list<std::unique_ptr<Lookup>> all;
    {
        std::lock_guard<std::mutex> lk(g_lookupsMtx);
        all.swap(g_lookups);
    }
    for (auto& l : all) l->thread.join();
}

}  // namespace internal
}  // namespace pages
}  // namespace zel
