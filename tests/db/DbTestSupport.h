#pragma once
// Shared set-up of the database tests: every test runs in its own temporary
// working folder with a ./data folder in it, and leaves no connection
// registered behind (the registry is process-wide and its keys are relative
// paths, which would point into the previous test's folder).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "support/TestSupport.h"
#include "type/TTable.h"
#include "util/Debug.h"

namespace zel_test {

class DbTest : public ::testing::Test {
protected:
    void SetUp() override {
        zel::util::DEBUG::set(0, false, false);
        ASSERT_EQ(::mkdir("data", 0755), 0);
    }
    void TearDown() override {
        forget(zel::db::DBMgr::kDefaultDb);
        for (const std::string& k : keys_) forget(k);
        zel::util::DEBUG::set(0, false, false);
    }
    static void forget(const std::string& key) { zel::db::DBMgr::remove(zel::db::DBMgr::isDbConnected(key)); }

    static zel::db::IDatabase* defaultDb() { return zel::db::DBMgr::getdb("", 0, "", 3306, "", "", ""); }
    // A registered connection to another file, forgotten at the end.
    zel::db::IDatabase* fileDb(const std::string& path) {
        keys_.push_back(path);
        return zel::db::DBMgr::getdb(path, 0, path, 3306, "", "", "");
    }
    // Text of the first cell of a query, "<none>" without a row.
    static std::string scalar(zel::db::IDatabase* db, const std::string& sql) {
        zel::data::TTable t("", "", "");
        db->query(sql, &t);
        return t.size() > 0 ? t.getValue(0, 0) : "<none>";
    }

    TempCwd cwd_;
    std::vector<std::string> keys_;
};

}  // namespace zel_test
