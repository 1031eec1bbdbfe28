#pragma once
// The kit the operations tests share: a fixture with a temporary working
// folder holding ./data, a fixed time zone (Asia/Shanghai), the clock pinned
// and moved by the test, and a variable manager over a test runtime; the
// sqlite3 command-line tool for looking at files from outside the process;
// rows of the project tables.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "base/internal/VarMgrBase.h"
#include "op/internal/SampleTaskState.h"
#include "op/internal/StopWaiter.h"
#include "support/TestSupport.h"
#include "support/VarRuntime.h"
#include "util/KVUtil.h"

namespace zel {
class IVariable;
}

namespace zel_test {

// Runs the sqlite3 tool on `file` with one statement (no shell) and returns
// what it printed ("|" between columns, a line per row).
std::string sqlite3(const std::string& file, const std::string& statement);

// Milliseconds since 1970 of a local time in the current zone.
int64_t localMs(int year, int month, int day, int hour, int minute, int second, int ms = 0);

// Stands in for every wait of the operations' threads while installed: logs
// the requested durations and lets a wait return only when the test
// releases it (or its waiter is woken or stopped), so no test sleeps.
class RecordingWaiter : public zel::op::internal::StopWaiter::Hook {
public:
    using StopWaiter = zel::op::internal::StopWaiter;
    RecordingWaiter();
    ~RecordingWaiter() override;

    StopWaiter::Result wait(StopWaiter& waiter, std::chrono::milliseconds duration) override;
    // Every duration requested so far, in milliseconds, in order.
    std::vector<int64_t> requests();
    // Waits pending now (of `ms` only, when given).
    int pending(int64_t ms = -1);
    // Lets the pending waits of `ms` (all, for -1) return as elapsed; how many.
    int release(int64_t ms = -1);
    // Waits (bounded) until `count` waits of `ms` are pending.
    bool waitPending(int count, int64_t ms = -1);
    // The results of finished waits, in order.
    std::vector<StopWaiter::Result> results();

private:
    struct Entry {
        int64_t ms;
        StopWaiter* waiter;
        std::atomic<bool> released{false};
    };
    int pendingLocked(int64_t ms) const;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<int64_t> requests_;
    std::vector<StopWaiter::Result> results_;
    std::list<std::shared_ptr<Entry>> pending_;
    Hook* previous_ = nullptr;
};

// Runs each one-shot save at once, on the calling thread, while installed.
class SyncExecutor : public zel::op::internal::SaveExecutor {
public:
    SyncExecutor();
    ~SyncExecutor() override;
    void run(const std::shared_ptr<zel::op::internal::SampleTaskState>& state, std::function<void()> job) override;
    int runs() const { return runs_.load(); }

private:
    std::atomic<int> runs_{0};
    SaveExecutor* previous_ = nullptr;
};

class OpTest : public ::testing::Test {
protected:
    // ./data exists; the clock reads 2024-03-05 09:00:00.000 local time; the
    // variable manager is installed; the log threshold is 0.
    void SetUp() override;
    // Closes every registered connection, removes the variable manager and
    // unpins the clock.
    void TearDown() override;

    // Pins the wall clock to a local time; the monotonic clock moves by the
    // same step (or not at all when the step is backwards).
    void setLocal(int year, int month, int day, int hour, int minute, int second, int ms = 0);
    // Moves both clocks forward.
    void advance(int64_t ms);
    uint64_t nowMs() const { return static_cast<uint64_t>(wallMs_); }

    // A registered variable of the type code, set to `initial` when given.
    zel::IVariable* addVar(const std::string& name, uint8_t type, const std::string& initial = std::string());

    // Appends a row to S_SAMPLES (made on first use with every column of
    // the sampling definitions); columns not given stay NULL.
    void addSample(const std::map<std::string, std::string>& columns);
    // Empties S_SAMPLES, for tests that make one definition after another.
    void clearSamples();
    // The S_SAMPLES row of `sid` as column/value pairs, the way the sampling
    // manager reads it.
    std::vector<zel::KV_Str_Str> sampleRow(const std::string& sid);

    TempCwd cwd_;
    ScopedTz tz_{"Asia/Shanghai"};
    VarRuntime rt_;
    std::unique_ptr<zel::VarMgrBase> vm_;

private:
    void pin();
    int64_t wallMs_ = 0;
    int64_t monoMs_ = 0;
};

}  // namespace zel_test
