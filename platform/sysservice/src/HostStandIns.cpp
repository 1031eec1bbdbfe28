#include "HostStandIns.h"

namespace zel {
namespace sysfake {

int HostStandIns::RecordingHook::perform(const std::string& request, const std::string& argument) {
    std::lock_guard<std::mutex> lk(mtx_);
    requests_.push_back(request + " " + argument);
    return 0;
}

std::vector<std::string> HostStandIns::RecordingHook::requests() const {
    std::lock_guard<std::mutex> lk(mtx_);
    return requests_;
}

HostStandIns::HostStandIns() = default;

HostStandIns::~HostStandIns() { uninstall(); }

void HostStandIns::install() {
    if (installed_) return;
    installed_ = true;
    hookBefore_ = util::internal::installPlatformHook(&hook_);
    sysInfoBefore_ = util::internal::installSysInfoSource(&sysInfo_);
}

void HostStandIns::uninstall() {
    if (!installed_) return;
    installed_ = false;
    util::internal::PlatformHook* now = util::internal::installPlatformHook(hookBefore_);
    // Someone installed another hook meanwhile: theirs stays.
    if (now != &hook_) util::internal::installPlatformHook(now);
    hookBefore_ = nullptr;
    util::internal::SysInfoSource* info = util::internal::installSysInfoSource(sysInfoBefore_);
    if (info != &sysInfo_) util::internal::installSysInfoSource(info);
    sysInfoBefore_ = nullptr;
}

std::vector<std::string> HostStandIns::platformRequests() const { return hook_.requests(); }

}  // namespace sysfake
}  // namespace zel
