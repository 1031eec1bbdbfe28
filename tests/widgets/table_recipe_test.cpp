// The table widget as recipe editor over real recipes in ./data/default.db:
// the record operations and their renumbering, the selection a move keeps,
// saving, and the recipe's CSV file (round trip with commas, quotes and line
// breaks, header-only, CRLF, missing, empty and unreadable files, names that
// would leave ./data) with the boxes the user sees.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "RecipeKit.h"
#include "WidgetKit.h"
#include "base/Constants.h"
#include "support/TestSupport.h"
#include "type/TRecipe.h"
#include "util/Debug.h"
#include "widgets/LVTable.h"
#include "widgets/ZELTable.h"

using namespace zel_test;
using zel::ZELTable;
using zel::data::TRecipe;

namespace {

const std::string kExportOk = "_L(\"导出成功\")";
const std::string kExportFailed = "_L(\"导出失败\")";
const std::string kImportOk = "_L(\"导入成功\")";
const std::string kImportFailed = "_L(\"导入失败\")";
const std::string kNoFile = "_L(\"文件不存在\")";
const std::string kEmptyFile = "_L(\"文件内容为空\")";

// The rows as "cell|cell|...\n" lines.
std::string recipeRows(zel::data::TTable& t) {
    std::string out;
    for (int r = 0; r < t.size(); ++r) {
        const std::vector<std::string> row = t.getRow(r);
        for (size_t c = 0; c < row.size(); ++c) out += (c ? "|" : "") + row[c];
        out += "\n";
    }
    return out;
}

class TableRecipe : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        font_ = std::make_unique<BuiltinDefaultFont>();
        vars()->add("trA", 1, "{}");
        vars()->add("trB", 2, "{}");
    }
    void TearDown() override {
        table_.reset();  // before its recipes
        recipes_.clear();
        font_.reset();
        WidgetTest::TearDown();
    }
    // A new recipe (columns A bound to trA and B bound to trB) with the
    // records, shown by a new table widget.
    TRecipe* recipe(const std::vector<std::vector<std::string>>& records) {
        const std::string name = "trRecipe" + std::to_string(++made_);
        recipes_.push_back(std::make_unique<KitRecipe>(
            name, std::vector<KitRecipe::Column>{{"A", "trA", -1}, {"B", "trB", -1}}, records));
        TRecipe* r = recipes_.back()->get();
        table_ = std::make_unique<ZELTable>(kitRuntime(), nullptr, "t");
        table_->setMainArg(0, 0, 400, 300, "LID,No,40;LNAME,Name,120;A,A,80;B,B,80", 5, true, 4);
        EXPECT_EQ(table_->rcpBind(name), 1);
        return r;
    }
    std::vector<std::string> boxTexts() {
        std::vector<std::string> out;
        for (const auto& b : pages().boxes) {
            EXPECT_EQ(b->shown, 1) << b->text;
            out.push_back(b->text);
        }
        return out;
    }

    std::unique_ptr<BuiltinDefaultFont> font_;
    std::vector<std::unique_ptr<KitRecipe>> recipes_;
    std::unique_ptr<ZELTable> table_;
    static int made_;
};

int TableRecipe::made_ = 0;

const std::vector<std::vector<std::string>> kThree = {{"a", "1.5", "x"}, {"b", "2.5", "y"}, {"c", "3.5", "z"}};
// As loaded: LID is the database's key, 1 to 3.
const char* const kThreeLoaded = "1|a|1.5|x\n2|b|2.5|y\n3|c|3.5|z\n";

// ------------------------------------------------------------------ record operations

TEST_F(TableRecipe, RecordOperationsRenumberAndKeepTheSelection) {
    constexpr int kNone = 65535;
    enum Op { Add, Insert, Copy, Del, Up, Down };
    struct Case {
        Op op;
        int selected;  // kNone: no row selected
        int result;    // -1: the operation returns nothing
        const char* rows;
        int selectedAfter;
    };
    const Case cases[] = {
        {Add, kNone, 1, "0|a|1.5|x\n1|b|2.5|y\n2|c|3.5|z\n3||0.00|0.00\n", kNone},
        {Insert, 1, 1, "0|a|1.5|x\n1||0.00|0.00\n2|b|2.5|y\n3|c|3.5|z\n", 1},
        {Insert, 0, 1, "0||0.00|0.00\n1|a|1.5|x\n2|b|2.5|y\n3|c|3.5|z\n", 0},
        {Copy, 1, 1, "0|a|1.5|x\n1|b|2.5|y\n2|c|3.5|z\n3|1|2.5|y\n", 1},
        {Del, 1, 1, "0|a|1.5|x\n1|c|3.5|z\n", 1},
        {Del, 2, 1, "0|a|1.5|x\n1|b|2.5|y\n", kNone},
        {Up, 2, -1, "0|a|1.5|x\n1|c|3.5|z\n2|b|2.5|y\n", 1},
        {Down, 0, -1, "0|b|2.5|y\n1|a|1.5|x\n2|c|3.5|z\n", 1},
        // Refusals change nothing: LID stays the database's key.
        {Insert, kNone, 0, kThreeLoaded, kNone},
        {Copy, kNone, 0, kThreeLoaded, kNone},
        {Del, kNone, 0, kThreeLoaded, kNone},
        {Up, 0, -1, kThreeLoaded, 0},
        {Up, kNone, -1, kThreeLoaded, kNone},
        {Down, 2, -1, kThreeLoaded, 2},
        {Down, kNone, -1, kThreeLoaded, kNone},
    };
    for (const Case& c : cases) {
        const std::string what = "op " + std::to_string(c.op) + " on row " + std::to_string(c.selected);
        TRecipe* r = recipe(kThree);
        ASSERT_NE(r, nullptr);
        if (c.selected != kNone) table_->setSelected(c.selected);
        int result = -1;
        switch (c.op) {
        case Add: result = table_->rcpAdd(); break;
        case Insert: result = table_->rcpInsert(); break;
        case Copy: result = table_->rcpCopy(); break;
        case Del: result = table_->rcpDel(); break;
        case Up: table_->moveUp(); break;
        case Down: table_->moveDown(); break;
        }
        pump();
        EXPECT_EQ(result, c.result) << what;
        EXPECT_EQ(recipeRows(*r), c.rows) << what;
        EXPECT_EQ(table_->getSelectedRow(), c.selectedAfter) << what;
        // The grid shows the recipe as it now is.
        for (int row = 0; row < r->size(); ++row) {
            EXPECT_EQ(table_->bodyGrid()->getCellValue(row, 0), r->getValue(row, 0)) << what;
            EXPECT_EQ(table_->bodyGrid()->getCellValue(row, 1), r->getValue(row, 1)) << what;
        }
    }
}

TEST_F(TableRecipe, AddToEmptyAndNarrowRecipesAndRefusalsWithoutARecipe) {
    TRecipe* r = recipe({});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(table_->rcpAdd(), 1);
    EXPECT_EQ(table_->rcpAdd(), 1);
    EXPECT_EQ(recipeRows(*r), "0||0.00|0.00\n1||0.00|0.00\n");

    // Only LID and LNAME (the manager makes no such recipe; a project's
    // database may hold one).
    zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    ASSERT_TRUE(db->execute("CREATE TABLE RCP_NARROW (LID INTEGER PRIMARY KEY AUTOINCREMENT, LNAME TEXT)"));
    auto* narrow = new TRecipe(nullptr, "trNarrow", "RCP_NARROW", "", "", nullptr);
    vars()->reg(narrow);
    ZELTable t(kitRuntime(), nullptr, "n");
    t.setMainArg(0, 0, 200, 100, "LNAME,Name,120", 3, true, 4);
    ASSERT_EQ(t.rcpBind("trNarrow"), 1);
    EXPECT_EQ(t.rcpAdd(), 1);
    pump();  // the grid follows the recipe: one row to select
    t.setSelected(0);
    EXPECT_EQ(t.rcpInsert(), 1);
    EXPECT_EQ(recipeRows(*narrow), "0|\n1|\n");

    // Another table variable: the recipe operations refuse, moving works
    // and keeps the first column's values (they are data, not record numbers).
    zel::data::TTable plain("trPlain", "", "");
    plain.addColumn("N", "", 0);
    plain.addColumn("V", "", 0);
    plain.addRow(std::vector<std::string>{"7", "first"});
    plain.addRow(std::vector<std::string>{"8", "second"});
    ZELTable p(kitRuntime(), nullptr, "p");
    p.setMainArg(0, 0, 200, 100, "N,N,50;V,V,80", 3, true, 15);
    p.bindData(&plain);
    p.setSelected(1);
    EXPECT_EQ(p.rcpAdd(), 0);
    EXPECT_EQ(p.rcpInsert(), 0);
    EXPECT_EQ(p.rcpCopy(), 0);
    EXPECT_EQ(p.rcpDel(), 0);
    EXPECT_EQ(p.rcpSave(), 0);
    EXPECT_FALSE(p.rcpExportAs("plain.csv"));
    EXPECT_FALSE(p.rcpImport("plain.csv"));
    EXPECT_TRUE(pages().boxes.empty());
    p.moveUp();
    pump();
    EXPECT_EQ(recipeRows(plain), "8|second\n7|first\n");
    EXPECT_EQ(p.getSelectedRow(), 0);
    p.disBindData();
}

TEST_F(TableRecipe, SaveWritesTheEditedRecordsToTheDatabase) {
    TRecipe* r = recipe(kThree);
    ASSERT_NE(r, nullptr);
    table_->setSelected(0);
    ASSERT_EQ(table_->rcpDel(), 1);
    ASSERT_EQ(table_->rcpAdd(), 1);
    EXPECT_EQ(table_->rcpSave(), 1);
    r->drawData(false);
    EXPECT_EQ(recipeRows(*r), "0|b|2.5|y\n1|c|3.5|z\n2||0.00|0.00\n");
}

// ------------------------------------------------------------------ recipe files

TEST_F(TableRecipe, ExportThenImportGivesTheSameRecords) {
    TRecipe* r = recipe({{"plain", "1.5", "x"}, {"a,b", "2", "say \"hi\""}, {"two\nlines", "3", ""}});
    ASSERT_NE(r, nullptr);
    const std::string before = recipeRows(*r);
    ASSERT_TRUE(table_->rcpExportAs("round.csv"));
    // Only the values that need it are quoted; the header names the
    // variables bound to the columns.
    EXPECT_EQ(readFile("./data/round.csv"),
              "序号,配方名,trA,trB\n"
              "1,plain,1.5,x\n"
              "2,\"a,b\",2,\"say \"\"hi\"\"\"\n"
              "3,\"two\nlines\",3,\n");
    table_->setSelected(0);
    ASSERT_EQ(table_->rcpDel(), 1);
    ASSERT_TRUE(table_->rcpImport("round.csv"));
    EXPECT_EQ(recipeRows(*r), before);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{kExportOk, kImportOk}));
}

TEST_F(TableRecipe, HeaderOfColumnsWithoutAVariableAndAQuotedRecipeName) {
    KitRecipe kit("tr O'Brien", {{"A", "trC", 1}, {"B", "", 0}}, {{"one", "1", "2"}});
    TRecipe* r = kit.get();
    ASSERT_NE(r, nullptr);
    ZELTable t(kitRuntime(), nullptr, "t");
    t.setMainArg(0, 0, 400, 300, "LNAME,Name,120", 5, true, 4);
    ASSERT_EQ(t.rcpBind("tr O'Brien"), 1);
    ASSERT_TRUE(t.rcpExportAs("obrien.csv"));
    EXPECT_EQ(readFile("./data/obrien.csv"), "序号,配方名,trC,B\n1,one,1,2\n");
}

TEST_F(TableRecipe, ImportedLinesAndTheirMessages) {
    // The header as the export writes it.
    const std::string h = "序号,配方名,trA,trB";
    const std::string failed = "Import failed\n";
    struct Case {
        const char* what;
        std::string content;  // "-": no file
        bool result;
        std::string box;
        const char* rows;  // null: unchanged
        const char* warned;  // null: no WARN line; else what it names
    };
    const Case cases[] = {
        {"CRLF and a final empty line", h + "\r\n5,p,1,2\r\n6,q,3,4\r\n\r\n", true, kImportOk, "5|p|1|2\n6|q|3|4\n",
         nullptr},
        {"no final line end, an empty text", h + "\n0,p,1,\n1,q,3,4", true, kImportOk, "0|p|1|\n1|q|3|4\n", nullptr},
        // The columns named by their titles in the table, or by their own
        // names; a spreadsheet's byte-order mark before them.
        {"a header of the titles", "No,Name,A,B\n0,p,1,x\n", true, kImportOk, "0|p|1|x\n", nullptr},
        {"a header of the column names", "LID, LNAME ,A,B\n0,p,1,x\n", true, kImportOk, "0|p|1|x\n", nullptr},
        {"a byte-order mark", "\xEF\xBB\xBF" + h + "\n0,p,1,x\n", true, kImportOk, "0|p|1|x\n", nullptr},
        // What is not the recipe's whole changes nothing: no record after
        // the header (the recipe would be emptied), no header (the first
        // recipe would be lost and the others moved up a place), one record
        // number twice.
        {"the header only", h + "\n", false, failed + "Line 2: no recipe", nullptr, "line 2"},
        {"no header", "0,p,1,x\n1,q,3,y\n", false, failed + "Line 1: no header", nullptr, "line 1"},
        {"a header of another recipe", "序号,配方名,trA,trC\n0,p,1,x\n", false, failed + "Line 1: no header", nullptr,
         "line 1"},
        {"one record number twice", h + "\n3,p,1,x\n4,q,2,y\n3,r,2,z\n", false,
         failed + "Line 4, column No: recipe number 3 twice", nullptr, "line 4, column LID"},
        // The database keeps the record number as an integer: "01" is the 1
        // of another record, and a text that is no number could not be
        // saved.
        {"one record number written twice otherwise", h + "\n1,p,1,x\n01,q,2,y\n", false,
         failed + "Line 3, column No: recipe number 1 twice", nullptr, "line 3, column LID"},
        {"a record number that is none", h + "\n1,p,1,x\nx1,q,2,y\n", false,
         failed + "Line 3, column No: not a number", nullptr, "line 3, column LID"},
        // A field the recipe has no column for would be lost: nothing is
        // imported, and the first such record is named by the line it
        // begins on (a quoted line feed and an empty line before it).
        {"a record longer than the recipe", h + "\n7,\"a\nb\",1,2\n\n8,c,3,4\n9,b,2,3,extra,more\n10,c,1,2,x\n",
         false, failed + "Line 6: wrong number of fields", nullptr, "line 6"},
        // Every record is checked against the columns before the recipe
        // changes: the whole file is refused, naming the first record and
        // field that do not fit, and the recipe keeps its records.
        {"a short record", h + "\n0,p,1,x\n1,q,3\n2,r,4,z\n", false, failed + "Line 3: wrong number of fields",
         nullptr, "line 3: it has 3 fields"},
        {"no number in a number column", h + "\n0,p,1,x\n1,q,abc,y\n", false,
         failed + "Line 3, column A: not a number", nullptr, "line 3, column A"},
        {"a hexadecimal number", h + "\n0,p,0x1A,x\n", false, failed + "Line 2, column A: not a number", nullptr,
         "line 2, column A"},
        {"an exponent", h + "\n0,p,5e1,x\n", false, failed + "Line 2, column A: not a number", nullptr,
         "line 2, column A"},
        {"a decimal comma", h + "\n0,p,\"12,5\",x\n", false, failed + "Line 2, column A: not a number", nullptr,
         "line 2, column A"},
        {"an empty number", h + "\n0,p,,x\n", false, failed + "Line 2, column A: not a number", nullptr,
         "line 2, column A"},
        {"beyond the column's limits", h + "\n0,p,1,x\n1,q,100.5,y\n", false,
         failed + "Line 3, column A: outside the limits", nullptr, "line 3, column A"},
        {"missing", "-", false, kNoFile, nullptr, nullptr},
        {"empty", "", false, kEmptyFile, nullptr, nullptr},
        {"only a line end", "\n", false, kEmptyFile, nullptr, nullptr},
        {"only empty lines", "\r\n\n\r\n", false, kEmptyFile, nullptr, nullptr},
    };
    const int level = zel::util::DEBUG::level();
    const bool where = zel::util::DEBUG::showFileLine();
    zel::util::DEBUG::set(2, true);
    zel::IVariable* language = vars()->get(zel::constant::SysVar::Language);
    ASSERT_NE(language, nullptr);
    language->set(std::string("en_US"));
    for (const Case& c : cases) {
        pages().reset();
        TRecipe* r = recipe(kThree);
        ASSERT_NE(r, nullptr);
        table_->setCellLimits("A", 0, 100);
        ::unlink("./data/in.csv");
        if (c.content != "-") writeFile("./data/in.csv", c.content);
        StdoutCapture out;
        EXPECT_EQ(table_->rcpImport("in.csv"), c.result) << c.what;
        const std::string log = out.take();
        EXPECT_EQ(boxTexts(), std::vector<std::string>{c.box}) << c.what;
        EXPECT_EQ(recipeRows(*r), c.rows ? c.rows : kThreeLoaded) << c.what;
        EXPECT_EQ(occurrences(log, "WARN:"), c.warned ? 1 : 0) << c.what << "\n" << log;
        if (c.warned) {
            EXPECT_NE(log.find("in.csv"), std::string::npos) << log;
            EXPECT_NE(log.find(c.warned), std::string::npos) << log;
        }
    }
    language->set(std::string("zh_CN"));
    zel::util::DEBUG::set(level, where);
}

TEST_F(TableRecipe, NamesThatLeaveTheDataFolderAndFilesThatCannotBeUsed) {
    TRecipe* r = recipe(kThree);
    ASSERT_NE(r, nullptr);
    writeFile("./outside.csv", "序号,配方名,trA,trB\n9,evil,0,0\n");
    ASSERT_EQ(::mkdir("./data/folder.csv", 0755), 0);
    for (const char* name : {"../outside.csv", "sub/in.csv", "", "folder.csv"}) {
        pages().reset();
        EXPECT_FALSE(table_->rcpImport(name)) << name;
        EXPECT_EQ(boxTexts(), std::vector<std::string>{kNoFile}) << name;
        pages().reset();
        EXPECT_FALSE(table_->rcpExportAs(name)) << name;
        EXPECT_EQ(boxTexts(), std::vector<std::string>{kExportFailed}) << name;
    }
    EXPECT_EQ(readFile("./outside.csv"), "序号,配方名,trA,trB\n9,evil,0,0\n");
    EXPECT_EQ(recipeRows(*r), kThreeLoaded);
    ::rmdir("./data/folder.csv");
    ::unlink("./outside.csv");

    // A file that is there but cannot be read (root reads it anyway).
    if (::geteuid() != 0) {
        writeFile("./data/locked.csv", "序号,配方名,trA,trB\n9,locked,0,0\n");
        ASSERT_EQ(::chmod("./data/locked.csv", 0), 0);
        pages().reset();
        EXPECT_FALSE(table_->rcpImport("locked.csv"));
        EXPECT_EQ(boxTexts(), std::vector<std::string>{kImportFailed});
        EXPECT_EQ(recipeRows(*r), kThreeLoaded);
        ::unlink("./data/locked.csv");
    }
}

}  // namespace
