#pragma once
// Decides when the device clock is synchronised from network time and runs
// each attempt as a background job. Ticked on "varop" every 20 ms; the
// schedule follows two process-wide flags that the date-and-time page reads
// and writes: GlobalStatic::rtc_sync_state (1: automatic synchronisation on)
// and GlobalStatic::rtc_sync_flag (1: synchronise now requested; 2: the last
// attempt succeeded; 255: it failed).
//
// With automatic synchronisation on, the first attempt comes 10 s after
// construction (1 s when a request is pending), the next one 15 s after a
// failure and an hour after a success, and a request made after an attempt
// has ended is served within 100 ms. A request alone starts nothing while
// automatic synchronisation is off. One attempt runs at a time.
//
// How an attempt obtains the time is util/internal/TimeSyncHook.h; this
// build has no time source, so every attempt ends with the flag at 255.
#include <cstdint>
#include <memory>

#include "core/IVarOperate.h"
#include "core/ZelObject.h"

namespace zel {

class AsynWorker;
class HmiAppBase;

namespace op {
class _RTThread_VarOpHelper;
}

namespace util {

class SyncRTCTimeFromNTP : public ZelObject, public IVarOperate {
public:
    // Registers with the "varop" ticker and moves to its thread.
    SyncRTCTimeFromNTP();
    // Internal: registers with `ticker` instead (null: with none, so the
    // caller drives sendTick itself) and finds the application that owns
    // the attempts' workers through `findApp` (null: there is none).
    using AppLookup = HmiAppBase* (*)();
    SyncRTCTimeFromNTP(op::_RTThread_VarOpHelper* ticker, AppLookup findApp);
    // Leaves the ticker; no tick runs after it returns. An attempt still
    // running is not waited for when the application owns its worker: the
    // job reaches only state it shares. Without an application the worker
    // is this object's, and deleting it waits for the job.
    ~SyncRTCTimeFromNTP() override;

    void sendEvent(uint8_t event, void* param) override;
    // The scheduling step, with the ticker's time in milliseconds.
    void sendTick(uint64_t nowMs) override;
    int type() override { return 91; }
    int event() override { return 91; }

    // 0 no attempt started yet, 1 an attempt is running, 2 the last one ended.
    uint16_t state() const;

private:
    struct Shared;

    void startAttempt();

    // Shared with every job started, so a job that outlives this object
    // still has somewhere to write.
    std::shared_ptr<Shared> shared_;
    // Time of the last scheduling decision, on the ticker's clock.
    uint64_t lastCheck_;
    op::_RTThread_VarOpHelper* const ticker_;
    const AppLookup findApp_;
    // The worker of the last attempt when no application could take it.
    std::unique_ptr<AsynWorker> ownWorker_;
};

}  // namespace util
}  // namespace zel
