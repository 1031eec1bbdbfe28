// test-labels: threads
// The sampling manager: loading tasks from S_SAMPLES, pausing and locking
// them, the views of stored rows, deleting stored rows and daily files, and
// the expiry sweep with its ticks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "core/RTThreadVarOpHelper.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/DSTaskBaseHandler.h"
#include "op/DSTaskTimerHandler.h"
#include "op/DSTaskTriHandler.h"
#include "op/ExportSampleAndEventHelper.h"
#include "op/SampleMgr.h"
#include "op/internal/EventSweep.h"
#include "op/internal/SampleIds.h"
#include "op/internal/SampleLocks.h"
#include "op/internal/SampleTaskAccess.h"
#include "op/internal/SampleTaskState.h"
#include "op/internal/TaskLock.h"
#include "op/kit/OpKit.h"
#include "type/TTableView.h"
#include "util/Debug.h"

using namespace zel;
using op::DSTaskBaseHandler;
using op::SampleMgr;
using zel_test::sqlite3;
using zel_test::StdoutCapture;

namespace {

// True for a folder as well as a file, since stat only has to succeed. A path that cannot be
// looked up counts as not there.
bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Opening the stream is what makes the file, and it empties one that is already there, so do not
// touch a database whose rows a test still needs. Zero bytes are enough wherever a test goes by
// the file's name.
void touch(const std::string& path) { std::ofstream(path) << ""; }

// Listens to a view, so that it loads its rows.
struct ViewWatcher : ZelObject {
    void hit(ZelObject*, IVariable*) {}
};

// Fixture in which define writes rows of S_SAMPLES, SampleMgr::load turns them into tasks on two
// static lists, and task finds them there by id. A row defined after a load has no task until the
// next load, and a task pointer taken before a load must not be used after it.
class SampleManager : public zel_test::OpTest {
protected:
    // The base goes first because the runtime and addVar belong to it. A starts at 1 and T at 0,
    // so setting T to 1 later gives the triggered tasks a rising edge.
    void SetUp() override {
        OpTest::SetUp();
        addVar("A", 0, "1");
        t_ = addVar("T", 0, "0");
        mgr_ = SampleMgr::getInstance(&rt_);
    }
    // The manager was made from rt_, so it is destroyed while the base still has the runtime.
    // Swapping the two lines would hand destroy a runtime already torn down.
    void TearDown() override {
        SampleMgr::destroy(&rt_);
        OpTest::TearDown();
    }
    // Mode is read as two bits: bit 0 makes the sample triggered rather than periodic, bit 1 makes
    // a load start it. Mode 3 is thus triggered and started, mode 0 periodic and idle. With
    // storeRule "0" the rows go to the one file SAMPLE_<sid>.db; the other rules used here give
    // one file a day, with the date in front of the name.
    void define(const std::string& sid, int mode, const std::string& storeRule = "0") {
        std::map<std::string, std::string> c{{"SID", sid},         {"SNAME", "s" + sid}, {"STBL", "SAMPLE_" + sid},
                                             {"MODE", std::to_string(mode)}, {"VARS", "A"},
                                             {"STORERULE", storeRule}};
        if (mode & 1) {
            c["TRIVAR"] = "T";
            c["TRIMODE"] = "0";
        } else {
            c["PERIOD"] = "1000";
        }
        addSample(c);
    }
    // Searches the periodic tasks, then the triggered ones, and gives null for an id on neither
    // list. The pointer stays owned by the manager and ends with the next load.
    DSTaskBaseHandler* task(const std::string& sid) {
        for (auto* t : SampleMgr::vct_DSTaskTimerHandler)
            if (t->SID == sid) return t;
        for (auto* t : SampleMgr::vct_DSTaskTriHandler)
            if (t->SID == sid) return t;
        return nullptr;
    }
    // Lets every start wait return and waits until the started tasks run.
    void startAll() {
        // The two lists hold different task types, so they are copied into one list of the base
        // type to be counted and waited for together.
        std::vector<DSTaskBaseHandler*> all(SampleMgr::vct_DSTaskTimerHandler.begin(),
                                            SampleMgr::vct_DSTaskTimerHandler.end());
        all.insert(all.end(), SampleMgr::vct_DSTaskTriHandler.begin(), SampleMgr::vct_DSTaskTriHandler.end());
        int starting = 0;
        // Tasks without bit 1 wait for no start and must stay out of the count. Modes 0 to 3
        // loaded together give 2; counting four would make the wait below time out.
        for (DSTaskBaseHandler* t : all) starting += (t->mode & 2) ? 1 : 0;
        // The waits are looked up by their length, so this helper fits a load whose start delay
        // comes to 5000 ms, such as load(0). A failed ASSERT leaves only this helper, and the
        // calling test goes on.
        ASSERT_TRUE(waiter_.waitPending(starting, 5000));
        waiter_.release(5000);
        for (DSTaskBaseHandler* t : all) {
            if (!(t->mode & 2)) continue;
            ASSERT_TRUE(zel_test::waitFor([&] { return t->state() == DSTaskBaseHandler::kRunning; })) << t->SID;
        }
    }
    // Whether another thread could take the lock now.
    static bool lockFree(op::internal::TaskLock& m) {
        // The try runs on a thread of its own, so the answer does not depend on whether the caller
        // is the holder. The join makes got readable here. A lock that was won is given back at
        // once, so the check leaves nothing held.
        bool got = false;
        std::thread([&] {
            got = m.try_lock();
            if (got) m.unlock();
        }).join();
        return got;
    }
    // A single-file sample table holding one row per STIME.
    static void sampleTable(const std::string& file, const std::string& table, const std::vector<int64_t>& stimes) {
        // AUTOINCREMENT numbers the rows of a new table from 1 in the order of stimes, and tests
        // name the surviving rows by these numbers. A second call on the same file adds rows after
        // the old ones, so a test that wants fresh numbers removes the file first.
        std::string sql = "CREATE TABLE IF NOT EXISTS " + table + " (SID INTEGER PRIMARY KEY AUTOINCREMENT, STIME INTEGER);";
        for (int64_t t : stimes) sql += "INSERT INTO " + table + " (STIME) VALUES (" + std::to_string(t) + ");";
        sqlite3(file, sql);
    }

    // Holds back the tasks' start delays: a test waits until a number of waits of one length are
    // pending, then releases that length. Without a release the started tasks stay waiting, which
    // some tests rely on.
    zel_test::RecordingWaiter waiter_;
    IVariable* t_ = nullptr;
    SampleMgr* mgr_ = nullptr;
};

// ---- loading -----------------------------------------------------------------

TEST_F(SampleManager, ModeGivesKindAndStart) {
    // The id is the mode plus one, so samples 1 to 4 have modes 0 to 3. The cases below follow
    // from the bits: 2 and 4 are triggered, 3 and 4 run.
    for (int mode : {0, 1, 2, 3}) define(std::to_string(mode + 1), mode);
    ASSERT_TRUE(SampleMgr::load(0));
    ASSERT_EQ(SampleMgr::vct_DSTaskTimerHandler.size(), 2u);
    ASSERT_EQ(SampleMgr::vct_DSTaskTriHandler.size(), 2u);
    struct Case {
        std::string sid;
        bool periodic;
        bool runs;
    } const cases[] = {{"1", true, false}, {"2", false, false}, {"3", true, true}, {"4", false, true}};
    // Has to come before the loop, so that the started tasks are already running when the idle
    // ones are checked to be idle.
    startAll();
    for (const Case& c : cases) {
        DSTaskBaseHandler* t = task(c.sid);
        ASSERT_NE(t, nullptr) << c.sid;
        EXPECT_EQ(dynamic_cast<op::DSTaskTimerHandler*>(t) != nullptr, c.periodic) << c.sid;
        EXPECT_EQ(t->state() == DSTaskBaseHandler::kRunning, c.runs) << c.sid;
        EXPECT_EQ(t->eventLooper(), op::_RTThread_VarOpHelper::SampleThreadInstance().looper()) << c.sid;
    }
}

TEST_F(SampleManager, StartDelayIsAtLeastFiveSeconds) {
    define("1", 2);
    // Each pair is the argument of load in seconds and the wait expected in milliseconds: 0 and 3
    // are raised to five seconds, 12 passes through as 12000.
    for (const auto& c : std::vector<std::pair<int, int64_t>>{{0, 5000}, {3, 5000}, {12, 12000}}) {
        ASSERT_TRUE(SampleMgr::load(c.first));
        ASSERT_TRUE(waiter_.waitPending(1, c.second)) << c.first;
    }
}

TEST_F(SampleManager, ReloadWhileStartsWaitDropsTheOldStarts) {
    define("1", 2);
    define("2", 3);
    ASSERT_TRUE(SampleMgr::load(0));
    ASSERT_TRUE(waiter_.waitPending(2, 5000));
    DSTaskBaseHandler* oldTri = task("2");
    // A weak pointer, so that the test itself does not keep the old table alive; a shared one
    // would make the expiry check at the end fail. The raw pointer taken from it serves only to
    // compare addresses and is not read through after the reload.
    std::weak_ptr<data::TTable> oldLive = mgr_->get("2", "", 0, true, false);
    data::TTable* const oldTable = oldLive.lock().get();
    ASSERT_NE(oldTable, nullptr);
    ASSERT_TRUE(SampleMgr::load(0));
    EXPECT_NE(task("2"), nullptr);
    EXPECT_NE(mgr_->get("2", "", 0, true, false).get(), oldTable);
    // The old starts were stopped, the new ones wait.
    ASSERT_TRUE(waiter_.waitPending(2, 5000));
    // Exactly two: if the reload had left the old starts waiting, four would be pending here.
    EXPECT_EQ(waiter_.pending(5000), 2);
    (void)oldTri;
    startAll();
    t_->set("1");
    // Only the new triggered task takes the edge; nothing showed or held the
    // old live table, so the reload freed it.
    ASSERT_TRUE(zel_test::waitFor([&] { return mgr_->get("2", "", 0, true, false)->size() == 1; }));
    const std::vector<data::TTable*> kept = op::internal::keptLiveTables();
    EXPECT_EQ(std::find(kept.begin(), kept.end(), oldTable), kept.end());
    EXPECT_TRUE(oldLive.expired());
}

// What get hands out stays valid while it is held: a live table kept across
// 50 reloads made by another thread, read all along, and asked for anew
// meanwhile (each answer the table of a task there at that moment); a view
// of stored rows likewise.
TEST_F(SampleManager, WhatGetHandsOutOutlivesTheReloadsOfAnotherThread) {
    define("2", 3);
    define("5", 0);
    ASSERT_TRUE(SampleMgr::load(0));
    // No start wait is released in this test, so no task samples by itself and this row stays the
    // only one. That is why held must read one row throughout, while a table asked for anew may
    // have one row or none.
    op::internal::SampleTaskAccess::takeRow(*task("2"), nowMs(), "T", "1");
    std::shared_ptr<data::TTable> held = mgr_->get("2", "", 0, true, false);
    std::shared_ptr<data::TTable> view = mgr_->get("5", "", 0, false, false);
    ASSERT_TRUE(held && view);
    ASSERT_EQ(held->size(), 1);
    // Atomic because the reloader clears it while this thread loops on it. The flag named same is
    // touched by this thread alone and can be a plain bool.
    std::atomic<bool> reloading{true};
    std::thread reloader([&] {
        for (int i = 0; i < 50; ++i) SampleMgr::load(0);
        reloading = false;
    });
    int reads = 0;
    bool same = true;
    while (reloading) {
        same = same && held->size() == 1 && held->getValue(0, "TVAR") == "T" && view->size() == 0;
        // A reload can leave a moment in which no task has this id, and get then answers null.
        // That is allowed and skipped, not counted as a failure.
        if (std::shared_ptr<data::TTable> now = mgr_->get("2", "", 0, true, false)) same = same && now->size() <= 1;
        ++reads;
    }
    reloader.join();
    EXPECT_TRUE(same);
    // Without this the test would also pass if the reloads ended before the loop had read
    // anything.
    EXPECT_GT(reads, 0);
    EXPECT_EQ(held->size(), 1);
    EXPECT_EQ(held->getValue(0, "TVAL"), "1");
    EXPECT_NE(mgr_->get("2", "", 0, true, false), held);
    // Let go by the test, and nothing shows it: it is gone.
    std::weak_ptr<data::TTable> gone = held;
    // The reloads have already dropped the task this table came from, so the test is its last
    // owner and the weak pointer expires with this reset.
    held.reset();
    EXPECT_TRUE(gone.expired());
}

TEST_F(SampleManager, NoDefinitionsOrNoProjectDatabase) {
    // No S_SAMPLES table at all.
    EXPECT_TRUE(SampleMgr::load(0));
    EXPECT_TRUE(SampleMgr::vct_DSTaskTimerHandler.empty());
    EXPECT_EQ(mgr_->allSamples().size(), 0);
    // The project database cannot be opened: a folder in its place.
    define("1", 2);
    // The cached connection has to go first. A renamed file stays usable through a handle that is
    // already open, so load would otherwise still find the definitions.
    db::DBMgr::remove(db::DBMgr::isDbConnected(db::DBMgr::registryKey("", 0, "", 3306, "", "")));
    ASSERT_EQ(::rename("./data/default.db", "./data/moved.db"), 0);
    // A folder, not just a missing file: SQLite would create a missing database and open it empty,
    // while a folder cannot be opened as one.
    ASSERT_EQ(::mkdir("./data/default.db", 0755), 0);
    util::DEBUG::set(2, false, false);
    StdoutCapture cap;
    // The results are kept in variables and checked after the capture ends, because gtest prints
    // its failures to stdout, where they would land in the captured text.
    const bool loaded = SampleMgr::load(0);
    const int samples = mgr_->allSamples().size();
    const int deleted = SampleMgr::deleteDB("", 20240101, 20241231);
    const bool expired = SampleMgr::deleteExpiredDB("1");
    SampleMgr::deleteExpiredDB();
    const std::string out = cap.take();
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(SampleMgr::vct_DSTaskTimerHandler.empty());
    EXPECT_EQ(samples, 0);
    EXPECT_EQ(deleted, 0);
    EXPECT_FALSE(expired);
    // Five calls above meet the closed database: load, allSamples, deleteDB and the two forms of
    // deleteExpiredDB. At least four of them must have reported it.
    EXPECT_GE(zel_test::occurrences(out, "project database not open"), 4) << out;
    ::rmdir("./data/default.db");
}

// ---- pause, resume, lock ---------------------------------------------------------

TEST_F(SampleManager, PauseResumeAndLocks) {
    define("1", 2);
    define("2", 3);
    ASSERT_TRUE(SampleMgr::load(0));
    startAll();
    DSTaskBaseHandler* p = task("1");
    DSTaskBaseHandler* t = task("2");
    const auto paused = [](DSTaskBaseHandler* x) { return x->state() == DSTaskBaseHandler::kPaused; };
    // The steps run in order on the same two tasks, so each row's state builds on the one before:
    // "2" stays paused through the pause of the unknown "9" until its own resume. The result is 0
    // for a pause and 1 for a resume whatever the id, so it does not tell whether the sample was
    // found.
    struct Step {
        bool pause;
        std::string id;
        int result;
        bool pPaused, tPaused;
    } const steps[] = {
        {true, "", 0, true, true},  {false, "", 1, false, false}, {true, "2", 0, false, true},
        {true, "9", 0, false, true}, {false, "2", 1, false, false}, {true, "1", 0, true, false},
        {false, "9", 1, true, false}, {false, "1", 1, false, false},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(s.pause ? SampleMgr::pause(s.id) : SampleMgr::resume(s.id), s.result) << s.id;
        EXPECT_EQ(paused(p), s.pPaused) << s.pause << " " << s.id;
        EXPECT_EQ(paused(t), s.tPaused) << s.pause << " " << s.id;
    }
    const auto free = &SampleManager::lockFree;
    // The lock calls act on periodic tasks. For a triggered one they still answer 0, so the answer
    // cannot be used to tell whether a lock is held; the check on the mutex can.
    EXPECT_EQ(SampleMgr::lock("2"), 0);  // triggered: nothing
    EXPECT_TRUE(free(t->liveMutex()));
    EXPECT_EQ(SampleMgr::unlock("2"), 0);
    EXPECT_EQ(SampleMgr::lock("1"), 0);
    EXPECT_FALSE(free(p->liveMutex()));
    EXPECT_EQ(SampleMgr::unlock("1"), 0);
    EXPECT_TRUE(free(p->liveMutex()));
    EXPECT_EQ(SampleMgr::locknav("1"), 0);
    EXPECT_FALSE(free(p->navMutex()));
    EXPECT_EQ(SampleMgr::unlocknav("1"), 0);
    EXPECT_TRUE(free(p->navMutex()));
    EXPECT_EQ(SampleMgr::unlocknav("9"), 0);
}

// A background read holds a periodic task's live-table lock while a reload
// replaces the task: the task's deletion waits for the read, the read sees
// the table of the task it locked, and its unlock releases that task, not
// the new one.
TEST_F(SampleManager, AReadHoldingTheLiveLockOutlivesAReload) {
    // Mode 0 is not started, so the test makes the table and takes the row itself, and no sampling
    // can change the row count while the read and the reload overlap.
    define("1", 0);
    ASSERT_TRUE(SampleMgr::load(0));
    DSTaskBaseHandler* old = task("1");
    old->createTVtable();
    op::internal::SampleTaskAccess::takeRow(*old, nowMs());
    data::TTable* oldLive = old->liveTable();
    // Compares addresses without reading through the pointer, so it may also be asked about a
    // table that has been freed.
    const auto kept = [](data::TTable* t) {
        const std::vector<data::TTable*> all = op::internal::keptLiveTables();
        return std::find(all.begin(), all.end(), t) != all.end();
    };
    ASSERT_FALSE(kept(oldLive));

    // The handshake goes through three flags under m: the job sets locked once it holds the
    // live-table lock, the test sets reading to let it read, and the loader sets loaded when load
    // has returned. The waits have time limits, so a broken order ends in a failed check and not
    // in a hang.
    std::mutex m;
    std::condition_variable cv;
    bool locked = false, reading = false, loaded = false;
    data::TTable* seen = nullptr;
    int rowsSeen = -1;
    bool keptWhileHeld = true;
    std::thread job([&] {
        SampleMgr::lock("1");
        {
            std::unique_lock<std::mutex> lk(m);
            locked = true;
            cv.notify_all();
            cv.wait_for(lk, std::chrono::seconds(10), [&] { return reading; });
        }
        // By now the id "1" names the new task on the lists, yet the lookup has to give the table
        // of the task that was locked. Finding it through the lists would give the wrong one.
        seen = op::internal::heldLiveTable("1");
        rowsSeen = seen ? seen->size() : -1;
        keptWhileHeld = kept(oldLive);
        SampleMgr::unlock("1");
    });
    {
        std::unique_lock<std::mutex> lk(m);
        ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(10), [&] { return locked; }));
    }
    std::thread loader([&] {
        SampleMgr::load(0);
        std::lock_guard<std::mutex> lk(m);
        loaded = true;
        cv.notify_all();
    });
    // The reload takes the old task off the lists first, then waits for the
    // read before deleting it.
    EXPECT_TRUE(zel_test::waitFor([&] { return mgr_->get("1", "", 0, true, false).get() != oldLive; }));
    {
        std::unique_lock<std::mutex> lk(m);
        // This wait is meant to run out: for 200 ms the reload must not finish, as the job still
        // holds the old task's lock. The wait gives up m meanwhile, so a loader that did finish
        // could set loaded and be noticed.
        EXPECT_FALSE(cv.wait_for(lk, std::chrono::milliseconds(200), [&] { return loaded; }));
        reading = true;
        cv.notify_all();
        EXPECT_TRUE(cv.wait_for(lk, std::chrono::seconds(10), [&] { return loaded; }));
    }
    job.join();
    loader.join();
    // These values are plain variables written by the job, and are read only after its join.
    EXPECT_EQ(seen, oldLive);
    EXPECT_EQ(rowsSeen, 1);
    EXPECT_FALSE(keptWhileHeld);
    // Nothing shows it: the reload freed it once the read was done.
    EXPECT_FALSE(kept(oldLive));

    // The new task's locks are free and work as before.
    DSTaskBaseHandler* now = task("1");
    ASSERT_NE(now, nullptr);
    ASSERT_TRUE(now->liveMutex().try_lock());
    now->liveMutex().unlock();
    now->createTVtable();
    SampleMgr::lock("1");
    EXPECT_EQ(op::internal::heldLiveTable("1"), now->liveTable());
    SampleMgr::unlock("1");
    EXPECT_EQ(op::internal::heldLiveTable("1"), nullptr);
    ASSERT_TRUE(now->liveMutex().try_lock());
    now->liveMutex().unlock();
    // An unlock without a lock releases nothing.
    util::DEBUG::set(2, false, false);
    StdoutCapture cap;
    // The answer is 0 even with nothing held; the message is the one sign that the unlock did
    // nothing.
    EXPECT_EQ(SampleMgr::unlock("1"), 0);
    EXPECT_EQ(zel_test::occurrences(cap.take(), "unlocked while not locked"), 1);
}

// A lock belongs to its sample id: taken on one thread, it is released by
// an unlock on any other, and the task's next save goes on. An unlock with
// no lock held releases nothing.
TEST_F(SampleManager, LocksAreReleasedFromAnyThread) {
    define("1", 0);
    ASSERT_TRUE(SampleMgr::load(0));
    DSTaskBaseHandler* p = task("1");
    ASSERT_NE(p, nullptr);
    p->createTVtable();
    const auto free = &SampleManager::lockFree;
    // The lock, the unlock and the mutex they act on are held as pointers, so both locks go
    // through the same steps. A further pair of lock calls needs only another row here.
    struct Case {
        const char* what;
        int (*lock)(const std::string&);
        int (*unlock)(const std::string&);
        op::internal::TaskLock& (DSTaskBaseHandler::*which)();
    } const cases[] = {
        {"live-table lock", &SampleMgr::lock, &SampleMgr::unlock, &DSTaskBaseHandler::liveMutex},
        {"navigation lock", &SampleMgr::locknav, &SampleMgr::unlocknav, &DSTaskBaseHandler::navMutex},
    };
    util::DEBUG::set(2, false, false);
    for (const Case& c : cases) {
        // The locking thread has ended before the unlock below. A std::mutex must be unlocked by
        // the thread that locked it, so the task's lock cannot simply be replaced by one.
        std::thread([&] { c.lock("1"); }).join();
        EXPECT_FALSE(free((p->*c.which)())) << c.what;
        {
            // The inner block ends this capture before the second one starts. An unlock that
            // releases a held lock must print nothing.
            StdoutCapture cap;
            EXPECT_EQ(c.unlock("1"), 0) << c.what;
            EXPECT_EQ(cap.take(), "") << c.what;
        }
        ASSERT_TRUE(free((p->*c.which)())) << c.what;
        op::internal::SampleTaskAccess::takeRow(*p, nowMs());
        EXPECT_TRUE(p->saveToDB()) << c.what;
        StdoutCapture cap;
        EXPECT_EQ(c.unlock("1"), 0) << c.what;
        EXPECT_EQ(zel_test::occurrences(cap.take(), "unlocked while not locked"), 1) << c.what;
        EXPECT_TRUE(free((p->*c.which)())) << c.what;
    }
    // One row is taken and saved in each of the two rounds, so both saves got through after their
    // unlock.
    EXPECT_EQ(sqlite3("./data/SAMPLE_1.db", "SELECT COUNT(*) FROM SAMPLE_1"), "2\n");
}

TEST_F(SampleManager, ScalingOfAnUnknownSampleIsReported) {
    define("1", 0);
    ASSERT_TRUE(SampleMgr::load(0));
    StdoutCapture cap;
    SampleMgr::setFactorAndOffset("9", "A", 2, 1);
    EXPECT_EQ(cap.take(), "设置采样变量的因数时，未找到指定采样id\n");
    SampleMgr::setFactorAndOffset("1", "A", 2, 1);
    task("1")->createTVtable();
    op::internal::SampleTaskAccess::takeRow(*task("1"), nowMs());
    // A is 1, so factor 2 and offset 1 give 1 * 2 + 1 = 3. The scaling is set before the row is
    // taken.
    EXPECT_EQ(task("1")->liveTable()->getValue(0, "D1"), "3");
}

// ---- views ------------------------------------------------------------------------

TEST_F(SampleManager, GetLiveTablesAndStoredViews) {
    define("5", 0);
    define("6", 1);
    define("7", 0, "3");
    ASSERT_TRUE(SampleMgr::load(0));
    task("6")->createTVtable();
    EXPECT_EQ(mgr_->get("", "", 0, true, false), nullptr);
    EXPECT_EQ(mgr_->get("6", "", 0, true, false).get(), task("6")->liveTable());
    EXPECT_EQ(mgr_->get("9", "", 0, true, false), nullptr);
    EXPECT_EQ(mgr_->get("9", "20240305", 0, false, false), nullptr);
    StdoutCapture cap;
    std::shared_ptr<data::TTable> missing = mgr_->get("7", "20240301", 0, false, false);  // no daily file that day
    EXPECT_EQ(missing, nullptr);
    EXPECT_NE(cap.take().find("file not Exists:./data/20240301_SAMPLE_7.db"), std::string::npos);
    util::DEBUG::set(2, false, false);
    // One date with dashes, one with SQL after eight good digits, one a digit short. Checking just
    // the first eight characters would let the second through.
    for (const char* bad : {"2024-03-05", "20240305' OR '1'='1", "2024030"}) {
        StdoutCapture warn;
        std::shared_ptr<data::TTable> got = mgr_->get("5", bad, 0, false, false);
        const std::string out = warn.take();
        EXPECT_EQ(got, nullptr) << bad;
        EXPECT_NE(out.find("not yyyymmdd"), std::string::npos) << bad;
    }

    // One day of the single file, in local time (Asia/Shanghai).
    std::shared_ptr<data::TTableView> view =
        std::dynamic_pointer_cast<data::TTableView>(mgr_->get("5", "20240305", 0, false, true));
    ASSERT_NE(view, nullptr);
    // STIME is in milliseconds and both ends of the day belong to it, hence the 999 in the upper
    // bound. Without it the rows of the last second would be lost.
    const std::string sql = view->combineSql(false);
    EXPECT_NE(sql.find("FROM SAMPLE_5  WHERE  STIME >= " + std::to_string(zel_test::localMs(2024, 3, 5, 0, 0, 0)) +
                       " AND STIME <= " + std::to_string(zel_test::localMs(2024, 3, 5, 23, 59, 59, 999)) +
                       "  ORDER BY SID DESC"),
              std::string::npos)
        << sql;
    // The same id, date and last flag give back the same view object; a change of the flag or of
    // the date gives another one.
    EXPECT_EQ(mgr_->get("5", "20240305", 0, false, true), view);
    EXPECT_NE(mgr_->get("5", "20240305", 0, false, false), view);
    EXPECT_NE(mgr_->get("5", "20240306", 0, false, true), view);
    // Asked again, the same view loads the rows stored meanwhile.
    ViewWatcher w;
    view->changed.connect(&w, &ViewWatcher::hit, CONNECT_DIRECT);
    sampleTable("./data/SAMPLE_5.db", "SAMPLE_5",
                {zel_test::localMs(2024, 3, 4, 23, 59, 59, 999), zel_test::localMs(2024, 3, 5, 0, 0, 0),
                 zel_test::localMs(2024, 3, 5, 23, 59, 59, 999), zel_test::localMs(2024, 3, 6, 0, 0, 0)});
    EXPECT_EQ(mgr_->get("5", "20240305", 0, false, true), view);
    // The first and last rows lie one millisecond outside the day, so rows 2 and 3 remain. The
    // newest comes first, which puts SID 3 at index 0.
    EXPECT_EQ(view->size(), 2);
    EXPECT_EQ(view->getValue(0, "SID"), "3");
    view->changed.disconnect(&w, &ViewWatcher::hit);
}

// ---- deleting stored rows ----------------------------------------------------------

// The definitions' table as a project declares it (the guide, the demo):
// integer ids.
const char* const kIntegerIdSamples =
    "CREATE TABLE S_SAMPLES (SID INTEGER, SNAME, STBL, MODE, PERIOD, VARS, PAUSECTRL, PAUSEVAR, PAUSECON, "
    "CLEARCTRL, CLEARVAR, CLEARCON, STOREPLACE, STOREFOLDER, STORERULE, STORELIMIT, TRIVAR, TRIMODE, INVERT)";

TEST_F(SampleManager, DeleteRowsAndDailyFilesOfAMonth) {
    // Made before define, so that the definitions go into this table with integer ids and not into
    // the kit's own, which has no column types.
    sqlite3("./data/default.db", kIntegerIdSamples);
    define("5", 0);
    define("7", 0, "3");
    const std::vector<std::string> days = {"20240229", "20240301", "20240331", "20240401"};
    // The count is one for the single file, however many rows went, plus one for each daily file:
    // 1 + 2 = 3 for both samples, 2 for "7" alone. A list that cannot be read as ids deletes
    // nothing and gives 0.
    struct Case {
        std::string ids;
        int count;
    } const cases[] = {{"", 3}, {"5,7", 3}, {"'5','7'", 3}, {" 5 , '7' ", 3}, {"7", 2}, {"5) OR (1=1", 0},
                       {"5;DROP TABLE S_SAMPLES", 0}, {"'5", 0}};
    util::DEBUG::set(2, false, false);
    for (const Case& c : cases) {
        // The delete of the round before may have left a connection open on this file. It is
        // closed before the unlink, as an open handle would go on working on the removed file.
        if (db::IDatabase* open = db::DBMgr::isDbConnected(
                db::DBMgr::registryKey("./data/SAMPLE_5.db", 0, "./data/SAMPLE_5.db", 0, "", "")))
            open->close();
        ::unlink("./data/SAMPLE_5.db");
        sampleTable("./data/SAMPLE_5.db", "SAMPLE_5",
                    {zel_test::localMs(2024, 2, 29, 23, 59, 59, 999), zel_test::localMs(2024, 3, 1, 0, 0, 0),
                     zel_test::localMs(2024, 3, 31, 23, 59, 59, 999), zel_test::localMs(2024, 4, 1, 0, 0, 0)});
        for (const auto& d : days) touch("./data/" + d + "_SAMPLE_7.db");
        StdoutCapture cap;
        const int count = SampleMgr::deleteDB(c.ids, 20240301, 20240331);
        const std::string out = cap.take();
        EXPECT_EQ(count, c.count) << c.ids;
        const bool refused = c.count == 0;
        EXPECT_EQ(zel_test::occurrences(out, "delete refused"), refused ? 1 : 0) << c.ids << out;
        // Sample 5 loses rows 2 and 3, the first and last millisecond of March, and keeps 1 and 4
        // just outside. It stays whole when the list was refused or names only 7.
        const bool five = !refused && c.ids != "7";
        EXPECT_EQ(sqlite3("./data/SAMPLE_5.db", "SELECT group_concat(SID) FROM SAMPLE_5"), five ? "1,4\n" : "1,2,3,4\n")
            << c.ids;
        for (const auto& d : days) {
            const bool gone = !refused && (d == "20240301" || d == "20240331");
            EXPECT_EQ(exists("./data/" + d + "_SAMPLE_7.db"), !gone) << c.ids << " " << d;
        }
    }
    EXPECT_EQ(sqlite3("./data/default.db", "SELECT COUNT(*) FROM S_SAMPLES"), "2\n");
}

// A range from a day at or before the epoch runs from the first row: the
// single file and the daily files lose the same days in either zone, and
// the answer says whether anything went. For definitions without column
// types (ids as quoted texts) and as a project declares them (SID INTEGER,
// ids as integers).
TEST_F(SampleManager, DeletingFromTheFirstDays) {
    struct Schema {
        const char* create;  // null: the kit's table without column types
        const char* five;
        const char* seven;
    } const schemas[] = {{nullptr, "'5'", "'7'"}, {kIntegerIdSamples, "5", "7"}};
    // The start 0 is no calendar day and means from the first row, like 19700101. Starting at
    // 19700102 spares one of the three days, 19700101.
    struct Case {
        int from;
        int daysLeft;
    } const cases[] = {{0, 0}, {19700101, 0}, {19700102, 1}};
    const std::vector<std::string> days = {"19700101", "19700103", "20240305"};
    util::DEBUG::set(2, false, false);
    for (const Schema& schema : schemas) {
        for (const char* zone : {"UTC", "Asia/Shanghai"}) {
            sqlite3("./data/default.db", "DROP TABLE IF EXISTS S_SAMPLES");
            if (schema.create) sqlite3("./data/default.db", schema.create);
            define("5", 0);
            define("7", 0, "1");
            // Set before localMs works out the row times. In Shanghai, eight hours ahead, 1
            // January 1970 begins at -28800000 ms, so a lower bound for that day is negative and
            // must not be taken for a missing one.
            zel_test::ScopedTz tz(zone);
            for (const Case& c : cases) {
                const std::string what = std::string(schema.five) + " " + zone + " from " + std::to_string(c.from);
                if (db::IDatabase* open = db::DBMgr::isDbConnected(
                        db::DBMgr::registryKey("./data/SAMPLE_5.db", 0, "./data/SAMPLE_5.db", 0, "", "")))
                    open->close();
                ::unlink("./data/SAMPLE_5.db");
                sampleTable("./data/SAMPLE_5.db", "SAMPLE_5",
                            {zel_test::localMs(1970, 1, 1, 12, 0, 0), zel_test::localMs(1970, 1, 3, 12, 0, 0),
                             zel_test::localMs(2024, 3, 5, 12, 0, 0)});
                for (const auto& d : days) touch("./data/" + d + "_SAMPLE_7.db");

                EXPECT_EQ(SampleMgr::deleteDB(schema.five, c.from, 20991231), 1) << what;
                // Daily files count one by one, so this is 3, or 2 when the first day is spared.
                // The single file above counts 1 in either case.
                EXPECT_EQ(SampleMgr::deleteDB(schema.seven, c.from, 20991231), 3 - c.daysLeft) << what;
                int filesLeft = 0;
                for (const auto& d : days) filesLeft += exists("./data/" + d + "_SAMPLE_7.db") ? 1 : 0;
                EXPECT_EQ(sqlite3("./data/SAMPLE_5.db", "SELECT COUNT(*) FROM SAMPLE_5"),
                          std::to_string(c.daysLeft) + "\n")
                    << what;
                EXPECT_EQ(filesLeft, c.daysLeft) << what;
                // Nothing left in the range: nothing done, and the answer says so.
                EXPECT_EQ(SampleMgr::deleteDB(schema.five, c.from, 20991231), 0) << what;
                EXPECT_EQ(SampleMgr::deleteDB(schema.seven, c.from, 20991231), 0) << what;
                for (const auto& d : days) ::unlink(("./data/" + d + "_SAMPLE_7.db").c_str());
            }
        }
    }
}

TEST_F(SampleManager, SampleIdListsAreRebuilt) {
    struct Case {
        std::string in;
        bool ok;
        std::string sql;
    } const cases[] = {{"", true, ""},          {"5", true, "5"},        {"5,7", true, "5,7"},
                       {"'5','7'", true, "'5','7'"}, {"'it''s'", true, "'it''s'"}, {"-3", true, "-3"},
                       {"5,", false, ""},        {",5", false, ""},       {"5 7", false, ""},
                       {"5) OR (1=1", false, ""}, {"'5'||'7'", false, ""}, {"x", false, ""}};
    for (const Case& c : cases) {
        // The junk shows that a refused list clears the output. Empty and refused lists then both
        // leave an empty text, and since deleteDB takes an empty list as every sample, a caller
        // must go by the returned bool and not by the text.
        std::string sql = "junk";
        EXPECT_EQ(op::internal::parseSampleIds(c.in, sql), c.ok) << c.in;
        EXPECT_EQ(sql, c.sql) << c.in;
    }
}

// ---- expiry -------------------------------------------------------------------------

TEST_F(SampleManager, ExpiredDailyFilesGoWithTheirCompanions) {
    // The rule is the number of past days kept besides today: rule 7 on 10 March keeps the 3rd and
    // drops the 2nd, rule 1 on 1 March 2024 keeps 29 February, rule 0 drops nothing. The kept
    // names differ slightly from a real one, to show that the whole name is matched and the dot is
    // literal.
    struct Case {
        int rule;
        int y, m, d;
        std::vector<std::string> gone, kept;
    } const cases[] = {
        {7, 2024, 3, 10,
         {"20240302_SAMPLE_5.db", "20240302_SAMPLE_5.db-journal", "20240302_SAMPLE_5.db-wal",
          "20240302_SAMPLE_5.db-shm", "20240301_SAMPLE_5.db-wal"},
         {"20240303_SAMPLE_5.db", "20240310_SAMPLE_5.db", "20240302_SAMPLE_5xdb", "20240302_SAMPLE_55.db",
          "20240302_SAMPLE_5.db-other", "x20240302_SAMPLE_5.db", "20240302_SAMPLE_6.db"}},
        {1, 2024, 3, 1, {"20240228_SAMPLE_5.db"}, {"20240229_SAMPLE_5.db", "20240301_SAMPLE_5.db"}},
        {0, 2024, 3, 1, {}, {"20240101_SAMPLE_5.db"}},
    };
    for (const Case& c : cases) {
        clearSamples();
        define("5", 0, std::to_string(c.rule));
        setLocal(c.y, c.m, c.d, 12, 0, 0);
        for (const auto& f : c.gone) touch("./data/" + f);
        for (const auto& f : c.kept) touch("./data/" + f);
        // True also for rule 0, where no file goes: the answer says that the sample was found, not
        // that something was deleted.
        EXPECT_TRUE(SampleMgr::deleteExpiredDB("5")) << c.rule;
        for (const auto& f : c.gone) EXPECT_FALSE(exists("./data/" + f)) << c.rule << " " << f;
        for (const auto& f : c.kept) EXPECT_TRUE(exists("./data/" + f)) << c.rule << " " << f;
        for (const auto& f : c.kept) ::unlink(("./data/" + f).c_str());
    }
    EXPECT_FALSE(SampleMgr::deleteExpiredDB("9"));
    util::DEBUG::set(2, false, false);
    StdoutCapture cap;
    const bool swept = SampleMgr::deleteExpiredDB("5' OR '1'='1");
    const std::string out = cap.take();
    EXPECT_FALSE(swept);
    EXPECT_NE(out.find("not a sample id"), std::string::npos);
}

TEST_F(SampleManager, RemovedFileWithCachedConnectionAndView) {
    define("5", 0, "1");
    ASSERT_TRUE(SampleMgr::load(0));
    DSTaskBaseHandler* t = task("5");
    t->createTVtable();
    // The row's time decides which daily file the save writes, so the clock is set before the row
    // is taken.
    setLocal(2024, 3, 3, 9, 0, 0);
    op::internal::SampleTaskAccess::takeRow(*t, nowMs());
    ASSERT_TRUE(t->saveToDB());
    const std::string file = "./data/20240303_SAMPLE_5.db";
    ASSERT_TRUE(exists(file));
    std::shared_ptr<data::TTableView> view =
        std::dynamic_pointer_cast<data::TTableView>(mgr_->get("5", "20240303", 0, false, true));
    ASSERT_NE(view, nullptr);
    ViewWatcher w;
    view->changed.connect(&w, &ViewWatcher::hit, CONNECT_DIRECT);
    // Loads the view from the file, so that both the save's connection and the view have used it
    // when the sweep removes it.
    view->drawData(false);
    ASSERT_EQ(view->size(), 1);
    // Two days later the file of the 3rd is past its one day.
    setLocal(2024, 3, 5, 9, 0, 0);
    ASSERT_TRUE(SampleMgr::deleteExpiredDB("5"));
    EXPECT_FALSE(exists(file));
    EXPECT_FALSE(exists(file + "-wal"));
    view->drawData(false);
    EXPECT_EQ(view->size(), 0);
    EXPECT_FALSE(exists(file));  // the reload did not make it again
    // A later save of that day makes a fresh file with its table.
    op::internal::SampleTaskAccess::takeRow(*t, static_cast<uint64_t>(zel_test::localMs(2024, 3, 3, 10, 0, 0)));
    ASSERT_TRUE(t->saveToDB());
    // One row, not two: the file was made anew and the row saved before the sweep is gone for
    // good.
    EXPECT_EQ(sqlite3(file, "SELECT COUNT(*) FROM SAMPLE_5"), "1\n");
    // Asked again, the view reads the new file.
    EXPECT_EQ(mgr_->get("5", "20240303", 0, false, true), view);
    EXPECT_EQ(view->size(), 1);
    view->changed.disconnect(&w, &ViewWatcher::hit);
}

// ---- the sweep ----------------------------------------------------------------------

std::vector<std::string>* g_sweepLog = nullptr;
// The hook is a plain function pointer and cannot carry the log with it, so the log is reached
// through a global. The entry also notes whether the old sample file was still there, which turns
// the order of the two sweeps into something a test can compare.
void recordEventSweep(IRuntime*) {
    if (g_sweepLog) g_sweepLog->push_back(exists("./data/20240101_SAMPLE_5.db") ? "events, samples left" : "events");
}

// While it lives, the alarms' sweep is recorded in `log`, not run: the real
// one would make the alarm manager, whose refresher thread outlives the
// test's folder.
struct RecordedEventSweeps {
    RecordedEventSweeps() : before(op::internal::installEventSweepHook(&recordEventSweep)) { g_sweepLog = &log; }
    // The former hook goes back before the pointer is cleared and the log destroyed. Two of these
    // must not be nested, as the inner one would leave the outer without its log.
    ~RecordedEventSweeps() {
        op::internal::installEventSweepHook(before);
        g_sweepLog = nullptr;
    }
    std::vector<std::string> log;
    op::internal::EventSweepHook before;
};

TEST_F(SampleManager, SweepTicks) {
    define("5", 0, "1");
    RecordedEventSweeps sweeps;
    std::vector<std::string>& log = sweeps.log;
    {
        touch("./data/20240101_SAMPLE_5.db");
        op::ExportSampleAndEventHelper helper(&rt_, 60000, nullptr);
        EXPECT_EQ(log, std::vector<std::string>{"events"});  // swept at once, samples first
        EXPECT_EQ(helper.type(), 0);
        EXPECT_EQ(helper.event(), 0);
        // The first tick sweeps nothing and starts the 60000 ms period: 1059999 is one short,
        // 1060000 sweeps. The step back to 1000 restarts the period there, so 61000 is due next,
        // and the same time given twice sweeps once.
        struct Tick {
            uint64_t at;
            size_t sweeps;
        } const ticks[] = {{1000000, 1}, {1059999, 1}, {1060000, 2}, {1119999, 2}, {1000, 2},
                           {60999, 2},   {61000, 3},   {61000, 3}};
        for (const Tick& t : ticks) {
            // Put back before every tick, so that a sweep which skipped the samples, or took the
            // events first, would log "samples left".
            touch("./data/20240101_SAMPLE_5.db");
            helper.sendTick(t.at);
            EXPECT_EQ(log.size(), t.sweeps) << t.at;
            EXPECT_EQ(log.back(), "events") << t.at;
        }
    }
}

TEST_F(SampleManager, SweepOnItsTickerAndTheFactory) {
    // The factory every page manager uses: registered on the ticker, swept
    // at once, and not ticked once deleted.
    define("5", 0, "1");
    RecordedEventSweeps sweeps;
    touch("./data/20240101_SAMPLE_5.db");
    std::unique_ptr<ZelObject> helper(base::internal::Wiring::makeExportHelper(&rt_, 60000));
    ASSERT_NE(helper, nullptr);
    EXPECT_FALSE(exists("./data/20240101_SAMPLE_5.db"));
    EXPECT_EQ(sweeps.log, std::vector<std::string>{"events"});
    EXPECT_EQ(helper->eventLooper(), op::_RTThread_VarOpHelper::ExportSampeAndEventInstance().looper());
    // Deleted while the recording hook is still installed, so that nothing the helper does at its
    // end can reach the real alarm sweep.
    helper.reset();
}

}  // namespace
