// test-labels: threads
// The table widget's export by source kind inside an application (a child
// process per case, whose looper delivers the background exports of kinds 1
// and 2): the files each kind writes, their headers, the boxes, the export
// directory of the USB disk (none present, too), sample ids that reach the
// sampling manager as SQL values, and names that would leave the directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/AppTestSupport.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/DSTaskBaseHandler.h"
#include "op/EventMgr.h"
#include "op/EventTaskHandler.h"
#include "op/OpLogMgr.h"
#include "op/RcpMgr.h"
#include "op/SampleMgr.h"
#include "op/internal/EventTxn.h"
#include "op/internal/OpLogAccess.h"
#include "op/internal/SampleTaskAccess.h"
#include "op/internal/SampleTaskBuilder.h"
#include "op/kit/OpKit.h"
#include "WidgetKit.h"
#include "support/TestSupport.h"
#include "type/TTable.h"
#include "type/TTableView.h"
#include "util/Debug.h"
#include "util/FileUtil.h"
#include "util/KVUtil.h"
#include "util/internal/ClockSource.h"
#include "util/internal/ExportDir.h"
#include "widgets/ZELTable.h"
#include "zel_board_input.h"

using namespace zel;
using zel_test::ChildChecks;

namespace {

const std::string kOk = "_L(\"导出成功\")";
const std::string kFailed = "_L(\"导出失败\")";
const std::string kNoDisk = "_L(\"未发现U盘\")";

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// An application on this thread (not run: the test runs its looper) with
// the boxes recorded, the USB disk's directory in the test's folder, and a
// project database with two sample definitions.
struct KindWorld {
    zel_test::TempCwd cwd;
    zel_test::ScopedTz tz{"Asia/Shanghai"};
    zel_test::TestApp* app = nullptr;
    // Boxes are pages once a display exists: the kit's recording manager
    // stands in for the application's.
    zel_test::RecPageManager pages;
    std::string usb;

    KindWorld() {
        zel_simboard_init(800, 480, 0);
        app = new zel_test::TestApp();
        app->getRuntime()->setIPageMgr(&pages);
        usb = cwd.path() + "/usb";
        CHILD_CHECK(::mkdir(usb.c_str(), 0755) == 0);
        util::internal::setExportDir(usb + "/");
        IVarManager* vm = app->getRuntime()->getIVarMgr();
        vm->add("Temp", 1, "{}");
        db()->execute("CREATE TABLE S_SAMPLES (SID TEXT, SNAME TEXT, STBL TEXT, MODE INTEGER, PERIOD INTEGER, "
                      "VARS TEXT, STORERULE INTEGER, STORELIMIT INTEGER, STOREPLACE INTEGER, STOREFOLDER TEXT)");
        db()->execute("INSERT INTO S_SAMPLES VALUES ('12', 'twelve', 'SAMPLE_12', 0, 1000, 'Temp', 0, 0, 0, ''), "
                      "('a''b', 'quoted', 'SAMPLE_ab', 0, 1000, 'Temp', 0, 0, 0, '')");
    }
    static db::IDatabase* db() { return db::DBMgr::getdb("", 0, "", 3306, "", "", ""); }
    IRuntime* rt() { return app->getRuntime(); }
    // Rows of sample `sid` taken at local times and saved by its task.
    void save(const std::string& sid, const std::vector<std::array<int, 5>>& times) {
        data::TTable rows("", "", "");
        db()->query("SELECT * FROM S_SAMPLES WHERE SID='" + sid + "'", &rows);
        std::unique_ptr<op::DSTaskBaseHandler> task(
            op::internal::buildSampleTask(util::KVUtil::buildFromRow(rows, 0), rt()));
        CHILD_CHECK(task != nullptr);
        if (!task) return;
        task->createTVtable();
        int i = 0;
        for (const auto& t : times) {
            rt()->getIVarMgr()->get("Temp")->set(std::to_string(20 + i++) + ".5");
            const int64_t ms = zel_test::localMs(t[0], t[1], t[2], t[3], t[4], 0);
            util::internal::ClockSource::pin(ms * 1000000, ms * 1000000);
            op::internal::SampleTaskAccess::takeRow(*task, static_cast<uint64_t>(ms));
        }
        CHILD_CHECK(task->saveToDB());
        util::internal::ClockSource::unpin();
    }
    std::vector<std::string> boxes() {
        std::vector<std::string> out;
        for (const auto& b : pages.boxes)
            if (b->shown) out.push_back(b->text);
        return out;
    }
    std::string lastBox() {
        const std::vector<std::string> shown = boxes();
        return shown.empty() ? std::string() : shown.back();
    }
    // Runs this thread's looper until `n` boxes were shown.
    void finish(size_t n) {
        CHILD_CHECK(zel_test::runUntil([&] { return boxes().size() >= n; }));
    }
    std::unique_ptr<ZELTable> table(int kind) {
        auto t = std::make_unique<ZELTable>(rt(), nullptr, "t");
        t->setMainArg(0, 0, 400, 300, "A,A,80", 5, true, kind);
        return t;
    }
};

TEST(TableExport, SynchronousKindsWriteTheirFilesWithHeaders) {
    zel_test::runInChild([] {
        KindWorld w;
        // Kind 0: the bound live table of the sample named by the source.
        data::TTable live("live", "", "");
        live.addColumn("SID", "", 0);
        live.addColumn("Temp", "", 0);
        live.addRow(std::vector<std::string>{"1", "20,5"});
        auto t0 = w.table(0);
        t0->setDataSource("12", "", false);
        t0->bindData(&live);
        CHILD_CHECK(t0->exportCSV2UDisk());
        CHILD_CHECK_EQ(zel_test::readFile(w.usb + "/sample_12_now.csv"), std::string("SID,Temp\n1,\"20,5\"\n"));
        CHILD_CHECK_EQ(w.lastBox(), kOk);

        // Kind 4: the recipe under ./data, named by the pinyin of its name.
        w.db()->execute("CREATE TABLE S_RECIPES (RID TEXT, RNAME TEXT, RTBL TEXT)");
        w.db()->execute("CREATE TABLE S_RECIPEVARS (RID TEXT, COLID TEXT, VNAME TEXT)");
        CHILD_CHECK_EQ(op::RcpMgr::add("配方", "A", "A:Temp"), static_cast<int>(op::RcpMgr::kAdded));
        w.db()->execute("INSERT INTO RCP_1 (LNAME, A) VALUES ('first', '1.5')");
        CHILD_CHECK(w.rt()->getIVarMgr()->add("配方", 4, "{}") != nullptr);
        auto t4 = w.table(4);
        CHILD_CHECK_EQ(t4->rcpBind("配方"), 1);
        CHILD_CHECK(t4->exportCSV2UDisk());
        CHILD_CHECK_EQ(zel_test::readFile("./data/rcp_PEIFANG.csv"), std::string("序号,配方名,Temp\n1,first,1.5\n"));
        CHILD_CHECK_EQ(w.lastBox(), kOk);

        // Kind 5: the operation log's own export and box.
        op::OpLogMgr* log = op::OpLogMgr::getInstance(w.rt());
        op::internal::OpLogAccess::flush(*log);  // entries are written as they come
        log->add("main", "start", "pressed", "", "pump on");
        auto t5 = w.table(5);
        CHILD_CHECK(log->bind(t5.get(), false));
        CHILD_CHECK(t5->exportCSV2UDisk());
        const std::string oplog = zel_test::readFile("./data/operationlog.csv");
        CHILD_CHECK(oplog.find("LID,TDATE,UID,WIN,CNAME,COMMENT,ACTION,TAG_NAME,INFORMATION\n1,") == 0);
        CHILD_CHECK(oplog.find(",main,start,,pressed,,pump on\n") != std::string::npos);
        CHILD_CHECK_EQ(w.lastBox(), std::string("_L(\"操作日志成功\")"));

        // Kind 6: the whole query of the bound view, on the project database.
        w.db()->execute("CREATE TABLE Q (ID INTEGER, NAME TEXT)");
        w.db()->execute("INSERT INTO Q VALUES (1, 'a'), (2, 'b,c'), (3, 'd')");
        data::TTableView view("q", "Q", "ID", "NAME", nullptr, "ID,NAME", false, "");
        auto t6 = w.table(6);
        t6->setRowCnt(2);
        t6->bindData(&view);
        CHILD_CHECK(t6->exportCSV2UDisk());
        CHILD_CHECK_EQ(zel_test::readFile(w.usb + "/query.csv"), std::string("ID,NAME\n1,a\n2,\"b,c\"\n3,d\n"));
        CHILD_CHECK_EQ(w.lastBox(), kOk);
        t6->disBindData();

        const size_t shown = w.boxes().size();
        // Kind 6 without a view, kinds 7-15, nothing bound: false, no box.
        auto plain = w.table(6);
        plain->bindData(&live);
        CHILD_CHECK(!plain->exportCSV2UDisk());
        for (int kind = 7; kind <= 15; ++kind) {
            auto t = w.table(kind);
            t->bindData(&live);
            CHILD_CHECK(!t->exportCSV2UDisk());
        }
        CHILD_CHECK(!w.table(0)->exportCSV2UDisk());
        CHILD_CHECK_EQ(w.boxes().size(), shown);
    });
}

TEST(TableExport, CurrentAlarmsAndTheAlarmHistory) {
    zel_test::runInChild([] {
        KindWorld w;
        IVariable* v = w.rt()->getIVarMgr()->add("Alarm", 0, "{}");
        v->set("0");
        op::EventMgr* mgr = op::EventMgr::getInstance(w.rt());
        CHILD_CHECK(w.db()->execute("INSERT INTO S_EVENTS (EID, ENAME, CLSS, WLVL, RVAR, TRIC, CMPR, SAVE, DELY, "
                                    "INFO) VALUES (1, 'pump', 0, 1, 'Alarm', 5, '0', 1, 0, 'a, b')"));
        mgr->load();
        v->set("1");
        op::EventMgr::vct_Event_Handler.at(0)->onDataChanged(nullptr, v);
        op::internal::refresherPass(mgr);  // commits the raise

        // Kind 3: the current alarms' view of the event log, synchronously.
        auto t3 = w.table(3);
        t3->setDataSourceOfEvent("", "", true, 0, 99, 15, true);
        CHILD_CHECK(t3->exportCSV2UDisk());
        CHILD_CHECK_EQ(w.lastBox(), kOk);
        const std::string current = zel_test::readFile(w.usb + "/warninglog.csv");
        CHILD_CHECK(current.find("EID") == 0 || current.find(",EID,") != std::string::npos);
        CHILD_CHECK(current.find("\"a, b\"") != std::string::npos);

        // Kind 2: the alarm history in the background, with its own boxes.
        auto t2 = w.table(2);
        t2->setDataSourceOfEvent("", "", false, 0, 99, 15, true);
        const size_t before = w.boxes().size();
        CHILD_CHECK(t2->exportCSV2UDisk());
        w.finish(before + 2);
        const std::vector<std::string> shown = w.boxes();
        CHILD_CHECK_EQ(shown[before], std::string("_L(\"正在导出csv...\")"));
        CHILD_CHECK_EQ(shown[before + 1], std::string("_L(\"导出csv文件成功!\")"));
        CHILD_CHECK(zel_test::readFile("./data/eventlog.csv").find("LID,EID,LTIME") == 0);
    });
}

TEST(TableExport, StoredSamplesReachTheSamplingManagerAsSqlValues) {
    zel_test::runInChild([] {
        KindWorld w;
        w.save("12", {{2024, 3, 1, 9, 0}});
        op::SampleMgr* mgr = op::SampleMgr::getInstance(w.rt());

        // A sample id of digits as it is: its file is written.
        auto t1 = w.table(1);
        t1->setDataSource("12", "", false);
        CHILD_CHECK(t1->exportCSV2UDisk());
        w.finish(2);
        CHILD_CHECK_EQ(w.lastBox(), kOk);
        CHILD_CHECK(zel_test::readFile("./data/SAMPLE_12.csv").find("SID,STIME,TVAR,TVAL,Temp\n1,") == 0);

        // Any other id as one SQL text: the definition of a'b is found (an
        // unquoted id would be refused as "采样不存在" before any query); its
        // name is not one a sample file may carry, so nothing is written.
        auto tq = w.table(1);
        tq->setDataSource("a'b", "", false);
        util::DEBUG::setLastErrorString("");
        CHILD_CHECK(tq->exportCSV2UDisk());
        w.finish(4);
        CHILD_CHECK_EQ(w.lastBox(), kFailed);
        CHILD_CHECK(util::DEBUG::getLastErrorString() != "sample id is not exists.");
        CHILD_CHECK(mgr->getExportResult() == (std::map<std::string, std::string>{{"csv", "0"}}));

        // A day that is not positive starts nothing.
        auto td = w.table(1);
        td->setDataSource("12", "-5", false);
        CHILD_CHECK(!td->exportCSV2UDisk());
        CHILD_CHECK_EQ(w.boxes().size(), 4u);
    });
}

TEST(TableExport, NoUsbDiskAndNamesThatLeaveTheDirectory) {
    zel_test::runInChild([] {
        KindWorld w;
        data::TTable live("live", "", "");
        live.addColumn("SID", "", 0);
        live.addRow(std::vector<std::string>{"1"});
        for (const char* source : {"../up", "a/b", ".."}) {
            auto t = w.table(0);
            t->setDataSource(source, "", false);
            t->bindData(&live);
            CHILD_CHECK(!t->exportCSV2UDisk());
            CHILD_CHECK_EQ(w.lastBox(), kFailed);
        }
        CHILD_CHECK(!exists(w.cwd.path() + "/sample_../up_now.csv"));
        CHILD_CHECK(!exists(w.cwd.path() + "/up_now.csv"));

        util::internal::setExportDir("");
        for (int kind : {0, 1, 2, 3, 4, 5, 6}) {
            auto t = w.table(kind);
            t->bindData(&live);
            const size_t before = w.boxes().size();
            CHILD_CHECK(!t->exportCSV2UDisk());
            CHILD_CHECK_EQ(w.boxes().size(), before + 1);
            CHILD_CHECK_EQ(w.lastBox(), kNoDisk);
        }
        util::internal::clearExportDir();
        CHILD_CHECK_EQ(util::FileUtil::getExportDir(""), std::string("./data/"));
    });
}

}  // namespace
