// test-labels: threads
// The boxes a page keeps and its life: waiting boxes that time out or go
// with their page, confirm and message boxes that never answer a page that
// is gone, and a page the manager stacked closing through the manager.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PageTestSupport.h"
#include "base/ConfirmDialog.h"
#include "pages/PageSysInfo.h"
#include "pages/internal/PageKit.h"
#include "support/TickerClock.h"

using namespace zel_test;
namespace kit = zel::pages::internal;

namespace {

// 2024-01-01 00:00:00 UTC.
constexpr int64_t kBasePageKit = 1704067200000LL;

// A page of the kit's frame with one button, shown by the test itself.
class Blank : public PageSet {
public:
    using PageSet::PageSet;
    // The button is made here, so the pointer stays null until the parts are created.
    void createParts() override {
        kit::pageFrame(this);
        button = kit::greyButton(this, this, "b", 20, 60, 100, 35, "b");
    }
    zel::ZELButton* button = nullptr;
};

class PageBoxes : public PageTest {
protected:
    // Each call makes a new page with no manager involved. The caller gets a raw pointer and has
    // to end the page itself, by close() or delete.
    Blank* blankPage() {
        auto* page = new Blank(kitRuntime(), nullptr, "");
        page->show();
        return page;
    }
};

TEST_F(PageBoxes, AWaitingBoxTimesOutOnceOrGoesWithItsPage) {
    // The first two rows sit on either side of the 30000 ms limit: at 29999 the box must still
    // wait, and one millisecond later it must have fired.
    struct Case {
        const char* what;
        int64_t advanceMs;  // after the box is shown
        bool closePageFirst;
        bool timeoutClosesPage;
        int timeouts;
    } const cases[] = {
        {"still waiting", 29999, false, false, 0},
        {"times out", 30000, false, false, 1},
        {"the time-out closes the page", 30000, false, true, 1},
        {"the page closed first", 30000, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TickerClock clock(kBasePageKit);
        Blank* page = blankPage();
        // The token is shared, so it can still be read once the page is freed. After a close and a
        // pump, check it before touching the raw page pointer.
        std::shared_ptr<bool> pageAlive = page->aliveToken();
        int timeouts = 0;
        // The callback holds references to locals of this loop pass, so no box may outlive the
        // pass.
        zel::IDialog* box = kit::showWaitingBox(page, "_L(\"请稍候\")", 30000, [&] {
            ++timeouts;
            if (c.timeoutClosesPage) page->close();
        });
        clock.arm();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(messages(), std::vector<std::string>{"请稍候"});
        EXPECT_EQ(buttonWithCode(topmost<zel::MsgBox>(), 240), nullptr) << "no Close button to press";
        EXPECT_EQ(kit::keptBoxCount(page), 1u);
        if (c.closePageFirst) page->close();

        clock.at(kBasePageKit + c.advanceMs);
        pump();
        EXPECT_EQ(timeouts, c.timeouts);
        // A box leaves the screen for either of two reasons, its time-out or its page's close.
        // Only the first row, at 29999 ms, still shows one here.
        EXPECT_EQ(messages().empty(), c.timeouts > 0 || c.closePageFirst);
        if (*pageAlive) {
            EXPECT_EQ(kit::keptBoxCount(page), messages().size());
        }

        // Well past the limit, the first row's box fires at last and goes from 0 to 1. The two
        // rows that fired before must stay at 1, and the row whose page closed first stays at 0.
        clock.at(kBasePageKit + 90000);
        pump();
        EXPECT_EQ(timeouts, c.closePageFirst ? 0 : 1) << "once, later or not at all";
        if (*pageAlive) page->close();
        // Clears what a failed expectation may have left behind, so that the next row starts with
        // no message box.
        for (zel::MsgBox* left : onScreen<zel::MsgBox>()) left->dismiss();
    }
}

TEST_F(PageBoxes, AnAnswerReachesALivePageOnlyAndTheBoxIsForgotten) {
    struct Case {
        const char* what;
        int answer;  // 1 OK, 0 Cancel, -1 the page closes while the box is open
        bool okClosesPage;
        std::vector<std::string> calls;
    } const cases[] = {
        {"OK", 1, false, {"ok"}},
        {"Cancel", 0, false, {"cancel"}},
        {"page closed", -1, false, {}},
        {"OK closes the page", 1, true, {"ok"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Blank* page = blankPage();
        std::shared_ptr<bool> pageAlive = page->aliveToken();
        std::vector<std::string> calls;
        // Both callbacks write to the same list, so one comparison shows which ran, how often, and
        // that the other did not.
        ASSERT_NE(kit::askToConfirm(
                      page, "_L(\"确定吗？\")",
                      [&] {
                          calls.push_back("ok");
                          if (c.okClosesPage) page->close();
                      },
                      [&] { calls.push_back("cancel"); }),
                  nullptr);
        EXPECT_EQ(dialogText(topmost<zel::ConfirmDialog>()), "确定吗？");
        if (c.answer < 0) {
            page->close();
        } else {
            ASSERT_TRUE(answerTopDialog(c.answer == 1));
        }
        // Compared before the pump: the answer has to reach the callback during the press itself,
        // not on a later pass.
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(topmost<zel::ConfirmDialog>(), nullptr);
        pump();  // the main loop's pass frees what closed
        // The page survives only when a button was pressed and its callback did not close it,
        // which here means the plain OK and Cancel rows.
        EXPECT_EQ(*pageAlive, c.answer >= 0 && !c.okClosesPage);
        if (*pageAlive) {
            EXPECT_EQ(kit::keptBoxCount(page), 0u);
            page->close();
        }
    }
}

TEST_F(PageBoxes, AMessageGivesTheFocusBackToItsWidgetAndGoesWithThePage) {
    Blank* page = blankPage();
    kit::showMessage(page, "_L(\"设置成功\")", page->button);
    // Read while the message is still open: the button is already the page's last focused widget
    // before the box is answered.
    EXPECT_EQ(page->getLastFocused(), page->button);
    EXPECT_EQ(messages(), std::vector<std::string>{"设置成功"});
    ASSERT_TRUE(answerTopDialog(true));
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(kit::keptBoxCount(page), 0u);

    kit::showMessage(page, "_L(\"设置成功\")", nullptr, 1);
    page->close();
    // No pump comes between the close and this check, so the box must leave the screen within
    // close() itself.
    EXPECT_TRUE(messages().empty());
}

TEST_F(PageBoxes, AStackedPageClosingItselfLeavesTheManagersStack) {
    auto* info = open<PageSysInfo>("$PageSysInfo");
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isStacked());
    std::shared_ptr<bool> alive = info->aliveToken();
    // The close starts from the page, not from manager().close(), yet the manager must drop its
    // entry too.
    static_cast<zel::IPage*>(info)->close();
    pump();
    EXPECT_FALSE(*alive);
    EXPECT_EQ(currentId(), "Home");
    // The lookup must give null, since a stale entry would hand out a page that is already freed.
    EXPECT_EQ(manager().getPage("$PageSysInfo"), nullptr);
    // The manager goes on working with what is left.
    ASSERT_NE(open<PageSysInfo>("$PageSysInfo"), nullptr);
    EXPECT_TRUE(manager().close("$PageSysInfo"));
    EXPECT_EQ(currentId(), "Home");
}

}  // namespace

namespace {

TEST_F(PageBoxes, AnEmptiedPasswordFieldHoldsNoTextAnyMore) {
    Blank* page = blankPage();
    for (const bool password : {false, true}) {
        SCOPED_TRACE(password ? "password" : "plain");
        zel::ZELTextArea* field = kit::textField(page, page, 10, 10, 100, 30, 0);
        // The mode is set before the text, so the password pass empties a field that was already
        // masked when it was filled.
        field->setPasswordMode(password);
        field->setText("s3cret");
        kit::emptyField(field);
        EXPECT_EQ(field->getText(), "");
    }
    // This page is never closed, so the test deletes it directly.
    delete page;
}

}  // namespace
