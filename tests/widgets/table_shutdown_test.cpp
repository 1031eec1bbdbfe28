// test-labels: threads
// A page holding a table bound to a sampling view closes after quit()
// destroyed the sampling manager (the shutdown order): the view outlives
// the table, and the table lets go of it cleanly (ASan).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "LvTestKit.h"
#include "WidgetKit.h"
#include "base/AppRuntime.h"
#include "base/AppTestSupport.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/SampleMgr.h"
#include "support/TestSupport.h"
#include "type/TTableView.h"
#include "util/DateUtil.h"
#include "widgets/LVTable.h"
#include "widgets/ZELTable.h"

namespace {

TEST(TableShutdown, PageClosesAfterTheSamplingManagerWent) {
    zel_test::runInChild([] {
        zel_test::TempCwd cwd;
        ::mkdir("data", 0755);
        zel::lvkit::Harness h(800, 480);
        zel::IRuntime* rt = zel::getRuntime();
        CHILD_CHECK(rt != nullptr);
        if (!rt) return;
        zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
        CHILD_CHECK(db != nullptr);
        if (!db) return;
        db->execute("CREATE TABLE S_SAMPLES (SID INTEGER, SNAME TEXT, STBL TEXT, MODE INTEGER, PERIOD INTEGER, "
                    "VARS TEXT, STORERULE INTEGER, STORELIMIT INTEGER)");
        db->execute("INSERT INTO S_SAMPLES VALUES (5, 'five', 'SAMPLE_5', 0, 1000, '', 0, 0)");
        zel::db::IDatabase* file =
            zel::db::DBMgr::getdb("./data/SAMPLE_5.db", 0, "./data/SAMPLE_5.db", 0, "", "", "");
        CHILD_CHECK(file != nullptr);
        if (!file) return;
        file->execute("CREATE TABLE SAMPLE_5 (SID INTEGER PRIMARY KEY AUTOINCREMENT, STIME INTEGER)");
        const int64_t noon = zel::util::DateUtil::getMsTimeStamp2(zel::util::DateUtil::today(), 12, 0, 0, 0);
        for (int i = 0; i < 3; ++i) file->execute("INSERT INTO SAMPLE_5 (STIME) VALUES (" + std::to_string(noon + i) + ")");

        zel::op::SampleMgr* mgr = zel::op::SampleMgr::getInstance(rt);
        CHILD_CHECK(zel::op::SampleMgr::load(0));
        auto* page = new zel_test::TestWidget(nullptr, "page");
        page->setSize(800, 480);
        auto* table = new zel::ZELTable(rt, page, "samples");
        table->setMainArg(0, 0, 400, 200, "SID,S,60", 5, true, 1);
        CHILD_CHECK(mgr->bind(table, "5", "", 0, false, true));
        auto* view = dynamic_cast<zel::data::TTableView*>(table->getVariable());
        CHILD_CHECK(view != nullptr);
        zel_test::pump();
        CHILD_CHECK_EQ(table->bodyGrid()->getCellValue(0, 0), std::string("3"));

        delete static_cast<zel::AppRuntime*>(rt);  // quit(): the sampling manager goes first
        if (view) view->notify();                   // a change still queued when the page closes
        delete page;
        zel_test::pump();
        CHILD_CHECK(view == nullptr || view->changed.connectionCount() == 0u);
    });
}

}  // namespace
