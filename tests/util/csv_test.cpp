/*
 * Checks CSV export from SQLite files and from in-memory tables, and CSV import back into tables,
 * by comparing file bytes, result codes and error texts. The tests share a fixture with a
 * temporary folder, in which helpers build small databases through a connection of their own; the
 * export is then given just the path. Expected bytes come from literals, from a row generator or,
 * for the large case, from a second plain implementation that steps one statement. Several tests
 * put known content into the target file or table first, so that a failure that changes it is
 * noticed.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <list>
#include <string>

#include "db/DBMgr.h"
#include "db/internal/DBSqlite.h"
#include "support/TestSupport.h"
#include "type/TTable.h"
#include "util/Debug.h"
#include "util/FileUtil.h"

using namespace zel::util;
using zel::data::TTable;
using zel_test::readFile;
using zel_test::writeFile;

namespace {

// Fixture that gives a test its own folder, database builders and the expected export text.
class CsvTest : public ::testing::Test {
protected:
    // The last error string outlives a test, so it is cleared here; a text found later was then
    // set by the running test.
    void SetUp() override { DEBUG::setLastErrorString(""); }
    std::string at(const std::string& name) const { return dir_.file(name); }
    // Runs the statements on a database file of its own connection.
    void sql(const std::string& file, std::list<std::string> statements) {
        zel::db::DBSqlite db;
        // An ASSERT leaves just this helper, which has to return void for it; the calling test
        // goes on after the recorded failure.
        ASSERT_TRUE(db.connect(file, "", "", "", 0));
        ASSERT_TRUE(db.execute(statements)) << db.errMsg;
    }
    // Table t(id, name) holding `rows` rows "i,name_i".
    std::string dbWithRows(int rows) {
        // The counter keeps two databases with the same row count apart: asking twice for 0 rows
        // gives rows0_1.db and rows0_2.db, not one file in which CREATE TABLE would fail the
        // second time.
        const std::string file = at("rows" + std::to_string(rows) + "_" + std::to_string(++made_) + ".db");
        // The recursive part yields x = 1 before its limit is looked at, so for 0 rows the last
        // condition, "0 > 0", is what keeps the table empty.
        sql(file, {"CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT)",
                   "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
                       std::to_string(rows) + ") INSERT INTO t SELECT x, 'name_' || x FROM c WHERE " +
                       std::to_string(rows) + " > 0"});
        return file;
    }
    // The bytes an export of dbWithRows(rows) must have, LF line ends included; 2 rows give
    // "id,name\n1,name_1\n2,name_2\n".
    static std::string expectedRows(int rows) {
        std::string text = "id,name\n";
        for (int i = 1; i <= rows; ++i) text += std::to_string(i) + ",name_" + std::to_string(i) + "\n";
        return text;
    }
    // Files of the test folder that an export writes before renaming them.
    int temporaryFiles() const {
        // Adds 1 for a name that contains ".tmp" anywhere. A folder that cannot be opened counts
        // as 0, the same as one without such files.
        int n = 0;
        if (DIR* d = opendir(dir_.path().c_str())) {
            while (dirent* e = readdir(d)) n += std::string(e->d_name).find(".tmp") != std::string::npos;
            closedir(d);
        }
        return n;
    }
    zel_test::TempDir dir_;
    int made_ = 0;
};

TEST_F(CsvTest, ExportsWholeTablesAndViewsAcrossPages) {
    // The counts lie just below, on and just above multiples of 500, where paging could lose a
    // row, repeat one or write an empty last page.
    for (int rows : {1, 499, 500, 1000, 1001}) {
        const std::string db = dbWithRows(rows);
        // A successful export must leave the error string as it got it.
        std::string error = "untouched";
        EXPECT_TRUE(FileUtil::exportDB2CSV(db, "t", at("out.csv"), error)) << rows << ": " << error;
        EXPECT_EQ(error, "untouched");
        EXPECT_EQ(readFile(at("out.csv")), expectedRows(rows)) << rows;
    }
    const std::string db = dbWithRows(1001);
    sql(db, {"CREATE VIEW v AS SELECT id, name FROM t"});
    std::string error;
    EXPECT_TRUE(FileUtil::exportDB2CSV(db, "v", at("view.csv"), error)) << error;
    EXPECT_EQ(readFile(at("view.csv")), expectedRows(1001));
    // In this form the query supplies the rows, here ids 1 to 3, while the table name is still
    // passed.
    EXPECT_TRUE(FileUtil::exportDB2CSV(db, "t", "SELECT id, name FROM t WHERE id <= 3", at("q.csv"), error));
    EXPECT_EQ(readFile(at("q.csv")), expectedRows(3));
}

// The plain form an export must equal: one statement stepped to its end,
// every cell as text (NULL empty), quoted only when it holds a comma, a
// quote, CR or LF.
std::string stepLoopCsv(const std::string& file, const std::string& select) {
    using namespace zel::db;
    DBSqlite conn;
    if (!conn.connect(file, "", "", "", 0)) return "<no database>";
    sqlite3_stmt* s = nullptr;
    // Length -1 makes SQLite read the statement up to its terminating zero. The bracketed texts
    // returned on failure cannot equal an export, so a broken reference fails the comparison.
    if (dl_sqlite3_prepare_v2(static_cast<sqlite3*>(conn.getDb()), select.c_str(), -1, &s, nullptr) != SQLITE_OK)
        return "<no statement>";
    auto cell = [](const std::string& text) {
        if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
        std::string q = "\"";
        // An inner quote is doubled and the whole cell wrapped: say "hi" becomes "say ""hi""".
        for (char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
        return q + "\"";
    };
    const int cols = dl_sqlite3_column_count(s);
    std::string out;
    // Column names pass through the same quoting as cells, which matters for the name 'Temp, C'.
    for (int i = 0; i < cols; ++i) out += (i ? "," : "") + cell(dl_sqlite3_column_name(s, i));
    out += "\n";
    while (dl_sqlite3_step(s) == SQLITE_ROW) {
        for (int i = 0; i < cols; ++i) {
            // SQLite converts numbers to text here and gives a null pointer for NULL, which must
            // not reach a std::string. NULL and '' both become an empty cell. The pointer holds
            // until the next step, so the text is copied at once.
            const unsigned char* t = dl_sqlite3_column_text(s, i);
            out += (i ? "," : "") + cell(t ? reinterpret_cast<const char*>(t) : "");
        }
        out += "\n";
    }
    // The statement has to go before its connection does.
    dl_sqlite3_finalize(s);
    return out;
}

TEST_F(CsvTest, LargeExportEqualsAStepLoopOverTheView) {
    const std::string db = at("large.db");
    // The note column cycles through six kinds of cell by x % 6: comma, quotes, CR LF, NULL, empty
    // text and plain text, 10000 rows of each. The view adds a computed column and a column name
    // with a comma.
    sql(db, {"CREATE TABLE t(id INTEGER PRIMARY KEY, stamp INTEGER, value REAL, note TEXT)",
             "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 60000) "
             "INSERT INTO t SELECT x, 1700000000000 + x * 100, x * 0.25, CASE x % 6 WHEN 0 THEN 'a,b' "
             "WHEN 1 THEN 'say \"hi\"' WHEN 2 THEN 'l1' || char(13, 10) || 'l2' WHEN 3 THEN NULL "
             "WHEN 4 THEN '' ELSE 'plain' END FROM c",
             "CREATE VIEW v AS SELECT id, datetime(stamp / 1000, 'unixepoch') AS STIME, value AS 'Temp, C', "
             "note FROM t"});
    std::string error;
    ASSERT_TRUE(FileUtil::exportDB2CSV(db, "v", at("large.csv"), error)) << error;
    const std::string expected = stepLoopCsv(db, "SELECT * FROM v");
    // Shows that the reference holds the full data and is not a short failure text.
    ASSERT_GT(expected.size(), 2000000u);
    // Compared with == inside EXPECT_TRUE, so a mismatch does not print two texts of over 2 MB.
    EXPECT_TRUE(readFile(at("large.csv")) == expected) << "the files differ";
    EXPECT_EQ(expected.substr(0, expected.find('\n')), "id,STIME,\"Temp, C\",note");
    EXPECT_EQ(temporaryFiles(), 0);
}

TEST_F(CsvTest, FailuresGiveTheirTexts) {
    const std::string db = dbWithRows(0);
    // In SQL the doubled quote stands for one, so the table is named we"ird name. This database
    // now has a row in t; db0 below keeps an empty t.
    sql(db, {"INSERT INTO t VALUES (1, 'one')", "CREATE TABLE \"we\"\"ird name\"(a)",
             "INSERT INTO \"we\"\"ird name\" VALUES ('w')"});
    const std::string db0 = dbWithRows(0);
    // A file longer than the database engine accepts as a path still exists.
    std::string deep = dir_.path();
    // Each round adds 101 characters and creates one level, as mkdir makes no parents. The single
    // names stay short enough for the file system while the whole path reaches 600 or more.
    while (deep.size() < 600) {
        deep += "/" + std::string(100, 'd');
        mkdir(deep.c_str(), 0755);
    }
    writeFile(deep + "/x.db", "");
    // One row per way to fail, with the exact text expected. The name with quotes must be looked
    // up as plain text: pasted into a condition it would be true for any table. An unknown table
    // is refused even when a valid query comes with it.
    struct Case {
        std::string dbFile, table, query, csvFile, error;
    } cases[] = {
        {at("missing.db"), "t", "", at("a.csv"), "db file is not exist. " + at("missing.db")},
        {db, "t", "", at("missing/a.csv"), "csv file open failed."},
        {deep + "/x.db", "t", "", at("b.csv"), "DB open failed."},
        {db, "nosuch", "", at("c.csv"), "nosuch is not exist."},
        {db, "t' OR '1'='1", "", at("d.csv"), "t' OR '1'='1 is not exist."},
        {db, "nosuch", "SELECT * FROM t", at("e.csv"), "nosuch is not exist."},
        {db, "t", "SELECT * FROM t WHERE id < 0", at("f.csv"), "t has no data."},
        {db0, "t", "", at("g.csv"), "t has no data."},
    };
    // A failed export leaves the previous file as it was (and no temporary
    // file beside it).
    const std::string previous = "previous complete export\n";
    // The folder "missing" must stay absent for its case, so no earlier file can be put there.
    for (const auto& c : cases)
        if (c.csvFile != at("missing/a.csv")) writeFile(c.csvFile, previous);
    for (const auto& c : cases) {
        std::string error;
        zel_test::StdoutCapture out;
        EXPECT_FALSE(FileUtil::exportDB2CSV(c.dbFile, c.table, c.query, c.csvFile, error)) << c.error;
        const std::string printed = out.take();
        EXPECT_EQ(error, c.error);
        // The text goes two ways, to the caller's string and to the last error string, and both
        // must agree.
        EXPECT_EQ(DEBUG::getLastErrorString(), c.error);
        if (c.dbFile == at("missing.db")) {
            // Standard output must hold this one line and nothing else.
            EXPECT_EQ(printed, "[zel export]" + c.error + "\n");
        }
        if (c.csvFile != at("missing/a.csv")) {
            EXPECT_EQ(readFile(c.csvFile), previous) << "left as it was: " << c.error;
        }
    }
    EXPECT_EQ(temporaryFiles(), 0);
    std::string error;
    EXPECT_TRUE(FileUtil::exportDB2CSV(db, "we\"ird name", at("w.csv"), error)) << error;
    EXPECT_EQ(readFile(at("w.csv")), "a\nw\n");

    // 1001 rows make about 13 KB of CSV. Writes to /dev/full fail with "no space left", and a
    // single row may sit in a buffer until the file is closed, so both sizes are tried.
    const std::string big = dbWithRows(1001);
    EXPECT_FALSE(FileUtil::exportDB2CSV(big, "t", "/dev/full", error));
    EXPECT_EQ(error, "Failed to write to CSV file");
    EXPECT_EQ(DEBUG::getLastErrorString(), "Failed to write to CSV file");
    EXPECT_FALSE(FileUtil::exportDB2CSV(dbWithRows(1), "t", "/dev/full", error)) << "noticed at close";
}

TEST_F(CsvTest, SpecialCellsAreQuotedAndReadBack) {
    const std::string db = at("special.db");
    sql(db, {"CREATE TABLE s(k, v)", "INSERT INTO s VALUES ('comma', 'a,b')",
             "INSERT INTO s VALUES ('quote', 'say \"hi\"')", "INSERT INTO s VALUES ('lf', 'l1\nl2')",
             "INSERT INTO s VALUES ('crlf', 'r1\r\nr2')", "INSERT INTO s VALUES ('null', NULL)",
             "INSERT INTO s VALUES ('', '')"});
    std::string error;
    ASSERT_TRUE(FileUtil::exportDB2CSV(db, "s", at("s.csv"), error)) << error;
    // NULL and '' are written alike, as nothing between separators. The last row has two empty
    // cells and is a lone comma, which keeps it from being a blank line that the import would
    // skip.
    EXPECT_EQ(readFile(at("s.csv")),
              "k,v\ncomma,\"a,b\"\nquote,\"say \"\"hi\"\"\"\nlf,\"l1\nl2\"\ncrlf,\"r1\r\nr2\"\nnull,\n,\n");

    TTable table("tbl", "", "");
    ASSERT_EQ(FileUtil::importTableFromFile(table, at("s.csv")), 0);
    ASSERT_EQ(table.size(), 6);
    EXPECT_EQ(table.getColumnNames(), (std::vector<std::string>{"k", "v"}));
    // Column v in insertion order; the NULL of the fifth row comes back as empty text.
    const char* values[] = {"a,b", "say \"hi\"", "l1\nl2", "r1\r\nr2", "", ""};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(table.getValue(i, 1), values[i]) << i;

    // And back out of the table: the same bytes.
    ASSERT_EQ(FileUtil::exportTableToFile(table, at("again.csv"), true), 0);
    EXPECT_EQ(readFile(at("again.csv")), readFile(at("s.csv")));
}

TEST_F(CsvTest, TableExportOverwriteAndFailures) {
    TTable table("tbl", "", "");
    table.set("id,name\n1,one\n2,two");
    const std::string f = at("t.csv");
    writeFile(f, "previous");
    // Without overwrite an existing file is kept and the result is still 0, so the file content is
    // what tells a skip from a write.
    EXPECT_EQ(FileUtil::exportTableToFile(table, f, false), 0);
    EXPECT_EQ(readFile(f), "previous") << "skipped";
    EXPECT_EQ(FileUtil::exportTableToFile(table, f, true), 0);
    EXPECT_EQ(readFile(f), "id,name\n1,one\n2,two\n") << "plain cells: plain bytes";
    EXPECT_EQ(FileUtil::exportTableToFile(table, at("new.csv"), false), 0);
    EXPECT_EQ(readFile(at("new.csv")), readFile(f));

    TTable empty("e", "", "");
    // A header without rows is a valid table for this export, whereas the database export reports
    // "has no data" for an empty one.
    empty.set("a,b");
    EXPECT_EQ(FileUtil::exportTableToFile(empty, at("header.csv"), true), 0);
    EXPECT_EQ(readFile(at("header.csv")), "a,b\n");

    EXPECT_EQ(FileUtil::exportTableToFile(table, at("missing/x.csv"), true), 1);
    EXPECT_EQ(FileUtil::exportTableToFile(table, "/dev/full", true), 1) << "a failed write is not success";
}

TEST_F(CsvTest, KilledExportLeavesThePreviousFile) {
    // So many rows keep the export busy long enough to be caught in the middle.
    const std::string db = dbWithRows(200000);
    const std::string out = at("big.csv");
    const std::string previous = "previous complete export\n";
    writeFile(out, previous);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string error;
        FileUtil::exportDB2CSV(db, "t", out, error);
        // Ends the child on the spot: returning would run the rest of the test and the fixture's
        // cleanup a second time, on the parent's folder.
        _exit(0);
    }
    // Killed while the new file is being written.
    const bool writing = zel_test::waitFor([&] { return temporaryFiles() > 0; }, std::chrono::seconds(20));
    // SIGKILL cannot be handled, so no cleanup code runs in the child and a half-written temporary
    // file may stay. The child is killed and reaped before the checks, so none is left running if
    // they fail.
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(writing) << "the export never started writing";
    // Had the export finished first, the target would already be replaced and the check below
    // would say nothing about an interruption.
    EXPECT_TRUE(WIFSIGNALED(status)) << "the export ended before it was killed";
    EXPECT_EQ(readFile(out), previous);

    // A whole export then replaces it (and takes no leftover for its own).
    std::string error;
    ASSERT_TRUE(FileUtil::exportDB2CSV(dbWithRows(3), "t", out, error)) << error;
    EXPECT_EQ(readFile(out), expectedRows(3));
}

TEST_F(CsvTest, ImportResults) {
    mkdir(at("dir").c_str(), 0755);
    writeFile(at("empty.csv"), "");
    writeFile(at("blank.csv"), "\n");
    writeFile(at("ok.csv"), "a,b\r\n1,2\r\n\r\n3,4\r\n");
    TTable table("tbl", "", "");
    // One column "keep" with the single cell "me", a marker that shows whether a failed import
    // touched the table.
    table.set("keep\nme");
    // Result 1 is a path that does not give a readable regular file, 3 a file without content,
    // where a lone line end counts as none.
    struct Case {
        std::string path;
        int result;
    } cases[] = {{at("dir"), 1}, {at("missing.csv"), 1}, {"/dev/null", 1}, {at("empty.csv"), 3},
                 {at("blank.csv"), 3}};
    for (const auto& c : cases) EXPECT_EQ(FileUtil::importTableFromFile(table, c.path), c.result) << c.path;
    EXPECT_EQ(table.getValue(0, 0), "me") << "failed imports leave the table alone";

    // A row wider than 4096 fields or a cell above 1 MiB: refused, told,
    // the table unchanged (30 MB of commas once took a minute and 3 GB).
    writeFile(at("wide.csv"), "a\n" + std::string(30000000, ','));
    // The cell is 1048577 characters long, one more than 1 MiB.
    writeFile(at("huge-cell.csv"), "a\n\"" + std::string((1 << 20) + 1, 'x') + "\"");
    for (const char* name : {"wide.csv", "huge-cell.csv"}) {
        EXPECT_EQ(FileUtil::importTableFromFile(table, at(name)), 4) << name;
        EXPECT_EQ(table.getValue(0, 0), "me") << name;
        EXPECT_EQ(DEBUG::getLastErrorString().rfind("CSV line 2: ", 0), 0u) << DEBUG::getLastErrorString();
    }

    // The same table that survived the failures is now replaced, columns and rows.
    EXPECT_EQ(FileUtil::importTableFromFile(table, at("ok.csv")), 0);
    EXPECT_EQ(table.getColumnNames(), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(table.size(), 2) << "empty line skipped";
    EXPECT_EQ(table.getRow(1), (std::vector<std::string>{"3", "4"})) << "trailing CR stripped";
}

// A UTF-8 byte-order mark at the start (as spreadsheet programs write it)
// is not part of the first column's name; elsewhere it is text.
TEST_F(CsvTest, ImportDropsALeadingByteOrderMark) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        std::string text;
        int result;
        // The columns and the first cell are compared for result 0 only; "mark only" leaves them
        // empty, because nothing remains once the mark is dropped.
        std::vector<std::string> columns;
        std::string firstCell;
    };
    const std::vector<Case> cases = {
        {"mark then header", bom + "id,name\r\n1,one\r\n", 0, {"id", "name"}, "1"},
        {"no mark", "id,name\n1,one\n", 0, {"id", "name"}, "1"},
        {"mark only", bom, 3, {}, ""},
        {"mark inside a cell stays", "id,name\n" + bom + "1,one\n", 0, {"id", "name"}, bom + "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(at("bom.csv"), c.text);
        TTable table("tbl", "", "");
        EXPECT_EQ(FileUtil::importTableFromFile(table, at("bom.csv")), c.result);
        if (c.result != 0) continue;
        EXPECT_EQ(table.getColumnNames(), c.columns);
        ASSERT_EQ(table.size(), 1);
        EXPECT_EQ(table.getValue(0, 0), c.firstCell);
        // With the mark left in the name, looking up "id" would miss the column although a printed
        // header looks right.
        EXPECT_EQ(table.getValue(0, "id"), c.firstCell) << "the first column is found by its name";
    }
}

// What the library exports it imports again exactly, also when the first
// cell starts with a byte-order mark: written quoted, it is not the mark the
// import drops.
// A table exported and imported again: what was written comes back, or
// both ends say the table is empty. Blank lines are as empty as an empty
// file (the imported-into table keeps its content).
TEST_F(CsvTest, EmptyTablesAndBlankFilesAgree) {
    // The unnamed column has to be written as a quoted empty name. A bare line end would read back
    // as a blank file, result 3, and the column would be lost.
    const struct {
        const char* name;
        std::string table;  // the table's text form; "" for no columns
        std::string file;   // what the export writes
        int import;         // the import's result
    } cases[] = {
        {"no columns", "", "", 3},
        {"columns, no rows", "a,b", "a,b\n", 0},
        {"one unnamed column, no rows", "\"\"", "\"\"\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTable table("tbl", "", "");
        // Without a call to set the table has no columns at all, which is the first case.
        if (!c.table.empty()) table.set(c.table);
        ASSERT_EQ(FileUtil::exportTableToFile(table, at("round.csv"), true), 0);
        EXPECT_EQ(readFile(at("round.csv")), c.file);
        TTable back("back", "", "");
        back.set("keep\nme");
        EXPECT_EQ(FileUtil::importTableFromFile(back, at("round.csv")), c.import);
        if (c.import != 0) {
            EXPECT_EQ(back.getValue(0, 0), "me");
            continue;
        }
        EXPECT_EQ(back.getColumnNames(), table.getColumnNames());
        EXPECT_EQ(back.size(), 0);
    }
    // LF, CR LF, a lone CR and a mix: line ends alone give result 3, whatever their kind.
    for (const char* blank : {"\n\n", "\r\n\r\n\r\n", "\r", "\n\r\n\n"}) {
        writeFile(at("blank.csv"), blank);
        TTable back("back", "", "");
        back.set("keep\nme");
        EXPECT_EQ(FileUtil::importTableFromFile(back, at("blank.csv")), 3) << testing::PrintToString(blank);
        EXPECT_EQ(back.getValue(0, 0), "me");
    }
}

TEST_F(CsvTest, ExportThenImportIsExactForCellsStartingWithTheMark) {
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        const char* name;
        std::string table;  // the table's text form
    } cases[] = {
        {"a first column named with the mark first", bom + "id,name\n1,one"},
        {"a first column named the mark alone", bom + "\nx"},
        {"the mark alone, no rows", bom},
        {"a later cell starting with the mark", "id,name\n" + bom + "1," + bom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTable table("tbl", "", "");
        table.set(c.table);
        ASSERT_EQ(FileUtil::exportTableToFile(table, at("mark.csv"), true), 0);
        // Compares the first three bytes. A first cell that begins with the mark is quoted, so the
        // file opens with a quote character and the mark comes second.
        EXPECT_NE(readFile(at("mark.csv")).compare(0, 3, bom), 0) << "the file does not start with the mark";
        TTable back("back", "", "");
        ASSERT_EQ(FileUtil::importTableFromFile(back, at("mark.csv")), 0);
        EXPECT_EQ(back.getColumnNames(), table.getColumnNames());
        // Equal sizes are required first, as the loop uses the row numbers of one table on both.
        ASSERT_EQ(back.size(), table.size());
        for (int r = 0; r < table.size(); ++r) EXPECT_EQ(back.getRow(r), table.getRow(r)) << r;
    }
}

TEST_F(CsvTest, CachedConnectionSurvivesTheExport) {
    const std::string file = dbWithRows(3);
    // Puts a connection to the same file into the registry. The export must work beside it without
    // closing or replacing it.
    zel::db::IDatabase* cached = zel::db::DBMgr::getdb(file, 0, file, 3306, "", "", "");
    ASSERT_NE(cached, nullptr);
    std::string error;
    ASSERT_TRUE(FileUtil::exportDB2CSV(file, "t", at("c.csv"), error)) << error;
    // The same arguments must give the same pointer, and the lookup by key must still find it; the
    // query and the insert then show that the connection is usable.
    EXPECT_EQ(zel::db::DBMgr::getdb(file, 0, file, 3306, "", "", ""), cached);
    EXPECT_EQ(zel::db::DBMgr::isDbConnected(zel::db::DBMgr::registryKey(file, 0, file, 3306, "", "")), cached);
    TTable result("", "", "");
    cached->query("SELECT COUNT(*) FROM t", &result);
    EXPECT_EQ(result.getValue(0, 0), "3");
    EXPECT_TRUE(cached->execute("INSERT INTO t VALUES (4, 'name_4')")) << cached->errMsg;
    // The registry outlives this test, so the entry is taken out before the folder with its
    // database goes.
    zel::db::DBMgr::remove(cached);
}

}  // namespace
