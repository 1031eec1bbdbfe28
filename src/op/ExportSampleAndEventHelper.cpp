/*
 * Deletes expired sample and event-log files, driven by a periodic ticker. Loading the library
 * installs a factory for these sweeps; each instance registers on its ticker, moves to that thread
 * and sweeps once while being constructed, and later ticks decide in sendTick() whether another
 * sweep is due.
 */
#include "op/ExportSampleAndEventHelper.h"

#include "base/internal/Wiring.h"
#include "core/RTThreadVarOpHelper.h"
#include "op/SampleMgr.h"
#include "op/internal/EventSweep.h"

namespace zel {
namespace op {

namespace {

ZelObject* makeExpirySweep(IRuntime* runtime, int periodMs) {
    return new ExportSampleAndEventHelper(runtime, periodMs);
}

// Installed while the library loads: every page manager gets its sweep.
const bool g_expirySweepInstalled = [] {
    base::internal::Wiring::installExportHelperFactory(&makeExpirySweep);
    return true;
}();

}  // namespace

ExportSampleAndEventHelper::ExportSampleAndEventHelper(IRuntime* runtime, int periodMs)
    : ExportSampleAndEventHelper(runtime, periodMs, &_RTThread_VarOpHelper::ExportSampeAndEventInstance()) {
    (void)g_expirySweepInstalled;
}

ExportSampleAndEventHelper::ExportSampleAndEventHelper(IRuntime* runtime, int periodMs,
                                                       _RTThread_VarOpHelper* ticker)
    : runtime_(runtime), period_(periodMs), ticker_(ticker) {
    if (ticker_) {
        ticker_->put(this);
        moveToThread(ticker_);
    }
    sweep();
}

ExportSampleAndEventHelper::~ExportSampleAndEventHelper() {
    if (ticker_) ticker_->remove(this);
}

void ExportSampleAndEventHelper::sendEvent(uint8_t, void*) {}

void ExportSampleAndEventHelper::sendTick(uint64_t nowMs) {
    // Zero stands for "no tick seen yet", so the period counts from the first tick and not from
    // the sweep in the constructor.
    if (last_ == 0) {
        last_ = nowMs;
        return;
    }
    // Must come before the subtraction below: the times are unsigned, so an earlier time would
    // wrap to a huge difference and sweep at once.
    if (nowMs < last_) {
        last_ = nowMs;
        return;
    }
    // With a period of 60000 and 100000 recorded, a tick at 159999 returns and one at 160000
    // sweeps.
    if (nowMs - last_ < static_cast<uint64_t>(period_)) return;
    sweep();
    last_ = nowMs;
}

int ExportSampleAndEventHelper::type() { return 0; }
int ExportSampleAndEventHelper::event() { return 0; }

void ExportSampleAndEventHelper::sweep() {
    SampleMgr::deleteExpiredDB();
    internal::runEventSweep(runtime_);
}

}  // namespace op
}  // namespace zel
