// Browse mode of the history trend over real sample files: the page query,
// loading in pages, showing a window with its labels and zoom, and paging
// with the background steps run one by one by a step executor.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/IVarManager.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/SampleMgrHelper.h"
#include "support/TestSupport.h"
#include "type/TVchar.h"
#include "widgets/BrowseModeOperate.h"
#include "widgets/ZELHistoryTrend.h"
#include "widgets/ZELLabel.h"
#include "widgets/internal/BrowseLauncher.h"

using namespace zel_test;
using zel::BrowseModeInfo;
using zel::BrowseModeOperate;

namespace {

// 2024-05-06 00:00:00 UTC.
constexpr int64_t kDay = 1714953600000LL;
constexpr int64_t kSec = 1000;

zel::db::IDatabase* sampleDb(const std::string& sid) {
    return zel::op::SampleMgrHelper::getSampleDB(sid, "", 0, "", false, 0);
}

// A sample table of `columns` value columns holding (time, values...) rows.
void makeSamples(const std::string& sid, int columns, const std::vector<std::vector<int64_t>>& rows) {
    zel::db::IDatabase* s = sampleDb(sid);
    ASSERT_NE(s, nullptr);
    const std::string table = "SAMPLE_" + sid;
    s->execute("DROP TABLE IF EXISTS " + table);
    std::string create = "CREATE TABLE " + table + " (STIME INTEGER";
    for (int i = 1; i <= columns; ++i) create += ", D" + std::to_string(i) + " TEXT";
    ASSERT_TRUE(s->execute(create + ")")) << s->errMsg;
    std::list<std::string> inserts;
    for (const std::vector<int64_t>& r : rows) {
        std::string sql = "INSERT INTO " + table + " VALUES (";
        for (size_t i = 0; i < r.size(); ++i) sql += (i ? ", " : "") + std::to_string(r[i]);
        inserts.push_back(sql + ")");
    }
    if (!inserts.empty()) {
        ASSERT_TRUE(s->execute(inserts)) << s->errMsg;
    }
}

// Forwards to a real connection and records the statements it is given.
class CountingDb : public zel::db::IDatabase {
public:
    explicit CountingDb(zel::db::IDatabase* real) : real_(real) {}
    bool connect(std::string h, std::string u, std::string p, std::string d, int port) override {
        return real_->connect(h, u, p, d, port);
    }
    bool insert(std::string sql) override { return real_->insert(sql); }
    bool execute(std::string sql) override { return real_->execute(sql); }
    bool execute(std::list<std::string>& sqls) override { return real_->execute(sqls); }
    zel::data::TTable query(std::string sql) override {
        queries.push_back(sql);
        if (onQuery) onQuery(sql);
        return real_->query(sql);
    }
    void query(std::string sql, zel::data::TTable* out) override {
        queries.push_back(sql);
        real_->query(sql, out);
    }
    bool close() override { return real_->close(); }
    void* getDb() override { return real_->getDb(); }
    void* getStatement(std::string sql) override { return real_->getStatement(sql); }
    void closeStatment() override { real_->closeStatment(); }
    void begin_transaction() override { real_->begin_transaction(); }
    void commit_transaction() override { real_->commit_transaction(); }
    void rollback_transaction() override { real_->rollback_transaction(); }
    uint8_t getDBType() override { return real_->getDBType(); }

    std::vector<std::string> queries;
    std::function<void(const std::string&)> onQuery;

private:
    zel::db::IDatabase* real_;
};

// The text after the last "OFFSET ".
std::string offsetOf(const std::string& sql) {
    const size_t at = sql.rfind("OFFSET ");
    return at == std::string::npos ? std::string() : sql.substr(at + 7);
}

class BrowseMode : public WidgetTest {
protected:
    ScopedTz utc{"UTC0"};
};

}  // namespace

TEST_F(BrowseMode, PageQueryText) {
    BrowseModeInfo w;
    w.table = "SAMPLE_b1";
    w.endTime = kDay + 100 * kSec;
    w.step = 1000;
    w.points = 100;
    w.pageSize = 512;
    const std::string one =
        "WITH RECURSIVE\t\t\tlast_time_cte AS (\t\t\t\tSELECT MAX(STIME) AS last_time, "
        "MIN((MAX(STIME)-MIN(STIME))/1000+1,100) AS row_cnt FROM SAMPLE_b1 WHERE STIME<=1714953700000"
        " \t\t\t),\t\t\ttime_series_cte(generated_time, step, rowcnt) AS (\t\t\t\tSELECT last_time - (row_cnt - 1) * "
        "1000"
        ", 0, row_cnt\t\t\t\tFROM last_time_cte\t\t\t\tUNION ALL\t\t\t\tSELECT generated_time + 1000"
        ", step + 1, rowcnt\t\t\t\tFROM time_series_cte\t\t\t\tWHERE step < (rowcnt - 1)\t\t\t)\t\t\tSELECT\t\t\t\t"
        "datetime(ts.generated_time / 1000, 'unixepoch', 'localtime')  AS STIME,\t"
        "COALESCE(s.D1, 2147483647) AS D1"
        "\tFROM time_series_cte ts\t\t\tLEFT JOIN SAMPLE_b1 s ON ts.generated_time = s.STIME\t\t\t"
        "ORDER BY ts.generated_time LIMIT  512 OFFSET 0";
    EXPECT_EQ(w.makeQuerySql(0), one);

    w.seriesCount = 3;
    w.step = 250;
    const std::string three = w.makeQuerySql(2);
    EXPECT_NE(three.find("/250+1,100) AS row_cnt"), std::string::npos) << three;
    const std::string tail =
        "AS STIME,\tCOALESCE(s.D1, 2147483647) AS D1,COALESCE(s.D2, 2147483647) AS D2,"
        "COALESCE(s.D3, 2147483647) AS D3\tFROM time_series_cte ts\t\t\tLEFT JOIN SAMPLE_b1 s ON ts.generated_time = "
        "s.STIME\t\t\tORDER BY ts.generated_time LIMIT  512 OFFSET 1024";
    ASSERT_GE(three.size(), tail.size());
    EXPECT_EQ(three.substr(three.size() - tail.size()), tail);
}

// The grid over a real sample file: it ends at the newest sample at or
// before the end time, matches samples only at exactly a grid time, and
// gives one row without a time over a table with nothing in range.
TEST_F(BrowseMode, PageQueryOverASampleFile) {
    makeSamples("b2", 2,
                {{kDay, 10, 11},
                 {kDay + 1000, 20, 21},
                 {kDay + 2000, 30, 31},
                 {kDay + 3001, 40, 41},  // 1 ms off the grid
                 {kDay + 4000, 50, 51},
                 {kDay + 9000, 90, 91}});  // after the end
    struct Case {
        const char* what;
        int64_t end;
        uint16_t points;
        std::vector<std::string> times;
        std::vector<int32_t> d1, d2;
    } cases[] = {
        {"every point since the first sample",
         kDay + 4500,
         10,
         {"2024-05-06 00:00:00", "2024-05-06 00:00:01", "2024-05-06 00:00:02", "2024-05-06 00:00:03",
          "2024-05-06 00:00:04"},
         {10, 20, 30, 2147483647, 50},
         {11, 21, 31, 2147483647, 51}},
        {"the newest three",
         kDay + 4999,
         3,
         {"2024-05-06 00:00:02", "2024-05-06 00:00:03", "2024-05-06 00:00:04"},
         {30, 2147483647, 50},
         {31, 2147483647, 51}},
        {"nothing at or before the end", kDay - 1, 3, {""}, {2147483647}, {2147483647}},
    };
    for (const Case& c : cases) {
        BrowseModeInfo w;
        w.table = "SAMPLE_b2";
        w.database = sampleDb("b2");
        w.seriesCount = 2;
        w.step = 1000;
        w.points = c.points;
        w.pageSize = 512;
        w.endTime = c.end;
        w.prepareData();
        EXPECT_EQ(w.times, c.times) << c.what;
        ASSERT_EQ(w.values.size(), 2u) << c.what;
        EXPECT_EQ(w.values[0], c.d1) << c.what;
        EXPECT_EQ(w.values[1], c.d2) << c.what;
        EXPECT_FALSE(w.loading) << c.what;
    }
}

// A window of N points is read in pages of L rows: one query per page.
TEST_F(BrowseMode, LoadsInPages) {
    std::vector<std::vector<int64_t>> rows;
    for (int i = 0; i < 1200; ++i) rows.push_back({kDay + i * kSec, i});
    makeSamples("b3", 1, rows);
    struct Case {
        uint16_t points;
        uint64_t pageSize;
        std::vector<std::string> offsets;
        size_t loaded;
    } cases[] = {
        {1000, 512, {"0", "512"}, 1000},
        {512, 512, {"0"}, 512},
        {10, 0, {}, 0},  // no rows per page: nothing to read
    };
    for (const Case& c : cases) {
        CountingDb db(sampleDb("b3"));
        BrowseModeInfo w;
        w.table = "SAMPLE_b3";
        w.database = &db;
        w.step = 1000;
        w.points = c.points;
        w.pageSize = c.pageSize;
        w.endTime = kDay + 2000 * kSec;
        w.prepareData();
        std::vector<std::string> offsets;
        for (const std::string& q : db.queries) offsets.push_back(offsetOf(q));
        EXPECT_EQ(offsets, c.offsets) << c.points << "/" << c.pageSize;
        ASSERT_EQ(w.times.size(), c.loaded);
        if (c.loaded) {
            EXPECT_EQ(w.values[0].back(), 1199);
            EXPECT_EQ(w.values[0].front(), static_cast<int>(1200 - c.loaded));
        }
    }
}
