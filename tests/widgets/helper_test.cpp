// test-labels: threads
// The visibility, enable and authority helpers: their factories, their
// conditions against the kit's real default database, "$ugrp" and the login
// path of a button, and how other widgets respect a binding that holds them
// hidden or disabled.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/Constants.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "op/VarOpHelper.h"
#include "support/TestSupport.h"
#include "support/TickerClock.h"
#include "type/TInt.h"
#include "type/TVchar.h"
#include "widgets/WidgetAuthHelper.h"
#include "widgets/WidgetEnableHelper.h"
#include "widgets/WidgetVisibleHelper.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELMultiLabel.h"
#include "zel_lvgl_ext.h"

using namespace zel_test;
using zel::ZELButton;
using zel::base::internal::Wiring;

namespace {

// Base time of the blink test; each step there is this value plus a small offset, so two steps 100
// apart match the "period" setting of 100.
constexpr int64_t kHelperT = 1705103016512LL;

// Records the code of each event it receives. One instance can listen to several widgets, so the
// size of `seen` is the total over all of them.
class Rx : public zel::ZelObject {
public:
    void on(uint16_t code, zel::LvEvent) { seen.push_back(code); }
    std::vector<uint16_t> seen;
};

// Clears "$ugrp" on both sides of a test, so groups written by one test cannot authorize the
// widgets of the next. The writes sit after the base SetUp and before the base TearDown, while the
// kit is up.
class Helpers : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        ugrp()->set(std::string(""));
    }
    void TearDown() override {
        ugrp()->set(std::string(""));
        WidgetTest::TearDown();
    }
    static zel::IVariable* ugrp() { return Wiring::varManager()->get(zel::constant::SysVar::UserGrp); }
    static bool hidden(zel::ZELWidget& w) { return w.hasFlag(LV_OBJ_FLAG_HIDDEN); }
    static bool disabled(zel::ZELWidget& w) { return w.hasState(LV_STATE_DISABLED); }
};

// One row: settings, the value written, what the widget shows afterwards
// from a visible and from a hidden start ('s' shown, 'h' hidden, '=' as it
// was).
struct Row {
    std::string settings;
    std::string value;
    // The enable test reads the same letters as 's' enabled and 'h' disabled.
    char result;
};

// With "c" 0 and an empty "p", "0" shows but "0.00" and "" hide, so the value is matched as text,
// not as a number. "c" 16, true and unreadable settings give the same results as "c" 0. A "p" of
// "abc" leaves the widget as it was, whatever the value.
const std::vector<Row> kConditionRows = {
    {R"({"c":"1","p":"?>10"})", "15", 's'},
    {R"({"c":"1","p":"?>10"})", "5", 'h'},
    {R"({"c":1,"p":"?>10"})", "10.5", 's'},
    {R"({"c":"1","p":"abc"})", "15", '='},
    {R"({"c":"1","p":"abc"})", "0", '='},
    {R"({"c":"0","p":""})", "0", 's'},
    {R"({"c":"0","p":""})", "1", 'h'},
    {R"({"c":"0","p":""})", "0.00", 'h'},
    {R"({"c":"0","p":""})", "", 'h'},
    {R"({"c":"1","p":""})", "0", 'h'},
    {R"({"c":"16","p":""})", "0", 's'},
    {R"({"c":true,"p":""})", "0", 's'},
    // Not a number: the condition gives no result, which counts as on.
    {R"({"c":"1","p":"?>10"})", "15 OR 1", 's'},
    {"not json", "0", 's'},
    {"not json", "7", 'h'},
};

}  // namespace

// ---------------------------------------------------------------- factories

TEST_F(Helpers, FactoriesKeepTheFirstHelperOfAKind) {
    // Declared ahead of the widget, so it is destroyed after it and outlives the helpers bound to
    // it.
    zel::data::TVchar v("v", "");
    TestWidget w(nullptr, "w");
    EXPECT_EQ(w.opVisibleObj(&v, R"({"c":"1","p":"?>10"})"), 1);
    auto* first = w.getHelper(zel::HelperKind::Visible);
    EXPECT_EQ(w.opVisibleObj(&v, R"({"c":"0","p":""})"), -1);
    EXPECT_EQ(w.getHelper(zel::HelperKind::Visible), first);
    // 15 tells the two settings apart: the first (?>10) shows the widget, the refused second
    // (equal to "0") would hide it.
    v.set(std::string("15"));
    pump();
    EXPECT_FALSE(hidden(w)) << "the first helper decides";
    // Each kind has a place of its own: the visible helper does not stop an enable helper from
    // being made, but a second enable helper is refused with -1.
    EXPECT_EQ(w.opEnableObj(&v, "{}"), 1);
    EXPECT_EQ(w.opEnableObj(&v, "{}"), -1);

    w.setAuth(true, "1");
    auto* auth = w.getHelper(zel::HelperKind::Auth);
    ASSERT_NE(auth, nullptr);
    // Neither switching authority off nor naming other groups has an effect once the helper
    // exists: the flag, the helper and its groups "1" all stay.
    w.setAuth(false, "");
    EXPECT_TRUE(w.priv()->flags & zel::WidgetFlag::AuthRequired) << "authority stays required";
    EXPECT_EQ(w.getHelper(zel::HelperKind::Auth), auth);
    w.setAuth(true, "2");
    EXPECT_EQ(w.getHelper(zel::HelperKind::Auth), auth);
    EXPECT_EQ(static_cast<zel::WidgetAuthHelper*>(auth)->groups(), "1");
}

// ---------------------------------------------------- visibility and enable

TEST_F(Helpers, VisibilityFollowsTheCondition) {
    for (const Row& r : kConditionRows) {
        // Both starts are needed for the '=' rows: a helper that forced either state would pass
        // from one start and fail from the other.
        for (bool startHidden : {false, true}) {
            SCOPED_TRACE(r.settings + " with \"" + r.value + "\"" + (startHidden ? ", hidden at start" : ""));
            zel::data::TVchar v("v", "");
            TestWidget w(nullptr, "w");
            w.setHidden(startHidden);
            ASSERT_EQ(w.opVisibleObj(&v, r.settings), 1);
            auto* h = static_cast<zel::WidgetVisibleHelper*>(w.getHelper(zel::HelperKind::Visible));
            EXPECT_EQ(hidden(w), startHidden) << "nothing evaluated at construction";
            v.set(r.value);
            w.refresh();
            const bool expectHidden = r.result == '=' ? startHidden : r.result == 'h';
            EXPECT_EQ(hidden(w), expectHidden);
            // `shown()` is left unchecked for '=' rows, where the condition reached no decision.
            if (r.result != '=') {
                EXPECT_EQ(h->shown(), expectHidden ? 0 : 1);
            }
            // Held is not the same as hidden: in an '=' row started hidden, the flag comes from
            // setHidden(), and the helper must not claim it.
            EXPECT_EQ(w.helperHoldsHidden(), r.result == 'h');
        }
    }
}

TEST_F(Helpers, EnableFollowsTheCondition) {
    for (const Row& r : kConditionRows) {
        for (bool startDisabled : {false, true}) {
            SCOPED_TRACE(r.settings + " with \"" + r.value + "\"" + (startDisabled ? ", disabled at start" : ""));
            zel::data::TVchar v("v", "");
            TestWidget w(nullptr, "w");
            w.setEnable(!startDisabled);
            ASSERT_EQ(w.opEnableObj(&v, r.settings), 1);
            EXPECT_EQ(disabled(w), startDisabled) << "nothing evaluated at construction";
            v.set(r.value);
            w.refresh();
            const bool expectDisabled = r.result == '=' ? startDisabled : r.result == 'h';
            EXPECT_EQ(disabled(w), expectDisabled);
            // The enable binding must leave visibility alone, also in the rows that disable the
            // widget.
            EXPECT_FALSE(hidden(w));
        }
    }
}

TEST_F(Helpers, ChangesArriveQueuedAndWithoutAVariableNothingActs) {
    zel::data::TInt v("v");
    TestWidget w(nullptr, "w");
    ASSERT_EQ(w.opVisibleObj(&v, R"({"c":"1","p":"?>10"})"), 1);
    LooperThread other;
    other.start();
    ASSERT_TRUE(other.call([&] { v.set(20); }));
    EXPECT_FALSE(hidden(w));
    pump();
    EXPECT_FALSE(hidden(w));
    ASSERT_TRUE(other.call([&] { v.set(3); }));
    // A write from another thread takes effect when this thread pumps its queue; until then the
    // widget keeps the result for 20.
    EXPECT_FALSE(hidden(w)) << "queued";
    pump();
    EXPECT_TRUE(hidden(w));
    other.stop();

    TestWidget none(nullptr, "none");
    ASSERT_EQ(none.opVisibleObj(nullptr, R"({"c":"0","p":""})"), 1);
    ASSERT_EQ(none.opEnableObj(nullptr, R"({"c":"0","p":""})"), 1);
    // The two starts catch a missing variable read as a value: taken as "0" it would show the
    // hidden widget, taken as "" it would disable the enabled one.
    none.setHidden(true);
    none.refresh();
    EXPECT_TRUE(hidden(none));
    EXPECT_FALSE(disabled(none));
}

// ---------------------------------------------------------------- authority

TEST_F(Helpers, AuthorityFollowsTheUsersGroups) {
    // Access needs one entry common to both comma lists, compared whole: "2,3" meets "1,3" through
    // "3", while "13" and " 3" match nothing. An empty group list admits everyone.
    struct Case {
        std::string groups, user;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"1,3", "3", true}, {"1,3", "2,3", true}, {"1,3", "", false}, {"1,3", "2", false},
        {"", "", true},     {"", "5", true},      {"3", " 3", false}, {"1,3", "13", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("groups \"" + c.groups + "\" user \"" + c.user + "\"");
        // Matches no listed group, so the later write of the case's user is a real change that
        // both widgets have to follow.
        ugrp()->set(std::string("x"));
        TestWidget w(nullptr, "w");
        ZELButton b(kitRuntime(), nullptr, "b", 0);
        w.setAuth(true, c.groups);
        b.setAuth(true, c.groups);
        ugrp()->set(c.user);  // on this thread: at once
        EXPECT_EQ(disabled(w), !c.allowed);
        EXPECT_EQ(b.isAuthorized(), c.allowed);
        // It has to stay clickable, because the click is what opens the login box.
        EXPECT_FALSE(disabled(b)) << "a button keeps reacting";
    }
}

TEST_F(Helpers, AWidgetWithoutTheRightGetsNoInput) {
    TestWidget page(nullptr, "page", true);
    page.setPos(0, 0);
    page.setSize(800, 480);
    TestWidget w(&page, "w");
    w.setPos(10, 10);
    w.setSize(100, 40);
    Rx rx;
    page.onEventHandler(LV_EVENT_CLICKED, &rx, static_cast<zel::LvEventHandler>(&Rx::on));
    w.onEventHandler(LV_EVENT_CLICKED, &rx, static_cast<zel::LvEventHandler>(&Rx::on));
    w.setAuth(true, "1");
    ugrp()->set(std::string("2"));
    // The point (50,30) lies inside the widget (x from 10, 100 wide; y from 10, 40 high) and also
    // over the page.
    pointer().click(50, 30);
    pump();
    EXPECT_TRUE(rx.seen.empty()) << "neither the widget nor the page beneath";
    ugrp()->set(std::string("1"));
    pointer().click(50, 30);
    pump();
    // `rx` listens to both widgets, so a count of one also shows that the click was not delivered
    // twice.
    EXPECT_EQ(rx.seen.size(), 1u);
}

// The click is kept back while the login box is open and delivered once when the box is answered
// with 1. The group must be written before that answer, as a successful login would do.
TEST_F(Helpers, LoginThenReplayWithoutConfirm) {
    ZELButton b(kitRuntime(), nullptr, "b", 0);
    b.setMainArg(10, 10, 100, 40, false);
    b.setConfirm(true, "Really?");
    b.setAuth(true, "1");
    b.refresh();
    Rx rx;
    b.onEventHandler(LV_EVENT_CLICKED, &rx, static_cast<zel::LvEventHandler>(&Rx::on));
    pointer().click(50, 30);
    pump();
    ASSERT_EQ(pages().boxes.size(), 1u);
    EXPECT_EQ(pages().lastBox()->kind, "login");
    EXPECT_TRUE(rx.seen.empty());
    // What a successful login does: "$ugrp" written on this thread.
    ugrp()->set(std::string("1"));
    EXPECT_TRUE(b.isAuthorized());
    pages().lastBox()->answer(1);
    // No pump() in between: the replayed click arrives within answer().
    EXPECT_EQ(rx.seen.size(), 1u);
    EXPECT_EQ(pages().boxes.size(), 1u) << "no confirm box after the login";
}

// ---------------------------------------------------------------- interplay

TEST_F(Helpers, AHiddenBindingWinsOverStatesAndFlashing) {
    // Visibility and state are separate variables, so the label's state can change while its
    // binding keeps it hidden.
    zel::data::TInt show("show");
    zel::data::TInt state("state");
    zel::ZELMultiLabel m(kitRuntime(), nullptr, 0, "m");
    m.setStateTitle("1", "One", R"({"ef":1,"ft":2})");
    m.setStateTitle("2", "Two", "{}");
    ASSERT_EQ(m.opVisibleObj(&show, R"({"c":"1","p":""})"), 1);
    m.bindData(&state);
    m.refresh();
    EXPECT_TRUE(hidden(m));
    for (int s : {1, 2}) {
        state.set(s);
        pump();
        EXPECT_TRUE(hidden(m)) << s;
        advance(250);
        EXPECT_TRUE(hidden(m)) << "no flash while held: " << s;
    }
    show.set(1);
    pump();
    // Writes a state again after the release, so the check covers a state change that is now free
    // to show the label.
    state.set(1);
    pump();
    EXPECT_FALSE(hidden(m));

    const uint32_t px[4] = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
    ASSERT_TRUE(save_png("h0.png", px, 2, 2, false));
    zel::data::TInt bshow("bshow");
    ZELButton b(kitRuntime(), nullptr, "b", 1);
    b.setImg("0", "h0.png", "");
    b.setImg("1", "h0.png", "");
    ASSERT_EQ(b.opVisibleObj(&bshow, R"({"c":"1","p":""})"), 1);
    b.refresh();
    EXPECT_TRUE(hidden(b));
    // Selecting a state's picture must not lift the hidden flag; after `bshow` becomes 1 the same
    // kind of call leaves the button visible.
    b.setState("1");
    EXPECT_TRUE(hidden(b)) << "the binding still holds the button hidden";
    bshow.set(1);
    pump();
    b.setState("0");
    EXPECT_FALSE(hidden(b));
}

TEST_F(Helpers, EnableConditionStopsAndRestartsABlink) {
    TickerClock clock(kHelperT);
    zel::data::TInt out("out");
    zel::data::TInt enable("enable");
    // Set before the refresh, so the condition ?=1 already holds when the blink is expected to
    // start.
    enable.set(1);
    ZELButton b(kitRuntime(), nullptr, "b", 0);
    ASSERT_EQ(b.opDataObj(LV_EVENT_CLICKED, &out, R"({"op":"5","period":"100"})"), 0);
    ASSERT_EQ(b.opEnableObj(&enable, R"({"c":"1","p":"?=1"})"), 1);
    auto* blink = dynamic_cast<zel::op::VarOpHelper2*>(b.getOperation());
    ASSERT_NE(blink, nullptr);
    // Armed before refresh(), after which the blink must be running on this clock.
    clock.arm();
    b.refresh();
    EXPECT_TRUE(blink->isRunning());
    clock.at(kHelperT + 1);
    clock.at(kHelperT + 101);
    enable.set(0);
    pump();
    EXPECT_TRUE(disabled(b));
    EXPECT_FALSE(blink->isRunning());
    // Taken after the stop, so the three later steps, each a full period apart, must leave `out`
    // at this value.
    const int frozen = out.get();
    for (int64_t dt : {201, 301, 401}) clock.at(kHelperT + dt);
    EXPECT_EQ(out.get(), frozen);
    enable.set(1);
    pump();
    EXPECT_TRUE(blink->isRunning());
    // Two steps one period apart are compared with each other, not with fixed values, so the test
    // does not depend on which phase the restarted blink begins with.
    std::vector<int> seen;
    for (int64_t dt : {501, 601}) {
        clock.at(kHelperT + dt);
        seen.push_back(out.get());
    }
    EXPECT_NE(seen[0], seen[1]) << "blinking again";
}
