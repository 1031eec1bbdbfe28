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

    bool installed_ = false;
    RecordingHook hook_;
    util::internal::PlatformHook* hookBefore_ = nullptr;
};

}  // namespace sysfake
}  // namespace zel
