#include "misc/internal/EthTools.h"

#include <net/if.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "misc/internal/HostAddress.h"
#include "misc/internal/LinkRecord.h"
#include "misc/internal/RouteTable.h"
#include "util/Debug.h"
#include "util/internal/OneShotThreads.h"
#include "util/internal/RunProgram.h"

namespace zel {
namespace misc {
namespace internal {

namespace {

using util::internal::ProgramStop;

constexpr int kToolLimitMs = 5000;
constexpr int kLeaseLimitMs = 60000;
// How long a lease request waits for the client it replaces to end (it gets
// a second after SIGTERM, then SIGKILL).
constexpr int kReplacedClientWaitMs = 5000;

// What longest part of a tool's complaint a log line carries.
constexpr size_t kMaxComplaint = 200;

std::atomic<EthToolRunner> g_runner{nullptr};

// What the last tool this thread ran wrote, when the tool itself ran.
thread_local std::string t_toolOutput;

int run(const std::vector<std::string>& argv, int timeoutMs, const ProgramStop* stop = nullptr) {
    t_toolOutput.clear();
    EthToolRunner r = g_runner.load(std::memory_order_acquire);
    return (r ? r : runEthTool)(argv, timeoutMs, stop);
}

// The last tool's complaint for a log line: ": " and its words on one line,
// or nothing when it said nothing.
std::string complaint() {
    std::string words;
    for (char c : t_toolOutput) {
        const bool blank = c == '\n' || c == '\r' || c == '\t' || c == ' ';
        if (blank) {
            if (!words.empty() && words.back() != ' ') words += ' ';
        } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
            words += c;
        }
    }
    while (!words.empty() && words.back() == ' ') words.pop_back();
    if (words.size() > kMaxComplaint) words = words.substr(0, kMaxComplaint) + "...";
    return words.empty() ? words : ": " + words;
}

// Only a plain interface name reaches a tool's argument list.
bool plainName(const std::string& name) {
    if (name.empty() || name.size() >= IFNAMSIZ) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// Four decimal octets, as the tools read them: "010" would be octal there,
// so only the plain form passes.
bool plainQuad(const std::string& value) {
    uint32_t ignored = 0;
    return parseIpv4(value, ignored);
}

int checked(const char* what, const std::string& name, const std::string& value) {
    if (!plainName(name)) {
        ZLOG(2, "EthTools: %s refused: bad interface name", what);
        return -1;
    }
    if (!value.empty() && !plainQuad(value)) {
        ZLOG(2, "EthTools: %s of %s refused: \"%s\" is not a dotted-quad address", what, name.c_str(),
             value.c_str());
        return -1;
    }
    return 0;
}

int result(const char* what, const std::string& name, int status) {
    if (status == 0) return 0;
    ZLOG(2, "EthTools: %s of %s failed (status %d)%s", what, name.c_str(), status, complaint().c_str());
    return -1;
}

// Never freed: a DHCP client still running at exit is left to the system
// rather than joined (up to its whole limit) or torn down unjoined.
util::internal::OneShotThreads& workers() {
    static auto* pool = new util::internal::OneShotThreads;
    return *pool;
}

// One lease request: its client's stop, and whether it has ended.
struct LeaseRun {
    ProgramStop stop;
    std::mutex mtx;
    std::condition_variable cv;
    bool ended = false;

    void end() {
        std::lock_guard<std::mutex> lk(mtx);
        ended = true;
        cv.notify_all();
    }
    bool waitEnded(int ms) {
        std::unique_lock<std::mutex> lk(mtx);
        return cv.wait_for(lk, std::chrono::milliseconds(ms), [this] { return ended; });
    }
};

// The request running on each interface. Never freed, as the workers.
struct Leases {
    std::mutex mtx;
    std::map<std::string, std::shared_ptr<LeaseRun>> running;

    // Makes `next` the interface's request; the one it replaces.
    std::shared_ptr<LeaseRun> replace(const std::string& name, const std::shared_ptr<LeaseRun>& next) {
        std::lock_guard<std::mutex> lk(mtx);
        std::shared_ptr<LeaseRun> before = running[name];
        running[name] = next;
        return before;
    }
    // Forgets `run` unless another request has taken its place.
    void drop(const std::string& name, const std::shared_ptr<LeaseRun>& run) {
        std::lock_guard<std::mutex> lk(mtx);
        auto it = running.find(name);
        if (it != running.end() && it->second == run) running.erase(it);
    }
};

Leases& leases() {
    static auto* l = new Leases;
    return *l;
}

// The netmask and the broadcast address that follows from it after
// `address` on an ifconfig line: the system would keep the broadcast address
// of the netmask before, and its class's for a new address. A /31 or /32
// has none (0.0.0.0 takes it away).
void withNetmask(std::vector<std::string>& argv, const std::string& address, const std::string& netmask) {
    uint32_t a = 0, m = 0;
    std::string broadcast = "0.0.0.0";
    if (parseIpv4(address, a) && parseIpv4(netmask, m) && ~m > 1u) broadcast = formatIpv4(a | ~m);
    argv.insert(argv.end(), {"netmask", netmask, "broadcast", broadcast});
}

int routeChange(const char* verb, const std::string& name, const Route& r) {
    return run(routeArgv(verb, name, r), kToolLimitMs);
}

// How many differences a log line names; the others are counted.
constexpr size_t kNamedDifferences = 5;

// Makes `wanted` the main table's default routes through a gateway of
// `name`, in its order. With `oneGateway`, one route through the gateway
// already in place, whatever its metric, is as asked. When a tool fails,
// what the kernel held before is put back whole from its record, and the
// log line of the failure (naming the request as `shown`) says whether a
// record read afterwards is the one read before, or what differs. 0 only
// when the table read at the end is the one asked for.
int replaceDefaultRoutes(const char* what, const std::string& name, const std::string& shown,
                         const std::vector<DefaultRoute>& wanted, bool oneGateway) {
    std::vector<Route> routes;
    if (!readRoutes(name, routes)) {
        ZLOG(2, "EthTools: %s of %s: the routing table cannot be read", what, name.c_str());
        return -1;
    }
    // Without one (no such interface) the tools fail, and nothing was
    // changed to put back.
    LinkRecord record;
    LinkRecord::read(name, record);
    const auto asked = [&](const std::vector<DefaultRoute>& now) {
        return now == wanted ||
               (oneGateway && now.size() == 1 && wanted.size() == 1 && now[0].gateway == wanted[0].gateway);
    };
    if (asked(defaultRoutes(routes))) return 0;
    bool ok = true;
    for (const Route& r : mainDefaultRoutes(routes)) {
        ok = routeChange("del", name, r) == 0;
        if (!ok) break;
    }
    // An added route goes before the others of its metric: the last first.
    for (auto r = wanted.rbegin(); ok && r != wanted.rend(); ++r) ok = routeChange("prepend", name, mainDefaultRoute(*r)) == 0;
    if (ok) {
        // Another program may have changed them meanwhile.
        if (readRoutes(name, routes) && asked(defaultRoutes(routes))) return 0;
        ZLOG(2, "EthTools: %s of %s to \"%s\": the table now holds %s", what, name.c_str(), shown.c_str(),
             routesText(defaultRoutes(routes)).c_str());
        return -1;
    }
    const std::string why = complaint();
    if (!record.valid()) {
        ZLOG(2, "EthTools: %s of %s to \"%s\" failed%s; nothing was read before it to put back", what, name.c_str(),
             shown.c_str(), why.c_str());
        return -1;
    }
    std::string refused;
    LinkRecord now;
    const std::string back =
        LinkRecord::restore(name, record, refused, &now)
            ? "the earlier default routes are back as they were"
            : "the earlier default routes are not all back: " +
                  firstOf(now.valid() ? now.differencesFrom(record) : std::vector<std::string>{refused},
                          kNamedDifferences);
    ZLOG(2, "EthTools: %s of %s to \"%s\" failed%s; %s", what, name.c_str(), shown.c_str(), why.c_str(),
         back.c_str());
    return -1;
}

class ToolsBackend : public EthBackend {
public:
    int getLocalIP(const std::string& name, std::string& out) override {
        return hostEthBackend().getLocalIP(name, out);
    }
    int getLocalNetmask(const std::string& name, std::string& out) override {
        return hostEthBackend().getLocalNetmask(name, out);
    }
    int getLocalGateway(const std::string& name, std::string& out) override {
        return hostEthBackend().getLocalGateway(name, out);
    }
    int isUp(const std::string& name) override { return hostEthBackend().isUp(name); }

    int getDefaultRoutes(const std::string& name, std::vector<DefaultRoute>& out) override {
        return hostEthBackend().getDefaultRoutes(name, out);
    }
    int readLinkState(const std::string& name, LinkState& out) override {
        return hostEthBackend().readLinkState(name, out);
    }

    int setLocalIP(const std::string& name, const std::string& value, const std::string& netmask) override {
        if (checked("setLocalIP", name, value) != 0 || checked("setLocalIP", name, netmask) != 0) return -1;
        std::vector<std::string> argv = {"ifconfig", name, value.empty() ? "0.0.0.0" : value};
        if (!value.empty() && !netmask.empty()) withNetmask(argv, value, netmask);
        return result("setLocalIP", name, run(argv, kToolLimitMs));
    }
    int setLocalNetmask(const std::string& name, const std::string& value) override {
        if (checked("setLocalNetmask", name, value) != 0) return -1;
        if (value.empty()) {
            ZLOG(2, "EthTools: setLocalNetmask of %s refused: empty netmask", name.c_str());
            return -1;
        }
        std::string address;
        std::vector<std::string> argv = {"ifconfig", name};
        if (hostEthBackend().getLocalIP(name, address) == 0 && plainQuad(address))
            withNetmask(argv, address, value);
        else
            argv.insert(argv.end(), {"netmask", value});
        return result("setLocalNetmask", name, run(argv, kToolLimitMs));
    }
    // The interface keeps one default route: adding beside an old one
    // would leave both (or fail on the same one).
    int setLocalGateway(const std::string& name, const std::string& value) override {
        if (checked("setLocalGateway", name, value) != 0) return -1;
        std::vector<DefaultRoute> one;
        if (!value.empty()) one.push_back(DefaultRoute{value, 0});
        return replaceDefaultRoutes("setLocalGateway", name, value, one, true);
    }
    int setDefaultRoutes(const std::string& name, const std::vector<DefaultRoute>& routes) override {
        for (const DefaultRoute& r : routes) {
            if (r.gateway.empty() || checked("setDefaultRoutes", name, r.gateway) != 0) return -1;
            if (!fitsRouteMetric(r.metric)) {
                ZLOG(2, "EthTools: setDefaultRoutes of %s refused: metric %lu is more than %u", name.c_str(),
                     r.metric, UINT32_MAX);
                return -1;
            }
        }
        if (checked("setDefaultRoutes", name, std::string()) != 0) return -1;
        return replaceDefaultRoutes("setDefaultRoutes", name, routesText(routes), routes, false);
    }
    // What the kernel held is put back from its record, whole.
    int restoreLinkState(const std::string& name, const LinkState& state) override {
        if (checked("restoreLinkState", name, std::string()) != 0) return -1;
        if (!state.record.valid()) {
            ZLOG(2, "EthTools: restoreLinkState of %s: no record of the kernel's to put back", name.c_str());
            return -1;
        }
        std::string why;
        if (LinkRecord::restore(name, state.record, why)) return 0;
        if (!why.empty()) why = "; " + why;
        ZLOG(2, "EthTools: restoreLinkState of %s: not all is back%s", name.c_str(), why.c_str());
        return -1;
    }
    int callDHCP(const std::string& name) override {
        if (checked("callDHCP", name, std::string()) != 0) return -1;
        std::vector<std::string> argv = {"udhcpc", "-q", "-i", name, "-s", "/etc/init.d/udhcpc.script"};
        // Two clients on one interface would fight over its address: the
        // one asked for last is the one that runs.
        auto lease = std::make_shared<LeaseRun>();
        std::shared_ptr<LeaseRun> before = leases().replace(name, lease);
        if (before) before->stop.raise();
        const bool started = workers().start([argv, name, lease, before] {
            if (before && !before->waitEnded(kReplacedClientWaitMs))
                ZLOG(2, "EthTools: callDHCP of %s: the client asked for before did not end", name.c_str());
            result("callDHCP", name, run(argv, kLeaseLimitMs, &lease->stop));
            leases().drop(name, lease);
            lease->end();
        });
        if (!started) {
            leases().drop(name, lease);
            lease->end();
            ZLOG(2, "EthTools: callDHCP of %s: no worker thread", name.c_str());
            return -1;
        }
        return 0;
    }
};

}  // namespace

EthBackend& ethToolsBackend() {
    static ToolsBackend backend;
    return backend;
}

int runEthTool(const std::vector<std::string>& argv, int timeoutMs, const ProgramStop* stop) {
    // The tools say why they failed on their standard error: kept for the
    // log line of the failed request rather than left on the panel's.
    return util::internal::runProgram("EthTools", argv, std::vector<uint8_t>(), nullptr, timeoutMs, t_toolOutput,
                                      stop, util::internal::ProgramErrors::InOutput);
}

EthToolRunner installEthToolRunner(EthToolRunner runner) {
    return g_runner.exchange(runner, std::memory_order_acq_rel);
}

void joinEthToolWorkers() { workers().joinAll(); }

}  // namespace internal
}  // namespace misc
}  // namespace zel
