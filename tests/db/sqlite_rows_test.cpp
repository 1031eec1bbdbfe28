// test-labels: db arm
// One statement run for many rows of bound values: exact values, NULLs, the
// rollback of the whole batch, and a batch inside a transaction already open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DbTestSupport.h"
#include "type/TableDbTestSupport.h"
#include "db/internal/DBSqlite.h"
#include "type/TTable.h"

using zel::db::IDatabase;
using Rows = std::vector<IDatabase::BoundRow>;

namespace {

class SqliteRows : public zel_test::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        db_ = fileDb("./data/rows.db");
        ASSERT_NE(db_, nullptr);
        ASSERT_TRUE(db_->execute("CREATE TABLE T (ID INTEGER PRIMARY KEY, A TEXT, B INTEGER CHECK (B IS NULL OR B < 100))"))
            << db_->errMsg;
    }
    // Every row as "A|typeof(B):B", in ID order.
    std::vector<std::string> rows() {
        zel::data::TTable t("", "", "");
        db_->query("SELECT A, typeof(B) || ':' || ifnull(B, '') FROM T ORDER BY ID", &t);
        std::vector<std::string> out;
        for (int r = 0; r < t.size(); ++r) out.push_back(t.getValue(r, 0) + "|" + t.getValue(r, 1));
        return out;
    }
    const std::string insert_ = "INSERT INTO T (A, B) VALUES (?, ?)";
    IDatabase* db_ = nullptr;
};

TEST_F(SqliteRows, ValuesArriveExactlyAndMissingOnesAreNull) {
    const Rows batch = {
        {std::string("it's"), std::string("7")},
        {std::string("温度"), std::nullopt},
        {std::string("")},  // no value for B: NULL, not the row before's
        {std::string("x'); DROP TABLE T; --"), std::string("42")},
    };
    ASSERT_TRUE(db_->executeRows(insert_, batch)) << db_->errMsg;
    EXPECT_EQ(rows(), (std::vector<std::string>{"it's|integer:7", "温度|null:", "|null:",
                                                "x'); DROP TABLE T; --|integer:42"}));
    EXPECT_FALSE(db_->inTransaction);
    EXPECT_TRUE(db_->executeRows(insert_, Rows{}));
    EXPECT_EQ(rows().size(), 4u);
}

TEST_F(SqliteRows, TheFirstFailingRowUndoesTheWholeBatch) {
    struct Case {
        const char* what;
        Rows batch;
    };
    const Case cases[] = {
        {"a CHECK violation", {{std::string("a"), std::string("1")}, {std::string("b"), std::string("500")}}},
        {"more values than parameters",
         {{std::string("a"), std::string("1")}, {std::string("b"), std::string("2"), std::string("3")}}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(db_->executeRows(insert_, c.batch)) << c.what;
        EXPECT_NE(db_->errCode, 0) << c.what;
        EXPECT_TRUE(rows().empty()) << c.what;
        EXPECT_FALSE(db_->inTransaction) << c.what;
    }
    EXPECT_FALSE(db_->executeRows("INSERT INTO Missing VALUES (?)", Rows{{std::string("1")}}));
    // The connection is usable afterwards.
    EXPECT_TRUE(db_->executeRows(insert_, Rows{{std::string("ok"), std::string("1")}})) << db_->errMsg;
    EXPECT_EQ(rows(), std::vector<std::string>{"ok|integer:1"});
}

TEST_F(SqliteRows, InsideAnOpenTransactionTheBatchLeavesItOpen) {
    db_->begin_transaction();
    ASSERT_TRUE(db_->inTransaction);
    ASSERT_TRUE(db_->execute("INSERT INTO T (A, B) VALUES ('before', 1)"));
    ASSERT_TRUE(db_->executeRows(insert_, Rows{{std::string("batch"), std::string("2")}})) << db_->errMsg;
    EXPECT_TRUE(db_->inTransaction);
    EXPECT_EQ(rows(), (std::vector<std::string>{"before|integer:1", "batch|integer:2"}));
    // Another connection does not see them before the commit.
    zel::db::DBSqlite other;
    ASSERT_TRUE(other.connect("./data/rows.db", "", "", "", 0));
    EXPECT_EQ(scalar(&other, "SELECT COUNT(*) FROM T"), "0");

    // A failing batch undoes itself only.
    EXPECT_FALSE(db_->executeRows(insert_, Rows{{std::string("lost"), std::string("3")},
                                                {std::string("bad"), std::string("1000")}}));
    EXPECT_TRUE(db_->inTransaction);
    EXPECT_EQ(rows(), (std::vector<std::string>{"before|integer:1", "batch|integer:2"}));
    db_->commit_transaction();
    EXPECT_FALSE(db_->inTransaction);
    EXPECT_EQ(rows(), (std::vector<std::string>{"before|integer:1", "batch|integer:2"}));
    EXPECT_EQ(scalar(&other, "SELECT COUNT(*) FROM T"), "2");
}

// Rows laid out one after another, with integers bound as numbers.
IDatabase::BoundRows compact(const std::vector<std::vector<const char*>>& rows, size_t width) {
    IDatabase::BoundRows out(width);
    for (const auto& row : rows)
        for (const char* v : row) {
            if (!v)
                out.addNull();
            else if (v[0] == '#')
                out.addInteger(std::stoll(v + 1));
            else
                out.addText(v);
        }
    return out;
}

TEST_F(SqliteRows, CompactRowsBindIntegersAsNumbersAndTextsAsText) {
    IDatabase::BoundRows batch = compact({{"a", "#7"}, {"#-12", nullptr}, {"it's", "42"}, {"", "#9"}}, 2);
    // Made text afterwards, as a column that keeps texts needs it.
    batch.integerToText(2);
    ASSERT_TRUE(db_->executeRows(insert_, batch)) << db_->errMsg;
    EXPECT_EQ(rows(), (std::vector<std::string>{"a|integer:7", "-12|null:", "it's|integer:42", "|integer:9"}));
    EXPECT_EQ(scalar(db_, "SELECT typeof(A) FROM T WHERE ID = 2"), "text");
    // Compact rows fail and undo as a whole too.
    EXPECT_FALSE(db_->executeRows(insert_, compact({{"b", "#1"}, {"c", "#500"}}, 2)));
    EXPECT_EQ(rows().size(), 4u);
    // A back end of its own gets them as rows.
    zel_test::RecordingDb recording(db_, 0);
    EXPECT_TRUE(static_cast<IDatabase&>(recording).executeRows(insert_, compact({{"d", "#3"}}, 2))) << recording.errMsg;
    EXPECT_EQ(rows().back(), "d|integer:3");
}

TEST_F(SqliteRows, TheStatementKeptBetweenCallsBindsOnlyTheNewRows) {
    ASSERT_TRUE(db_->executeRows(insert_, Rows{{std::string("first"), std::string("1")}})) << db_->errMsg;
    // The same text again: the value left over from the last call is not
    // bound to the parameter this row leaves out.
    ASSERT_TRUE(db_->executeRows(insert_, Rows{{std::string("second")}})) << db_->errMsg;
    // A failing call, then the same text again.
    EXPECT_FALSE(db_->executeRows(insert_, Rows{{std::string("bad"), std::string("500")}}));
    ASSERT_TRUE(db_->executeRows(insert_, Rows{{std::string("third"), std::string("3")}})) << db_->errMsg;
    EXPECT_EQ(rows(), (std::vector<std::string>{"first|integer:1", "second|null:", "third|integer:3"}));

    // The table made again with other columns, behind the kept statement:
    // it follows the new table or fails cleanly, never writes the old shape.
    ASSERT_TRUE(db_->execute("DROP TABLE T"));
    ASSERT_TRUE(db_->execute("CREATE TABLE T (ID INTEGER PRIMARY KEY, B INTEGER, A TEXT)"));
    ASSERT_TRUE(db_->executeRows(insert_, Rows{{std::string("moved"), std::string("4")}})) << db_->errMsg;
    EXPECT_EQ(rows(), std::vector<std::string>{"moved|integer:4"});
    ASSERT_TRUE(db_->execute("DROP TABLE T"));
    ASSERT_TRUE(db_->execute("CREATE TABLE T (ID INTEGER PRIMARY KEY, C TEXT)"));
    EXPECT_FALSE(db_->executeRows(insert_, Rows{{std::string("gone"), std::string("5")}}));
    EXPECT_FALSE(db_->inTransaction);

    // Closing finalizes it: the file reopens and takes rows again.
    ASSERT_TRUE(db_->execute("DROP TABLE T"));
    ASSERT_TRUE(db_->execute("CREATE TABLE T (ID INTEGER PRIMARY KEY, A TEXT, B INTEGER)"));
    ASSERT_TRUE(db_->executeRows(insert_, Rows{{std::string("before close"), std::string("6")}}));
    db_->close();
    ASSERT_TRUE(db_->executeRows(insert_, Rows{{std::string("after close"), std::string("7")}})) << db_->errMsg;
    EXPECT_EQ(rows(), (std::vector<std::string>{"before close|integer:6", "after close|integer:7"}));
}

// A back end without bound rows.
class NoRowsDb : public IDatabase {
public:
    bool connect(std::string, std::string, std::string, std::string, int) override { return true; }
    bool insert(std::string) override { return true; }
    bool execute(std::string) override { return true; }
    bool execute(std::list<std::string>&) override { return true; }
    zel::data::TTable query(std::string) override { return zel::data::TTable("", "", ""); }
    void query(std::string, zel::data::TTable*) override {}
    bool close() override { return true; }
    void* getDb() override { return nullptr; }
    void* getStatement(std::string) override { return nullptr; }
    void closeStatment() override {}
    void begin_transaction() override {}
    void commit_transaction() override {}
    void rollback_transaction() override {}
    uint8_t getDBType() override { return 2; }
};

TEST(SqliteRowsOtherKinds, AnswerFalseWithCodeMinus3) {
    NoRowsDb db;
    EXPECT_FALSE(db.executeRows("INSERT INTO T VALUES (?)", Rows{{std::string("1")}}));
    EXPECT_EQ(db.errCode, -3);
}

}  // namespace
