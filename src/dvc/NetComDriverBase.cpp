#include "dvc/NetComDriverBase.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/IDevice.h"
#include "base/IVarManager.h"
#include "base/internal/Wiring.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"
#include "util/Util.h"
#include "util/internal/PlainNumber.h"

namespace zel {

using util::KVUtil;
using util::StringUtil;
using util::Util;

namespace {

// "0" or a number without leading zeros ("0502" is not a port); anything
// else counts as 0, which connects nowhere.
int portNumber(const std::string& text) { return util::internal::plainNumberOr(text, 0); }

}  // namespace

NetComDriverBase::NetComDriverBase(IDeviceManager* manager, std::string settings)
    : UARTDriverBase(manager, std::move(settings)) {}

NetComDriverBase::~NetComDriverBase() {
    // A pass in progress may still be using the socket.
    leavePortThread();
    const int64_t s = connected_.exchange(0);
    if (s > 0) Util::socketClose(static_cast<int>(s));
    handle.store(0);
}

void NetComDriverBase::add(IDevice* device) { UARTDriverBase::add(device); }

int NetComDriverBase::reconnect() {
    ZLOG(1, "NetComDriverBase::reconnect()");
    const int64_t old = handle.exchange(0);
    if (old > 0) {
        Util::socketClose(static_cast<int>(old));
        int64_t expected = old;
        connected_.compare_exchange_strong(expected, 0);
    }
    const int64_t s = openPort();
    handle.store(s);
    ZLOG(1, "reconnect socket ID=%d", static_cast<int>(s));
    return s > 0 ? 1 : 0;
}

int64_t NetComDriverBase::openPort() {
    std::vector<KV_Str_Str> kv;
    if (!portSettings("addr,port", kv)) return -1;

    const std::string addr = KVUtil::getVal(kv, "addr");
    const std::string portText = KVUtil::getVal(kv, "port");
    const int port = portNumber(portText);
    int s = -1;
    if (port <= 0) {
        ZLOG(2, "openPort [%s]: port [%s] is not a usable number, not connected", addr.c_str(), portText.c_str());
    } else {
        s = Util::socketConnect(addr.c_str(), port);
        if (s < 1) ZLOG(2, "openPort: no connection to %s:%d", addr.c_str(), port);
    }
    // The driver keeps the socket it connected last; an earlier one that is
    // not the port in use would otherwise stay open for good.
    if (s > 0) {
        const int64_t prev = connected_.exchange(s);
        if (prev > 0 && prev != handle.load()) Util::socketClose(static_cast<int>(prev));
    }

    markPortTried();
    return s > 0 ? s : -1;
}

}  // namespace zel
