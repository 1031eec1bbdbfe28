#pragma once
// The expiry sweep: removes daily sample files (SampleMgr::deleteExpiredDB)
// and then expired event-log files, once at construction and then whenever
// `periodMs` have passed between the ticks of the "ExportSampeAndEvent"
// ticker. The page manager makes it with a period of 60000 ms and deletes it.
#include <cstdint>

#include "core/IVarOperate.h"
#include "core/ZelObject.h"

namespace zel {

class IRuntime;

namespace op {

class _RTThread_VarOpHelper;

class ExportSampleAndEventHelper : public ZelObject, public IVarOperate {
public:
    // Registers on the "ExportSampeAndEvent" ticker, moves to its thread and
    // sweeps at once.
    ExportSampleAndEventHelper(IRuntime* runtime, int periodMs);
    // Leaves the ticker first (waiting for a tick in progress).
    ~ExportSampleAndEventHelper() override;

    // Does nothing.
    void sendEvent(uint8_t event, void* param) override;
    // The first tick only records the time; a tick `periodMs` or more after
    // the recorded one sweeps and records; a tick before it (the clock went
    // back) records.
    void sendTick(uint64_t nowMs) override;
    // Both 0.
    int type() override;
    int event() override;

    // With the ticker to register on; null registers nowhere, so a test
    // drives sendTick itself.
    ExportSampleAndEventHelper(IRuntime* runtime, int periodMs, _RTThread_VarOpHelper* ticker);

private:
    void sweep();

    IRuntime* runtime_;
    int period_;
    uint64_t last_ = 0;
    _RTThread_VarOpHelper* ticker_;
};

}  // namespace op
}  // namespace zel
