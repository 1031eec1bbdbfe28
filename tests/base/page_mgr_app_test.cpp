// test-labels: threads
// The page manager inside an application's life: the home page opens
// inside init() after the command windows and before the devices run, and
// the pages close during the runtime's shutdown after the operation log is
// flushed and before the databases are committed and closed, so what a page
// saves as it goes is kept. Each lifecycle runs in a child process.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/AppTestSupport.h"
#include "base/MsgBox.h"
#include "base/RecordingFakes.h"
#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "base/internal/Wiring.h"
#include "db/DBMgr.h"
#include "db/internal/DBSqlite.h"
#include "support/TestSupport.h"
#include "type/TTable.h"
#include "widgets/ZELPage.h"
#include "zel_board_input.h"

using namespace zel_test;
using zel::base::internal::Wiring;

namespace {

class RecordedPage : public zel::ZELPage {
public:
    explicit RecordedPage(const std::string& id, int layer = -1) : zel::ZELPage(zel::getRuntime(), layer, id, "") {}
    ~RecordedPage() override { Recorder::rec(getId() + ":gone"); }
    void onInit() override { Recorder::rec(getId() + ":onInit"); }
    void createParts() override { Recorder::rec(getId() + ":createParts"); }
    void onLoad() override { Recorder::rec(getId() + ":onLoad"); }
    void display() override { Recorder::rec(getId() + ":display"); }
};

// Saves as it goes: a row inserted inside a transaction it never commits.
class SavingHome : public RecordedPage {
public:
    SavingHome() : RecordedPage("Home") {}
    void onDispose() override {
        Recorder::rec("Home:onDispose");
        zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
        CHILD_CHECK(db != nullptr);
        if (!db) return;
        db->begin_transaction();
        CHILD_CHECK(db->execute("INSERT INTO S_CFG(K,V) VALUES('page_row','kept')"));
    }
};

class PagedApp : public TestApp {
public:
    PagedApp() { regCmdWindow(win, new RecordedPage("Win", 0)); }
    zel::IPage* buildPage(const std::string& name, int, zel::ZELWidget*) override {
        Recorder::rec("build '" + name + "'");
        return name.empty() ? new SavingHome() : nullptr;
    }
    zel::ZELPage* win = nullptr;
};

size_t indexOf(const std::vector<std::string>& all, const std::string& e) {
    return static_cast<size_t>(std::find(all.begin(), all.end(), e) - all.begin());
}

}  // namespace

TEST(PageManagerApp, HomePageOpensInInitAndClosesBeforeTheDatabases) {
    runInChild([] {
        TempCwd cwd;
        Wiring::PageManagerFactory library = Wiring::installPageManagerFactory(nullptr);
        CHILD_CHECK(library != nullptr);
        installRecordingFakes();
        Wiring::installPageManagerFactory(library);  // every fake but the page manager
        ::mkdir("data", 0755);
        zel_simboard_init(800, 480, 0);
        auto* app = new PagedApp();
        // A message box shown while the application gets ready is a real
        // one: it opens before the command windows and the home page.
        app->onReadyFn = [] {
            zel::IDialog* box = zel::getRuntime()->getIPageMgr()->getMessageBox("ready", 0);
            CHILD_CHECK(dynamic_cast<zel::MsgBox*>(box) != nullptr);
            if (box) box->onOpen([] { Recorder::rec("box:open"); })->show();
        };
        installTestPump([app] { app->quit(); });
        app->init();
        Recorder::rec("init:returned");

        const std::vector<std::string> got = Recorder::events();
        const std::vector<std::string> inOrder = {
            "box:open",     "Win:onInit",   "Win:display",     "build ''",          "Home:onInit",
            "Home:createParts", "Home:onLoad", "Home:display",      "dvc:run",
            "shutdown:oplog",   "Home:onDispose", "Home:gone",      "font:delete",
            "init:returned"};
        size_t last = 0;
        for (const std::string& e : inOrder) {
            const size_t at = indexOf(got, e);
            CHILD_CHECK(at < got.size());
            if (at < got.size()) {
                if (!(at >= last)) ChildChecks::get().fail("out of order: " + e + "\n" + Recorder::joined(), __FILE__, __LINE__);
                last = at;
            }
        }
        CHILD_CHECK_EQ(std::count(got.begin(), got.end(), "Home:onDispose"), 1);
        CHILD_CHECK_EQ(std::count(got.begin(), got.end(), "Home:gone"), 1);

        // The row the page wrote as it closed was committed with the rest:
        // a connection of its own sees it.
        zel::db::DBSqlite file;
        CHILD_CHECK(file.connect("data/default.db", "", "", "", 0));
        zel::data::TTable rows("", "", "");
        file.query("SELECT V FROM S_CFG WHERE K='page_row'", &rows);
        CHILD_CHECK_EQ(rows.size(), 1);
        file.close();
    });
}
