#pragma once
// The fake system service's stand-ins for what only the device does,
// installed into the process's seams on request and undone together. Each
// stand-in is one member with its installation in install() and its removal
// in uninstall(); later areas add theirs the same way.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/IDevicePlatform.h"
#include "base/internal/NetworkPlatform.h"
#include "misc/internal/EthBackend.h"
#include "pages/internal/WifiModule.h"
#include "util/internal/PlatformHook.h"
#include "util/internal/SysInfoSource.h"
#include "util/internal/TimeSyncHook.h"

namespace zel {
namespace sysfake {

class HostStandIns {
public:
    HostStandIns();
    ~HostStandIns();

    // Installs every stand-in (a second call does nothing).
    void install();
    // Puts back what was installed before, where a stand-in is still the
    // one installed.
    void uninstall();
    bool installed() const { return installed_; }

    std::vector<std::string> platformRequests() const;
    // Records a restart as the stand-ins' platform does, installed or not.
    void reboot() { platform_.reboot(); }
    std::vector<std::string> ethCalls() const { return eth_.calls(); }
    // The Wi-Fi connection's lease on "wlan0": given (an address, netmask
    // and gateway) or taken back. Not recorded as a call.
    void leaseWlan(bool leased) { eth_.lease("wlan0", leased); }

private:
    // Records each request and answers 0 (done) without acting.
    class RecordingHook : public util::internal::PlatformHook {
    public:
        int perform(const std::string& request, const std::string& argument) override;
        std::vector<std::string> requests() const;

    private:
        mutable std::mutex mtx_;
        std::vector<std::string> requests_;
    };

    // A simulated panel's model, serial number, versions and dates.
    class SimSysInfo : public util::internal::SysInfoSource {
    public:
        std::string getHMIModel() override { return "ZEL-SIM"; }
        std::string getSerialNumber() override { return "ZS2407000153"; }
        std::string getSysVersion() override { return "2.3.1"; }
        std::string getSysDay() override { return "2024-07-15"; }
        std::string getOS() override { return "Linux"; }
        std::string getFwVersion() override { return "1.8.0"; }
        std::string getFwDay() override { return "2024-09-02"; }
    };

    // Simulated network interfaces: a table the setters change; every call
    // is recorded as "function name value".
    class SimEth : public misc::internal::EthBackend {
    public:
        using DefaultRoute = IDevicePlatform::DefaultRoute;
        SimEth();
        int getLocalIP(const std::string& name, std::string& out) override;
        int getLocalNetmask(const std::string& name, std::string& out) override;
        int getLocalGateway(const std::string& name, std::string& out) override;
        int getDefaultRoutes(const std::string& name, std::vector<DefaultRoute>& out) override;
        int setLocalIP(const std::string& name, const std::string& value, const std::string& netmask) override;
        int setLocalNetmask(const std::string& name, const std::string& value) override;
        int setLocalGateway(const std::string& name, const std::string& value) override;
        int setDefaultRoutes(const std::string& name, const std::vector<DefaultRoute>& routes) override;
        int isUp(const std::string& name) override;
        int callDHCP(const std::string& name) override;
        int readLinkState(const std::string& name, misc::internal::LinkState& out) override;
        int restoreLinkState(const std::string& name, const misc::internal::LinkState& state) override;
        std::vector<std::string> calls() const;
        void lease(const std::string& name, bool leased);

    private:
        struct Iface {
            bool up = true;
            std::string address, netmask, gateway;
        };
        enum class Field { Address, Netmask, Gateway };
        int get(const char* what, const std::string& name, Field field, std::string& out);
        int set(const char* what, const std::string& name, Field field, const std::string& value);
        void record(const char* what, const std::string& name, const std::string& value);

        mutable std::mutex mtx_;
        std::map<std::string, Iface> table_;
        std::vector<std::string> calls_;
        int leases_ = 0;
    };

    // The device platform: reboot, clock and zone recorded with the hook's
    // requests ("reboot ", "datetime 2024-07-05 08:09:10", "timezone 8"),
    // the network the simulated interfaces'.
    class SimPlatform : public base::internal::NetworkPlatform {
    public:
        SimPlatform(RecordingHook& hook, SimEth& eth) : NetworkPlatform(eth), hook_(hook) {}
        int reboot() override;
        int setDateTime(int year, int month, int day, int hour, int minute, int second) override;
        int setTimezone(int hoursEast) override;

    private:
        RecordingHook& hook_;
    };

    bool installed_ = false;
    RecordingHook hook_;
    util::internal::PlatformHook* hookBefore_ = nullptr;
    SimSysInfo sysInfo_;
    util::internal::SysInfoSource* sysInfoBefore_ = nullptr;
    // A time source that reports success without touching the network or
    // the clock.
    static bool simTimeSync() { return true; }
    util::internal::TimeSyncFn timeSyncBefore_ = nullptr;
    SimEth eth_;
    SimPlatform platform_{hook_, eth_};
    IDevicePlatform* platformBefore_ = nullptr;
    pages::internal::WifiModule::Probe probeBefore_ = nullptr;
};

}  // namespace sysfake
}  // namespace zel
