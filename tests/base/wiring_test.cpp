// The wiring unit's stand-ins and the outgoing message queue, without a runtime.
#include <gtest/gtest.h>

#include <memory>

#include "base/IApplication.h"
#include "base/internal/NullObjects.h"
#include "base/internal/SndMsgQueue.h"
#include "base/internal/Wiring.h"
#include "support/TestSupport.h"
#include "util/Debug.h"

using namespace zel::base::internal;

// Full, the queue drops its oldest text with a WARN that names a request
// by its area and operation, anything else by its length: a dropped Wi-Fi
// connect request keeps its password out of the log.
TEST(SndMsgQueue, KeepsItsBoundAndLogsNoDroppedText) {
    zel::util::DEBUG::set(3, false, false);
    SndMsgQueue q(3);
    EXPECT_FALSE(q.push(""));
    EXPECT_FALSE(q.pushFront(""));
    const std::string conn = R"({"c":"call","p":"wifi","t":"connect","m":{"ssid":"lab","pwd":"s3cret-pw"}})";
    zel_test::StdoutCapture cap;
    for (const std::string& t : {conn, std::string("s3cret-pw plain"), std::string(R"(["s3cret-pw"])"),
                                 std::string("c"), std::string("d"), std::string("e")})
        EXPECT_TRUE(q.push(t));
    // A text taken and put back is the oldest: a full queue drops it.
    EXPECT_FALSE(q.pushFront("taken"));
    const std::string out = cap.take();
    EXPECT_EQ(out.find("s3cret-pw"), std::string::npos) << out;
    EXPECT_EQ(out.find("taken"), std::string::npos) << out;
    for (const char* shown : {"oldest text dropped: request \"wifi\" \"connect\"",
                              "oldest text dropped: a text of 15 bytes", "oldest text dropped: a text of 13 bytes",
                              "oldest text dropped: a text of 5 bytes"})
        EXPECT_EQ(zel_test::occurrences(out, shown), 1) << shown << "\n" << out;
    EXPECT_EQ(q.size(), 3u);
    std::string t;
    ASSERT_TRUE(q.take(t));
    EXPECT_TRUE(q.pushFront(t));
    for (const char* want : {"c", "d", "e"}) {
        ASSERT_TRUE(q.take(t));
        EXPECT_EQ(t, want);
    }
    EXPECT_FALSE(q.take(t));
    EXPECT_EQ(SndMsgQueue::global().bound(), SndMsgQueue::kDefaultBound);
}

TEST(NullObjects, KeepWhatTheCoreAsksAndAnswerNull) {
    NullPageManager pages;
    EXPECT_EQ(pages.open("home", 0, nullptr), nullptr);
    pages.getMessageBox("not shown", 0);
    pages.getMessageBox("first", 0)->show();
    pages.getMessageBox("second", 1)->show();
    EXPECT_EQ(pages.shownTexts(), (std::vector<std::string>{"first", "second"}));
    pages.notifyEvdevInput(false);
    EXPECT_FALSE(pages.lastEvdevInput());

    NullFontManager fonts;
    EXPECT_EQ(fonts.registerFontFile("f", "a.ttf"), 1);
    EXPECT_EQ(fonts.registerFontFile("f", "b.ttf"), 1);
    EXPECT_EQ(fonts.fileOf("f"), "b.ttf");
    EXPECT_EQ(fonts.getFont("f", 12, 0), nullptr);
    EXPECT_EQ(NullLanguageManager().getTag("星期二"), "星期二");
}

TEST(Wiring, InstalledFactoriesReplaceTheStandInsUntilRemoved) {
    // The library installs its own page manager; an empty slot answers the
    // stand-in.
    Wiring::PageManagerFactory libraryPages = Wiring::installPageManagerFactory(nullptr);
    EXPECT_NE(libraryPages, nullptr);
    std::unique_ptr<zel::IPageManager> standIn(Wiring::makePageManager(nullptr));
    EXPECT_NE(dynamic_cast<NullPageManager*>(standIn.get()), nullptr);
    static NullPageManager* made = nullptr;
    Wiring::installPageManagerFactory([](zel::IApplication*) -> zel::IPageManager* { return made = new NullPageManager(); });
    std::unique_ptr<zel::IPageManager> installed(Wiring::makePageManager(nullptr));
    EXPECT_EQ(installed.get(), made);
    EXPECT_NE(Wiring::installPageManagerFactory(nullptr), nullptr);
    std::unique_ptr<zel::IPageManager> again(Wiring::makePageManager(nullptr));
    EXPECT_NE(again.get(), made);
    Wiring::installPageManagerFactory(libraryPages);

    static int pumps = 0;
    Wiring::pump();  // the library's pump: the graphics layer is not up, nothing happens
    Wiring::GraphicsPump library = Wiring::installGraphicsPump([] { ++pumps; });
    EXPECT_NE(library, nullptr);
    Wiring::pump();
    Wiring::installGraphicsPump(nullptr);
    Wiring::pump();
    EXPECT_EQ(pumps, 1);
    Wiring::installGraphicsPump(library);
}
