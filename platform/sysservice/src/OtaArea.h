#pragma once
// The fake system service's "OTA" area: downloads from a folder under the
// fake's root into copies of its own, checks them as docs/system-service.md
// asks of a real service (OtaManifest.h) before it reports them ready and
// again before it applies them, and paces its reports. Never opens a
// network connection.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OtaManifest.h"
#include "zel_sysservice_fake.h"

namespace zel {
namespace sysfake {

class OtaArea {
public:
    // `paced`: the reports of a download follow each other every 200 ms on
    // a thread of the area; otherwise each waits for step(). `reboot`
    // stands in for the restart that follows an applied package.
    OtaArea(FakeService& fake, std::string root, bool paced, std::function<void()> reboot);
    // halt().
    ~OtaArea();
    OtaArea(const OtaArea&) = delete;
    OtaArea& operator=(const OtaArea&) = delete;

    // The answer to an "OTA" request (the service's thread).
    std::vector<Action> answer(const Request& request);
    // Sends the next report of a download; false when none is pending.
    bool step();
    // Ends the pacing thread; pending reports are dropped.
    void halt();

    // Files of the area, relative to the root.
    static constexpr const char* kSettings = "/customer/ota.conf";
    static constexpr const char* kPublicKey = "/customer/ota/ota_pub.key";
    static constexpr const char* kInstalled = "/customer/ota/installed_version";
    static constexpr const char* kCopy = "/customer/ota/download.bin";
    // The copy's manifest and its signature, beside it.
    static constexpr const char* kCopyManifest = "/customer/ota/download.manifest";
    static constexpr const char* kCopyManifestSig = "/customer/ota/download.manifest.sig";

private:
    // The outcome of a finished download, or of an upgrade.
    std::vector<Action> finishDownload();
    std::vector<Action> upgrade();
    std::vector<Action> checkConfig();
    // The private copy checked against its manifest, the key and the
    // installed version: the report that refuses it, or none with the
    // signed version in `version`.
    std::vector<Action> checkCopy(const std::string& key, std::string& version);
    void dropCopy();
    void pace();

    FakeService& fake_;
    const std::string root_;
    const bool paced_;
    const std::function<void()> reboot_;

    // The private copy's files: a download's end, an upgrade and a cancel
    // take them one at a time.
    std::mutex filesMtx_;
    std::mutex mtx_;
    std::condition_variable cv_;
    std::deque<int> pending_;  // progress values, then kOutcome
    bool quit_ = false;
    std::string verifiedVersion_;  // of the verified copy; empty: none
    std::thread pacer_;
};

}  // namespace sysfake
}  // namespace zel
