#include "util/SyncRTCTimeFromNTP.h"

#include <atomic>
#include <thread>

#include "base/AppRuntime.h"
#include "base/AsynWorker.h"
#include "base/internal/WorkerCompletions.h"
#include "base/GlobalStatic.h"
#include "core/RTThreadVarOpHelper.h"
#include "util/Debug.h"
#include "util/IniFileUtil.h"
#include "util/Util.h"
#include "util/internal/TimeSyncHook.h"

namespace zel {
namespace util {

namespace {

constexpr uint8_t kFlagRequested = 1;
constexpr uint8_t kFlagSucceeded = 2;
constexpr uint8_t kFlagFailed = 255;

constexpr uint16_t kNoAttempt = 0;
constexpr uint16_t kRunning = 1;
constexpr uint16_t kEnded = 2;

// Milliseconds to wait since the last decision.
int64_t intervalFor(uint16_t state, uint8_t flag) {
    if (state == kNoAttempt) return flag == kFlagRequested ? 1000 : 10000;
    if (flag == kFlagFailed) return 15000;
    if (flag == kFlagSucceeded) return 3600000;
    if (flag == kFlagRequested && state == kEnded) return 100;
    return 1000;
}

HmiAppBase* applicationOfThisThread() {
    IRuntime* runtime = getRuntime();
    return runtime ? runtime->getAppInstance(std::this_thread::get_id()) : nullptr;
}

}  // namespace

struct SyncRTCTimeFromNTP::Shared {
    std::atomic<uint16_t> state{kNoAttempt};
};

SyncRTCTimeFromNTP::SyncRTCTimeFromNTP()
    : SyncRTCTimeFromNTP(&op::_RTThread_VarOpHelper::VarOpHelperThreadInstance(), &applicationOfThisThread) {}

SyncRTCTimeFromNTP::SyncRTCTimeFromNTP(op::_RTThread_VarOpHelper* ticker, AppLookup findApp)
    : ZelObject(nullptr),
      shared_(std::make_shared<Shared>()),
      // The ticker's own clock: intervals are measured against the times it
      // delivers, so the start must be read from the same clock.
      lastCheck_(static_cast<uint64_t>(Util::getCurrentTimerMS(nullptr))),
      ticker_(ticker),
      findApp_(findApp) {
    // Automatic synchronisation switched on in the date and time settings
    // survives a restart.
    std::string on;
    if (iniFileUtil::readIniValue("rtc_sync:switch", on, "/customer/wifi.ini") && on == "1")
        GlobalStatic::rtc_sync_state = 1;
    if (!ticker_) return;
    ticker_->put(this);
    moveToThread(ticker_);
}

SyncRTCTimeFromNTP::~SyncRTCTimeFromNTP() {
    if (ticker_ && ticker_->remove(this) == 0)
        ZLOG(3, "%s", "time sync: not registered with its ticker at destruction");
}

void SyncRTCTimeFromNTP::sendEvent(uint8_t, void*) {}

uint16_t SyncRTCTimeFromNTP::state() const { return shared_->state.load(); }

void SyncRTCTimeFromNTP::sendTick(uint64_t nowMs) {
    const uint16_t state = shared_->state.load();
    const int64_t elapsed = static_cast<int64_t>(nowMs - lastCheck_);
    if (elapsed < intervalFor(state, GlobalStatic::rtc_sync_flag.load())) {
        // The clock went back: wait the whole interval from the new time
        // rather than until the old time comes round again.
        if (elapsed < 0) lastCheck_ = nowMs;
        return;
    }
    lastCheck_ = nowMs;
    if (GlobalStatic::rtc_sync_state.load() == 1 && state != kRunning) startAttempt();
}

void SyncRTCTimeFromNTP::startAttempt() {
    HmiAppBase* app = findApp_ ? findApp_() : nullptr;
    shared_->state.store(kRunning);
    std::shared_ptr<Shared> shared = shared_;
    auto job = [shared] {
        const bool ok = internal::syncClockFromTimeSource();
        // The outcome before the state: a tick that sees the attempt ended
        // must also see its outcome, not a request it has just served.
        GlobalStatic::rtc_sync_flag.store(ok ? kFlagSucceeded : kFlagFailed);
        shared->state.store(kEnded);
    };
    // The previous attempt has ended (the state was not "running"), so
    // deleting its worker waits at most for its thread to return.
    ownWorker_.reset();
    if (app) {
        // The application deletes the worker once the completion has run.
        base::internal::libraryWorker(app)->invoke(job)->onFinished([] {})->start();
    } else {
        ownWorker_.reset(base::internal::libraryWorker(nullptr));
        ownWorker_->invoke(job)->start();
    }
}

}  // namespace util
}  // namespace zel
