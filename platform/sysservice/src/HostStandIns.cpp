/*
 * Simulates the device's platform requests, system information, time sync and network interfaces,
 * and swaps these simulations into the process's global seams. install() remembers what each seam
 * held and uninstall() puts it back, which the destructor also does because the seams point into
 * this object. Restart, clock and zone calls on the platform end in the recording hook, while its
 * network side works on a table of interfaces. The hook and the table have a mutex each, and the
 * requests and calls they collect can be read back as copies.
 */
#include "HostStandIns.h"

#include "WifiArea.h"

#include <cstdio>

namespace zel {
namespace sysfake {

int HostStandIns::RecordingHook::perform(const std::string& request, const std::string& argument) {
    std::lock_guard<std::mutex> lk(mtx_);
    // The space is added even when the argument is empty, so a restart is stored as "reboot " with
    // a trailing space.
    requests_.push_back(request + " " + argument);
    return 0;
}

std::vector<std::string> HostStandIns::RecordingHook::requests() const {
    std::lock_guard<std::mutex> lk(mtx_);
    return requests_;
}

int HostStandIns::SimPlatform::reboot() { return hook_.perform("reboot", ""); }

int HostStandIns::SimPlatform::setDateTime(int year, int month, int day, int hour, int minute, int second) {
    char text[64];
    // The widths pad with zeros, so fields of one digit keep the text sortable and of fixed form.
    // Ranges are not checked: the values are recorded as given.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return hook_.perform("datetime", text);
}

int HostStandIns::SimPlatform::setTimezone(int hoursEast) { return hook_.perform("timezone", std::to_string(hoursEast)); }

// The table gets its entries only here, and the methods change entries without adding or removing
// any, so other names are unknown to them. eth1 starts without a gateway and wlan0 without an
// address until it gets a lease.
HostStandIns::SimEth::SimEth() {
    table_["eth0"] = Iface{true, "192.168.1.50", "255.255.255.0", "192.168.1.1"};
    table_["eth1"] = Iface{true, "10.0.0.50", "255.0.0.0", ""};
    table_["wlan0"] = Iface{true, "", "", ""};
}

void HostStandIns::SimEth::lease(const std::string& name, bool leased) {
    std::lock_guard<std::mutex> lk(mtx_);
    auto it = table_.find(name);
    // An unknown name is ignored silently, since there is no result to report it with.
    if (it == table_.end()) return;
    it->second.address = leased ? "192.168.8.23" : "";
    it->second.netmask = leased ? "255.255.255.0" : "";
    it->second.gateway = leased ? "192.168.8.1" : "";
}

void HostStandIns::SimEth::record(const char* what, const std::string& name, const std::string& value) {
    calls_.push_back(std::string(what) + " " + name + (value.empty() ? std::string() : " " + value));
}

int HostStandIns::SimEth::get(const char* what, const std::string& name, Field field, std::string& out) {
    std::lock_guard<std::mutex> lk(mtx_);
    // Recorded before the lookup, so calls for unknown interfaces show up in the list as well.
    record(what, name, std::string());
    auto it = table_.find(name);
    if (it == table_.end()) return -1;
    const Iface& i = it->second;
    const std::string& v = field == Field::Address ? i.address : field == Field::Netmask ? i.netmask : i.gateway;
    // An unset value is reported like an unknown interface, with -1 and the caller's string
    // untouched. At the start this is what getLocalGateway gives for eth1.
    if (v.empty()) return -1;
    out = v;
    return 0;
}

// Shared by the address, netmask, gateway and default route setters. It locks the mutex itself, so
// they must call it without holding the lock. Values are stored without checking their form.
int HostStandIns::SimEth::set(const char* what, const std::string& name, Field field, const std::string& value) {
    std::lock_guard<std::mutex> lk(mtx_);
    record(what, name, value);
    auto it = table_.find(name);
    if (it == table_.end()) return -1;
    Iface& i = it->second;
    switch (field) {
        case Field::Address:
            i.address = value;
            // No address, no network behind it.
            if (value.empty()) i.netmask.clear();
            break;
        case Field::Netmask: i.netmask = value; break;
        case Field::Gateway: i.gateway = value; break;
    }
    return 0;
}

int HostStandIns::SimEth::getLocalIP(const std::string& name, std::string& out) {
    return get("getLocalIP", name, Field::Address, out);
}
int HostStandIns::SimEth::getLocalNetmask(const std::string& name, std::string& out) {
    return get("getLocalNetmask", name, Field::Netmask, out);
}
int HostStandIns::SimEth::getLocalGateway(const std::string& name, std::string& out) {
    return get("getLocalGateway", name, Field::Gateway, out);
}
// A netmask given goes with the address; without one the table keeps its.
int HostStandIns::SimEth::setLocalIP(const std::string& name, const std::string& value, const std::string& netmask) {
    const int rc = set("setLocalIP", name, Field::Address, value);
    // Clearing the address has already cleared the netmask in set(), so a netmask passed along
    // with an empty address must not bring one back.
    if (rc != 0 || value.empty() || netmask.empty()) return rc;
    std::lock_guard<std::mutex> lk(mtx_);
    // set() has succeeded, so the entry exists and the index operator cannot add a new one. The
    // lock was released in between, so address and netmask are two separate steps to other
    // threads.
    table_[name].netmask = netmask;
    return 0;
}
int HostStandIns::SimEth::setLocalNetmask(const std::string& name, const std::string& value) {
    return set("setLocalNetmask", name, Field::Netmask, value);
}
int HostStandIns::SimEth::setLocalGateway(const std::string& name, const std::string& value) {
    return set("setLocalGateway", name, Field::Gateway, value);
}

// An interface has one simulated default route at most, at metric 0.
int HostStandIns::SimEth::getDefaultRoutes(const std::string& name, std::vector<DefaultRoute>& out) {
    std::lock_guard<std::mutex> lk(mtx_);
    record("getDefaultRoutes", name, std::string());
    auto it = table_.find(name);
    if (it == table_.end()) return -1;
    // Cleared only for a known interface. One without a gateway gives 0 and an empty list, unlike
    // getLocalGateway, which gives -1 for it.
    out.clear();
    if (!it->second.gateway.empty()) out.push_back(DefaultRoute{it->second.gateway, 0});
    return 0;
}
int HostStandIns::SimEth::setDefaultRoutes(const std::string& name, const std::vector<DefaultRoute>& routes) {
    // The table can hold one gateway and no metric, so two routes, or one at metric 100, are
    // refused without a change. The refusal is still recorded; the accepted case is recorded by
    // set().
    if (routes.size() > 1 || (routes.size() == 1 && routes[0].metric != 0)) {
        std::lock_guard<std::mutex> lk(mtx_);
        record("setDefaultRoutes", name, std::string());
        return -1;
    }
    // An empty list clears the gateway, which removes the simulated route.
    return set("setDefaultRoutes", name, Field::Gateway, routes.empty() ? std::string() : routes[0].gateway);
}

// The link and its one simulated default route.
int HostStandIns::SimEth::readLinkState(const std::string& name, misc::internal::LinkState& out) {
    std::lock_guard<std::mutex> lk(mtx_);
    record("readLinkState", name, std::string());
    auto it = table_.find(name);
    if (it == table_.end()) return -1;
    // Starts from a fresh state so that routes left in the caller's object do not mix with this
    // interface's.
    out = misc::internal::LinkState();
    out.up = it->second.up ? 1 : 0;
    if (!it->second.gateway.empty())
        out.routes.push_back(misc::internal::mainDefaultRoute(DefaultRoute{it->second.gateway, 0}));
    return 0;
}
int HostStandIns::SimEth::restoreLinkState(const std::string& name, const misc::internal::LinkState& state) {
    std::lock_guard<std::mutex> lk(mtx_);
    record("restoreLinkState", name, std::string());
    auto it = table_.find(name);
    if (it == table_.end()) return -1;
    const std::vector<DefaultRoute> routes = misc::internal::defaultRoutes(state.routes);
    // Only the first default route fits into the table; with none in the saved state the gateway
    // is cleared.
    it->second.gateway = routes.empty() ? std::string() : routes.front().gateway;
    // A negative value leaves the link as it is. Otherwise 1 means up and other values mean down.
    if (state.up >= 0) it->second.up = state.up == 1;
    return 0;
}

int HostStandIns::SimEth::isUp(const std::string& name) {
    std::lock_guard<std::mutex> lk(mtx_);
    record("isUp", name, std::string());
    auto it = table_.find(name);
    // Three results: 1 for up, 0 for down and -1 for an unknown interface, so the value cannot be
    // used as a plain boolean.
    return it == table_.end() ? -1 : (it->second.up ? 1 : 0);
}

int HostStandIns::SimEth::callDHCP(const std::string& name) {
    std::lock_guard<std::mutex> lk(mtx_);
    record("callDHCP", name, std::string());
    auto it = table_.find(name);
    if (it == table_.end()) return -1;
    // The fake's own DHCP server: one address per lease, on 192.168.1.0/24.
    Iface& i = it->second;
    i.address = "192.168.1." + std::to_string(100 + (leases_++ % 100));
    i.netmask = "255.255.255.0";
    i.gateway = "192.168.1.1";
    return 0;
}

std::vector<std::string> HostStandIns::SimEth::calls() const {
    std::lock_guard<std::mutex> lk(mtx_);
    return calls_;
}

HostStandIns::HostStandIns() = default;

// The seams hold pointers to members, so they must be let go before the members are destroyed.
HostStandIns::~HostStandIns() { uninstall(); }

void HostStandIns::install() {
    if (installed_) return;
    installed_ = true;
    hookBefore_ = util::internal::installPlatformHook(&hook_);
    sysInfoBefore_ = util::internal::installSysInfoSource(&sysInfo_);
    timeSyncBefore_ = util::internal::installTimeSyncFn(&simTimeSync);
    platformBefore_ = installDevicePlatform(&platform_);
    probeBefore_ = pages::internal::WifiModule::installProbe(&WifiArea::moduleProbe);
}

void HostStandIns::uninstall() {
    // Without this check, an uninstall that follows no install would put null pointers into the
    // seams.
    if (!installed_) return;
    installed_ = false;
    // Installing returns what was there until now, so the old hook goes in first and the returned
    // one is then compared. If it is not ours it is installed again, which means the seam briefly
    // holds the old value. The seams below follow the same pattern.
    util::internal::PlatformHook* now = util::internal::installPlatformHook(hookBefore_);
    // Someone installed another hook meanwhile: theirs stays.
    if (now != &hook_) util::internal::installPlatformHook(now);
    hookBefore_ = nullptr;
    util::internal::SysInfoSource* info = util::internal::installSysInfoSource(sysInfoBefore_);
    if (info != &sysInfo_) util::internal::installSysInfoSource(info);
    sysInfoBefore_ = nullptr;
    // This seam and the probe hold plain functions, so the comparison is with the function's
    // address instead of a member's.
    util::internal::TimeSyncFn sync = util::internal::installTimeSyncFn(timeSyncBefore_);
    if (sync != &simTimeSync) util::internal::installTimeSyncFn(sync);
    timeSyncBefore_ = nullptr;
    IDevicePlatform* platform = installDevicePlatform(platformBefore_);
    if (platform != &platform_) installDevicePlatform(platform);
    platformBefore_ = nullptr;
    pages::internal::WifiModule::Probe probe = pages::internal::WifiModule::installProbe(probeBefore_);
    if (probe != &WifiArea::moduleProbe) pages::internal::WifiModule::installProbe(probe);
    probeBefore_ = nullptr;
}

std::vector<std::string> HostStandIns::platformRequests() const { return hook_.requests(); }

}  // namespace sysfake
}  // namespace zel
