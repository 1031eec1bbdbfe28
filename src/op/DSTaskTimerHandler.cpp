#include "op/DSTaskTimerHandler.h"

#include <algorithm>

#include "core/RTThreadVarOpHelper.h"
#include "op/internal/SampleTaskState.h"
#include "util/DateUtil.h"

namespace zel {
namespace op {

DSTaskTimerHandler::DSTaskTimerHandler(IRuntime* runtime) : DSTaskBaseHandler(runtime) {}

DSTaskTimerHandler::~DSTaskTimerHandler() {
    // Waits for a pass in progress; no tick reaches the task afterwards.
    _RTThread_VarOpHelper::SampleThreadInstance().remove(this);
    shutdown();
}

void DSTaskTimerHandler::start(int delayS) {
    startAfter(delayS, [this] {
        state_.store(kRunning);
        connectPauseAndClear(false);
    });
}

void DSTaskTimerHandler::pause() { DSTaskBaseHandler::pause(); }

void DSTaskTimerHandler::resume() { DSTaskBaseHandler::resume(); }

void DSTaskTimerHandler::sendEvent(uint8_t, void*) {}

void DSTaskTimerHandler::requestSave() {
    savePending_ = true;
    std::shared_ptr<internal::SampleTaskState> state = sharedPtr();
    internal::SaveExecutor::current().run(state, [state, this] {
        state->whileAlive([this] {
            saveToDB();
            savePending_ = false;
        });
    });
}

void DSTaskTimerHandler::sendTick(uint64_t now) {
    if (state() != kRunning || period < 10) return;
    if (now < lastSampleTime_) {  // the clock went back: start the interval again
        lastSampleTime_ = now;
        return;
    }
    const uint64_t acc = (now - lastSampleTime_) + carry_;
    const uint64_t periodMs = static_cast<uint64_t>(period);
    if (acc < periodMs) return;
    lastSampleTime_ = now;
    // The carry keeps the average period on a ticker that does not divide it.
    carry_ = acc - periodMs;
    if (carry_ > periodMs) carry_ = 0;
    const uint64_t unit = static_cast<uint64_t>(std::min(period, 1000));
    uint64_t stime = util::DateUtil::getMsTimeStamp2();
    stime -= stime % unit;
    takeRow(stime, std::string(), std::string());
    // Unsigned, so that a clock that went back asks for a save too.
    if (static_cast<uint64_t>(now - lastSaveTime_) > 60000) {
        lastSaveTime_ = now;
        requestSave();
    } else if (unsavedRows() >= kEarlySaveRows && !savePending_) {
        requestSave();
    }
}

int DSTaskTimerHandler::type() { return 100; }

int DSTaskTimerHandler::event() { return 100; }

}  // namespace op
}  // namespace zel
