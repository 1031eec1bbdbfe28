// test-labels: threads
// The operation log: entries queued and written in batches to
// ./data/operationlog.db by the writer's cycle or by refresh, the row cap,
// clearing, failed batches, exports with their message boxes, and binding a
// table. The writer's waits go through the recording waiter, so the cycle is
// driven by the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "WidgetKit.h"
#include "base/Constants.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/OpLogHelper.h"
#include "op/OpLogMgr.h"
#include "op/internal/OpLogAccess.h"
#include "op/kit/OpKit.h"
#include "support/TestSupport.h"
#include "type/TTableView.h"
#include "util/Debug.h"
#include "util/internal/ClockSource.h"
#include "widgets/LVTable.h"
#include "widgets/ZELTable.h"
#include "widgets/ZELWidgetTypes.h"

using zel::base::internal::Wiring;
using zel::op::OpLogMgr;
using zel::op::internal::OpLogAccess;
using zel_test::sqlite3;

namespace {

// The path is relative to the working directory. This spelling also goes into the connection
// registry key, so the same file reached by another spelling gets a connection of its own.
// FailedBatchIsKeptAndTheQueueBounded relies on that.
const char* const kFile = "./data/operationlog.db";
// Compared letter for letter with the shell's .schema output, so spacing and column order matter.
// TDATE is declared INTEGER but holds text such as "2024-03-05 09:00:00", which SQLite keeps as
// text because it does not convert to a number.
const char* const kCreate =
    "CREATE TABLE S_OPLOG(LID INTEGER PRIMARY KEY AUTOINCREMENT,TDATE INTEGER,UID TEXT(16),WIN TEXT(32),CNAME "
    "TEXT(32),COMMENT TEXT(32),ACTION TEXT(32),TAG_NAME TEXT(32),INFORMATION TEXT(32));";

class Typed : public zel_test::TestWidget {
public:
    // The type is set at construction because bind accepts a Table and refuses a Label. A bare
    // test widget is therefore enough to try both answers.
    Typed(const std::string& id, uint8_t type) : TestWidget(nullptr, id) { setType(type); }
};

// Nine is only a recognisable number: when a view reports it, the page size came through the
// installed hook.
int pageSizeOfNine(zel::ZELWidget*) { return 9; }

// True for a directory as well as a file; any failure of stat counts as absent.
bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Each test gets an empty log, a pinned clock, no user and a restarted writer. The manager is
// obtained through getInstance, so whatever a test changes on it has to be undone in TearDown.
class OpLog : public zel_test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        font_ = std::make_unique<zel_test::BuiltinDefaultFont>();
        zel_test::ScopedTz* tz = new zel_test::ScopedTz("Asia/Shanghai");
        tz_.reset(tz);
        // The zone must be set before this conversion: 09:00 in Shanghai is 01:00 UTC, and the
        // expected rows show 09:00 again. The factor of 1000000 below turns milliseconds into
        // nanoseconds.
        const int64_t ms = zel_test::localMs(2024, 3, 5, 9, 0, 0);
        zel::util::internal::ClockSource::pin(ms * 1000000, ms * 1000000);
        mgr_ = OpLogMgr::getInstance(zel_test::kitRuntime());
        // A fresh log file and a writer whose cycle begins now.
        OpLogAccess::restartWriter(*mgr_);
        forgetFile();
        // The user variables belong to the shared kit and TearDown leaves them as they are, so a
        // user set by an earlier test is cleared here.
        user("", "");
    }
    // The writer stops first, so that no cycle can reopen the log while its files are removed. The
    // resume matters when a test ends between pause and resume.
    void TearDown() override {
        OpLogAccess::stopWriter(*mgr_);
        mgr_->resume();
        forgetFile();
        zel::util::internal::ClockSource::unpin();
        tz_.reset();
        zel::util::DEBUG::set(0, false, false);
        font_.reset();
        WidgetTest::TearDown();
    }
    std::unique_ptr<zel_test::BuiltinDefaultFont> font_;
    // Views go first, then the registered connection, then the files. Unlinking a file that is
    // still open would leave the old connection working on the deleted database while new ones
    // start a fresh file.
    void forgetFile() {
        OpLogAccess::forgetViews(*mgr_);
        zel::db::DBMgr::remove(zel::db::DBMgr::isDbConnected(zel::db::DBMgr::registryKey(kFile, 0, kFile, 3306, "", "")));
        // The side files go too, because a journal or WAL left behind could be taken for part of
        // the next database. A name that does not exist is simply passed over.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((std::string(kFile) + suffix).c_str());
    }
    // The entry takes the user at add, not when it is written: EntriesAsTheyAreStored blanks the
    // user before refresh and still finds u1(op) in the row. With an empty id the stored UID is
    // empty, even if a name is set.
    void user(const std::string& uid, const std::string& uname) {
        zel_test::kitVars()->get(zel::constant::SysVar::UserID)->set(uid);
        zel_test::kitVars()->get(zel::constant::SysVar::UserName)->set(uname);
    }
    // quote() makes a NULL comment print as NULL; without it, NULL and an empty string would look
    // the same in the output.
    static std::string rows() {
        return sqlite3(kFile, "SELECT LID, TDATE, UID, WIN, CNAME, quote(COMMENT), ACTION, TAG_NAME, INFORMATION FROM "
                              "S_OPLOG ORDER BY LID");
    }

    std::unique_ptr<zel_test::ScopedTz> tz_;
    // Holds the writer at each wait until the test releases that duration. As a member it outlives
    // TearDown, which stops the writer that may be waiting on it.
    zel_test::RecordingWaiter waiter_;
    OpLogMgr* mgr_ = nullptr;
};

TEST_F(OpLog, EntriesAsTheyAreStored) {
    struct Entry {
        std::string uid, uname, info;
        bool queued;
    } const entries[] = {
        {"u1", "op", "开关值0 -> 1", true},
        {"", "op", "it's", true},
        {"u1", "op", "", false},
        {"u2", "A'nna", "x'); DELETE FROM S_OPLOG;--", true},
    };
    size_t queued = 0;
    for (const Entry& e : entries) {
        user(e.uid, e.uname);
        mgr_->add("page1", "sw1", "switch", "v1", e.info);
        // An entry without a description is not queued, so the expected count runs 1, 2, 2, 3.
        queued += e.queued ? 1 : 0;
        EXPECT_EQ(OpLogAccess::queued(*mgr_), queued) << e.info;
    }
    // Entries added while paused are lost, not postponed: the queue does not grow, and after
    // resume only "resumed" shows up as row 4.
    mgr_->pause();
    mgr_->add("page1", "sw1", "switch", "v1", "paused");
    EXPECT_EQ(OpLogAccess::queued(*mgr_), queued);
    mgr_->resume();
    user("", "");
    mgr_->add("page2", "", "click", "", "resumed");
    mgr_->refresh();
    EXPECT_EQ(OpLogAccess::queued(*mgr_), 0u);
    EXPECT_EQ(rows(),
              "1|2024-03-05 09:00:00|u1(op)|page1|sw1|NULL|switch|v1|开关值0 -> 1\n"
              "2|2024-03-05 09:00:00||page1|sw1|NULL|switch|v1|it's\n"
              "3|2024-03-05 09:00:00|u2(A'nna)|page1|sw1|NULL|switch|v1|x'); DELETE FROM S_OPLOG;--\n"
              "4|2024-03-05 09:00:00||page2||NULL|click||resumed\n");
    // The trigger's text is read from the database rather than repeated here. The shell ends its
    // output with a newline, which substr cuts off, and .schema closes the statement with a
    // semicolon that sqlite_master does not store.
    const std::string trigger = sqlite3(kFile, "SELECT sql FROM sqlite_master WHERE name='delete25'");
    EXPECT_EQ(sqlite3(kFile, ".schema"),
              std::string(kCreate) + "\nCREATE TABLE sqlite_sequence(name,seq);\n" + trigger.substr(0, trigger.size() - 1) +
                  ";\n");
    EXPECT_NE(trigger.find("WHEN (SELECT COUNT(*) FROM S_OPLOG) >= 10000"), std::string::npos) << trigger;
    EXPECT_EQ(sqlite3(kFile, "PRAGMA integrity_check"), "ok\n");
}

// A description with a zero byte is stored up to it, and neither it nor
// anything after it waits for ever.
TEST_F(OpLog, ZeroByteInADescriptionBlocksNothing) {
    mgr_->add("p", "sw", "switch", "v", "first ok entry");
    mgr_->refresh();
    // The explicit length of 10 is needed, since building from the literal alone would stop at the
    // zero byte.
    mgr_->add("p", "sw", "switch", "v", std::string("old\0-> new", 10));
    mgr_->add("p", "sw", "switch", "v", "second ok entry");
    // Up to its zero this description is empty, so no row comes of it. The next entry gets LID 4,
    // which shows that no number was used up either.
    mgr_->add("p", std::string("s\0w", 3), "switch", "v", std::string("\0only after the zero", 20));
    zel::util::DEBUG::set(3, false, false);
    zel_test::StdoutCapture cap;
    mgr_->refresh();
    for (int i = 1; i <= 5; ++i) {
        mgr_->add("p", "sw", "switch", "v", "later " + std::to_string(i));
        mgr_->refresh();
    }
    EXPECT_EQ(cap.take(), "");
    EXPECT_EQ(OpLogAccess::queued(*mgr_), 0u);
    EXPECT_EQ(sqlite3(kFile, "SELECT LID, INFORMATION FROM S_OPLOG ORDER BY LID"),
              "1|first ok entry\n2|old\n3|second ok entry\n4|later 1\n5|later 2\n6|later 3\n7|later 4\n8|later 5\n");
}

// Rows 1 and 2 are deleted, yet the next row is 1 again; AUTOINCREMENT by itself would go on with
// 3. The entry still queued at the clear is written by the next refresh.
TEST_F(OpLog, ClearRestartsTheNumbersAndKeepsTheQueue) {
    mgr_->add("p", "c", "click", "", "one");
    mgr_->add("p", "c", "click", "", "two");
    mgr_->refresh();
    mgr_->add("p", "c", "click", "", "queued before the clear");
    mgr_->clear();
    EXPECT_EQ(sqlite3(kFile, "SELECT COUNT(*) FROM S_OPLOG"), "0\n");
    mgr_->refresh();
    mgr_->add("p", "c", "click", "", "after");
    mgr_->refresh();
    EXPECT_EQ(sqlite3(kFile, "SELECT LID, INFORMATION FROM S_OPLOG ORDER BY LID"),
              "1|queued before the clear\n2|after\n");
}

TEST_F(OpLog, RowCapKeepsThreeQuarters) {
    mgr_->add("p", "c", "click", "", "first");
    mgr_->refresh();
    sqlite3(kFile, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9998) "
                   "INSERT INTO S_OPLOG(TDATE, INFORMATION) SELECT '2024-03-05 08:00:00', 'old' FROM n");
    // One row from the log plus 9998 seeded ones stay just below the trigger's limit of 10000. The
    // next entry gets LID 10000 and sets it off: the 2500 oldest go, leaving 2501 to 10000.
    ASSERT_EQ(sqlite3(kFile, "SELECT COUNT(*) FROM S_OPLOG"), "9999\n");
    mgr_->add("p", "c", "click", "", "newest");
    mgr_->refresh();
    EXPECT_EQ(sqlite3(kFile, "SELECT COUNT(*), MIN(LID), MAX(LID) FROM S_OPLOG"), "7500|2501|10000\n");
    EXPECT_EQ(sqlite3(kFile, "SELECT INFORMATION FROM S_OPLOG ORDER BY LID DESC LIMIT 1"), "newest\n");
}

TEST_F(OpLog, WriterCycle) {
    // 2 s, the table is made; 28 s, the batch; 30 s; and again.
    ASSERT_TRUE(waiter_.waitPending(1, 2000));
    mgr_->add("p", "c", "click", "", "early");
    EXPECT_FALSE(exists(kFile));
    waiter_.release(2000);
    // Seeing the next wait pending means the writer has finished the step before it, so the file
    // can be read without racing the writer. The same holds for each waitPending below.
    ASSERT_TRUE(waiter_.waitPending(1, 28000));
    EXPECT_EQ(sqlite3(kFile, "SELECT COUNT(*) FROM S_OPLOG"), "0\n");
    waiter_.release(28000);
    ASSERT_TRUE(waiter_.waitPending(1, 30000));
    EXPECT_EQ(sqlite3(kFile, "SELECT INFORMATION FROM S_OPLOG"), "early\n");
    // The table is made again before the next batch.
    OpLogAccess::forgetViews(*mgr_);
    // The connection is closed but stays registered, so the shell can drop the table without
    // meeting the log's open handle, and the writer can open it again later.
    zel::db::DBMgr::isDbConnected(zel::db::DBMgr::registryKey(kFile, 0, kFile, 3306, "", ""))->close();
    sqlite3(kFile, "DROP TABLE S_OPLOG");
    mgr_->add("p", "c", "click", "", "later");
    waiter_.release(30000);
    ASSERT_TRUE(waiter_.waitPending(1, 2000));
    // The end of the 30 s wait does not bring the table back; that happens only after the
    // following 2 s wait.
    EXPECT_EQ(sqlite3(kFile, "SELECT COUNT(*) FROM sqlite_master WHERE name='S_OPLOG'"), "0\n");
    waiter_.release(2000);
    ASSERT_TRUE(waiter_.waitPending(1, 28000));
    EXPECT_EQ(sqlite3(kFile, "SELECT COUNT(*) FROM S_OPLOG"), "0\n");
    waiter_.release(28000);
    ASSERT_TRUE(waiter_.waitPending(1, 30000));
    EXPECT_EQ(sqlite3(kFile, "SELECT INFORMATION FROM S_OPLOG"), "later\n");
    // The last six waits (a writer stopped by the set-up may have asked first).
    const std::vector<int64_t> asked = waiter_.requests();
    ASSERT_GE(asked.size(), 6u);
    EXPECT_EQ(std::vector<int64_t>(asked.end() - 6, asked.end()),
              (std::vector<int64_t>{2000, 28000, 30000, 2000, 28000, 30000}));
}

TEST_F(OpLog, FailedBatchIsKeptAndTheQueueBounded) {
    mgr_->add("p", "c", "click", "", "ok");
    mgr_->refresh();
    // An entry the database refuses on its own goes, with one error line;
    // the others of its batch are written.
    sqlite3(kFile, "CREATE TRIGGER refuse BEFORE INSERT ON S_OPLOG WHEN NEW.INFORMATION = 'bad' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    mgr_->add("p", "c", "click", "", "before");
    mgr_->add("p", "c", "click", "", "bad");
    mgr_->add("p", "c", "click", "", "after");
    zel::util::DEBUG::set(3, true, false);
    {
        zel_test::StdoutCapture cap;
        mgr_->refresh();
        const std::string out = cap.take();
        EXPECT_EQ(zel_test::occurrences(out, "ERR:"), 1) << out;
        EXPECT_EQ(zel_test::occurrences(out, "refused and is dropped"), 1) << out;
    }
    EXPECT_EQ(OpLogAccess::queued(*mgr_), 0u);
    EXPECT_EQ(sqlite3(kFile, "SELECT group_concat(INFORMATION) FROM S_OPLOG"), "ok,before,after\n");
    mgr_->add("p", "c", "click", "", "bad");
    mgr_->refresh();
    EXPECT_EQ(OpLogAccess::queued(*mgr_), 0u) << "refused for good, it is never tried again";

    // The database itself failing (another connection holds the write lock)
    // keeps the whole batch for the next write.
    zel::db::IDatabase* log = zel::op::OpLogHelper::getOpLogDB();
    ASSERT_NE(log, nullptr);
    log->setTimeout(0, 100);
    log->close();  // the short busy wait applies at the next open
    // A connection of its own (another path to the same file).
    zel::db::IDatabase* blocker =
        zel::db::DBMgr::getdb("blocker", 0, "./data/../data/operationlog.db", 3306, "", "", "");
    ASSERT_NE(blocker, nullptr);
    // Were both the same connection, the lock would be its own and the write below would not be
    // blocked.
    ASSERT_NE(blocker, log);
    ASSERT_TRUE(blocker->execute("BEGIN EXCLUSIVE"));
    mgr_->add("p", "c", "click", "", "while busy");
    mgr_->add("p", "c", "click", "", "bad");
    mgr_->refresh();
    // While the database is locked no entry is judged by itself, so even "bad" stays queued. Once
    // the lock is gone it is refused and dropped, and the others are written in the order they
    // were added.
    EXPECT_EQ(OpLogAccess::queued(*mgr_), 2u);
    mgr_->add("p", "c", "click", "", "meanwhile");
    ASSERT_TRUE(blocker->execute("COMMIT"));
    zel::db::DBMgr::remove(blocker);
    mgr_->refresh();
    EXPECT_EQ(OpLogAccess::queued(*mgr_), 0u);
    EXPECT_EQ(sqlite3(kFile, "SELECT group_concat(INFORMATION) FROM S_OPLOG"), "ok,before,after,while busy,meanwhile\n");
    sqlite3(kFile, "DROP TRIGGER refuse");

    // Beyond the cap the oldest entries go, with one warning.
    zel::util::DEBUG::set(2, false, false);
    zel_test::StdoutCapture cap;
    // The entries are numbered from 0, so the five that overflow the queue are 0 to 4.
    for (size_t i = 0; i < OpLogAccess::kQueueCap + 5; ++i) mgr_->add("p", "c", "click", "", std::to_string(i));
    const std::string out = cap.take();
    EXPECT_EQ(OpLogAccess::queued(*mgr_), OpLogAccess::kQueueCap);
    EXPECT_EQ(zel_test::occurrences(out, "the oldest are dropped"), 1) << out;
    mgr_->clear();
    mgr_->refresh();
    // The cap of the table then keeps the newest three quarters; the first
    // five entries were dropped from the queue.
    EXPECT_EQ(sqlite3(kFile, "SELECT COUNT(*), MAX(INFORMATION + 0) FROM S_OPLOG"), "7500|10004\n");
    EXPECT_EQ(sqlite3(kFile, "SELECT COUNT(*) FROM S_OPLOG WHERE INFORMATION + 0 < 5"), "0\n");
}

TEST_F(OpLog, Exports) {
    user("u1", "op");
    mgr_->add("page1", "sl1", "index change", "speed", "3 -> 4");
    mgr_->add("page1", "ta1", "change", "name", "a,b");
    mgr_->refresh();
    // The NULL comment becomes an empty field, and only the value containing a comma is quoted.
    const std::string golden =
        "LID,TDATE,UID,WIN,CNAME,COMMENT,ACTION,TAG_NAME,INFORMATION\n"
        "1,2024-03-05 09:00:00,u1(op),page1,sl1,,index change,speed,3 -> 4\n"
        "2,2024-03-05 09:00:00,u1(op),page1,ta1,,change,name,\"a,b\"\n";
    zel::db::IDatabase* before = zel::op::OpLogHelper::getOpLogDB();
    ASSERT_NE(before, nullptr);

    EXPECT_TRUE(mgr_->exportAs("operationlog.csv"));
    EXPECT_EQ(zel_test::readFile("./data/operationlog.csv"), golden);
    ASSERT_NE(zel_test::kitPages().lastBox(), nullptr);
    EXPECT_EQ(zel_test::kitPages().lastBox()->text, "_L(\"操作日志成功\")");
    EXPECT_EQ(zel_test::kitPages().lastBox()->shown, 1);

    ::mkdir("./data/adir", 0755);
    zel::util::DEBUG::set(2, false, false);
    // "adir" is a plain name that fails because a directory already has it; the others contain a
    // path or are empty. The reset before each attempt ensures that the box found belongs to that
    // attempt.
    for (const char* bad : {"adir", "../x.csv", "a/b.csv", ""}) {
        zel_test::kitPages().reset();
        EXPECT_FALSE(mgr_->exportAs(bad)) << bad;
        ASSERT_NE(zel_test::kitPages().lastBox(), nullptr) << bad;
        EXPECT_EQ(zel_test::kitPages().lastBox()->text, "_L(\"操作日志失败\")") << bad;
    }
    // Taken relative to ./data, "../x.csv" would have landed here.
    EXPECT_FALSE(exists("./x.csv"));
    ::rmdir("./data/adir");

    // Unlike exportAs, which takes a bare name and writes into ./data, this call is given the
    // whole path. The file is read straight after it, so in this set-up the export must be
    // finished on return.
    mgr_->exportAsAsync("./data/async.csv");
    EXPECT_EQ(zel_test::readFile("./data/async.csv"), golden);
    // The connection obtained before still works.
    EXPECT_EQ(zel::op::OpLogHelper::getOpLogDB(), before);
    EXPECT_EQ(before->query("SELECT COUNT(*) FROM S_OPLOG").getValue(0, 0), "2");
    mgr_->add("page1", "b1", "click", "", "after the export");
    mgr_->refresh();
    EXPECT_EQ(sqlite3(kFile, "SELECT COUNT(*) FROM S_OPLOG"), "3\n");
    ::unlink("./data/operationlog.csv");
    ::unlink("./data/async.csv");
}

TEST_F(OpLog, BindKeepsOneViewPerOrder) {
    mgr_->add("p", "c", "click", "", "one");
    mgr_->add("p", "c", "click", "", "two");
    mgr_->refresh();
    // The hook is global, so the previous one is kept and put back at the end of the test.
    Wiring::TablePageSize previous = Wiring::installTablePageSize(&pageSizeOfNine);
    Typed label("lbl", zel::WidgetType::Label);
    EXPECT_FALSE(mgr_->bind(&label, true));
    EXPECT_FALSE(mgr_->bind(nullptr, true));
    zel::data::TTableView* view = nullptr;
    {
        Typed table("tbl", zel::WidgetType::Table);
        ASSERT_TRUE(mgr_->bind(&table, true));
        view = dynamic_cast<zel::data::TTableView*>(table.getVariable());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->getPageSize(), 9);
        // With true the newest entry comes first. Binding again with the same order gives the same
        // view, while the other order has a view of its own.
        EXPECT_EQ(view->getValue(0, "INFORMATION"), "two");
        ASSERT_TRUE(mgr_->bind(&table, true));
        EXPECT_EQ(table.getVariable(), view);
        ASSERT_TRUE(mgr_->bind(&table, false));
        EXPECT_NE(table.getVariable(), view);
    }
    // The widget is gone; the view stays with the manager.
    Typed again("tbl2", zel::WidgetType::Table);
    ASSERT_TRUE(mgr_->bind(&again, true));
    EXPECT_EQ(again.getVariable(), view);
    EXPECT_EQ(view->getRecordCnt(), 2);
    again.disBindData();
    Wiring::installTablePageSize(previous);
}

TEST_F(OpLog, RealTableWidgetShowsTheLog) {
    mgr_->add("p", "c", "click", "", "one");
    mgr_->add("p", "c", "click", "", "two");
    mgr_->refresh();
    zel::data::TTableView* view = nullptr;
    {
        zel::ZELTable table(zel_test::kitRuntime(), nullptr, "tbl");
        table.setMainArg(0, 0, 300, 200, "INFORMATION,I,120", 5, true, 5);
        ASSERT_TRUE(mgr_->bind(&table, true));
        view = dynamic_cast<zel::data::TTableView*>(table.getVariable());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->getPageSize(), 5) << "the page size of the table widget's own seam";
        // The grid cells are checked only after the pump has run the pending deliveries.
        zel_test::pump();
        EXPECT_EQ(table.bodyGrid()->getCellValue(0, 0), "two");
        EXPECT_EQ(table.bodyGrid()->getCellValue(1, 0), "one");
        // The page has five rows but the log only two entries, so the third row stays blank.
        EXPECT_EQ(table.bodyGrid()->getCellValue(2, 0), "");
    }
    zel::ZELTable again(zel_test::kitRuntime(), nullptr, "tbl2");
    ASSERT_TRUE(mgr_->bind(&again, true));
    EXPECT_EQ(again.getVariable(), view) << "the view stays with the manager";
    again.disBindData();
}

}  // namespace
