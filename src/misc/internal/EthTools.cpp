#include "misc/internal/EthTools.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <atomic>
#include <cctype>
#include <cstdint>

#include "util/Debug.h"
#include "util/internal/OneShotThreads.h"
#include "util/internal/RunProgram.h"

namespace zel {
namespace misc {
namespace internal {

namespace {

constexpr int kToolLimitMs = 5000;
constexpr int kLeaseLimitMs = 60000;

int runTool(const std::vector<std::string>& argv, int timeoutMs) {
    std::string output;
    return util::internal::runProgram("EthTools", argv, std::vector<uint8_t>(), nullptr, timeoutMs, output);
}

std::atomic<EthToolRunner> g_runner{nullptr};

int run(const std::vector<std::string>& argv, int timeoutMs) {
    EthToolRunner r = g_runner.load(std::memory_order_acquire);
    return (r ? r : runTool)(argv, timeoutMs);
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
    in_addr a;
    if (inet_pton(AF_INET, value.c_str(), &a) != 1) return false;
    char back[INET_ADDRSTRLEN] = {0};
    return inet_ntop(AF_INET, &a, back, sizeof back) && value == back;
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
    ZLOG(2, "EthTools: %s of %s failed (status %d)", what, name.c_str(), status);
    return -1;
}

// Never freed: a DHCP client still running at exit is left to the system
// rather than joined (up to its whole limit) or torn down unjoined.
util::internal::OneShotThreads& workers() {
    static auto* pool = new util::internal::OneShotThreads;
    return *pool;
}

class ToolsBackend : public EthBackend {
public:
    int getLocalIP(const std::string& name, std::string& out) override {
        return defaultEthBackend().getLocalIP(name, out);
    }
    int getLocalNetmask(const std::string& name, std::string& out) override {
        return defaultEthBackend().getLocalNetmask(name, out);
    }
    int getLocalGateway(const std::string& name, std::string& out) override {
        return defaultEthBackend().getLocalGateway(name, out);
    }
    int isUp(const std::string& name) override { return defaultEthBackend().isUp(name); }

    int setLocalIP(const std::string& name, const std::string& value) override {
        if (checked("setLocalIP", name, value) != 0) return -1;
        const std::string addr = value.empty() ? "0.0.0.0" : value;
        return result("setLocalIP", name, run({"ifconfig", name, addr}, kToolLimitMs));
    }
    int setLocalNetmask(const std::string& name, const std::string& value) override {
        if (checked("setLocalNetmask", name, value) != 0) return -1;
        if (value.empty()) {
            ZLOG(2, "EthTools: setLocalNetmask of %s refused: empty netmask", name.c_str());
            return -1;
        }
        return result("setLocalNetmask", name, run({"ifconfig", name, "netmask", value}, kToolLimitMs));
    }
    int setLocalGateway(const std::string& name, const std::string& value) override {
        if (checked("setLocalGateway", name, value) != 0) return -1;
        if (value.empty())
            return result("setLocalGateway", name, run({"route", "del", "default", "dev", name}, kToolLimitMs));
        return result("setLocalGateway", name,
                      run({"route", "add", "default", "gw", value, "dev", name}, kToolLimitMs));
    }
    int callDHCP(const std::string& name) override {
        if (checked("callDHCP", name, std::string()) != 0) return -1;
        std::vector<std::string> argv = {"udhcpc", "-q", "-i", name, "-s", "/etc/init.d/udhcpc.script"};
        if (!workers().start([argv, name] { result("callDHCP", name, run(argv, kLeaseLimitMs)); })) {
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

EthToolRunner installEthToolRunner(EthToolRunner runner) {
    return g_runner.exchange(runner, std::memory_order_acq_rel);
}

void joinEthToolWorkers() { workers().joinAll(); }

}  // namespace internal
}  // namespace misc
}  // namespace zel
