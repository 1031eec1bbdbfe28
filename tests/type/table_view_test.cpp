// test-labels: type arm
// The paged table view over real SQLite files: counting and paging, bound
// page variables, the statements it builds for each kind of back end, and
// the names of the event tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TableDbTestSupport.h"
#include "base/VarMgrTestSupport.h"
#include "base/internal/VarMgrBase.h"
#include "core/ZelLooper.h"
#include "type/TInt.h"
#include "type/TTableView.h"
#include "type/TVchar.h"

using namespace zel;
using zel::data::TInt;
using zel::data::TTableView;
using zel::data::TVchar;
using zel_test::RecordingDb;
using zel_test::StdoutCapture;

namespace {

// Counts the emissions it receives and remembers their senders.
struct ListenerTableView : ZelObject {
    int n = 0;
    std::vector<ZelObject*> senders;
    void on(ZelObject* sender, IVariable*) {
        ++n;
        senders.push_back(sender);
    }
};

// Runs this thread's looper until every task posted so far ran.
void drain() {
    bool marker = false;
    zel_test::post(ZelLooper::currentLooper(), [&] { marker = true; });
    ASSERT_TRUE(zel_test::runUntil([&] { return marker; }));
}

class View : public zel_test::TableDbTest {
protected:
    void SetUp() override {
        TableDbTest::SetUp();
        numbered("T", 120);
    }
    // A view of `table` keyed by ID with a direct listener.
    std::unique_ptr<TTableView> view(db::IDatabase* db, const std::string& table = "T", const std::string& where = "",
                                     bool desc = false, const std::string& fields = "") {
        auto v = std::make_unique<TTableView>("v", table, "ID", "NAME", db, fields, desc, where);
        v->changed.connect(&listener_, &ListenerTableView::on, CONNECT_DIRECT);
        return v;
    }
    static std::string firstId(TTableView& v) { return v.getValue(0, "ID"); }

    ListenerTableView listener_;
};

TEST_F(View, NewViewCostsNothingUntilSomebodyListens) {
    RecordingDb rec(db_, 0);
    TTableView v("v", "T", "ID", "NAME", &rec, "", false, "");
    EXPECT_EQ(v.type(), 6);
    EXPECT_EQ(v.getPageCnt(), -1);
    EXPECT_EQ(v.getRecordCnt(), -1);
    EXPECT_EQ(v.getPageIndex(), 0);
    EXPECT_EQ(v.getPageSize(), 50);
    EXPECT_EQ(v.size(), 0);
    v.drawData(true);
    v.setPageSize(20);
    v.enDesc(true);
    EXPECT_TRUE(rec.statements().empty());
    EXPECT_EQ(v.size(), 0);
    EXPECT_EQ(v.getPageCnt(), -1);
}

TEST_F(View, PagesThrough120Records) {
    auto v = view(db_);
    v->drawData(true);
    EXPECT_EQ(v->getRecordCnt(), 120);
    EXPECT_EQ(v->getPageCnt(), 3);
    EXPECT_EQ(v->size(), 50);
    EXPECT_EQ(firstId(*v), "1");
    EXPECT_EQ(listener_.n, 1);

    v->navLast();
    EXPECT_EQ(v->getPageIndex(), 2);
    EXPECT_EQ(v->size(), 20);
    EXPECT_EQ(firstId(*v), "101");
    v->navNext();
    EXPECT_EQ(v->getPageIndex(), 2);
    v->navBack();
    EXPECT_EQ(v->getPageIndex(), 1);
    EXPECT_EQ(firstId(*v), "51");
    v->navFirst();
    v->navBack();
    EXPECT_EQ(v->getPageIndex(), 0);
    EXPECT_EQ(firstId(*v), "1");

    // Navigation signals whatever the notify bit says.
    v->setNotifier(false);
    const int before = listener_.n;
    v->navNext();
    EXPECT_EQ(listener_.n, before + 1);
    EXPECT_EQ(firstId(*v), "51");

    // The descending order and a filter apply to the page and the count.
    v->setNotifier(true);
    v->refine("T", "ID > 100");
    v->enDesc(true);
    EXPECT_EQ(v->getRecordCnt(), 20);
    EXPECT_EQ(v->getPageIndex(), 0);
    EXPECT_EQ(firstId(*v), "120");
}

TEST_F(View, IndexPastTheEndIsClampedAndWrittenBack) {
    // Bound variables are borrowed: they outlive the view.
    TInt index("index");
    TInt pages("pages");
    TInt records("records");
    auto v = view(db_);
    v->bindPageIndex(&index);
    v->bindPageCnt(&pages);
    v->bindRecordCnt(&records);
    index.set(5);
    drain();
    EXPECT_EQ(v->getPageIndex(), 2);
    EXPECT_EQ(index.get(0), 2);
    EXPECT_EQ(pages.get(0), 3);
    EXPECT_EQ(records.get(0), 120);
    EXPECT_EQ(firstId(*v), "101");

    // Navigation writes the index too; after disBindAll the variable no
    // longer drives the view but is still written.
    v->navFirst();
    EXPECT_EQ(index.get(0), 0);
    v->disBindAll();
    index.set(1);
    drain();
    EXPECT_EQ(v->getPageIndex(), 0);
    v->navNext();
    EXPECT_EQ(index.get(0), 1);
}

TEST_F(View, PageSizeChangeRescalesTheIndexAndAnswersWithTheSender) {
    numbered("T250", 250);
    TVchar size("size", "");
    size.set("50");
    TInt index("index");
    ListenerTableView sizeEcho;
    ZelObject pager;
    auto v = view(db_, "T250");
    v->bindPageSize(&size);
    v->bindPageIndex(&index);
    index.set(3);
    drain();
    ASSERT_EQ(v->getPageIndex(), 3);
    ASSERT_EQ(firstId(*v), "151");

    size.changed.connect(&sizeEcho, &ListenerTableView::on, CONNECT_DIRECT);
    size.setWith(&pager, "0100");
    drain();
    EXPECT_EQ(v->getPageSize(), 100);
    EXPECT_EQ(v->getPageIndex(), 1);
    EXPECT_EQ(firstId(*v), "101");
    EXPECT_EQ(index.get(0), 1);
    // The view's answer normalises the text and carries the pager's sender.
    EXPECT_EQ(size.toStr(0), "100");
    ASSERT_EQ(sizeEcho.senders.size(), 2u);
    EXPECT_EQ(sizeEcho.senders[1], &pager);

    // Changes the view sent itself are not followed.
    size.setWith(v.get(), "25");
    index.setWith(v.get(), "0");
    drain();
    EXPECT_EQ(v->getPageSize(), 100);
    EXPECT_EQ(v->getPageIndex(), 1);

    // setPageSize does not rescale and writes the size variable.
    v->setPageSize(10);
    EXPECT_EQ(v->getPageIndex(), 1);
    EXPECT_EQ(firstId(*v), "11");
    EXPECT_EQ(size.toStr(0), "10");
}

TEST_F(View, StatementsByBackEndType) {
    struct Case {
        uint8_t type;
        std::string page;
        int rows;
        bool unpagedLine;
    };
    const std::vector<Case> cases = {
        {0, "SELECT * FROM T   ORDER BY ID   LIMIT 50 OFFSET 50", 50, false},
        {1, "SELECT * FROM T   ORDER BY ID   LIMIT 50 OFFSET 50", 50, false},
        {2, "SELECT * FROM T   ORDER BY ID   LIMIT 50 OFFSET 50", 50, false},
        // SQLite cannot run the FETCH form: the page stays empty.
        {3, "SELECT * FROM T   ORDER BY ID  OFFSET 50 ROWS FETCH NEXT 50 ROWS ONLY", 0, false},
        {4, "SELECT * FROM T   ORDER BY ID  ", 120, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        RecordingDb rec(db_, c.type);
        auto v = view(&rec);
        v->navNext();
        rec.clear();
        StdoutCapture out;
        v->drawData(true);
        const std::string printed = out.take();
        const std::vector<std::string> expected = {"SELECT count(*) AS C1 FROM T", c.page};
        EXPECT_EQ(rec.statements(), expected);
        EXPECT_EQ(v->size(), c.rows);
        EXPECT_EQ(printed.find("not support limit offset!\n") != std::string::npos, c.unpagedLine) << printed;
    }
}

TEST_F(View, StatementsWithFieldsFilterAndOrder) {
    RecordingDb rec(db_, 0);
    RecordingDb odbc(db_, 3);
    auto v = view(&rec, "T", "ID > 10", true, "ID,NAME");
    v->drawData(false);
    const std::vector<std::string> expected = {
        "SELECT count(*) AS C1 FROM T WHERE ID > 10",
        "SELECT ID,NAME FROM T  WHERE ID > 10  ORDER BY ID DESC   LIMIT 50 OFFSET 0"};
    EXPECT_EQ(rec.statements(), expected);
    EXPECT_EQ(firstId(*v), "120");

    // The export form: LIMIT/OFFSET whatever the back end, " DESC" closes the
    // order clause.
    v->resetDB(&odbc);
    EXPECT_EQ(v->combineSql(false), "SELECT ID,NAME FROM T  WHERE ID > 10  ORDER BY ID DESC ");
    EXPECT_EQ(v->combineSql(true), "SELECT ID,NAME FROM T  WHERE ID > 10  ORDER BY ID DESC  LIMIT 50 OFFSET 0");
    v->enDesc(false);
    v->refine("T", "");
    v->navLast();
    EXPECT_EQ(v->combineSql(true), "SELECT ID,NAME FROM T   ORDER BY ID  LIMIT 50 OFFSET 100");
}

// The default SQLite database asked for under another kind still pages the
// SQLite way.
TEST_F(View, PagingFollowsTheConnectionNotTheRequestedKind) {
    db::IDatabase* asOdbc = db::DBMgr::getdb("", 3, "", 3306, "", "", "");
    ASSERT_EQ(asOdbc, db_);
    ASSERT_EQ(asOdbc->kind, 3);
    auto v = view(asOdbc);
    v->drawData(true);
    EXPECT_EQ(v->size(), 50);
}

TEST_F(View, EventTablesAndRefine) {
    ASSERT_TRUE(db_->execute("CREATE TABLE S_EVENTS (ID INTEGER, LTIME INTEGER)"));
    ASSERT_TRUE(db_->execute("CREATE TABLE S_WARNING_V_TMP (ID INTEGER, LTIME INTEGER)"));
    ASSERT_TRUE(db_->execute("CREATE TABLE S_EVENTLOG (ID INTEGER, LTIME INTEGER)"));
    ASSERT_TRUE(db_->execute("INSERT INTO S_EVENTS VALUES (1, 5), (2, 6), (3, 7)"));
    ASSERT_TRUE(db_->execute("INSERT INTO S_WARNING_V_TMP VALUES (2, 6), (3, 7)"));
    ASSERT_TRUE(db_->execute("INSERT INTO S_EVENTLOG VALUES (1, 30), (2, 10), (3, 20)"));
    RecordingDb rec(db_, 0);

    auto warnings = view(&rec, "S_WARNING_V", "ID > 1");
    warnings->drawData(true);
    std::vector<std::string> expected = {
        "SELECT count(*) AS C1 FROM S_WARNING_V_TMP WHERE ID > 1",
        "SELECT * FROM S_WARNING_V_TMP  WHERE ID > 1  ORDER BY ID   LIMIT 50 OFFSET 0"};
    EXPECT_EQ(rec.statements(), expected);
    // Counted where the rows are read: S_EVENTS lacks the current-alarm columns.
    EXPECT_EQ(warnings->getRecordCnt(), 2);
    EXPECT_EQ(warnings->size(), 2);

    rec.clear();
    auto log = view(&rec, "S_EVENTLOG");
    log->drawData(true);
    expected = {"SELECT count(*) AS C1 FROM S_EVENTLOG",
                "SELECT * FROM S_EVENTLOG   ORDER BY LTIME   LIMIT 50 OFFSET 0"};
    EXPECT_EQ(rec.statements(), expected);
    EXPECT_EQ(log->getValue(0, "ID"), "2");

    // "NULL" keeps the filter; refine counts and leaves the rows held.
    rec.clear();
    warnings->refine("S_WARNING_V", "NULL");
    expected = {"SELECT count(*) AS C1 FROM S_WARNING_V_TMP WHERE ID > 1"};
    EXPECT_EQ(rec.statements(), expected);
    rec.clear();
    warnings->refine("T", "ID <= 70");
    expected = {"SELECT count(*) AS C1 FROM T WHERE ID <= 70"};
    EXPECT_EQ(rec.statements(), expected);
    EXPECT_EQ(warnings->getRecordCnt(), 70);
    EXPECT_EQ(warnings->getPageCnt(), 2);
    EXPECT_EQ(warnings->size(), 2);
}

// A numbering view is counted in its table while no filter is set: the
// same number, without numbering every row; a filter is on the view's
// columns and is counted there.
TEST_F(View, ACountTableCountsInPlaceOfTheViewWithoutAFilter) {
    ASSERT_TRUE(db_->execute("CREATE VIEW TN AS SELECT ROW_NUMBER() OVER (ORDER BY ID DESC) AS N, ID, NAME FROM T"));
    RecordingDb rec(db_, 0);
    auto v = view(&rec, "TN");
    v->setCountTable("T");
    v->drawData(true);
    std::vector<std::string> expected = {"SELECT count(*) AS C1 FROM T",
                                         "SELECT * FROM TN   ORDER BY ID   LIMIT 50 OFFSET 0"};
    EXPECT_EQ(rec.statements(), expected);
    EXPECT_EQ(v->getRecordCnt(), 120);
    EXPECT_EQ(v->getValue(0, "N"), "120");

    rec.clear();
    v->refine("TN", "N <= 10");
    expected = {"SELECT count(*) AS C1 FROM TN WHERE N <= 10"};
    EXPECT_EQ(rec.statements(), expected);
    EXPECT_EQ(v->getRecordCnt(), 10);

    rec.clear();
    v->refine("TN", "");
    v->setCountTable("");
    v->internalCalc();
    expected = {"SELECT count(*) AS C1 FROM T", "SELECT count(*) AS C1 FROM TN"};
    EXPECT_EQ(rec.statements(), expected);
}

// Navigation before anything was counted counts first, so it never asks for
// the whole of a big table.
TEST_F(View, NavigationBeforeTheFirstCountStaysPaged) {
    numbered("BIG", 100000);
    RecordingDb rec(db_, 0);
    auto v = view(&rec, "BIG");
    v->navLast();
    const std::vector<std::string> log = rec.statements();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "SELECT count(*) AS C1 FROM BIG");
    EXPECT_EQ(log.back(), "SELECT * FROM BIG   ORDER BY ID   LIMIT 50 OFFSET 99950");
    EXPECT_EQ(v->getPageIndex(), 1999);
    EXPECT_EQ(v->size(), 50);

    // Nothing to count (no such table): the first page, still paged.
    rec.clear();
    auto missing = view(&rec, "NOPE");
    missing->navLast();
    EXPECT_EQ(missing->getPageIndex(), 0);
    EXPECT_EQ(missing->getRecordCnt(), 0);
    EXPECT_EQ(missing->getPageCnt(), 0);
    EXPECT_EQ(rec.statements().back(), "SELECT * FROM NOPE   ORDER BY ID   LIMIT 50 OFFSET 0");
    EXPECT_EQ(missing->size(), 0);
}

// Names that are not plain identifiers are quoted: they can name a table but
// never add a statement.
TEST_F(View, OddNamesAreQuoted) {
    ASSERT_TRUE(db_->execute("CREATE TABLE \"my \"\"list\"\"\" (\"key col\" INTEGER, x TEXT)"));
    ASSERT_TRUE(db_->execute("INSERT INTO \"my \"\"list\"\"\" VALUES (2, 'b'), (1, 'a')"));
    RecordingDb rec(db_, 0);
    auto odd = std::make_unique<TTableView>("odd", "my \"list\"", "key col", "x", &rec, "", false, "");
    odd->changed.connect(&listener_, &ListenerTableView::on, CONNECT_DIRECT);
    odd->drawData(true);
    EXPECT_EQ(rec.statements().back(),
              "SELECT * FROM \"my \"\"list\"\"\"   ORDER BY \"key col\"   LIMIT 50 OFFSET 0");
    EXPECT_EQ(odd->getValue(0, "x"), "a");

    auto hostile = view(db_, "T; DROP TABLE T");
    hostile->drawData(true);
    EXPECT_EQ(hostile->size(), 0);
    EXPECT_EQ(hostile->getRecordCnt(), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM T"), "120");
}

TEST_F(View, ClosesItsConnectionUnlessATransactionHoldsIt) {
    RecordingDb first(db_, 0);
    RecordingDb second(db_, 0);
    {
        TTableView v("v", "T", "ID", "NAME", &first, "", false, "");
        v.resetDB(nullptr);
        v.resetDB(&first);
        EXPECT_EQ(first.closes(), 0);
        v.resetDB(&second);
        EXPECT_EQ(first.closes(), 1);
        second.inTransaction = true;
    }
    EXPECT_EQ(second.closes(), 0);
    {
        TTableView v("v", "T", "ID", "NAME", &first, "", false, "");
    }
    EXPECT_EQ(first.closes(), 2);
}

TEST_F(View, CloseLeavesAConnectionInsideATransactionOpen) {
    RecordingDb rec(db_, 0);
    TTableView v("v", "T", "ID", "NAME", &rec, "", false, "");
    rec.inTransaction = true;
    v.close();
    EXPECT_EQ(rec.closes(), 0);
    rec.inTransaction = false;
    v.close();
    EXPECT_EQ(rec.closes(), 1);
    // The next reload opens it again.
    v.changed.connect(&listener_, &ListenerTableView::on, CONNECT_DIRECT);
    v.drawData(true);
    EXPECT_EQ(v.getRecordCnt(), 120);
    EXPECT_EQ(firstId(v), "1");
}

// Every variable that was ever bound lets go of the view when it goes away.
TEST_F(View, DestroyedViewLeavesNoConnectionBehind) {
    TInt sizeA("a"), sizeB("b"), index("i");
    {
        auto v = view(db_);
        v->bindPageSize(&sizeA);
        v->bindPageSize(&sizeB);
        v->bindPageIndex(&index);
    }
    sizeA.set(10);
    sizeB.set(20);
    index.set(1);
    drain();
    EXPECT_EQ(sizeA.changed.connectionCount(), 0u);
    EXPECT_EQ(sizeB.changed.connectionCount(), 0u);
    EXPECT_EQ(index.changed.connectionCount(), 0u);
}

TEST_F(View, VariableManagerMakesViews) {
    zel_test::TestRuntime rt;
    VarMgrBase vm(&rt);
    IVariable* v = vm.add("events", 6, R"({"tblName":"T","key":"ID","label":"NAME","fields":"ID"})");
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->type(), 6);
    auto* view = dynamic_cast<TTableView*>(v);
    ASSERT_NE(view, nullptr);
    view->changed.connect(&listener_, &ListenerTableView::on, CONNECT_DIRECT);
    view->drawData(true);
    EXPECT_EQ(view->getRecordCnt(), 120);
    EXPECT_EQ(view->getColumnNames(), std::vector<std::string>{"ID"});
    view->changed.disconnect(&listener_, &ListenerTableView::on);
}

}  // namespace
