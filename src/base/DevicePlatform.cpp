#include <atomic>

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

IDevicePlatform* makeDefault() {
    if (kDeviceBuild) return new base::internal::LinuxPlatform();
    return new base::internal::SimulatedPlatform();
}

// On the device the zone chosen last is in force from the start.
const bool kZoneAdopted = kDeviceBuild && static_cast<base::internal::LinuxPlatform&>(defaultDevicePlatform())
                                             .adoptZoneFile();

// Where an operation an application's platform leaves alone goes: the
// build's own, unless that is the caller (it overrides every operation, so
// this is only a guard).
IDevicePlatform* fallback(const IDevicePlatform* self, const char* what) {
    IDevicePlatform& d = defaultDevicePlatform();
    if (&d != self) return &d;
    ZLOG(3, "platform: %s has no implementation", what);
    return nullptr;
}

}  // namespace

IDevicePlatform& defaultDevicePlatform() {
    (void)kZoneAdopted;
    // Never freed: reboot requests and lease workers may still use it while
    // the process exits.
    static IDevicePlatform* const platform = makeDefault();
    return *platform;
}

IDevicePlatform& devicePlatform() {
    IDevicePlatform* p = g_installed.load(std::memory_order_acquire);
    return p ? *p : defaultDevicePlatform();
}

IDevicePlatform* installDevicePlatform(IDevicePlatform* platform) {
    return g_installed.exchange(platform, std::memory_order_acq_rel);
}

bool isDeviceBuild() { return kDeviceBuild; }

int IDevicePlatform::reboot() {
    IDevicePlatform* d = fallback(this, "reboot");
    return d ? d->reboot() : -1;
}

int IDevicePlatform::setDateTime(int year, int month, int day, int hour, int minute, int second) {
    IDevicePlatform* d = fallback(this, "setDateTime");
    return d ? d->setDateTime(year, month, day, hour, minute, second) : -1;
}

int IDevicePlatform::setTimezone(int hoursEast) {
    IDevicePlatform* d = fallback(this, "setTimezone");
    return d ? d->setTimezone(hoursEast) : -1;
}

int IDevicePlatform::getLocalIP(const std::string& name, std::string& out) {
    IDevicePlatform* d = fallback(this, "getLocalIP");
    return d ? d->getLocalIP(name, out) : -1;
}

int IDevicePlatform::getLocalNetmask(const std::string& name, std::string& out) {
    IDevicePlatform* d = fallback(this, "getLocalNetmask");
    return d ? d->getLocalNetmask(name, out) : -1;
}

int IDevicePlatform::getLocalGateway(const std::string& name, std::string& out) {
    IDevicePlatform* d = fallback(this, "getLocalGateway");
    return d ? d->getLocalGateway(name, out) : -1;
}

int IDevicePlatform::setLocalIP(const std::string& name, const std::string& value) {
    IDevicePlatform* d = fallback(this, "setLocalIP");
    return d ? d->setLocalIP(name, value) : -1;
}

int IDevicePlatform::setLocalNetmask(const std::string& name, const std::string& value) {
    IDevicePlatform* d = fallback(this, "setLocalNetmask");
    return d ? d->setLocalNetmask(name, value) : -1;
}

int IDevicePlatform::setLocalGateway(const std::string& name, const std::string& value) {
    IDevicePlatform* d = fallback(this, "setLocalGateway");
    return d ? d->setLocalGateway(name, value) : -1;
}

int IDevicePlatform::isUp(const std::string& name) {
    IDevicePlatform* d = fallback(this, "isUp");
    return d ? d->isUp(name) : -1;
}

int IDevicePlatform::callDHCP(const std::string& name) {
    IDevicePlatform* d = fallback(this, "callDHCP");
    return d ? d->callDHCP(name) : -1;
}

}  // namespace zel
