#pragma once
// What EthInf's address functions act on. The default reads the host and
// refuses every change, so the desktop's network is never touched; a device
// integration installs the tools backend (EthTools.h) at start-up, and the
// fake system service installs a table of simulated interfaces.
#include <string>

namespace zel {
namespace misc {
namespace internal {

class EthBackend {
public:
    virtual ~EthBackend() = default;
    // As EthInf's functions of the same names: 0 with `out` set, -1 with
    // `out` untouched.
    virtual int getLocalIP(const std::string& name, std::string& out) = 0;
    virtual int getLocalNetmask(const std::string& name, std::string& out) = 0;
    virtual int getLocalGateway(const std::string& name, std::string& out) = 0;
    // 0 when done, -1 when refused or failed.
    virtual int setLocalIP(const std::string& name, const std::string& value) = 0;
    virtual int setLocalNetmask(const std::string& name, const std::string& value) = 0;
    virtual int setLocalGateway(const std::string& name, const std::string& value) = 0;
    // 1 up, 0 down, -1 no such interface.
    virtual int isUp(const std::string& name) = 0;
    // 0 once a lease is asked for (not awaited), -1 when refused.
    virtual int callDHCP(const std::string& name) = 0;
};

// The host-reading, change-refusing backend; never null.
EthBackend& defaultEthBackend();
// The installed backend, or the default.
EthBackend& ethBackend();
// Installs `backend` (null restores the default) and returns the one
// installed before (null for the default). The caller keeps ownership and
// uninstalls before deleting it.
EthBackend* installEthBackend(EthBackend* backend);

}  // namespace internal
}  // namespace misc
}  // namespace zel
