// test-labels: threads
// The background CSV export inside a headless application: it returns at
// once, its outcome reaches the user as a message box on the user-interface
// thread, and it never writes the caller's error string.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "base/AppRuntime.h"
#include "base/AppTestSupport.h"
#include "base/internal/NullObjects.h"
#include "base/internal/Wiring.h"
#include "db/internal/DBSqlite.h"
#include "support/TestSupport.h"
#include "util/FileUtil.h"

using namespace zel_test;
using zel::util::FileUtil;

TEST(CsvAsync, OutcomeShownInAMessageBoxAndCallerStringUntouched) {
    runInChild([] {
        TempCwd cwd;
        {
            zel::db::DBSqlite db;
            CHILD_CHECK(db.connect("t.db", "", "", "", 0));
            CHILD_CHECK(db.execute("CREATE TABLE items(id INTEGER, name TEXT)"));
            CHILD_CHECK(db.execute("INSERT INTO items VALUES(1,'a'),(2,'b,c')"));
            db.close();
        }
        // The message texts are read from the stand-in page manager.
        zel::base::internal::Wiring::installPageManagerFactory(nullptr);
        auto* app = new TestApp();
        auto* pages = dynamic_cast<zel::base::internal::NullPageManager*>(app->getRuntime()->getIPageMgr());
        CHILD_CHECK(pages != nullptr);
        if (!pages) ChildChecks::get().finish();
        std::string okError = "untouched";
        app->onReadyFn = [&] {
            CHILD_CHECK(FileUtil::exportDB2CSV("t.db", "items", "", "out.csv", okError, true, "ok!", "fail!"));
            // The caller's string is gone before the job ends: the job must
            // not write it (AddressSanitizer would report it).
            auto gone = std::make_unique<std::string>("untouched");
            CHILD_CHECK(FileUtil::exportDB2CSV("missing.db", "items", "", "out2.csv", *gone, true, "ok!", "fail!"));
            CHILD_CHECK_EQ(*gone, std::string("untouched"));
        };
        std::vector<std::string> shown;  // the page manager goes with the application
        quitWhen(app, [pages, &shown] {
            shown = pages->shownTexts();
            return shown.size() >= 2;
        });
        app->init();

        std::sort(shown.begin(), shown.end());
        CHILD_CHECK(shown == (std::vector<std::string>{"fail!", "ok!"}));
        CHILD_CHECK_EQ(okError, std::string("untouched"));
        CHILD_CHECK_EQ(readFile("out.csv"), std::string("id,name\n1,a\n2,\"b,c\"\n"));

        // No application any more: nothing starts.
        std::string error;
        CHILD_CHECK(!FileUtil::exportDB2CSV("t.db", "items", "", "out3.csv", error, true, "ok!", "fail!"));
        CHILD_CHECK_EQ(error, std::string("no application for the background export."));
    });
}
