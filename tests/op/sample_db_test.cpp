// Sample files: their paths, the table, views and row cap, taking rows into
// the live table and saving them, checked from outside with the sqlite3 tool.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/IVariable.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/DSTaskBaseHandler.h"
#include "op/DSTaskTimerHandler.h"
#include "op/DSTaskTriHandler.h"
#include "op/SampleMgrHelper.h"
#include "op/internal/SampleSchema.h"
#include "op/internal/SampleTaskAccess.h"
#include "op/internal/SampleTaskBuilder.h"
#include "op/kit/OpKit.h"
#include "type/TTable.h"

using namespace zel;
using op::DSTaskBaseHandler;
using op::SampleMgrHelper;
using op::internal::SampleTaskAccess;
using zel_test::sqlite3;
using zel_test::StdoutCapture;

namespace {

// An integer-typed variable whose text is not a number.
class NotANumber : public IVariable {
public:
    // Used by ValueRules: type 0 promises an integer, but the text cannot be parsed as one.
    explicit NotANumber(const std::string& name) : IVariable(name) {}
    std::string toStr(uint8_t) const override { return "abc"; }
    uint8_t type() const override { return 0; }
};

// Holds one sampling task at a time and drives it by hand: makeTask builds it from a definition
// row, take adds a live row at the pinned time, and saveToDB writes the unsaved rows. No sampling
// thread is started here, so the tests decide when each step happens.
class SampleDb : public zel_test::OpTest {
protected:
    // The task points at variables, so it is destroyed before the base removes the variable
    // manager. Left to the fixture's destructor, it would outlive them.
    void TearDown() override {
        task_.reset();
        OpTest::TearDown();
    }
    // A periodic sample 5 (table SAMPLE_5) of `vars`, made the way the manager
    // makes it, with its live table.
    DSTaskBaseHandler* makeTask(const std::string& vars, const std::string& storeRule = "0",
                                const std::string& limit = "0") {
        // MODE 2 selects the periodic handler. Each call appends another row with SID 5, so a test
        // that changes the definition has to call clearSamples first.
        addSample({{"SID", "5"}, {"SNAME", "five"}, {"STBL", "SAMPLE_5"}, {"MODE", "2"}, {"PERIOD", "1000"},
                   {"VARS", vars}, {"STORERULE", storeRule}, {"STORELIMIT", limit}});
        // The builder returns null for a definition it refuses, in which case there is no live
        // table to make. A task from an earlier call is destroyed here, so pointers to it must not
        // be kept.
        task_.reset(op::internal::buildSampleTask(sampleRow("5"), &rt_));
        if (task_) task_->createTVtable();
        return task_.get();
    }
    // The row is stamped with the pinned clock: rows taken without moving the clock share one
    // STIME.
    void take(const std::string& tvar = "", const std::string& tval = "") {
        SampleTaskAccess::takeRow(*task_, nowMs(), tvar, tval);
    }
    static bool exists(const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0;
    }
    // Row 0 is the newest row, as new rows enter the live table at the top.
    std::string live(int row, const std::string& column) { return task_->liveTable()->getValue(row, column); }

    std::unique_ptr<DSTaskBaseHandler> task_;
};

// The file of sample 5 under store rule 0, where all days share a single file.
const char* const kFile = "./data/SAMPLE_5.db";

// A statement as sqlite_master keeps it (and the tool prints it): without
// "IF NOT EXISTS" and the closing semicolon, one line end added.
std::string stored(std::string sql) {
    const std::string ine = "IF NOT EXISTS ";
    const size_t at = sql.find(ine);
    // Views and triggers are created without the phrase, so their text passes through uncut.
    if (at != std::string::npos) sql.erase(at, ine.size());
    while (!sql.empty() && (sql.back() == ' ' || sql.back() == ';')) sql.pop_back();
    return sql + "\n";
}

// ---- statements -----------------------------------------------------------

TEST_F(SampleDb, StatementTexts) {
    // The type codes decide the column types: 1 gives REAL, 2 TEXT and 0 INTEGER. Columns are
    // numbered by position in VARS, so Temp becomes D1. The quote in "it's" must come out doubled
    // in the export view's alias.
    addVar("Temp", 1);
    addVar("it's", 2);
    addVar("Level", 0);
    struct Case {
        std::string vars;
        std::string table, view, exportView;
    } const cases[] = {
        {"Temp,it's,Level",
         "CREATE TABLE IF NOT EXISTS SAMPLE_5 (SID INTEGER PRIMARY KEY AUTOINCREMENT, STIME INTEGER , TVAR NULL, "
         "TVAL NULL, D1 REAL, D2 TEXT, D3 INTEGER);",
         "CREATE VIEW SAMPLE_5_V AS SELECT SID, datetime(STIME / 1000, 'unixepoch', 'localtime') AS STIME, TVAR, "
         "TVAL,D1, D2, D3 FROM SAMPLE_5; ",
         "CREATE VIEW tmpExportView AS SELECT SID, datetime(STIME / 1000, 'unixepoch', 'localtime') AS STIME, TVAR, "
         "TVAL,D1 AS 'Temp', D2 AS 'it''s', D3 AS 'Level' FROM SAMPLE_5; "},
        {"",
         "CREATE TABLE IF NOT EXISTS SAMPLE_5 (SID INTEGER PRIMARY KEY AUTOINCREMENT, STIME INTEGER , TVAR NULL, "
         "TVAL NULL);",
         "CREATE VIEW SAMPLE_5_V AS SELECT SID, datetime(STIME / 1000, 'unixepoch', 'localtime') AS STIME, TVAR, "
         "TVAL FROM SAMPLE_5; ",
         "CREATE VIEW tmpExportView AS SELECT SID, datetime(STIME / 1000, 'unixepoch', 'localtime') AS STIME, TVAR, "
         "TVAL FROM SAMPLE_5; "},
    };
    for (const Case& c : cases) {
        // Both cases use SID 5, so the earlier definition has to go before sampleRow looks it up.
        clearSamples();
        ASSERT_NE(makeTask(c.vars), nullptr);
        EXPECT_EQ(op::internal::sqlOfCreateSampleTable(task_.get()), c.table) << c.vars;
        // The leftover entry proves that the call empties the vector before filling it: with no
        // variables the size must be 0, not 1.
        std::vector<std::string> columns{"stale"};
        EXPECT_EQ(SampleMgrHelper::getSqlOfCreateView(task_.get(), columns, false), c.view) << c.vars;
        EXPECT_EQ(columns.size(), task_->vars.size());
        EXPECT_EQ(SampleMgrHelper::getSqlOfCreateView(task_.get(), columns, true), c.exportView) << c.vars;
    }
    // A quarter of the cap is deleted at a time: 8 rows give LIMIT 2, and 10000 give LIMIT 2500.
    EXPECT_EQ(SampleMgrHelper::sql_create_trigger_for_delete25("delete25", "SAMPLE_5", 8),
              "CREATE TRIGGER delete25\nAFTER INSERT ON SAMPLE_5\nFOR EACH ROW\n"
              "WHEN (SELECT COUNT(*) FROM SAMPLE_5) >= 8\nBEGIN\nDELETE FROM SAMPLE_5\nWHERE rowid IN (\n"
              "    SELECT rowid FROM SAMPLE_5\n    ORDER BY rowid ASC\n    LIMIT 2\n);\nEND;");
    const std::string big = SampleMgrHelper::sql_create_trigger_for_delete25("delete25", "S_EVENTLOG", 10000);
    EXPECT_NE(big.find("WHEN (SELECT COUNT(*) FROM S_EVENTLOG) >= 10000\n"), std::string::npos);
    EXPECT_NE(big.find("    LIMIT 2500\n"), std::string::npos);
    // Names that are not plain are refused.
    EXPECT_EQ(SampleMgrHelper::sql_create_trigger_for_delete25("d", "T; DROP TABLE X", 8), "");
}

TEST_F(SampleDb, SidAndTableMustBePlainNames) {
    // The SID becomes part of a file name and STBL part of SQL statements, so each is tried with
    // text that would break out of its place.
    addSample({{"SID", "../x"}, {"STBL", "SAMPLE_x"}, {"MODE", "2"}});
    addSample({{"SID", "6"}, {"STBL", "S; DROP TABLE S_CFG"}, {"MODE", "2"}});
    EXPECT_EQ(op::internal::buildSampleTask(sampleRow("../x"), &rt_), nullptr);
    EXPECT_EQ(op::internal::buildSampleTask(sampleRow("6"), &rt_), nullptr);
    EXPECT_EQ(SampleMgrHelper::getSampleDB("../x", "", 0, "", false, 0), nullptr);
    // The date goes into the file name under a daily rule, so it is checked like the SID.
    EXPECT_EQ(SampleMgrHelper::getSampleDB("5", "../../etc", 0, "", false, 1), nullptr);
    EXPECT_FALSE(exists("x.db"));
}

// ---- building a task from its definition -----------------------------------

TEST_F(SampleDb, TaskFromDefinitionRow) {
    addVar("A", 0);
    addVar("B", 1);
    addVar("T", 0);
    addVar("P", 0);
    addVar("C", 0);
    // 258 is 256 + 2, so the low byte selects the periodic handler. The row also fills the trigger
    // columns, names an undeclared variable between two declared ones, and gives a CLEARVAR while
    // CLEARCTRL is 0.
    addSample({{"SID", "1"}, {"SNAME", "periodic"}, {"STBL", "SAMPLE_1"}, {"MODE", "258"}, {"PERIOD", "250"},
               {"VARS", "A,nosuch,B"}, {"PAUSECTRL", "1"}, {"PAUSEVAR", "P"}, {"PAUSECON", "1"},
               {"CLEARCTRL", "0"}, {"CLEARVAR", "C"}, {"STORERULE", "3"}, {"STORELIMIT", "100"},
               {"STOREFOLDER", "usb"}, {"TRIVAR", "T"}, {"TRIMODE", "2"}, {"INVERT", "1"}});
    // The counterpart with MODE 3: here the trigger columns count, pausing is off although
    // PAUSEVAR is given, and a CLEARCTRL of 7 shows that the switch need not be exactly 1.
    addSample({{"SID", "2"}, {"STBL", "SAMPLE_2"}, {"MODE", "3"}, {"PERIOD", "250"}, {"VARS", ""},
               {"PAUSECTRL", "0"}, {"PAUSEVAR", "P"}, {"CLEARCTRL", "7"}, {"CLEARVAR", "C"}, {"CLEARCON", "0"},
               {"TRIVAR", "T"}, {"TRIMODE", "1"}, {"INVERT", "1"}});

    std::unique_ptr<DSTaskBaseHandler> periodic(op::internal::buildSampleTask(sampleRow("1"), &rt_));
    auto* timer = dynamic_cast<op::DSTaskTimerHandler*>(periodic.get());
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->mode, 2u);  // MODE & 255
    EXPECT_EQ(timer->period, 250);
    EXPECT_EQ(timer->SNAME, "periodic");
    EXPECT_EQ(timer->triVar, nullptr);  // trigger columns are not read for periodic tasks
    EXPECT_EQ(timer->triMode, 0);
    EXPECT_FALSE(timer->invert);
    // The keys start at 1 and match the column numbers. The undeclared name keeps its place as
    // "$null", so B stays at 3 and its values stay in D3.
    ASSERT_EQ(timer->vars.size(), 3u);
    EXPECT_EQ(timer->vars.at(1)->getName(), "A");
    EXPECT_EQ(timer->vars.at(2)->getName(), "$null");
    EXPECT_EQ(timer->vars.at(3)->getName(), "B");
    EXPECT_TRUE(timer->pauseCtrl);
    EXPECT_EQ(timer->pauseVar->getName(), "P");
    EXPECT_EQ(timer->pauseValue, 0);  // PAUSECON 1: paused while 0
    EXPECT_FALSE(timer->clearCtrl);
    // With the switch off, the variable named in CLEARVAR is not even looked up.
    EXPECT_EQ(timer->clearVar, nullptr);
    EXPECT_EQ(timer->STORERULE, 3);
    EXPECT_EQ(timer->STORELIMIT, 100);
    EXPECT_EQ(timer->STOREFOLDER, "usb");
    EXPECT_EQ(timer->state(), DSTaskBaseHandler::kCreated);
    // A built task has no live table until createTVtable is called, which makeTask does and this
    // test does not.
    EXPECT_EQ(timer->liveTable(), nullptr);

    std::unique_ptr<DSTaskBaseHandler> triggered(op::internal::buildSampleTask(sampleRow("2"), &rt_));
    auto* tri = dynamic_cast<op::DSTaskTriHandler*>(triggered.get());
    ASSERT_NE(tri, nullptr);
    EXPECT_EQ(tri->triVar->getName(), "T");
    EXPECT_EQ(tri->triMode, 1);
    EXPECT_TRUE(tri->invert);
    // An empty VARS gives no entries at all, not one "$null" for an empty name.
    EXPECT_TRUE(tri->vars.empty());
    EXPECT_FALSE(tri->pauseCtrl);
    EXPECT_EQ(tri->pauseVar, nullptr);
    EXPECT_TRUE(tri->clearCtrl);
    EXPECT_EQ(tri->clearVar->getName(), "C");
    EXPECT_EQ(tri->clearValue, 1);  // CLEARCON other than 1: clears on 1
}

TEST_F(SampleDb, LiveTableShape) {
    addVar("A", 0);
    addVar("B", 2);
    ASSERT_NE(makeTask("A,B"), nullptr);
    data::TTable* t = task_->liveTable();
    EXPECT_EQ(t->getName(), "SAMPLE_5realtime");
    // SAVED exists only in the live table and marks rows already written. The order matters to
    // code that uses column indexes: D1 is number 4.
    EXPECT_EQ(t->getColumnNames(), (std::vector<std::string>{"SID", "STIME", "TVAR", "TVAL", "D1", "D2", "SAVED"}));
    int key = -1, label = -1;
    t->getKeyLabelIndex(key, label);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(label, 1);
    EXPECT_TRUE(t->getNotifier());
}

// ---- paths -----------------------------------------------------------------

TEST_F(SampleDb, Paths) {
    // An empty date stands for the pinned day, 5 March 2024. Rule 0 names one file without a date,
    // while rules 1 and 3 put the date in front.
    struct Case {
        std::string sid, date;
        uint8_t rule;
        std::string path;
    } const cases[] = {
        {"12", "", 3, "./data/20240305_SAMPLE_12.db"},
        {"12", "", 0, "./data/SAMPLE_12.db"},
        {"12", "20240301", 0, "./data/SAMPLE_12.db"},  // a single file ignores the date
        {"7", "20231231", 1, "./data/20231231_SAMPLE_7.db"},
    };
    for (const Case& c : cases) {
        // The 9 and "elsewhere" are there to show that they do not change the path.
        db::IDatabase* db = SampleMgrHelper::getSampleDB(c.sid, c.date, 9, "elsewhere", false, c.rule);
        ASSERT_NE(db, nullptr) << c.path;
        EXPECT_EQ(db->host, c.path);
        EXPECT_EQ(db->name, c.path);
        // Connections are registered under their path, so later lookups find this same object.
        EXPECT_EQ(db::DBMgr::isDbConnected(c.path), db);
        // SQLite creates the file with the first write, not when the connection is made, so a
        // table is made before the file is looked for.
        ASSERT_TRUE(db->execute("CREATE TABLE IF NOT EXISTS X (A)"));
        EXPECT_TRUE(exists(c.path)) << c.path;
    }
    setLocal(2024, 1, 9, 8, 0, 0);
    // Month and day are padded to two digits: 9 January gives 20240109.
    EXPECT_EQ(SampleMgrHelper::getSampleDB("12", "", 0, "", false, 2)->host, "./data/20240109_SAMPLE_12.db");
    EXPECT_EQ(SampleMgrHelper::calExportPath("1", "usb"), "./data");
}

TEST_F(SampleDb, DailyFileThatMustExist) {
    {
        StdoutCapture out;
        // The flag asks for an existing file. For a missing daily file the call prints the path
        // and returns null, and the next check shows that no connection was registered either.
        EXPECT_EQ(SampleMgrHelper::getSampleDB("5", "20240101", 0, "", true, 3), nullptr);
        EXPECT_EQ(out.take(), "file not Exists:./data/20240101_SAMPLE_5.db\n");
    }
    EXPECT_EQ(db::DBMgr::isDbConnected("./data/20240101_SAMPLE_5.db"), nullptr);
    // A single file is made whatever the flag says; a daily one without it.
    EXPECT_NE(SampleMgrHelper::getSampleDB("5", "20240101", 0, "", true, 0), nullptr);
    db::IDatabase* db = SampleMgrHelper::getSampleDB("5", "20240101", 0, "", false, 3);
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->execute("CREATE TABLE X (A)"));
    EXPECT_TRUE(exists("./data/20240101_SAMPLE_5.db"));
    // The file now exists, so the same call that failed above returns the connection already
    // registered for the path.
    EXPECT_EQ(SampleMgrHelper::getSampleDB("5", "20240101", 0, "", true, 3), db);
    // calExportPath makes ./data when it is missing.
    zel_test::TempCwd elsewhere;
    EXPECT_EQ(SampleMgrHelper::calExportPath("", ""), "./data");
    EXPECT_TRUE(exists("./data"));
}

// ---- saving ----------------------------------------------------------------

TEST_F(SampleDb, SaveWritesNewestFirstAndCreatesTheSchemaOnce) {
    IVariable* temp = addVar("Temp", 1, "21.5");
    IVariable* name = addVar("Name", 2, "it's 'quoted'");
    IVariable* level = addVar("Level", 0, "7");
    ASSERT_NE(makeTask("Temp,Name,Level", "0", "10000"), nullptr);
    {
        // No unsaved row: no database is opened, no file appears.
        EXPECT_TRUE(task_->saveToDB());
        // Saving with nothing to save counts as success and leaves the disk untouched.
        EXPECT_FALSE(exists(kFile));
        EXPECT_EQ(db::DBMgr::isDbConnected(kFile), nullptr);
    }
    take();
    advance(1000);
    temp->set("-3.25");
    level->set("8");
    take();
    ASSERT_TRUE(task_->saveToDB());

    // SQLite adds sqlite_sequence by itself for AUTOINCREMENT, so it is left out. Ordering by
    // rowid lists the objects as they were created: table, view, export view, trigger.
    const std::string schema = sqlite3(kFile, "SELECT sql FROM sqlite_master WHERE name <> 'sqlite_sequence' ORDER BY rowid");
    std::vector<std::string> columns;
    const std::string expected = stored(op::internal::sqlOfCreateSampleTable(task_.get())) +
                                 stored(SampleMgrHelper::getSqlOfCreateView(task_.get(), columns, false)) +
                                 stored(SampleMgrHelper::getSqlOfCreateView(task_.get(), columns, true)) +
                                 stored(SampleMgrHelper::sql_create_trigger_for_delete25("delete25", "SAMPLE_5", 10000));
    EXPECT_EQ(schema, expected);
    const int64_t t0 = zel_test::localMs(2024, 3, 5, 9, 0, 0);
    // The batch is written newest first, so SID 1 in the file is the row taken a second later, at
    // t0 + 1000. The file's SID is therefore not the live table's SID, where the older row is
    // number 1.
    EXPECT_EQ(sqlite3(kFile, "SELECT SID, STIME, TVAR, TVAL, D1, typeof(D1), D2, typeof(D2), D3, typeof(D3) "
                             "FROM SAMPLE_5 ORDER BY SID"),
              "1|" + std::to_string(t0 + 1000) + "|||-3.25|real|it's 'quoted'|text|8|integer\n" +
                  "2|" + std::to_string(t0) + "|||21.5|real|it's 'quoted'|text|7|integer\n");
    EXPECT_EQ(sqlite3(kFile, "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(live(0, "SAVED"), "1");
    EXPECT_EQ(live(1, "SAVED"), "1");

    // A second save writes only the new row; the schema stays as it was.
    name->set("x");
    take();
    ASSERT_TRUE(task_->saveToDB());
    EXPECT_EQ(sqlite3(kFile, "SELECT SID, D2 FROM SAMPLE_5 ORDER BY SID"), "1|it's 'quoted'\n2|it's 'quoted'\n3|x\n");
    EXPECT_EQ(sqlite3(kFile, "SELECT sql FROM sqlite_master WHERE name <> 'sqlite_sequence' ORDER BY rowid"), schema);
    // All rows are marked saved by now, so this save adds nothing and the count stays 3.
    ASSERT_TRUE(task_->saveToDB());
    EXPECT_EQ(sqlite3(kFile, "SELECT COUNT(*) FROM SAMPLE_5"), "3\n");
    // The connection stays open for the next save. A file removed meanwhile
    // is made again rather than written into unseen.
    EXPECT_NE(db::DBMgr::isDbConnected(kFile)->getDb(), nullptr);
    // The files are deleted while the connection is still open. On Linux it could go on writing to
    // the deleted file without an error, so the save has to notice that the path no longer leads
    // to it.
    for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((std::string(kFile) + suffix).c_str());
    take();
    ASSERT_TRUE(task_->saveToDB());
    // Just the new row is in the new file, numbered from 1 again. Earlier rows are marked saved
    // and are not written a second time.
    EXPECT_EQ(sqlite3(kFile, "SELECT SID, D2 FROM SAMPLE_5"), "1|x\n");
    // The view, the export view and the trigger must come back along with the table.
    EXPECT_EQ(sqlite3(kFile, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('SAMPLE_5_V', 'tmpExportView', 'delete25')"),
              "3\n");
}

// The file under the connection kept between saves is removed, put back
// from a copy, or replaced by another file with rows of its own: the next
// save writes to the file now at the path, which keeps its own rows, and
// the file is sound.
TEST_F(SampleDb, AFileReplacedBetweenSavesGetsTheNextRows) {
    addVar("Level", 0, "7");
    const std::string copy = "./data/copy.db";
    const std::string other = "./data/other.db";
    // One way to change the file between two saves, with the number of rows the new file brings
    // along.
    struct Case {
        const char* what;
        std::function<void()> replace;
        int ownRows;  // rows of the file at the path before the save
    };
    const Case cases[] = {
        {"removed (its companions left)", [&] { ::unlink(kFile); }, 0},
        {"a copy put back",
         [&] {
             ::unlink(kFile);
             zel_test::writeFile(kFile, zel_test::readFile(copy));
         },
         3},
        {"another file renamed over it", [&] { ASSERT_EQ(::rename(other.c_str(), kFile), 0); }, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left, companion files included, so that the counts below
        // start from nothing.
        for (const std::string& f : {std::string(kFile), copy, other})
            for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((f + suffix).c_str());
        ASSERT_NE(makeTask("Level"), nullptr);
        for (int i = 0; i < 3; ++i) take();
        ASSERT_TRUE(task_->saveToDB());
        // A copy of the file as it is now, and another sample file of 2000 rows.
        ASSERT_EQ(sqlite3(kFile, "VACUUM INTO '" + copy + "'"), "");
        ASSERT_EQ(sqlite3(other, op::internal::sqlOfCreateSampleTable(task_.get())), "");
        // The foreign rows hold -1 in D1, so they can be told from the task's own rows, which hold
        // 7.
        ASSERT_EQ(sqlite3(other, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                 "INSERT INTO SAMPLE_5 (STIME, TVAR, TVAL, D1) SELECT i, '', '', -1 FROM n"),
                  "");
        // Saved after the copy was made: they go with the file replaced.
        take();
        take();
        ASSERT_TRUE(task_->saveToDB());
        // Two rows taken for the next save.
        take();
        take();
        c.replace();
        ASSERT_TRUE(task_->saveToDB());
        // The counts are 2|2 for the removed file, 5|5 for the copy with its 3 rows, and 2002|2
        // for the other file, whose own rows do not hold 7.
        EXPECT_EQ(sqlite3(kFile, "SELECT COUNT(*), SUM(D1 = 7) FROM SAMPLE_5"),
                  std::to_string(c.ownRows + 2) + "|" + std::to_string(c.ownRows == 2000 ? 2 : c.ownRows + 2) + "\n");
        EXPECT_EQ(sqlite3(kFile, "PRAGMA integrity_check"), "ok\n");
        // And the save after that too.
        take();
        ASSERT_TRUE(task_->saveToDB());
        EXPECT_EQ(sqlite3(kFile, "SELECT COUNT(*) FROM SAMPLE_5"), std::to_string(c.ownRows + 3) + "\n");
        task_.reset();
        // Closing drops the handle on this case's file before the next case deletes it; the object
        // itself stays registered.
        if (db::IDatabase* open = db::DBMgr::isDbConnected(kFile)) open->close();
    }
}

TEST_F(SampleDb, ValueRules) {
    IVariable* text = addVar("Text", 2, "12.5");
    addVar("Dtext", 13);
    addVar("I", 0, "2");
    addVar("F", 1, "1.5");
    addVar("L", 3, "-9");
    vm_->reg(new NotANumber("Nan"));
    ASSERT_NE(makeTask("Text,I,F,L,nosuch,Nan"), nullptr);
    // The text "12.5" looks like a number, so factor 10 and offset 1 would give 126 if the type
    // were ignored.
    task_->setScaling(text, 10, 1);  // never applies to text
    // The value is multiplied first and then shifted: 2 * 1.5 + 0.25 is 3.25, the cell checked in
    // live row 1.
    task_->setScaling(vm_->get("I"), 1.5, 0.25);
    take();
    // The new pair replaces the old one: 2 * 2 + 0 is 4.
    task_->setScaling(vm_->get("I"), 2, 0);  // replaced, not added
    take();
    struct Case {
        const char* column;
        const char* cell;
    } const cases[] = {{"D1", "12.5"}, {"D2", "4"}, {"D3", "1.5"}, {"D4", "-9"}, {"D5", ""}, {"D6", ""}};
    for (const Case& c : cases) EXPECT_EQ(live(0, c.column), c.cell) << c.column;
    EXPECT_EQ(live(1, "D2"), "3.25");
    ASSERT_TRUE(task_->saveToDB());
    // quote() tells text, numbers and NULL apart. The INTEGER column D2 keeps 3.25, because SQLite
    // converts to an integer only when nothing is lost.
    EXPECT_EQ(sqlite3(kFile, "SELECT quote(D1), quote(D2), quote(D3), quote(D4), quote(D5), quote(D6) FROM SAMPLE_5 "
                             "ORDER BY SID"),
              "'12.5'|4|1.5|-9|NULL|NULL\n'12.5'|3.25|1.5|-9|NULL|NULL\n");
}

TEST_F(SampleDb, AFileMadeForOtherTypesKeepsGettingWhatItStoredBefore) {
    // A file from before the variables changed type: its columns keep their
    // declared types, and every value is stored as its text would be.
    addVar("Was", 0, "8");
    addVar("Int", 0, "-7");
    addVar("Any", 0, "0");
    addVar("Num", 0, "12");
    // The table is there before the task's first save, and CREATE TABLE IF NOT EXISTS leaves it as
    // it is. Its types differ on purpose from the INTEGER columns the task would declare.
    ASSERT_EQ(sqlite3(kFile, "CREATE TABLE SAMPLE_5 (SID INTEGER PRIMARY KEY AUTOINCREMENT, STIME TEXT, TVAR NULL, "
                             "TVAL NULL, D1 TEXT, D2 BIGINT, D3, D4 NUMERIC)"),
              "");
    ASSERT_NE(makeTask("Was,Int,Any,Num"), nullptr);
    take();
    ASSERT_TRUE(task_->saveToDB());
    take();  // the second save goes through the kept statement
    ASSERT_TRUE(task_->saveToDB());
    const std::string t0 = std::to_string(zel_test::localMs(2024, 3, 5, 9, 0, 0));
    // SQLite's column affinity decides: the TEXT columns keep '8' and the time as text, BIGINT and
    // NUMERIC turn their text into numbers, and D3, without a type, keeps the text '0'.
    const std::string row = "'" + t0 + "'|'8'|-7|'0'|12\n";
    EXPECT_EQ(sqlite3(kFile, "SELECT quote(STIME), quote(D1), quote(D2), quote(D3), quote(D4) FROM SAMPLE_5"),
              row + row);
}

// An integer text beyond 64 bits in a value cell is stored as the file
// stores that text, never as the 0 of a failed parse.
TEST_F(SampleDb, AnIntegerBeyondSixtyFourBitsIsStoredAsItsText) {
    addVar("Level", 0, "7");
    ASSERT_NE(makeTask("Level"), nullptr);
    // The first two lie one step outside the signed 64-bit range, the third is its largest value.
    // SQLite stores the outer two as REAL and the last as INTEGER.
    for (const char* text : {"9223372036854775808", "-9223372036854775809", "9223372036854775807"}) {
        take();
        // The row just taken is row 0, and its cell is overwritten before the save reads it.
        ASSERT_TRUE(task_->liveTable()->setValue(0, 4, std::string(text)));  // D1
    }
    ASSERT_TRUE(task_->saveToDB());
    // In the order taken (a batch is written newest first).
    EXPECT_EQ(sqlite3(kFile, "SELECT typeof(D1), D1 > 9.2e18 OR D1 < -9.2e18 FROM SAMPLE_5 ORDER BY SID DESC"),
              "real|1\nreal|1\ninteger|1\n");
}

TEST_F(SampleDb, RowCounterAndLiveTableLimit) {
    addVar("A", 0, "1");
    ASSERT_NE(makeTask("A"), nullptr);
    int notified = 0;
    // Counts the notifications of the live table. The direct connection runs the slot inside the
    // notifying call, so the count is complete as soon as the loop ends.
    struct Counter : ZelObject {
        int* n;
        void hit(ZelObject*, IVariable*) { ++*n; }
    } counter;
    counter.n = &notified;
    task_->liveTable()->changed.connect(&counter, &Counter::hit, CONNECT_DIRECT);
    for (int i = 0; i < DSTaskBaseHandler::kLiveRows; ++i) take();
    EXPECT_EQ(notified, DSTaskBaseHandler::kLiveRows);  // one notification per row
    EXPECT_EQ(task_->liveTable()->size(), 5000);
    // The first row taken has sunk to the bottom; the next take must drop exactly this one.
    EXPECT_EQ(live(4999, "SID"), "1");
    take();  // the 5001st pushes the oldest out
    EXPECT_EQ(task_->liveTable()->size(), 5000);
    EXPECT_EQ(live(0, "SID"), "5001");
    EXPECT_EQ(live(4999, "SID"), "2");

    // The accessor returns a reference, so the test can jump close to the wrap. The next rows get
    // 1000000, 1000001 and then 2, so a live SID can come round again and does not identify a row
    // for good.
    SampleTaskAccess::rowCounter(*task_) = 999999;
    take();
    take();
    take();
    EXPECT_EQ(live(2, "SID"), "1000000");
    EXPECT_EQ(live(1, "SID"), "1000001");
    EXPECT_EQ(live(0, "SID"), "2");
}

TEST_F(SampleDb, RowCap) {
    addVar("A", 0, "1");
    struct Case {
        const char* limit;
        int rows;          // after 8 inserts
        const char* first; // smallest SID left
        // With cap 8, the eighth insert reaches the count and deletes SIDs 1 and 2: 6 rows are
        // left, starting at 3. With cap 3 the trigger exists, but a quarter of 3 rounds down to 0
        // and nothing is deleted. Caps of 0 and below make no trigger.
        bool trigger;
    } const cases[] = {{"8", 6, "3", true}, {"3", 8, "1", true}, {"0", 8, "1", false}, {"-5", 8, "1", false}};
    for (const Case& c : cases) {
        // The connection goes before its file, so that each case makes a new file with its own
        // trigger or none.
        db::DBMgr::remove(db::DBMgr::isDbConnected(kFile));
        ::unlink(kFile);
        ::unlink("data/SAMPLE_5.db-wal");
        ::unlink("data/SAMPLE_5.db-shm");
        // The cap is part of the definition, so the row of the previous case must not be found
        // again.
        clearSamples();
        ASSERT_NE(makeTask("A", "0", c.limit), nullptr);
        // One row per save, so the trigger runs after each single insert.
        for (int i = 0; i < 8; ++i) {
            take();
            ASSERT_TRUE(task_->saveToDB());
        }
        EXPECT_EQ(sqlite3(kFile, "SELECT COUNT(*), MIN(SID) FROM SAMPLE_5"),
                  std::to_string(c.rows) + "|" + c.first + "\n")
            << c.limit;
        EXPECT_EQ(sqlite3(kFile, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"),
                  c.trigger ? "1\n" : "0\n")
            << c.limit;
    }
}

TEST_F(SampleDb, ViewShowsLocalTime) {
    addVar("A", 0, "1");
    for (const char* zone : {"Asia/Shanghai", "Europe/Berlin"}) {
        // The view converts the time when it is read, in the zone of the reading process. The zone
        // therefore has to hold for the tool as well as for the task.
        zel_test::ScopedTz tz(zone);
        db::DBMgr::remove(db::DBMgr::isDbConnected(kFile));
        ::unlink(kFile);
        clearSamples();
        ASSERT_NE(makeTask("A"), nullptr);
        // 9:30 in winter and in summer time.
        for (int month : {3, 7}) {
            // The 250 ms vanish in the view, since STIME / 1000 is an integer division.
            setLocal(2024, month, 5, 9, 30, 0, 250);
            take();
        }
        ASSERT_TRUE(task_->saveToDB());
        // July was taken last and is written first, as SID 1, so descending order puts March on
        // top.
        EXPECT_EQ(sqlite3(kFile, "SELECT STIME FROM SAMPLE_5_V ORDER BY SID DESC"),
                  "2024-03-05 09:30:00\n2024-07-05 09:30:00\n")
            << zone;
        // The bounds are local midnight and the last millisecond of 5 March, as stored in STIME.
        // They take in the March row and leave out the July one.
        const int64_t start = zel_test::localMs(2024, 3, 5, 0, 0, 0);
        const int64_t end = zel_test::localMs(2024, 3, 5, 23, 59, 59, 999);
        EXPECT_EQ(sqlite3(kFile, "SELECT COUNT(*) FROM SAMPLE_5 WHERE STIME >= " + std::to_string(start) +
                                     " AND STIME <= " + std::to_string(end)),
                  "1\n");
    }
}

TEST_F(SampleDb, FailedSavesKeepTheirRows) {
    addVar("A", 0, "1");
    ASSERT_NE(makeTask("A"), nullptr);
    // A folder at the file's path makes opening the database fail.
    ASSERT_EQ(::mkdir(kFile, 0755), 0);
    take();
    take();
    {
        StdoutCapture out;
        EXPECT_FALSE(task_->saveToDB());
        EXPECT_NE(out.take().find("[zel sample] the sample DB is null\n"), std::string::npos);
    }
    // Rows of a failed save stay unsaved, so the next save picks them up: these two and the one
    // taken below make 3.
    EXPECT_EQ(live(0, "SAVED"), "0");
    EXPECT_EQ(live(1, "SAVED"), "0");
    ASSERT_EQ(::rmdir(kFile), 0);
    take();
    ASSERT_TRUE(task_->saveToDB());
    EXPECT_EQ(sqlite3(kFile, "SELECT COUNT(*) FROM SAMPLE_5"), "3\n");

    // A batch that the database rolls back.
    ASSERT_EQ(sqlite3(kFile, "CREATE TRIGGER refuse BEFORE INSERT ON SAMPLE_5 WHEN NEW.D1 = 9 "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              "");
    // The refused 9 is the older of the two rows. Written newest first, the 1 goes in before the 9
    // is refused, so a count still at 3 proves that the whole batch was undone.
    vm_->get("A")->set("9");
    take();
    vm_->get("A")->set("1");
    take();
    EXPECT_FALSE(task_->saveToDB());
    EXPECT_EQ(sqlite3(kFile, "SELECT COUNT(*) FROM SAMPLE_5"), "3\n");
    EXPECT_EQ(live(0, "SAVED"), "0");
    EXPECT_EQ(live(1, "SAVED"), "0");
    ASSERT_EQ(sqlite3(kFile, "DROP TRIGGER refuse"), "");
    ASSERT_TRUE(task_->saveToDB());
    // The three rows saved earlier come first, then the batch newest first: the 1, then the 9.
    EXPECT_EQ(sqlite3(kFile, "SELECT group_concat(D1, ',') FROM (SELECT D1 FROM SAMPLE_5 ORDER BY SID)"),
              "1,1,1,1,9\n");
    EXPECT_EQ(live(0, "SAVED"), "1");
    EXPECT_EQ(live(1, "SAVED"), "1");
}

TEST_F(SampleDb, DailyRowsGoToTheFileOfTheirDay) {
    addVar("A", 0, "1");
    ASSERT_NE(makeTask("A", "3"), nullptr);
    // Two rows on either side of midnight, saved together afterwards. Each must go to the file of
    // the day in its STIME, not of the day of the save.
    setLocal(2024, 3, 5, 23, 59, 58);
    take();
    vm_->get("A")->set("2");
    setLocal(2024, 3, 6, 0, 0, 1);
    take();
    setLocal(2024, 3, 6, 0, 0, 2);
    ASSERT_TRUE(task_->saveToDB());
    EXPECT_EQ(sqlite3("./data/20240305_SAMPLE_5.db", "SELECT STIME, D1 FROM SAMPLE_5"),
              std::to_string(zel_test::localMs(2024, 3, 5, 23, 59, 58)) + "|1\n");
    EXPECT_EQ(sqlite3("./data/20240306_SAMPLE_5.db", "SELECT STIME, D1 FROM SAMPLE_5"),
              std::to_string(zel_test::localMs(2024, 3, 6, 0, 0, 1)) + "|2\n");
    // A daily file has no row cap.
    EXPECT_EQ(sqlite3("./data/20240306_SAMPLE_5.db", "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"),
              "0\n");
    // Only today's file stays open, until the day is over.
    EXPECT_EQ(db::DBMgr::isDbConnected("./data/20240305_SAMPLE_5.db")->getDb(), nullptr);
    EXPECT_NE(db::DBMgr::isDbConnected("./data/20240306_SAMPLE_5.db")->getDb(), nullptr);
    setLocal(2024, 3, 7, 0, 0, 1);
    // There is nothing new to write, yet the save still closes the file of the day that has ended.
    ASSERT_TRUE(task_->saveToDB());
    EXPECT_EQ(db::DBMgr::isDbConnected("./data/20240306_SAMPLE_5.db")->getDb(), nullptr);
}

}  // namespace
