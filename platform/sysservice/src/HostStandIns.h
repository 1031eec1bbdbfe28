#pragma once
// The fake system service's stand-ins for what only the device does,
// installed into the process's seams on request and undone together. Each
// stand-in is one member with its installation in install() and its removal
// in uninstall(); later areas add theirs the same way.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "util/internal/PlatformHook.h"
#include "util/internal/SysInfoSource.h"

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

    bool installed_ = false;
    RecordingHook hook_;
    util::internal::PlatformHook* hookBefore_ = nullptr;
    SimSysInfo sysInfo_;
    util::internal::SysInfoSource* sysInfoBefore_ = nullptr;
};

}  // namespace sysfake
}  // namespace zel
