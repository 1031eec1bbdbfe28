// test-labels: threads
// Nothing an alarm wrote is lost at quit: the runtime's hook (after the
// tickers and sampling) deletes the handlers, runs a last refresher pass that
// commits, and joins the refresher; the databases close after it. Without a
// manager the hook makes none.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "base/AppRuntime.h"
#include "base/AppTestSupport.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/EventMgr.h"
#include "op/EventTaskHandler.h"
#include "op/internal/EventTxn.h"
#include "op/kit/OpKit.h"
#include "support/TestSupport.h"

using namespace zel;
using zel::base::internal::Wiring;

namespace {

TEST(AlarmShutdown, EveryRaiseAndEndIsOnDiskAfterTheRuntimeGoes) {
    zel_test::runInChild([] {
        zel_test::TempCwd cwd;
        ::mkdir("data", 0755);
        CHILD_CHECK(Wiring::shutdownHooks().destroyEvents != nullptr);
        IRuntime* rt = getRuntime();
        CHILD_CHECK(rt != nullptr);
        if (!rt) return;
        IVarManager* vm = rt->getIVarMgr();
        IVariable* a = vm->add("A", 0, "{}");
        IVariable* b = vm->add("B", 0, "{}");
        a->set("0");
        b->set("0");
        op::EventMgr* mgr = op::EventMgr::getInstance(rt);
        CHILD_CHECK(op::internal::refresherRunning());
        db::IDatabase* db = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
        CHILD_CHECK(db != nullptr);
        CHILD_CHECK(db->execute("INSERT INTO S_EVENTS (EID, ENAME, RVAR, TRIC, CMPR, SAVE, DELY) VALUES "
                                "(1, 'a', 'A', 5, '0', 1, 0), (2, 'b', 'B', 5, '0', 1, 0)"));
        CHILD_CHECK_EQ(mgr->load(), 1);
        CHILD_CHECK_EQ(op::EventMgr::vct_Event_Handler.size(), 2u);
        op::EventTaskHandler* ha = op::EventMgr::vct_Event_Handler[0];
        op::EventTaskHandler* hb = op::EventMgr::vct_Event_Handler[1];
        // Called here without running the loop: the last transaction is
        // still open when the runtime goes.
        for (int i = 0; i < 6; ++i) {
            a->set(i % 2 ? "0" : "1");
            ha->onDataChanged(nullptr, a);
        }
        b->set("1");
        hb->onDataChanged(nullptr, b);

        delete static_cast<AppRuntime*>(rt);

        CHILD_CHECK(!op::internal::refresherRunning());
        CHILD_CHECK(op::EventMgr::vct_Event_Handler.empty());
        CHILD_CHECK_EQ(zel_test::sqlite3("./data/eventlog.db", "SELECT EID, EXT1<>'' FROM S_EVENTLOG ORDER BY LID"),
                       std::string("1|1\n1|1\n1|1\n2|0\n"));
        CHILD_CHECK_EQ(zel_test::sqlite3("./data/eventlog.db", "SELECT EID, ACCE, STAT FROM S_EVENTS ORDER BY EID"),
                       std::string("1|3|0\n2|1|1\n"));
    });
}

TEST(AlarmShutdown, TheHookMakesNoManager) {
    zel_test::runInChild([] {
        zel_test::TempCwd cwd;
        ::mkdir("data", 0755);
        IRuntime* rt = getRuntime();
        CHILD_CHECK(rt != nullptr);
        delete static_cast<AppRuntime*>(rt);
        CHILD_CHECK(op::EventMgr::existing() == nullptr);
        CHILD_CHECK(!op::internal::refresherRunning());
    });
}

}  // namespace
