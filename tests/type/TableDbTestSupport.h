#pragma once
// Shared set-up of the database-backed table variable tests: a temporary
// working folder with ./data, the default SQLite database, tables of numbered
// rows, and a connection wrapper that records every statement and can claim
// to be another kind of back end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "support/TestSupport.h"
#include "type/TTable.h"
#include "util/Debug.h"

namespace zel_test {

// Passes everything to a real connection and records the statements. Its
// getDBType() answers `type`, so the paging syntax of every back end can be
// checked against SQLite.
class RecordingDb : public zel::db::IDatabase {
public:
    RecordingDb(zel::db::IDatabase* inner, uint8_t type) : inner_(inner), type_(type) {}

    bool connect(std::string h, std::string u, std::string p, std::string d, int port) override {
        return inner_->connect(h, u, p, d, port);
    }
    bool insert(std::string sql) override { return inner_->insert(record(sql)); }
    bool execute(std::string sql) override { return inner_->execute(record(sql)); }
    bool execute(std::list<std::string>& sqls) override {
        for (const std::string& s : sqls) record(s);
        const bool ok = inner_->execute(sqls);
        errMsg = inner_->errMsg;
        return ok;
    }
    using zel::db::IDatabase::executeRows;
    bool executeRows(const std::string& sql, const std::vector<BoundRow>& rows) override {
        const bool ok = inner_->executeRows(record(sql), rows);
        errCode = inner_->errCode;
        errMsg = inner_->errMsg;
        return ok;
    }
    zel::data::TTable query(std::string sql) override {
        if (beforeQuery) beforeQuery(sql);
        return inner_->query(record(sql));
    }
    void query(std::string sql, zel::data::TTable* out) override {
        if (beforeQuery) beforeQuery(sql);
        inner_->query(record(sql), out);
    }
    bool close() override {
        std::lock_guard<std::mutex> lk(logMtx_);
        ++closes_;
        return inner_->close();
    }
    void* getDb() override { return inner_->getDb(); }
    void* getStatement(std::string sql) override { return inner_->getStatement(sql); }
    void closeStatment() override { inner_->closeStatment(); }
    void begin_transaction() override { inner_->begin_transaction(); }
    void commit_transaction() override { inner_->commit_transaction(); }
    void rollback_transaction() override { inner_->rollback_transaction(); }
    uint8_t getDBType() override { return type_; }

    std::vector<std::string> statements() {
        std::lock_guard<std::mutex> lk(logMtx_);
        return log_;
    }
    void clear() {
        std::lock_guard<std::mutex> lk(logMtx_);
        log_.clear();
    }
    // Runs before every query, on the querying thread (set it before use).
    std::function<void(const std::string&)> beforeQuery;

    int closes() {
        std::lock_guard<std::mutex> lk(logMtx_);
        return closes_;
    }

private:
    const std::string& record(const std::string& sql) {
        std::lock_guard<std::mutex> lk(logMtx_);
        log_.push_back(sql);
        return log_.back();
    }

    zel::db::IDatabase* inner_;
    uint8_t type_;
    std::mutex logMtx_;
    std::vector<std::string> log_;
    int closes_ = 0;
};

class TableDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        zel::util::DEBUG::set(0, false, false);
        ASSERT_EQ(::mkdir("data", 0755), 0);
        db_ = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
        ASSERT_NE(db_, nullptr);
    }
    void TearDown() override {
        zel::db::DBMgr::remove(zel::db::DBMgr::isDbConnected(zel::db::DBMgr::kDefaultDb));
        zel::util::DEBUG::set(0, false, false);
    }

    // `table` (ID INTEGER PRIMARY KEY, NAME TEXT) with the rows 1..rows.
    void numbered(const std::string& table, int rows) {
        ASSERT_TRUE(db_->execute("CREATE TABLE " + table + " (ID INTEGER PRIMARY KEY, NAME TEXT)")) << db_->errMsg;
        const std::string upTo = std::to_string(rows);
        ASSERT_TRUE(db_->execute("INSERT INTO " + table + " (ID, NAME) WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL " +
                                 "SELECT x + 1 FROM c WHERE x < " + upTo + ") SELECT x, 'n' || x FROM c"))
            << db_->errMsg;
    }
    std::string scalar(const std::string& sql) {
        zel::data::TTable t("", "", "");
        db_->query(sql, &t);
        return t.size() > 0 ? t.getValue(0, 0) : "<none>";
    }

    TempCwd cwd_;
    zel::db::IDatabase* db_ = nullptr;
};

}  // namespace zel_test
