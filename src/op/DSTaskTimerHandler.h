#pragma once
// The periodic sampling task: the "sample" ticker ticks it, and it takes a
// row every PERIOD milliseconds (at least 10) while running, its STIME on a
// multiple of min(PERIOD, 1000) ms. About once a minute, and as soon as 4000
// rows are unsaved, a tick starts a one-shot save.
#include <atomic>
#include <cstdint>

#include "core/IVarOperate.h"
#include "op/DSTaskBaseHandler.h"

namespace zel {
namespace op {

class DSTaskTimerHandler : public DSTaskBaseHandler, public IVarOperate {
public:
    explicit DSTaskTimerHandler(IRuntime* runtime);
    ~DSTaskTimerHandler() override;

    void start(int delayS) override;
    void pause() override;
    void resume() override;
    // Does nothing.
    void sendEvent(uint8_t event, void* param) override;
    void sendTick(uint64_t nowMs) override;
    // Both 100.
    int type() override;
    int event() override;

    // Milliseconds between rows (PERIOD).
    int32_t period = 0;

protected:
    // Runs a one-shot save through the save executor.
    void requestSave();

    uint64_t lastSampleTime_ = 0;
    uint64_t carry_ = 0;
    // An early save was asked for and has not run yet.
    std::atomic<bool> savePending_{false};
};

}  // namespace op
}  // namespace zel
