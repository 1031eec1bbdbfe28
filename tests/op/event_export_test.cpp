// test-labels: threads
// Exporting the event log with message boxes, on a background job: the
// progress box, then the success or failure text; the standard texts of the
// table widget's export; two exports started together both finish. Each case
// runs inside an application of its own (a child process), whose looper
// delivers the job's completion.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/AppTestSupport.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/PageMgrBase.h"
#include "base/internal/NullObjects.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/EventHelper.h"
#include "op/EventMgr.h"
#include "op/EventTaskHandler.h"
#include "support/TestSupport.h"
#include "util/KVUtil.h"

using namespace zel;
using op::EventMgr;
using zel_test::ChildChecks;

namespace {

// An application on this thread (not run: the test runs its looper) with one
// alarm definition, raised once.
struct ExportWorld {
    zel_test::TempCwd cwd;
    zel_test::ScopedTz tz{"Asia/Shanghai"};
    zel_test::TestApp* app = nullptr;
    base::internal::NullPageManager* pages = nullptr;
    EventMgr* mgr = nullptr;

    // `raise`: the alarm is raised once, so that the log holds a record.
    explicit ExportWorld(bool raise = true) {
        app = new zel_test::TestApp();
        pages = base::internal::standInDialogs(dynamic_cast<PageMgrBase*>(app->getRuntime()->getIPageMgr()));
        CHILD_CHECK(pages != nullptr);
        if (!pages) ChildChecks::get().finish();
        IVariable* v = app->getRuntime()->getIVarMgr()->add("A", 0, "{}");
        v->set("0");
        mgr = EventMgr::getInstance(app->getRuntime());
        db::IDatabase* db = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
        CHILD_CHECK(db->execute("INSERT INTO S_EVENTS (EID, ENAME, CLSS, WLVL, RVAR, TRIC, CMPR, SAVE, DELY, INFO) "
                                "VALUES (1, 'pump', 0, 1, 'A', 5, '0', 1, 0, 'a, b')"));
        mgr->load();
        if (!raise) return;
        v->set("1");
        EventMgr::vct_Event_Handler.at(0)->onDataChanged(nullptr, v);
    }
    // Runs this thread's looper until `boxes` boxes were shown.
    void finish(size_t boxes) {
        CHILD_CHECK(zel_test::runUntil([&] { return pages->shownTexts().size() >= boxes; }));
    }
};

TEST(EventExport, ProgressThenResult) {
    zel_test::runInChild([] {
        ExportWorld w;
        w.mgr->exportCSV("", "exporting", "failed", "done");
        w.finish(2);
        CHILD_CHECK(w.pages->shownTexts() == (std::vector<std::string>{"exporting", "done"}));
        const std::string csv = zel_test::readFile("./data/eventlog.csv");
        CHILD_CHECK(csv.find("LID,EID,LTIME,CLSS,WLVL,ENME,UNME,ACTN,MEMO,EXT1,EXT2\n1,1,") == 0);
        CHILD_CHECK(csv.find(",pump,,触发,\"a, b\",,\n") != std::string::npos);

        // The table widget's export, with the standard texts.
        EventMgr::exportCSV();
        w.finish(4);
        const std::vector<std::string> shown = w.pages->shownTexts();
        CHILD_CHECK_EQ(shown[2], std::string("_L(\"正在导出csv...\")"));
        CHILD_CHECK_EQ(shown[3], std::string("_L(\"导出csv文件成功!\")"));
    });
}

// A log that holds no record yet has nothing to export, which the result
// box says: no failure is reported where nothing went wrong, and no file is
// written. A file that cannot be written is still a failure.
TEST(EventExport, ALogWithoutARecordHasNothingToExport) {
    const std::string nothing = "_L(\"暂无可导出的记录\")";
    const struct {
        const char* name;
        bool raise;       // the log holds a record
        bool byDay;       // daily files: today's does not exist
        bool csvBlocked;  // a folder stands at the CSV file's name
        const char* shown;
    } kCases[] = {
        {"a record", true, false, false, "done"},
        {"no record yet", false, false, false, nullptr},
        {"daily files, none today", true, true, false, nullptr},
        {"no record, the CSV file not writable", false, false, true, nullptr},
        {"a record, the CSV file not writable", true, false, true, "failed"},
    };
    for (const auto& c : kCases) {
        zel_test::runInChild([&] {
            std::printf("case: %s\n", c.name);
            ExportWorld w(c.raise);
            if (c.byDay) util::KVUtil::setVal(op::EventHelper::K_Event_IsByDay, "1");
            if (c.csvBlocked) CHILD_CHECK(::mkdir("./data/eventlog.csv", 0755) == 0);
            w.mgr->exportCSV("", "exporting", "failed", "done");
            w.finish(2);
            const std::vector<std::string> shown = w.pages->shownTexts();
            CHILD_CHECK_EQ(shown.back(), c.shown ? std::string(c.shown) : nothing);
            struct stat st;
            const bool csv = ::stat("./data/eventlog.csv", &st) == 0 && S_ISREG(st.st_mode);
            CHILD_CHECK_EQ(csv, std::string(c.shown ? c.shown : "") == "done");
        });
    }
}

TEST(EventExport, TwoExportsStartedTogetherBothFinish) {
    zel_test::runInChild([] {
        ExportWorld w;
        w.mgr->exportCSV("", "first", "failed", "done 1");
        w.mgr->exportCSV("", "second", "failed", "done 2");
        w.finish(4);
        std::vector<std::string> shown = w.pages->shownTexts();
        CHILD_CHECK_EQ(shown.size(), 4u);
        CHILD_CHECK(shown[0] == "first" && shown[1] == "second");
        std::sort(shown.begin() + 2, shown.end());
        CHILD_CHECK(shown[2] == "done 1" && shown[3] == "done 2");
    });
}

}  // namespace
