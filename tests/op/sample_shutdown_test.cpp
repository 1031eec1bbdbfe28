// test-labels: threads
// Nothing sampled is lost when the runtime goes: the sampling hook saves
// every started task after the tickers stopped and before the databases are
// committed and closed, and the live tables outlive the runtime.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <string>

#include "base/AppRuntime.h"
#include "base/AppTestSupport.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/RecordingFakes.h"
#include "base/internal/Wiring.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/DSTaskBaseHandler.h"
#include "op/DSTaskTimerHandler.h"
#include "op/DSTaskTriHandler.h"
#include "op/SampleMgr.h"
#include "op/internal/SampleTaskAccess.h"
#include "op/internal/TaskLock.h"
#include "op/kit/OpKit.h"
#include "support/TestSupport.h"
#include "type/TTable.h"

using namespace zel;
using zel::base::internal::Wiring;

namespace {

// Wraps the runtime's sampling hook with a recorder that notes whether the tickers have stopped,
// counts both tasks' live rows and then calls the real hook. The single test installs it before
// creating the runtime, loads one periodic and one triggered sample from the database, gives both
// some rows and deletes the runtime. The globals carry what the recorder saw beyond that deletion,
// so the files can be compared with the live counts.
void (*g_realSampling)(IRuntime*) = nullptr;
std::string g_order;
// Index 0 is the periodic task and 1 the triggered one; -1 remains if the hook did not run.
int g_liveRows[2] = {-1, -1};

void recordSampling(IRuntime* rt) {
    g_order += zel_test::tickersStopped() ? "tickers stopped;" : "tickers running;";
    // The tickers are stopped: nothing adds rows any more.
    for (int i = 0; i < 2; ++i) {
        // The two vectors hold pointers to different classes, so one branch is cast to the base to
        // give the conditional a common type.
        op::DSTaskBaseHandler* t = i == 0 ? static_cast<op::DSTaskBaseHandler*>(op::SampleMgr::vct_DSTaskTimerHandler[0])
                                          : op::SampleMgr::vct_DSTaskTriHandler[0];
        std::lock_guard<zel::op::internal::TaskLock> lk(t->liveMutex());
        g_liveRows[i] = t->liveTable()->size();
    }
    // The counts are taken before the real hook runs, because the task vectors are expected to be
    // empty once shutdown is over.
    g_realSampling(rt);
    g_order += "sampling;";
}

TEST(SampleShutdown, StartedTasksSaveTheirRowsAfterTheTickersStop) {
    zel_test::runInChild([] {
        zel_test::TempCwd cwd;
        ::mkdir("data", 0755);
        // The current set is read and one entry replaced, so the other hooks stay as they were.
        base::internal::ShutdownHooks hooks = Wiring::shutdownHooks();
        CHILD_CHECK(hooks.destroySampling != nullptr);
        g_realSampling = hooks.destroySampling;
        hooks.destroySampling = &recordSampling;
        Wiring::installShutdownHooks(hooks);

        IRuntime* rt = getRuntime();
        CHILD_CHECK(rt != nullptr);
        if (!rt) return;
        IVarManager* vm = rt->getIVarMgr();
        vm->add("A", 0, "{}")->set("7");
        IVariable* trig = vm->add("T", 0, "{}");
        trig->set("0");
        db::IDatabase* db = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
        CHILD_CHECK(db != nullptr);
        db->execute(
            "CREATE TABLE S_SAMPLES (SID INTEGER, SNAME TEXT, STBL TEXT, MODE INTEGER, PERIOD INTEGER, VARS TEXT, "
            "TRIVAR TEXT, TRIMODE INTEGER, INVERT INTEGER, PAUSECTRL INTEGER, PAUSEVAR TEXT, PAUSECON INTEGER, "
            "CLEARCTRL INTEGER, CLEARVAR TEXT, CLEARCON INTEGER, STOREPLACE INTEGER, STOREFOLDER TEXT, "
            "STORERULE INTEGER, STORELIMIT INTEGER)");
        // The period of 100000 ms keeps real ticks from adding more than the odd row during the
        // test.
        db->execute(
            "INSERT INTO S_SAMPLES (SID, SNAME, STBL, MODE, PERIOD, VARS, STORERULE, STORELIMIT) VALUES "
            "(1, 'p', 'SAMPLE_1', 2, 100000, 'A', 0, 0), (2, 't', 'SAMPLE_2', 3, 0, 'A', 0, 0)");
        db->execute("UPDATE S_SAMPLES SET TRIVAR='T', TRIMODE=2 WHERE SID=2");

        // Must exist before the samples are loaded, so that it catches the 5000 ms start wait of
        // both tasks.
        zel_test::RecordingWaiter waiter;
        op::SampleMgr::getInstance(rt);
        CHILD_CHECK(op::SampleMgr::load(0));
        CHILD_CHECK(waiter.waitPending(2, 5000));
        waiter.release(5000);
        op::DSTaskBaseHandler* periodic = op::SampleMgr::vct_DSTaskTimerHandler.at(0);
        op::DSTaskBaseHandler* triggered = op::SampleMgr::vct_DSTaskTriHandler.at(0);
        CHILD_CHECK(zel_test::waitFor([&] {
            return periodic->state() == op::DSTaskBaseHandler::kRunning &&
                   triggered->state() == op::DSTaskBaseHandler::kRunning;
        }));
        // T goes 1, 0, 1 from its initial 0. TRIMODE 2 takes a row on either edge, so this makes
        // three; waiting for each row keeps one change from overtaking the last.
        for (int i = 0; i < 3; ++i) {
            trig->set(i % 2 ? "0" : "1");
            CHILD_CHECK(zel_test::waitFor([&] {
                std::lock_guard<zel::op::internal::TaskLock> lk(triggered->liveMutex());
                return triggered->liveTable()->size() == i + 1;
            }));
        }
        for (int i = 0; i < 4; ++i)
            op::internal::SampleTaskAccess::takeRow(*periodic, static_cast<uint64_t>(1700000000000LL + i));
        // Fetched while the task still exists, to be read after the runtime is deleted.
        data::TTable* live = periodic->liveTable();

        delete static_cast<AppRuntime*>(rt);

        CHILD_CHECK_EQ(g_order, std::string("tickers stopped;sampling;"));
        // Four rows were taken by hand, and a real tick may have added another, so only the lower
        // bound is fixed.
        CHILD_CHECK(g_liveRows[0] >= 4);
        CHILD_CHECK_EQ(g_liveRows[1], 3);
        CHILD_CHECK_EQ(zel_test::sqlite3("./data/SAMPLE_1.db", "SELECT COUNT(*) FROM SAMPLE_1"),
                       std::to_string(g_liveRows[0]) + "\n");
        CHILD_CHECK_EQ(zel_test::sqlite3("./data/SAMPLE_2.db", "SELECT COUNT(*) FROM SAMPLE_2"),
                       std::to_string(g_liveRows[1]) + "\n");
        CHILD_CHECK(op::SampleMgr::vct_DSTaskTimerHandler.empty());
        CHILD_CHECK(op::SampleMgr::vct_DSTaskTriHandler.empty());
        // The live table is kept, not freed with its task.
        CHILD_CHECK_EQ(live->size(), g_liveRows[0]);
    });
}

}  // namespace
