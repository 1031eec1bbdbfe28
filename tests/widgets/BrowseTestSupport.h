#pragma once
// Shared by the browse-mode tests: sample definitions and their files in
// the kit's temporary folder, and a history trend on the kit's runtime that
// records its own reads instead of starting them.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/IVarManager.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/SampleMgrHelper.h"
#include "widgets/BrowseModeOperate.h"
#include "widgets/ZELHistoryTrend.h"
#include "widgets/internal/ZELChartPrivate.h"

namespace zel_test {

// 2024-05-06 00:00:00 UTC.
constexpr int64_t kBrowseDay = 1714953600000LL;

inline zel::db::IDatabase* browseProjectDb() { return zel::db::DBMgr::getdb("", 0, "", 3306, "", "", ""); }

inline zel::db::IDatabase* browseSampleDb(const std::string& sid) {
    return zel::op::SampleMgrHelper::getSampleDB(sid, "", 0, "", false, 0);
}

// S_SAMPLES and S_SAMPLEVARS, empty and made anew: another test of the
// process may have left them with columns of its own. The variable "bt_v"
// the trends show.
inline void resetBrowseDefinitions(zel::IVarManager* vars) {
    zel::db::IDatabase* db = browseProjectDb();
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->execute("DROP TABLE IF EXISTS S_SAMPLES")) << db->errMsg;
    ASSERT_TRUE(db->execute("DROP TABLE IF EXISTS S_SAMPLEVARS")) << db->errMsg;
    ASSERT_TRUE(db->execute("CREATE TABLE S_SAMPLES (SID TEXT, PERIOD INTEGER, STOREPLACE INTEGER, "
                            "STOREFOLDER TEXT, STORERULE INTEGER)"))
        << db->errMsg;
    ASSERT_TRUE(db->execute("CREATE TABLE S_SAMPLEVARS (SID TEXT, COLID INTEGER, VNAME TEXT)")) << db->errMsg;
    if (!vars->get("bt_v") || vars->get("bt_v")->type() == 60) vars->add("bt_v", 2, "{}");
}

// A sample table of `columns` value columns holding (time, values...) rows.
inline void makeBrowseSamples(const std::string& sid, int columns, const std::vector<std::vector<int64_t>>& rows) {
    zel::db::IDatabase* s = browseSampleDb(sid);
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

// A definition of one value column sampled every `period` ms whose single
// file holds `count` samples one second apart from kBrowseDay on, valued
// by their index.
inline void defineBrowseSamples(const std::string& sid, int period, int count) {
    zel::db::IDatabase* db = browseProjectDb();
    ASSERT_TRUE(db->execute("INSERT INTO S_SAMPLES VALUES ('" + sid + "', " + std::to_string(period) + ", 0, '', 0)"))
        << db->errMsg;
    ASSERT_TRUE(db->execute("INSERT INTO S_SAMPLEVARS VALUES ('" + sid + "', 1, 'level')")) << db->errMsg;
    std::vector<std::vector<int64_t>> rows;
    for (int i = 0; i < count; ++i) rows.push_back({kBrowseDay + i * 1000LL, i});
    makeBrowseSamples(sid, 1, rows);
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

// A 400 x 300 history trend with one series and 5 major X ticks.
class BrowseTrend : public zel::ZELHistoryTrend {
public:
    explicit BrowseTrend(const std::string& id = "bt") : ZELHistoryTrend(kitRuntime(), nullptr, id) {
        setMainArg(20, 20, 400, 300, LV_CHART_TYPE_LINE, 10, 3, 5, 0, "", 0x000000, 0);
        addSeries(0xFF0000, LV_CHART_AXIS_PRIMARY_Y);
        setXAxis(10, 5, 5, 2, true, "");
    }
    zel::HistoryTrendRecord& hist() { return *historyRecord(); }
    zel::BrowseModeOperate* op() { return hist().browseOperator; }
    std::vector<std::string> labels() const { return chartRecord()->xLabels; }
    int refines = 0;

protected:
    void refine(bool) override { ++refines; }
};

}  // namespace zel_test
