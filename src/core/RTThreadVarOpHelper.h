#pragma once
// Ticker threads: every pass reads the clock once and ticks every registered
// operation with that time, then runs at most one queued task or waits one
// period. Fixed delay, not fixed rate: a client measures elapsed time from the
// time it is given, never by counting ticks.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/IVarOperate.h"
#include "core/ZelThread.h"

namespace zel {
namespace op {

class _RTThread_VarOpHelper : public ZelThread {
public:
    // Starts the thread at once.
    _RTThread_VarOpHelper(std::string name, int period);
    ~_RTThread_VarOpHelper() override;

    // Appends `op` unless it is registered already; 1. Waits for a pass in
    // progress.
    int put(IVarOperate* op);
    // Removes `op`; 1 if found, else 0. Once it returns, `op` is not ticked
    // again.
    int remove(IVarOperate* op);
    bool threadRun() override;

    const std::string& name() const { return name_; }

    // The class-wide tickers, created and started while the library loads and
    // never destroyed.
    static _RTThread_VarOpHelper& SampleThreadInstance();        // "sample", 99 ms
    static _RTThread_VarOpHelper& VarOpHelperThreadInstance();   // "varop", 20 ms
    static _RTThread_VarOpHelper& ExportSampeAndEventInstance(); // "ExportSampeAndEvent", 1000 ms

private:
    bool calledFromPass(const char* what) const;

    std::mutex listMtx_;
    std::vector<IVarOperate*> ops_;
    std::string name_;
    // The ticker thread while it is inside a pass, so that a client calling
    // put/remove from sendTick gets an error instead of a deadlock.
    std::atomic<std::thread::id> passThread_{};
};

}  // namespace op
}  // namespace zel
