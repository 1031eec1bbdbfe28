// test-labels: threads
// Exporting stored sample rows to CSV in the background: which files are
// written, their bytes, the status of each, the boxes the user sees, ids
// that name no sample, and one export at a time. Each case runs inside an
// application of its own (a child process), whose looper delivers the
// job's completion.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <string>

#include "base/AppRuntime.h"
#include "base/AppTestSupport.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/PageMgrBase.h"
#include "base/internal/NullObjects.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/DSTaskBaseHandler.h"
#include "op/SampleMgr.h"
#include "op/internal/SampleExportGate.h"
#include "op/internal/SampleTaskAccess.h"
#include "op/internal/SampleTaskBuilder.h"
#include "op/kit/OpKit.h"
#include "support/TestSupport.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/internal/ClockSource.h"

using namespace zel;
using op::SampleMgr;
using zel_test::ChildChecks;

namespace {

const std::string kOk = "_L(\"导出成功\")";
const std::string kFailed = "_L(\"导出失败\")";
const std::string kNoSample = "_L(\"采样不存在\")";

// An application on this thread (not run: the test runs its looper), the
// project database with two definitions, and sample files written by the
// tasks' own save.
struct ExportWorldSampleExport {
    zel_test::TempCwd cwd;
    zel_test::ScopedTz tz{"Asia/Shanghai"};
    zel_test::TestApp* app = nullptr;
    base::internal::NullPageManager* pages = nullptr;

    ExportWorldSampleExport() {
        app = new zel_test::TestApp();
        // Boxes are not drawn yet: the page manager's stand-in records them.
        pages = base::internal::standInDialogs(dynamic_cast<PageMgrBase*>(app->getRuntime()->getIPageMgr()));
        CHILD_CHECK(pages != nullptr);
        if (!pages) ChildChecks::get().finish();
        IVarManager* vm = app->getRuntime()->getIVarMgr();
        vm->add("Temp", 1, "{}");
        vm->add("Label", 2, "{}");
        db::IDatabase* db = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
        db->execute("CREATE TABLE S_SAMPLES (SID INTEGER, SNAME TEXT, STBL TEXT, MODE INTEGER, PERIOD INTEGER, "
                    "VARS TEXT, STORERULE INTEGER, STORELIMIT INTEGER, STOREPLACE INTEGER, STOREFOLDER TEXT)");
        db->execute("INSERT INTO S_SAMPLES VALUES (12, 'twelve', 'SAMPLE_12', 0, 1000, 'Temp,Label', 0, 0, 0, ''), "
                    "(13, 'thirteen', 'SAMPLE_13', 0, 1000, 'Temp', 1, 0, 0, '')");
    }
    // Rows taken at the given local times and saved by the task.
    void save(const std::string& sid, const std::vector<std::array<int, 5>>& times, const char* label = "plain") {
        db::IDatabase* db = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
        data::TTable rows("", "", "");
        db->query("SELECT * FROM S_SAMPLES WHERE SID=" + sid, &rows);
        std::unique_ptr<op::DSTaskBaseHandler> task(
            op::internal::buildSampleTask(util::KVUtil::buildFromRow(rows, 0), app->getRuntime()));
        CHILD_CHECK(task != nullptr);
        if (!task) return;
        task->createTVtable();
        IVarManager* vm = app->getRuntime()->getIVarMgr();
        int i = 0;
        for (const auto& t : times) {
            vm->get("Temp")->set(std::to_string(20 + i++) + ".5");
            vm->get("Label")->set(label);
            const int64_t ms = zel_test::localMs(t[0], t[1], t[2], t[3], t[4], 0);
            util::internal::ClockSource::pin(ms * 1000000, ms * 1000000);
            op::internal::SampleTaskAccess::takeRow(*task, static_cast<uint64_t>(ms));
        }
        CHILD_CHECK(task->saveToDB());
        util::internal::ClockSource::unpin();
    }
    std::string lastBox() {
        const std::vector<std::string> shown = pages->shownTexts();
        return shown.empty() ? std::string() : shown.back();
    }
    // Runs this thread's looper until the result box is shown.
    void finish(size_t boxes) {
        CHILD_CHECK(zel_test::runUntil([&] { return pages->shownTexts().size() >= boxes; }));
    }
    // The manager after one finished export of sample 12 (two boxes shown).
    SampleMgr* exportedOnce() {
        save("12", {{2024, 3, 1, 9, 0}});
        SampleMgr* mgr = SampleMgr::getInstance(app->getRuntime());
        mgr->exportCSV("12", 0, 0, "", false);
        finish(2);
        return mgr;
    }
};

TEST(SampleExport, FilesBytesStatusesAndTheBoxes) {
    zel_test::runInChild([] {
        ExportWorldSampleExport w;
        w.save("12", {{2024, 3, 1, 9, 0}, {2024, 3, 5, 10, 30}}, "a,b");
        w.save("13", {{2024, 3, 5, 8, 0}, {2024, 3, 7, 8, 0}});
        std::ofstream("./data/20240308_SAMPLE_13.db") << "";  // a file without its view
        SampleMgr* mgr = SampleMgr::getInstance(w.app->getRuntime());

        mgr->exportCSV("12,13", 20240305, 20240308, "", false);
        w.finish(2);
        CHILD_CHECK(!SampleMgr::isExporting());
        const std::vector<std::string> shown = w.pages->shownTexts();
        CHILD_CHECK(shown == (std::vector<std::string>{"Exporting csv...", kOk}));

        // The single file whole, whatever the dates (the save writes the
        // newest row first); a value with a comma quoted.
        CHILD_CHECK_EQ(zel_test::readFile("./data/SAMPLE_12.csv"),
                       std::string("SID,STIME,TVAR,TVAL,Temp,Label\n"
                                   "1,2024-03-05 10:30:00,,,21.5,\"a,b\"\n"
                                   "2,2024-03-01 09:00:00,,,20.5,\"a,b\"\n"));
        CHILD_CHECK_EQ(zel_test::readFile("./data/20240305_SAMPLE_13.csv"),
                       std::string("SID,STIME,TVAR,TVAL,Temp\n1,2024-03-05 08:00:00,,,20.5\n"));
        CHILD_CHECK_EQ(zel_test::readFile("./data/20240307_SAMPLE_13.csv"),
                       std::string("SID,STIME,TVAR,TVAL,Temp\n1,2024-03-07 08:00:00,,,21.5\n"));
        struct stat st;
        CHILD_CHECK(::stat("./data/20240306_SAMPLE_13.csv", &st) != 0);  // no file that day
        const std::map<std::string, std::string> result = mgr->getExportResult();
        CHILD_CHECK_EQ(result.size(), 4u);
        CHILD_CHECK_EQ(result.at("./data/SAMPLE_12.csv"), std::string("1"));
        CHILD_CHECK_EQ(result.at("./data/20240305_SAMPLE_13.csv"), std::string("1"));
        CHILD_CHECK_EQ(result.at("./data/20240307_SAMPLE_13.csv"), std::string("1"));
        const std::string failed = result.at("./data/20240308_SAMPLE_13.csv");
        CHILD_CHECK(failed != "1" && !failed.empty());

        // Only the failed day: the path that sorts last failed.
        mgr->exportCSV("'13'", 20240308, 20240308, "", false);
        w.finish(4);
        CHILD_CHECK_EQ(w.lastBox(), kFailed);

        // No file in the range.
        mgr->exportCSV("13", 20240401, 20240430, "", false);
        w.finish(6);
        CHILD_CHECK_EQ(w.lastBox(), kFailed);
        CHILD_CHECK(mgr->getExportResult() == (std::map<std::string, std::string>{{"csv", "0"}}));
    });
}

TEST(SampleExport, IdsThatNameNoSampleStartNothing) {
    zel_test::runInChild([] {
        ExportWorldSampleExport w;
        SampleMgr* mgr = w.exportedOnce();
        const std::map<std::string, std::string> before = mgr->getExportResult();
        size_t boxes = 2;
        for (const char* ids : {"99", "12) OR (1=1", "'12'||'3'"}) {
            util::DEBUG::setLastErrorString("");
            ::unlink("./data/SAMPLE_12.csv");
            mgr->exportCSV(ids, 0, 0, "", false);
            boxes += 2;
            const std::vector<std::string> shown = w.pages->shownTexts();
            CHILD_CHECK_EQ(shown.size(), boxes);
            CHILD_CHECK_EQ(shown.back(), kNoSample);
            CHILD_CHECK_EQ(util::DEBUG::getLastErrorString(), std::string("sample id is not exists."));
            CHILD_CHECK(!SampleMgr::isExporting());
            CHILD_CHECK(mgr->getExportResult() == before);
        }
        // Nothing was started: the looper has no completion to deliver.
        zel_test::runUntil([] { return false; }, std::chrono::milliseconds(50));
        CHILD_CHECK_EQ(w.pages->shownTexts().size(), boxes);
        struct stat st;
        CHILD_CHECK(::stat("./data/SAMPLE_12.csv", &st) != 0);
    });
}

// The export counts as running from the moment exportCSV returns, before
// its job has begun, so a caller polling isExporting never takes the end
// of the previous export for the end of this one.
TEST(SampleExport, RunningFromTheMomentItIsStarted) {
    zel_test::runInChild([] {
        ExportWorldSampleExport w;
        SampleMgr* mgr = w.exportedOnce();
        CHILD_CHECK(!SampleMgr::isExporting());
        {
            // The job waits for this before it does anything.
            std::unique_lock<std::mutex> held(SampleMgr::mtxExport);
            mgr->exportCSV("12", 0, 0, "", false);
            CHILD_CHECK(SampleMgr::isExporting());
        }
        w.finish(4);
        CHILD_CHECK(!SampleMgr::isExporting());
        CHILD_CHECK(mgr->getExportResult() == (std::map<std::string, std::string>{{"./data/SAMPLE_12.csv", "1"}}));
    });
}

TEST(SampleExport, OneExportAtATimeWhileTheJobRuns) {
    zel_test::runInChild([] {
        ExportWorldSampleExport w;
        w.save("12", {{2024, 3, 1, 9, 0}});
        SampleMgr* mgr = SampleMgr::getInstance(w.app->getRuntime());
        std::mutex m;
        std::condition_variable cv;
        bool held = false, open = false;
        op::internal::installSampleExportGate([&] {
            std::unique_lock<std::mutex> lk(m);
            held = true;
            cv.notify_all();
            cv.wait(lk, [&] { return open; });
        });
        mgr->exportCSV("12", 0, 0, "", false);
        {
            std::unique_lock<std::mutex> lk(m);
            CHILD_CHECK(cv.wait_for(lk, std::chrono::seconds(10), [&] { return held; }));
        }
        CHILD_CHECK(SampleMgr::isExporting());
        CHILD_CHECK(mgr->getExportResult().empty());
        util::DEBUG::setLastErrorString("");
        mgr->exportCSV("12", 0, 0, "", false);  // refused: no box, no job
        CHILD_CHECK_EQ(util::DEBUG::getLastErrorString(), std::string("export is running."));
        CHILD_CHECK_EQ(w.pages->shownTexts().size(), 1u);
        // Polled from this thread while the job writes.
        std::atomic<bool> polling{true};
        std::thread poller([&] {
            while (polling) {
                (void)SampleMgr::isExporting();
                (void)mgr->getExportResult();
            }
        });
        {
            std::lock_guard<std::mutex> lk(m);
            open = true;
        }
        cv.notify_all();
        w.finish(2);
        polling = false;
        poller.join();
        op::internal::installSampleExportGate(nullptr);
        CHILD_CHECK(!SampleMgr::isExporting());
        CHILD_CHECK(mgr->getExportResult() == (std::map<std::string, std::string>{{"./data/SAMPLE_12.csv", "1"}}));
        CHILD_CHECK_EQ(w.lastBox(), kOk);
        // Free again.
        mgr->exportCSV("12", 0, 0, "", false);
        w.finish(4);
        CHILD_CHECK_EQ(w.lastBox(), kOk);
    });
}

}  // namespace
