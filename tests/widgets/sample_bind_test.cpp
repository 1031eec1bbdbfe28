// test-labels: threads
// Binding sample tables to widgets: only tables take them (a chart is
// accepted and gets nothing), an unknown sample or a missing day shows the
// shared blank view, a table gets the page size the table widget shows, and
// the views stay with the sampling manager when the widget goes. A test
// widget of the table type stands in where the seam's page size is the
// point; the last case binds the table widget itself.
#include <gtest/gtest.h>

#include <memory>

#include "WidgetKit.h"
#include "base/IVarManager.h"
#include "base/internal/Wiring.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/DSTaskTriHandler.h"
#include "op/SampleMgr.h"
#include "type/TTableView.h"
#include "util/DateUtil.h"
#include "widgets/LVTable.h"
#include "widgets/ZELTable.h"
#include "widgets/ZELWidgetTypes.h"

using zel::base::internal::Wiring;
using zel::op::SampleMgr;

namespace {

class Typed : public zel_test::TestWidget {
public:
    Typed(const std::string& id, uint8_t type) : TestWidget(nullptr, id) { setType(type); }
};

int pageSizeOfSeven(zel::ZELWidget*) { return 7; }

class SampleBind : public zel_test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
        ASSERT_NE(db, nullptr);
        db->execute("DROP TABLE IF EXISTS S_SAMPLES");
        ASSERT_TRUE(db->execute("CREATE TABLE S_SAMPLES (SID INTEGER, SNAME TEXT, STBL TEXT, MODE INTEGER, "
                                "PERIOD INTEGER, VARS TEXT, STORERULE INTEGER, STORELIMIT INTEGER)"));
        ASSERT_TRUE(db->execute("INSERT INTO S_SAMPLES VALUES (5, 'five', 'SAMPLE_5', 0, 1000, '', 0, 0), "
                                "(6, 'six', 'SAMPLE_6', 1, 0, '', 0, 0), (7, 'seven', 'SAMPLE_7', 0, 1000, '', 3, 0)"));
        mgr_ = SampleMgr::getInstance(zel_test::kitRuntime());
        ASSERT_TRUE(SampleMgr::load(0));
        previous_ = Wiring::installTablePageSize(&pageSizeOfSeven);
        font_ = std::make_unique<zel_test::BuiltinDefaultFont>();
        // Rows of today in the single file of sample 5.
        zel::db::IDatabase* file = zel::db::DBMgr::getdb("./data/SAMPLE_5.db", 0, "./data/SAMPLE_5.db", 0, "", "", "");
        ASSERT_NE(file, nullptr);
        file->execute("DROP TABLE IF EXISTS SAMPLE_5");
        ASSERT_TRUE(file->execute("CREATE TABLE SAMPLE_5 (SID INTEGER PRIMARY KEY AUTOINCREMENT, STIME INTEGER)"));
        const int64_t noon = zel::util::DateUtil::getMsTimeStamp2(zel::util::DateUtil::today(), 12, 0, 0, 0);
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(file->execute("INSERT INTO SAMPLE_5 (STIME) VALUES (" + std::to_string(noon + i) + ")"));
    }
    void TearDown() override {
        font_.reset();
        Wiring::installTablePageSize(previous_);
        SampleMgr::destroy(zel_test::kitRuntime());
        WidgetTest::TearDown();
    }
    SampleMgr* mgr_ = nullptr;
    Wiring::TablePageSize previous_ = nullptr;
    std::unique_ptr<zel_test::BuiltinDefaultFont> font_;
};

TEST_F(SampleBind, WhichWidgetsGetWhat) {
    Typed table("tbl", zel::WidgetType::Table);
    Typed label("lbl", zel::WidgetType::Label);
    Typed chart("cht", zel::WidgetType::Chart);
    EXPECT_FALSE(mgr_->bind(nullptr, "5", "", 0, false, true));
    EXPECT_FALSE(mgr_->bind(&table, "", "", 0, false, true));
    EXPECT_EQ(table.getVariable(), nullptr);
    EXPECT_FALSE(mgr_->bind(&label, "5", "", 0, false, true));
    EXPECT_EQ(label.getVariable(), nullptr);
    EXPECT_TRUE(mgr_->bind(&chart, "5", "", 0, false, true));
    EXPECT_EQ(chart.getVariable(), nullptr);

    // An unknown sample, and a daily sample without a file that day.
    for (const char* id : {"9", "7"}) {
        EXPECT_TRUE(mgr_->bind(&table, id, "", 0, false, true)) << id;
        ASSERT_NE(zel::data::TTableView::blankTable, nullptr);
        EXPECT_EQ(table.getVariable(), zel::data::TTableView::blankTable) << id;
        EXPECT_EQ(zel::data::TTableView::blankTable->getName(), "blankTable");
        table.disBindData();
    }

    // The live table of a triggered sample.
    ASSERT_EQ(SampleMgr::vct_DSTaskTriHandler.size(), 1u);
    SampleMgr::vct_DSTaskTriHandler[0]->createTVtable();
    ASSERT_NE(mgr_->get("6", "", 0, true, false), nullptr);
    EXPECT_TRUE(mgr_->bind(&table, "6", "", 0, true, false));
    EXPECT_EQ(table.getVariable(), mgr_->get("6", "", 0, true, false).get());
    table.disBindData();
}

TEST_F(SampleBind, TableGetsItsPageSizeAndTheViewOutlivesIt) {
    zel::data::TTableView* view = nullptr;
    {
        Typed table("tbl", zel::WidgetType::Table);
        ASSERT_TRUE(mgr_->bind(&table, "5", "", 0, false, true));
        view = dynamic_cast<zel::data::TTableView*>(table.getVariable());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->getPageSize(), 7);
        EXPECT_EQ(view->size(), 7);
        EXPECT_EQ(view->getRecordCnt(), 10);
        EXPECT_EQ(view->getValue(0, "SID"), "10");  // newest first
        // The same sample, day and order give the same view, reloaded.
        zel::db::IDatabase* file = zel::db::DBMgr::getdb("./data/SAMPLE_5.db", 0, "./data/SAMPLE_5.db", 0, "", "", "");
        file->execute("INSERT INTO SAMPLE_5 (STIME) VALUES (" +
                      std::to_string(zel::util::DateUtil::getMsTimeStamp2(zel::util::DateUtil::today(), 13, 0, 0, 0)) +
                      ")");
        ASSERT_TRUE(mgr_->bind(&table, "5", "", 0, false, true));
        EXPECT_EQ(table.getVariable(), view);
        EXPECT_EQ(view->getRecordCnt(), 11);
        EXPECT_EQ(view->getValue(0, "SID"), "11");
    }
    // The widget is gone; the view stays cached and alive.
    EXPECT_EQ(mgr_->get("5", "", 0, false, true).get(), view);
    EXPECT_EQ(view->getRecordCnt(), 11);
}

// The table widget itself: the page size comes from the seam it installs,
// the rows show newest first, and the cached view outlives the table.
TEST_F(SampleBind, RealTableWidget) {
    Wiring::installTablePageSize(previous_);  // the table widget's own
    zel::data::TTableView* view = nullptr;
    {
        zel::ZELTable table(zel_test::kitRuntime(), nullptr, "tbl");
        table.setMainArg(0, 0, 300, 200, "SID,S,60", 4, true, 1);
        ASSERT_TRUE(mgr_->bind(&table, "5", "", 0, false, true));
        view = dynamic_cast<zel::data::TTableView*>(table.getVariable());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->getPageSize(), 4);
        zel_test::pump();
        std::vector<std::string> ids;
        for (int r = 0; r < 4; ++r) ids.push_back(table.bodyGrid()->getCellValue(r, 0));
        EXPECT_EQ(ids, (std::vector<std::string>{"10", "9", "8", "7"}));
    }
    EXPECT_EQ(mgr_->get("5", "", 0, false, true).get(), view);
    zel::ZELTable again(zel_test::kitRuntime(), nullptr, "tbl2");
    again.setMainArg(0, 0, 300, 200, "SID,S,60", 2, true, 1);
    ASSERT_TRUE(mgr_->bind(&again, "5", "", 0, false, true));
    EXPECT_EQ(again.getVariable(), view);
    EXPECT_EQ(view->getPageSize(), 2);
    zel_test::pump();
    EXPECT_EQ(again.bodyGrid()->getCellValue(0, 0), "10");
    again.disBindData();
}

}  // namespace
