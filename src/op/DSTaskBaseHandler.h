#pragma once
// A sampling task: records the values of a list of variables as rows. The
// newest rows live in a table in memory (the live table, newest row first,
// at most 5000 rows) that table widgets and trends read; the rows not yet
// saved go to the task's sample file (SampleMgrHelper) in one batch per save.
// The periodic task (DSTaskTimerHandler) takes rows on the "sample" ticker,
// the triggered task (DSTaskTriHandler) on edges of its trigger variable.
//
// Threads: the task lives on one thread (the "sample" thread once the
// manager moved it there): ticks, trigger, pause and clear changes all run
// there, one at a time. Its start thread only waits out the start delay and
// hands the start over to that thread; the one-shot saves (periodic) and the
// saver thread (triggered) write the file. Those threads reach the task only
// through its shared state, so destroying the task (on its own thread, see
// internal::deleteSampleTask) stops them, waits for them with a bound and
// leaves any that outlive the bound without a task to touch.
//
// Locks: the live-table mutex guards the live table's rows; the navigation
// mutex is held for a whole save, so two saves of a task never overlap and
// a reader paging the stored rows never sees half a batch. Lock order:
// navigation before live-table. A save holds the live-table mutex only
// while it reads and marks rows, never while it writes the file.
//
// The fields are filled once from the sampling definition before the task
// starts (internal::buildSampleTask) and read-only afterwards.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/ZelObject.h"

namespace zel {

class IRuntime;
class IVariable;

namespace data {
class TTable;
}
namespace db {
class IDatabase;
}

namespace op {

namespace internal {
struct SampleTaskState;
struct SampleTaskAccess;
class TaskLock;
}  // namespace internal

class DSTaskBaseHandler : public ZelObject {
public:
    // State codes.
    static constexpr uint8_t kCreated = 0;
    static constexpr uint8_t kRunning = 1;
    static constexpr uint8_t kPaused = 2;
    // Rows the live table keeps.
    static constexpr int kLiveRows = 5000;

    // No table, no thread; `runtime` is kept for the manager.
    explicit DSTaskBaseHandler(IRuntime* runtime);
    // Waits until no reader holds the live-table or navigation mutex, stops
    // and joins the task's threads (bounded), disconnects it from its
    // variables with their queued calls and hands the live table over to the
    // keeper of live tables. Runs on the task's thread.
    ~DSTaskBaseHandler() override;

    // Starts sampling after delayS seconds; the base does nothing.
    virtual void start(int delayS);
    // Running becomes paused / paused becomes running; other states stay.
    virtual void pause();
    virtual void resume();

    // Slots of the pause and clear variables' change signals. The task is
    // paused exactly while the pause variable holds the pause value; the
    // stored rows are deleted once each time the clear variable changes
    // into the clear value (the live table is not touched).
    void onPauseVarChanged(ZelObject* sender, IVariable* var);
    void onClearVarChanged(ZelObject* sender, IVariable* var);

    // Creates the live table (when absent): named STBL + "realtime", columns
    // SID, STIME, TVAR, TVAL, D1..Dn and SAVED, room for 5000 rows.
    void createTVtable();
    // Writes the unsaved rows of the live table to the sample file, newest
    // first, as one batch per file (a daily task writes each day's rows to
    // that day's file). A row counts as saved only once its batch has
    // committed; rows of a failed batch stay unsaved for the next save. The
    // connection of the current file (the single file, today's daily file)
    // stays open for the next save; others are closed.
    // True when every batch was written (also when there was nothing to
    // write, or no live table); false when a file could not be opened or a
    // batch failed.
    bool saveToDB();
    // The sample file of `date` (yyyymmdd, "" for today) through
    // SampleMgrHelper::getSampleDB with this task's store settings.
    db::IDatabase* getdb(std::string date, bool mustExist);

    // The live table, null until created. It outlives the task (the sampling
    // manager keeps it), so a widget bound to it never holds a freed table.
    data::TTable* liveTable() const { return tv_.load(std::memory_order_acquire); }
    // The same as a share of its ownership: the table stays while the share
    // is held, also after the task has gone and nothing shows it any more.
    std::shared_ptr<data::TTable> liveTableShare() const;
    // The two locks (op/internal/TaskLock.h); any thread may release them.
    internal::TaskLock& liveMutex();
    internal::TaskLock& navMutex();
    uint8_t state() const { return state_.load(std::memory_order_acquire); }
    // Sets or replaces the scaling of one sampled variable: later rows hold
    // float(factor) * value + float(offset) for it.
    void setScaling(IVariable* var, double factor, double offset);

    // ---- the definition ----
    std::string SID;
    std::string SNAME;
    std::string STBL;
    IVariable* triVar = nullptr;  // triggered tasks only
    uint8_t triMode = 0;
    uint8_t lastTriValue = 255;
    bool invert = false;
    // Column number (1, 2, ...) to sampled variable.
    std::map<int, IVariable*> vars;
    bool pauseCtrl = false;
    IVariable* pauseVar = nullptr;
    uint8_t pauseValue = 1;
    bool clearCtrl = false;
    IVariable* clearVar = nullptr;
    uint8_t clearValue = 1;
    int8_t lastClearValue = -1;
    uint8_t STOREPLACE = 0;
    std::string STOREFOLDER;
    uint8_t STORERULE = 0;
    int32_t STORELIMIT = 0;
    IRuntime* runtime = nullptr;
    uint32_t mode = 0;

protected:
    // Unsaved rows at which a save is asked for at once, before the live
    // table could drop any.
    static constexpr int kEarlySaveRows = 4000;

    // Stops the threads, disconnects the pause and clear variables and keeps
    // the live table; the derived destructors call it first. Idempotent.
    void shutdown();
    // Waits out the start delay on the start thread, then runs `begin` on the
    // task's thread (never, when the task is destroyed first). False when
    // the task was started already.
    bool startAfter(int delayS, std::function<void()> begin);
    // Connects the pause and clear variables to their slots (queued to this
    // task's thread); `pauseFirst` calls the pause slot once before its
    // connection instead of after it. The clear value present now clears
    // nothing.
    void connectPauseAndClear(bool pauseFirst);
    // Unsaved rows in the live table.
    int unsavedRows() const { return unsaved_.load(std::memory_order_relaxed); }
    internal::SampleTaskState& shared() { return *shared_; }
    const std::shared_ptr<internal::SampleTaskState>& sharedPtr() const { return shared_; }

    // Takes one row: the row counter, `stime`, the trigger name and text, the
    // values of the sampled variables; inserted at row 0 under the
    // live-table mutex, the oldest row dropped beyond 5000, one notification.
    void takeRow(uint64_t stime, const std::string& tvar, const std::string& tval);
    // Text of one value column for `var` by the sampling rules: text
    // variables as they are, scaled variables and floats as float text,
    // everything else as a 32-bit integer; "" when the variable manager cannot
    // read the value as a number.
    std::string valueText(IVariable* var);

    std::atomic<uint8_t> state_{kCreated};
    uint32_t rowCnt_ = 0;  // under shared_->live
    uint64_t lastSaveTime_ = 0;

private:
    friend struct internal::SampleTaskAccess;
    struct Scaling {
        double factor;
        double offset;
    };
    // One batch: the rows of one file, newest first.
    struct Batch;
    bool writeBatch(const std::string& day, Batch& batch);
    void markSaved(const Batch& batch);
    // Closes the connection left open for a daily file once its day is over.
    void closeStaleFile();

    std::atomic<data::TTable*> tv_{nullptr};
    // The task's share of the live table (under tvMtx_), handed to the
    // keeper of live tables when the task goes.
    mutable std::mutex tvMtx_;
    std::shared_ptr<data::TTable> tvShare_;
    // Rows taken into the live table so far (under the live-table mutex).
    uint64_t taken_ = 0;
    std::atomic<int> unsaved_{0};
    // Unsaved rows the full live table dropped since the last save.
    std::atomic<int> dropped_{0};
    std::atomic<bool> started_{false};
    bool shutDown_ = false;
    // The day (yyyymmdd, "" for a single file) whose file a save left open;
    // under the navigation mutex.
    std::string openDay_;
    // The connection handle and day whose schema a save made sure of, and
    // which of its stored columns (STIME, TVAR, TVAL, the values) take
    // integers as integers.
    void* schemaHandle_ = nullptr;
    std::string schemaDay_;
    std::vector<bool> integerColumns_;
    // The last save's batch, emptied, its space kept for the next save (up
    // to a bound): fresh memory for every save waits for the system to
    // hand it out page by page.
    std::unique_ptr<Batch> keptBatch_;
    std::shared_ptr<internal::SampleTaskState> shared_;
    std::mutex scalingMtx_;
    std::map<IVariable*, Scaling> scaling_;
};

}  // namespace op
}  // namespace zel
