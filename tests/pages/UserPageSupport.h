// Fixture of the user page tests: the page fixture over a fresh set of
// system tables in the kit's ./data/default.db (no S_USER_V view yet), every
// log level printed and captured, users and groups written directly, typing
// through the on-screen keys, and reading what the user table shows. No
// password a test registers with pw() may appear in the captured output or
// the operation log.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PageTestSupport.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/AuthMgr.h"
#include "op/kit/OpKit.h"
#include "pages/PageUserAdd.h"
#include "pages/PageUserAuth.h"
#include "pages/PageUserInfo.h"
#include "type/TTable.h"
#include "type/TTableView.h"
#include "util/Debug.h"
#include "widgets/LVTable.h"
#include "widgets/ZELList.h"
#include "widgets/ZELTable.h"
#include "zel_lvgl_ext.h"

namespace zel_test {

class UserPageTest : public PageTest {
protected:
    static constexpr const char* kDb = "./data/default.db";

    explicit UserPageTest(int w = 800, int h = 480) : PageTest(w, h) {}

    void SetUp() override {
        PageTest::SetUp();
        db_ = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
        ASSERT_NE(db_, nullptr);
        ASSERT_TRUE(db_->execute("DROP VIEW IF EXISTS S_USER_V"));
        zel::db::DBMgr::restore(true);
        zel::util::DEBUG::set(3, true, false);
        out_ = std::make_unique<StdoutCapture>();
    }
    void TearDown() override {
        PageTest::TearDown();
        // The users and groups written stay in the process's default
        // database, which the next test of the program shows otherwise.
        zel::db::DBMgr::restore(true);
        const std::string printed = out_->take();
        out_.reset();
        zel::util::DEBUG::set(0, false, false);
        for (const std::string& p : passwords_) {
            EXPECT_EQ(printed.find(p), std::string::npos) << "printed: " << p;
            for (const std::string& row : opLog().rows) EXPECT_EQ(row.find(p), std::string::npos) << row;
        }
    }

    // A password of this test, which must never be printed or logged.
    const std::string& pw(const std::string& password) {
        passwords_.push_back(password);
        return passwords_.back();
    }

    // Statements on the default database, as another part of the program
    // would write them.
    void sql(const std::string& statement) { ASSERT_TRUE(db_->execute(statement)) << statement; }
    // Users 1..n ("USER1".. in UID order of their numbers), no password, in
    // no group: quick, where no password is checked.
    void plainUsers(int n) {
        for (int i = 1; i <= n; ++i)
            sql("INSERT INTO S_USER(UID, UNAME, PWD, EXT1) VALUES('" + std::to_string(i) + "','USER" +
                std::to_string(i) + "','','')");
    }
    // What the sqlite3 tool reads from the file.
    static std::string file(const std::string& statement) { return sqlite3(kDb, statement); }

    PageUserInfo* openList() {
        auto* page = open<PageUserInfo>("$PageUserInfo");
        EXPECT_NE(page, nullptr);
        return page;
    }
    // The body cells of column `col` on the rows the view holds.
    static std::vector<std::string> shownColumn(PageUserInfo* page, int col) {
        std::vector<std::string> out;
        for (int r = 0; r < page->tv_wMSqliteTable2->size(); ++r)
            out.push_back(page->wMSqliteTable2->bodyGrid()->getCellValue(static_cast<uint16_t>(r), static_cast<uint16_t>(col)));
        return out;
    }
    // The 0-based row of the view holding user `name`, -1 when none.
    static int rowOf(PageUserInfo* page, const std::string& name) {
        for (int r = 0; r < page->tv_wMSqliteTable2->size(); ++r)
            if (page->tv_wMSqliteTable2->getValue(r, 1) == name) return r;
        return -1;
    }
    // A finger on the table row showing user `name`.
    void tapUser(PageUserInfo* page, const std::string& name) {
        const int row = rowOf(page, name);
        ASSERT_GE(row, 0) << name;
        const lv_point_t p = zel::lvkit::table_cell_centre(page->wMSqliteTable2->bodyGrid()->getObj(),
                                                           static_cast<uint16_t>(row), 1);
        pointer().click(p.x, p.y);
        pump();
        ASSERT_EQ(page->tv_wMSqliteTable2->getSelectedIndex(), row);
    }

    // The sub-pages of `T` on the screen.
    template <class T>
    static size_t count() {
        return onScreen<T>().size();
    }
    void dismissMessages() {
        for (zel::MsgBox* box : onScreen<zel::MsgBox>()) box->dismiss();
        pump();
    }

    zel::db::IDatabase* db_ = nullptr;

private:
    std::unique_ptr<StdoutCapture> out_;
    std::vector<std::string> passwords_;
};

}  // namespace zel_test
