// test-labels: threads
// Sampling tasks at work: periodic ticks, trigger edges, the pause and clear
// variables, saves asked for by time and by the number of unsaved rows, the
// start delay, and destruction while threads and queued calls are around.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/IVariable.h"
#include "core/ZelLooper.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/DSTaskBaseHandler.h"
#include "op/DSTaskTimerHandler.h"
#include "op/DSTaskTriHandler.h"
#include "op/internal/SampleTaskAccess.h"
#include "op/internal/SampleTaskBuilder.h"
#include "op/internal/SampleTaskState.h"
#include "op/internal/TaskLock.h"
#include "op/kit/OpKit.h"
#include "type/TTable.h"
#include "util/Debug.h"
#include "util/Util.h"

using namespace zel;
using op::DSTaskBaseHandler;
using op::DSTaskTimerHandler;
using op::DSTaskTriHandler;
using op::internal::SampleTaskAccess;
using zel_test::sqlite3;
using zel_test::StdoutCapture;

namespace {

// Drives sample 5, built by the fixture as a periodic or a triggered task, and compares the rows
// in its live table with those saved to the SQLite file. Time is under the tests' control: the
// clock moves through tick() and setLocal(), while start delays and the saver's minute are waits
// held by waiter_ until released or stopped. Variable changes reach the task as slots queued to
// its thread, so a test must drain its looper before looking at the result. Most tests build a
// task, call startNow(), then feed it ticks or trigger values.
const char* const kFile = "./data/SAMPLE_5.db";
constexpr int64_t kMinute = 60000;

class SampleTask : public zel_test::OpTest {
protected:
    void SetUp() override {
        OpTest::SetUp();
        a_ = addVar("A", 0, "1");
        t_ = addVar("T", 0, "0");
        p_ = addVar("P", 0, "0");
        c_ = addVar("C", 0, "0");
    }
    // The task goes first, since it was built on the runtime and variables that the base fixture
    // provides.
    void TearDown() override {
        task_.reset();
        OpTest::TearDown();
    }
    // Sample 5 of the variable A with extra definition columns; made the way
    // the manager makes it.
    DSTaskBaseHandler* make(std::map<std::string, std::string> columns) {
        // emplace() leaves an existing key alone, so a column passed in by a test wins over these
        // defaults.
        columns.emplace("SID", "5");
        columns.emplace("STBL", "SAMPLE_5");
        columns.emplace("VARS", "A");
        columns.emplace("STORERULE", "0");
        addSample(columns);
        // The new task is built before reset() deletes the old one; tests that build several reset
        // task_ themselves first.
        task_.reset(op::internal::buildSampleTask(sampleRow("5"), &rt_));
        return task_.get();
    }
    DSTaskTimerHandler* periodic(int period, std::map<std::string, std::string> more = {}) {
        more.emplace("MODE", "2");
        more.emplace("PERIOD", std::to_string(period));
        // Gives null when the builder made no task or one of another kind, which the callers
        // assert against.
        return dynamic_cast<DSTaskTimerHandler*>(make(more));
    }
    DSTaskTriHandler* triggered(int mode, std::map<std::string, std::string> more = {}) {
        more.emplace("MODE", "3");
        more.emplace("TRIVAR", "T");
        more.emplace("TRIMODE", std::to_string(mode));
        return dynamic_cast<DSTaskTriHandler*>(make(more));
    }
    // Starts without delay and runs this thread's looper until it runs.
    void startNow() {
        task_->start(0);
        // The start arrives through the looper, not inside start(). Waiting for any state but
        // kCreated also covers a task that its pause variable holds at once.
        ASSERT_TRUE(zel_test::runUntil([&] { return task_->state() != DSTaskBaseHandler::kCreated; }));
    }
    // Runs what is queued to this thread (the task's queued slots).
    static void drain() { ZelLooper::currentLooper()->exec(0); }
    void set(IVariable* v, const std::string& text) {
        v->set(text);
        drain();
    }
    // Moves the clock on and ticks the task with the ticker's time.
    void tick(int64_t ms) {
        advance(ms);
        // For periodic tasks only: the cast gives null for a triggered one.
        dynamic_cast<DSTaskTimerHandler*>(task_.get())->sendTick(
            static_cast<uint64_t>(util::Util::getCurrentTimerMS(nullptr)));
    }
    // Counts 0 while the live table has not been created, whereas live() needs the table to exist.
    int rows() { return task_->liveTable() ? task_->liveTable()->size() : 0; }
    std::string live(int row, const std::string& column) { return task_->liveTable()->getValue(row, column); }

    zel_test::RecordingWaiter waiter_;
    zel_test::SyncExecutor executor_;
    IVariable* a_ = nullptr;
    IVariable* t_ = nullptr;
    IVariable* p_ = nullptr;
    IVariable* c_ = nullptr;
    // Declared last and so destroyed first, before the waiter and the executor.
    std::unique_ptr<DSTaskBaseHandler> task_;
};

// ---- ticks -------------------------------------------------------------------

TEST_F(SampleTask, PeriodicRowsFollowThePeriod) {
    // A period of 9 takes nothing, while 10 is accepted. For 250, the 100 ticks of 99 ms run from
    // 136 to 9937 ms past the second and touch the 250 ms slots 0 to 39, giving 40 rows. For 1500
    // they touch slots 0 to 6, giving 7.
    struct Case {
        int period;
        int ticks;
        int rows;
        uint64_t unit;  // STIME lies on multiples of it
    } const cases[] = {{9, 50, 0, 1}, {250, 100, 40, 250}, {1500, 100, 7, 1000}, {10, 5, 5, 10}};
    for (const Case& c : cases) {
        ASSERT_NE(periodic(c.period), nullptr);
        startNow();
        setLocal(2024, 3, 5, 9, 0, 0, 37);
        for (int i = 0; i < c.ticks; ++i) tick(99);
        EXPECT_EQ(rows(), c.rows) << c.period;
        for (int r = 0; r < rows(); ++r) {
            const uint64_t stime = std::stoull(live(r, "STIME"));
            EXPECT_EQ(stime % c.unit, 0u) << c.period;
            // A row may be as old as all the ticks together plus one unit of rounding. The
            // subtraction is unsigned, so an STIME in the future wraps to a huge number and fails
            // too.
            EXPECT_LE(nowMs() - stime, static_cast<uint64_t>(99 * c.ticks) + c.unit) << c.period;
        }
        task_.reset();
        clearSamples();
    }
}

TEST_F(SampleTask, ClockSteppedBackRestartsTheInterval) {
    ASSERT_NE(periodic(1000), nullptr);
    startNow();
    tick(500);  // the first tick takes a row
    tick(500);
    tick(500);  // 1000 ms later: the second
    ASSERT_EQ(rows(), 2);
    setLocal(2024, 3, 5, 8, 59, 50);  // ten seconds back
    // The first tick after the step takes no row but starts a new interval, so the next row comes
    // 1000 ms later instead of after the clock has caught up.
    tick(0);
    EXPECT_EQ(rows(), 2);
    tick(500);
    EXPECT_EQ(rows(), 2);
    tick(500);
    EXPECT_EQ(rows(), 3);
}

TEST_F(SampleTask, NoTicksBeforeTheStartOrWhilePaused) {
    ASSERT_NE(periodic(100), nullptr);
    // Creates the table early, so that the zero below means an empty table and not a missing one.
    task_->createTVtable();
    tick(200);
    EXPECT_EQ(rows(), 0);
    startNow();
    tick(200);
    EXPECT_EQ(rows(), 1);
    task_->pause();
    EXPECT_EQ(task_->state(), DSTaskBaseHandler::kPaused);
    tick(200);
    tick(200);
    EXPECT_EQ(rows(), 1);
    task_->resume();
    // Periods that passed during the pause are not made up: one tick gives one row.
    tick(200);
    EXPECT_EQ(rows(), 2);
}

// ---- triggers ------------------------------------------------------------------

TEST_F(SampleTask, TriggerEdges) {
    // From 0, the values 0, 1, 1, 0, 1 hold two rising edges and one falling edge. Mode 0 counts
    // the rises (2), mode 1 the fall (1), mode 2 both (3), and mode 5 takes nothing.
    struct Case {
        int mode;
        int rows;
    } const cases[] = {{0, 2}, {1, 1}, {2, 3}, {5, 0}};
    for (const Case& c : cases) {
        // The previous case left T at 1, which would cost this one its first rising edge.
        t_->set("0");
        ASSERT_NE(triggered(c.mode), nullptr);
        startNow();
        for (const char* v : {"0", "1", "1", "0", "1"}) set(t_, v);
        EXPECT_EQ(rows(), c.rows) << c.mode;
        if (rows() > 0) {
            EXPECT_EQ(live(0, "TVAR"), "T");
            EXPECT_EQ(live(0, "D1"), "1");
        }
        task_.reset();
        clearSamples();
    }
}

TEST_F(SampleTask, InvertWritesTheTriggerBackWithoutANewEdge) {
    // Mode 2 reacts to both edges, so the write-back from 1 to 0 would add a second row if it were
    // taken for an edge.
    ASSERT_NE(triggered(2, {{"INVERT", "1"}}), nullptr);
    startNow();
    set(t_, "1");
    drain();  // the write-back comes round once more
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(live(0, "TVAL"), "0");
    EXPECT_EQ(t_->toStr(0), "0");
}

TEST_F(SampleTask, TriggerAlreadyHighAtStart) {
    // The level found at the start is only the baseline; a rising edge needs T to fall first.
    t_->set("1");
    ASSERT_NE(triggered(0), nullptr);
    startNow();
    set(t_, "0");
    EXPECT_EQ(rows(), 0);
    set(t_, "1");
    EXPECT_EQ(rows(), 1);
}

TEST_F(SampleTask, PausedTriggeredTaskTakesNoRowAndInventsNoEdge) {
    ASSERT_NE(triggered(0), nullptr);
    startNow();
    task_->pause();
    set(t_, "1");
    EXPECT_EQ(rows(), 0);
    // The level seen during the pause still counts as the last one, so the next row needs a 0 and
    // then a 1.
    task_->resume();
    set(t_, "1");  // no change: no edge either
    EXPECT_EQ(rows(), 0);
    set(t_, "0");
    set(t_, "1");
    EXPECT_EQ(rows(), 1);
}

// ---- start delay ----------------------------------------------------------------

TEST_F(SampleTask, StartWaitsOutItsDelay) {
    ASSERT_NE(triggered(0), nullptr);
    task_->start(7);
    ASSERT_TRUE(waiter_.waitPending(1, 7000));
    ASSERT_TRUE(waiter_.waitPending(1, kMinute));  // the saver
    set(t_, "1");  // before the delay ended: not seen
    set(t_, "0");
    drain();
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(task_->state(), DSTaskBaseHandler::kCreated);
    task_->start(7);  // a second start does nothing
    std::vector<int64_t> requests = waiter_.requests();
    // The start delay and the saver wait independently, so their requests can come in either
    // order.
    std::sort(requests.begin(), requests.end());
    EXPECT_EQ(requests, (std::vector<int64_t>{7000, kMinute}));

    EXPECT_EQ(waiter_.release(7000), 1);
    ASSERT_TRUE(zel_test::runUntil([&] { return task_->state() == DSTaskBaseHandler::kRunning; }));
    set(t_, "1");
    EXPECT_EQ(rows(), 1);
}

// ---- pause and clear variables ------------------------------------------------

TEST_F(SampleTask, PauseVariable) {
    p_->set("1");
    ASSERT_NE(periodic(100, {{"PAUSECTRL", "1"}, {"PAUSEVAR", "P"}, {"PAUSECON", "0"}}), nullptr);
    startNow();
    // The value present at the start is applied without waiting for a change.
    EXPECT_EQ(task_->state(), DSTaskBaseHandler::kPaused);
    tick(200);
    EXPECT_EQ(rows(), 0);
    set(p_, "0");
    EXPECT_EQ(task_->state(), DSTaskBaseHandler::kRunning);
    tick(200);
    EXPECT_EQ(rows(), 1);
    set(p_, "1");
    EXPECT_EQ(task_->state(), DSTaskBaseHandler::kPaused);
    set(p_, "2");  // anything but the pause value runs
    EXPECT_EQ(task_->state(), DSTaskBaseHandler::kRunning);
}

TEST_F(SampleTask, ClearVariableEmptiesTheStoredTableOncePerChange) {
    c_->set("1");  // present at start: clears nothing
    ASSERT_NE(periodic(100, {{"CLEARCTRL", "1"}, {"CLEARVAR", "C"}, {"CLEARCON", "0"}}), nullptr);
    startNow();
    tick(200);
    tick(200);
    ASSERT_TRUE(task_->saveToDB());
    ASSERT_EQ(sqlite3(kFile, "SELECT COUNT(*) FROM SAMPLE_5"), "2\n");
    // A notification without a change: C still holds the 1 it had at the start, so both stored
    // rows stay. Only going to 0 and back to 1 clears.
    task_->onClearVarChanged(nullptr, c_);
    set(c_, "0");
    EXPECT_EQ(sqlite3(kFile, "SELECT COUNT(*) FROM SAMPLE_5"), "2\n");
    set(c_, "1");
    EXPECT_EQ(sqlite3(kFile, "SELECT COUNT(*) FROM SAMPLE_5"), "0\n");
    EXPECT_EQ(rows(), 2);  // the live table stays
    tick(200);
    // Writes just the row taken since the clear. The two older live rows were saved before and are
    // not written again, hence the count of 1 below.
    ASSERT_TRUE(task_->saveToDB());
    task_->onClearVarChanged(nullptr, c_);  // still 1: no second clear
    EXPECT_EQ(sqlite3(kFile, "SELECT COUNT(*) FROM SAMPLE_5"), "1\n");
}

TEST_F(SampleTask, ClearWaitsForTheSaveBatch) {
    ASSERT_NE(periodic(100, {{"CLEARCTRL", "1"}, {"CLEARVAR", "C"}, {"CLEARCON", "0"}}), nullptr);
    startNow();
    tick(200);
    ASSERT_TRUE(task_->saveToDB());
    std::atomic<bool> cleared{false};
    std::thread clearer;
    {
        // As a save writing its batch would.
        std::lock_guard<zel::op::internal::TaskLock> nav(task_->navMutex());
        // Set without draining, so the queued slot stays pending and the clear is left to the
        // other thread.
        c_->set("1");
        clearer = std::thread([&] {
            task_->onClearVarChanged(nullptr, c_);
            cleared = true;
        });
        // The clear needs navMutex, which this thread holds, so it must still be blocked after 100
        // ms.
        EXPECT_FALSE(zel_test::waitFor([&] { return cleared.load(); }, std::chrono::milliseconds(100)));
        ASSERT_EQ(sqlite3(kFile, "INSERT INTO SAMPLE_5 (STIME) VALUES (1)"), "");
    }
    clearer.join();
    // Both the saved row and the one inserted under the lock are gone, so the clear ran after the
    // batch and not in the middle of it.
    EXPECT_EQ(sqlite3(kFile, "SELECT COUNT(*) FROM SAMPLE_5"), "0\n");
    drain();  // the queued change finds the value handled
    EXPECT_EQ(rows(), 1);
}

// ---- saves ----------------------------------------------------------------------

TEST_F(SampleTask, PeriodicSaveAboutOnceAMinute) {
    ASSERT_NE(periodic(1000), nullptr);
    startNow();
    for (int i = 0; i < 60; ++i) tick(1000);
    EXPECT_EQ(executor_.runs(), 0);
    tick(1000);
    tick(1000);
    EXPECT_EQ(executor_.runs(), 1);
    // Of the 62 rows taken so far 61 are in the file; the last waits for the next save.
    EXPECT_EQ(sqlite3(kFile, "SELECT COUNT(*) FROM SAMPLE_5"), "61\n");
    for (int i = 0; i < 59; ++i) tick(1000);
    EXPECT_EQ(executor_.runs(), 1);
}

TEST_F(SampleTask, ManyUnsavedRowsAskForASaveAtOnce) {
    // Periodic: through the executor at the next tick.
    ASSERT_NE(periodic(100), nullptr);
    startNow();
    // Leaves the task one short of 4000 unsaved rows, so that the row of the next tick asks for
    // the save.
    for (int i = 0; i < 3999; ++i) SampleTaskAccess::takeRow(*task_, nowMs());
    tick(100);
    EXPECT_EQ(executor_.runs(), 1);
    EXPECT_EQ(sqlite3(kFile, "SELECT COUNT(*) FROM SAMPLE_5"), "4000\n");
    task_.reset();

    // Triggered: the saver is woken.
    clearSamples();
    ASSERT_NE(triggered(0), nullptr);
    startNow();
    // The saver must already be in its wait, so that a second request proves it was woken and went
    // round once.
    ASSERT_TRUE(waiter_.waitPending(1, kMinute));
    for (int i = 0; i < 3999; ++i) SampleTaskAccess::takeRow(*task_, nowMs());
    set(t_, "1");
    ASSERT_TRUE(zel_test::waitFor([&] { return waiter_.requests().size() >= 2; }));  // saved, waiting again
    // The file still holds the 4000 rows of the periodic part, and the triggered task adds 4000
    // more.
    EXPECT_EQ(sqlite3(kFile, "SELECT COUNT(*) FROM SAMPLE_5"), "8000\n");
}

TEST_F(SampleTask, TriggeredSaverSavesEveryMinuteAndReportsFailures) {
    ASSERT_NE(triggered(0), nullptr);
    startNow();
    set(t_, "1");
    ASSERT_TRUE(waiter_.waitPending(1, kMinute));
    EXPECT_EQ(waiter_.release(kMinute), 1);
    // The saver waits again only after its save, so the file can be read from here on.
    ASSERT_TRUE(waiter_.waitPending(1, kMinute));
    EXPECT_EQ(sqlite3(kFile, "SELECT COUNT(*) FROM SAMPLE_5"), "1\n");

    // The connection is closed and forgotten and the files removed, so the next save has to open
    // the database anew; a directory in its place makes that fail.
    db::DBMgr::closeAll();
    for (const char* f : {"data/SAMPLE_5.db", "data/SAMPLE_5.db-wal", "data/SAMPLE_5.db-shm"}) ::unlink(f);
    db::DBMgr::remove(db::DBMgr::isDbConnected(kFile));
    ASSERT_EQ(::mkdir(kFile, 0755), 0);
    set(t_, "0");
    set(t_, "1");
    // Capturing has to begin before the release, since the saver prints from its own thread.
    StdoutCapture out;
    EXPECT_EQ(waiter_.release(kMinute), 1);
    ASSERT_TRUE(waiter_.waitPending(1, kMinute));
    EXPECT_NE(out.take().find("[zel sample]saveToDB fail in Trigger Sample.\n"), std::string::npos);
}

TEST_F(SampleTask, RowsDroppedWhileSavesFailAreCounted) {
    util::DEBUG::set(2, false);
    ASSERT_NE(periodic(100), nullptr);
    task_->createTVtable();
    ASSERT_EQ(::mkdir(kFile, 0755), 0);
    // The live table holds 5000 rows, so the last three push out three that were not saved.
    for (int i = 0; i < 5003; ++i) SampleTaskAccess::takeRow(*task_, nowMs());
    EXPECT_EQ(rows(), 5000);
    {
        StdoutCapture out;
        EXPECT_FALSE(task_->saveToDB());
        EXPECT_NE(out.take().find("3 unsaved rows dropped"), std::string::npos);
    }
    {
        StdoutCapture out;
        // The drop was reported by the save before, and the count starts again from zero.
        EXPECT_FALSE(task_->saveToDB());
        EXPECT_EQ(out.take().find("dropped"), std::string::npos);
    }
    ASSERT_EQ(::rmdir(kFile), 0);
    // The failed saves left the rows marked as unsaved, so all 5000 are written once the path is
    // free.
    ASSERT_TRUE(task_->saveToDB());
    EXPECT_EQ(sqlite3(kFile, "SELECT COUNT(*), MIN(D1) FROM SAMPLE_5"), "5000|1\n");
}

// ---- destruction ------------------------------------------------------------------

TEST_F(SampleTask, DestroyedWhileItsStartWaits) {
    ASSERT_NE(triggered(0), nullptr);
    data::TTable* table = nullptr;
    task_->start(7);
    table = task_->liveTable();
    // One wait is the start delay, the other the saver's minute.
    ASSERT_TRUE(waiter_.waitPending(2));
    task_.reset();
    // Destruction must end both waits as stopped, not as timed out, or the start or a save would
    // still go ahead.
    EXPECT_EQ(waiter_.pending(), 0);
    EXPECT_EQ(waiter_.results(), (std::vector<zel_test::RecordingWaiter::StopWaiter::Result>{
                                     zel_test::RecordingWaiter::StopWaiter::kStopped,
                                     zel_test::RecordingWaiter::StopWaiter::kStopped}));
    set(t_, "1");
    drain();
    EXPECT_EQ(table->size(), 0);  // kept, not freed
    struct stat st;
    EXPECT_NE(::stat(kFile, &st), 0);  // the saver never saved
}

TEST_F(SampleTask, StartHandedOverButNotRunWhenDestroyed) {
    ASSERT_NE(periodic(100, {{"PAUSECTRL", "1"}, {"PAUSEVAR", "P"}}), nullptr);
    task_->start(1);
    ASSERT_TRUE(waiter_.waitPending(1, 1000));
    waiter_.release(1000);
    // The start is queued to this thread, which has not run it.
    ASSERT_TRUE(zel_test::waitFor([] { return ZelLooper::currentLooper()->pending() > 0; }));
    task_.reset();
    // Runs the looper after the task is gone: the start queued earlier must not reach the deleted
    // object.
    drain();
    set(p_, "1");  // nothing connected any more
}

TEST_F(SampleTask, DestroyedOnItsThreadWhileTriggersArrive) {
    zel_test::LooperThread thread;
    ASSERT_TRUE(thread.start());
    ASSERT_NE(triggered(2), nullptr);
    // Ownership leaves the fixture, because deleteSampleTask() deletes this task further down
    // while its own thread is running.
    DSTaskBaseHandler* task = task_.release();
    // Moved before the start, so that the start and the trigger slots run on the other thread.
    task->moveToThread(&thread);
    task->start(0);
    ASSERT_TRUE(zel_test::waitFor([&] { return task->state() == DSTaskBaseHandler::kRunning; }));
    data::TTable* table = task->liveTable();
    std::atomic<bool> toggling{true};
    // Each change queues a trigger on the task's thread. A few are kept
    // queued all along, not as many as a loop can make: on a loaded machine
    // that backlog outgrew the bounded waits of the deletion and the call
    // below, which queue behind it.
    ZelLooper* looper = thread.looper();
    std::thread toggler([&] {
        for (int i = 0; toggling;)
            if (looper->pending() < 32)
                t_->set(++i % 2 ? "1" : "0");
            else
                std::this_thread::yield();
    });
    ASSERT_TRUE(zel_test::waitFor([&] {
        // The task's thread is adding rows, so the size is read under the lock that guards the
        // live table.
        std::lock_guard<zel::op::internal::TaskLock> lk(task->liveMutex());
        return table->size() > 10;
    }));
    op::internal::deleteSampleTask(task);
    // Read without the lock: the task is gone, and nothing else adds rows to its table.
    const int after = table->size();
    toggling = false;
    toggler.join();
    t_->set("1");
    t_->set("0");
    // This call queues behind any slot still waiting, so its return shows that the late changes
    // had their chance to add a row.
    ASSERT_TRUE(thread.call([] {}));  // whatever was queued there has run
    EXPECT_EQ(table->size(), after);
    EXPECT_FALSE(table->getValue(0, "SID").empty());
    thread.stop();
}

}  // namespace
