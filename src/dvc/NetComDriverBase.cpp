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

namespace zel {

using util::KVUtil;
using util::StringUtil;
using util::Util;

namespace {

// "0" or a number without leading zeros ("0502" is not a port); anything
// else counts as 0, which connects nowhere.
int portNumber(const std::string& text) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return 0;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
    return StringUtil::safeStoi(text);
}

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
    static const char* const kKeys[] = {"addr", "port"};
    std::vector<KV_Str_Str> kv;
    KVUtil::build(kv, "addr,port", "");
    if (!settings.empty()) Util::getValsFromJsonc(settings, kv);
    if (devices.empty()) {
        ZLOG(3, "openPort: network driver has no device, not connected");
        return -1;
    }

    // A project variable "<first device id>_<key>" that holds a value wins;
    // an empty one is filled with the settings value, so the variables show
    // where the driver connects.
    const std::string id = devices.front()->getId();
    IVarManager* vm = base::internal::Wiring::varManager();
    for (const char* key : kKeys) {
        const std::string name = id + "_" + key;
        std::string text;
        vm->getChar(name, text, false);
        if (text.empty()) {
            vm->setChar(name, KVUtil::getVal(kv, key), false);
        } else {
            KVUtil::setVal(kv, key, text);
        }
    }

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

    // The connection was tried. A device the project already enabled or
    // disabled keeps that state, so writes go on after a reconnection.
    for (IDevice* d : devices) {
        if (d->getDevState() == 2) d->setDevState(0);
    }
    return s > 0 ? s : -1;
}

}  // namespace zel
