/*
 * Decides which platform object carries out the system's clock, network and reboot operations.
 * devicePlatform() answers with the installed object, or with the build's own when none is
 * installed. The base class versions of the operations forward to that same default, so an
 * installed platform need only override what it wants to change. The installed pointer is the one
 * piece of state that changes at run time, and it is atomic so that threads may read it while
 * another replaces it.
 */
#include <atomic>
#include <utility>

#include "base/IDevicePlatform.h"
#include "base/internal/LinuxPlatform.h"
#include "base/internal/SimulatedPlatform.h"
#include "util/Debug.h"

namespace zel {

namespace {

// Constant-initialised: usable before any dynamic initialiser runs.
std::atomic<IDevicePlatform*> g_installed{nullptr};

#ifdef ZEL_DEVICE
constexpr bool kDeviceBuild = true;
#else
constexpr bool kDeviceBuild = false;
#endif

// A plain `if` and not an #ifdef: both classes are compiled and must link in either build, though
// only one is created.
IDevicePlatform* makeDefault() {
    if (kDeviceBuild) return new base::internal::LinuxPlatform();
    return new base::internal::SimulatedPlatform();
}

// On the device the zone chosen last is in force from the start.
const bool kZoneAdopted = kDeviceBuild && static_cast<base::internal::LinuxPlatform&>(defaultDevicePlatform())
                                             .adoptZoneFile();

// An operation an application's platform leaves alone goes to the build's
// own, unless that is the caller (it overrides every operation, so this is
// only a guard: -1).
template <class... Params, class... Args>
int viaDefault(const IDevicePlatform* self, const char* what, int (IDevicePlatform::*op)(Params...), Args&&... args) {
    IDevicePlatform& d = defaultDevicePlatform();
    // The call through the member pointer is virtual, so it reaches the default's override. If an
    // installed platform lacks setTimezone, setTimezone(8) lands in the base version, `self` is
    // not the default, and the default's setTimezone(8) runs. Without the comparison, an operation
    // missing from the default itself would call back into here without end.
    if (&d != self) return (d.*op)(std::forward<Args>(args)...);
    ZLOG(3, "platform: %s has no implementation", what);
    return -1;
}

}  // namespace

IDevicePlatform& defaultDevicePlatform() {
    (void)kZoneAdopted;
    // Never freed: reboot requests and lease workers may still use it while
    // the process exits.
    static IDevicePlatform* const platform = makeDefault();
    return *platform;
}

// The acquire load pairs with the exchange in installDevicePlatform(): a thread that sees the new
// pointer also sees the object fully built.
IDevicePlatform& devicePlatform() {
    IDevicePlatform* p = g_installed.load(std::memory_order_acquire);
    return p ? *p : defaultDevicePlatform();
}

// Returns the platform installed before, or null if there was none; passing null brings the
// default back. Neither object is deleted here, and a reference obtained earlier from
// devicePlatform() still points to the old one.
IDevicePlatform* installDevicePlatform(IDevicePlatform* platform) {
    return g_installed.exchange(platform, std::memory_order_acq_rel);
}

bool isDeviceBuild() { return kDeviceBuild; }

int IDevicePlatform::reboot() { return viaDefault(this, "reboot", &IDevicePlatform::reboot); }

int IDevicePlatform::setDateTime(int year, int month, int day, int hour, int minute, int second) {
    return viaDefault(this, "setDateTime", &IDevicePlatform::setDateTime, year, month, day, hour, minute, second);
}

int IDevicePlatform::setTimezone(int hoursEast) {
    return viaDefault(this, "setTimezone", &IDevicePlatform::setTimezone, hoursEast);
}

// `out` is forwarded as a reference, so the default writes straight into the caller's string.
int IDevicePlatform::getLocalIP(const std::string& name, std::string& out) {
    return viaDefault(this, "getLocalIP", &IDevicePlatform::getLocalIP, name, out);
}

int IDevicePlatform::getLocalNetmask(const std::string& name, std::string& out) {
    return viaDefault(this, "getLocalNetmask", &IDevicePlatform::getLocalNetmask, name, out);
}

int IDevicePlatform::getLocalGateway(const std::string& name, std::string& out) {
    return viaDefault(this, "getLocalGateway", &IDevicePlatform::getLocalGateway, name, out);
}

int IDevicePlatform::setLocalIP(const std::string& name, const std::string& value) {
    return viaDefault(this, "setLocalIP", &IDevicePlatform::setLocalIP, name, value);
}

int IDevicePlatform::setLocalNetmask(const std::string& name, const std::string& value) {
    return viaDefault(this, "setLocalNetmask", &IDevicePlatform::setLocalNetmask, name, value);
}

int IDevicePlatform::setLocalGateway(const std::string& name, const std::string& value) {
    return viaDefault(this, "setLocalGateway", &IDevicePlatform::setLocalGateway, name, value);
}

int IDevicePlatform::isUp(const std::string& name) { return viaDefault(this, "isUp", &IDevicePlatform::isUp, name); }

int IDevicePlatform::callDHCP(const std::string& name) {
    return viaDefault(this, "callDHCP", &IDevicePlatform::callDHCP, name);
}

int IDevicePlatform::getDefaultRoutes(const std::string& name, std::vector<DefaultRoute>& out) {
    return viaDefault(this, "getDefaultRoutes", &IDevicePlatform::getDefaultRoutes, name, out);
}

int IDevicePlatform::setDefaultRoutes(const std::string& name, const std::vector<DefaultRoute>& routes) {
    return viaDefault(this, "setDefaultRoutes", &IDevicePlatform::setDefaultRoutes, name, routes);
}

}  // namespace zel
