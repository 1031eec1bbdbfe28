#pragma once
// A default database for the language manager's tests, made in the current
// (temporary) working directory, and a runtime answering only the language.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/IRuntime.h"
#include "db/DBMgr.h"

namespace zel_test {

// Answers the current language as the test sets it, counting the reads.
class LangRuntime : public zel::IRuntime {
public:
    std::string getLanguage() override {
        ++reads;
        return language;
    }
    std::string language = "zh_CN";
    int reads = 0;
};

// The default database is cached by path: forget it so the next case opens
// its own file.
inline void forgetDefaultDb() {
    if (zel::db::IDatabase* db = zel::db::DBMgr::isDbConnected(zel::db::DBMgr::kDefaultDb))
        zel::db::DBMgr::remove(db);
}

// ./data/default.db with the system tables and these statements run.
inline void makeLanguageDb(const std::vector<std::string>& sqls) {
    ASSERT_EQ(::mkdir("data", 0755), 0);
    zel::db::DBMgr::restore(false);
    zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    ASSERT_NE(db, nullptr);
    for (const auto& s : sqls) ASSERT_TRUE(db->execute(s)) << s;
    zel::db::DBMgr::closeAll();
}

}  // namespace zel_test
