#pragma once
// The fake system service's "OTA" area: downloads from a folder under the
// fake's root, verifies the package before it reports it ready and again
// before it applies it, as docs/system-service.md asks of a real service.
// Never opens a network connection.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zel_sysservice_fake.h"

namespace zel {
namespace sysfake {

class OtaArea {
public:
    // `paced`: the reports of a download follow each other every 200 ms on
    // a thread of the area; otherwise each waits for step().
    OtaArea(FakeService& fake, std::string root, bool paced);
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

private:
    // The outcome of a finished download, or of an upgrade.
    std::vector<Action> finishDownload();
    std::vector<Action> upgrade();
    std::vector<Action> checkConfig();
    void pace();

    FakeService& fake_;
    const std::string root_;
    const bool paced_;

    std::mutex mtx_;
    std::condition_variable cv_;
    std::deque<int> pending_;  // progress values, then kOutcome
    bool quit_ = false;
    std::string verifiedVersion_;  // of the verified copy; empty: none
    std::thread pacer_;
};

// Whether `candidate` is a newer version than `installed` (dotted numbers,
// compared part by part; an empty `installed` is older than anything).
bool newerVersion(const std::string& candidate, const std::string& installed);
// Checks a detached Ed25519ph signature (128 hexadecimal digits) over the
// whole of `file` with the public key `keyHex` (64 hexadecimal digits).
bool verifyPackage(const std::string& file, const std::string& signatureHex, const std::string& keyHex);

}  // namespace sysfake
}  // namespace zel
