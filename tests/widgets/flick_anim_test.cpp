// test-labels: threads
// The flicker and animation helpers: their factories, blinking, colour
// flashing and state stepping on the fake tick, a visibility binding that
// freezes them, thresholds choosing texts and colours, moves and sizes kept
// inside the screen, and destruction with notifications still queued.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "support/TestSupport.h"
#include "util/Debug.h"
#include "widgets/WidgetAnimleHelper.h"
#include "widgets/WidgetFlickHelper.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELImage.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELStyle.h"

using namespace zel_test;
using zel::IVariable;
using zel::WidgetAnimleHelper;
using zel::WidgetFlickHelper;
using zel::base::internal::Wiring;

namespace {

// One picture serves all states, so the tests tell the states apart by title or state name and
// never by pixels.
const std::string kPng = std::string(ZEL_TEST_SOURCE_DIR) + "/tests/util/fixtures/pdf/page.png";

// A label with its helpers open to the tests.
class Label : public zel::ZELLabel {
public:
    Label(const std::string& id) : zel::ZELLabel(kitRuntime(), nullptr, id) {}
    using zel::ZELWidget::getHelper;
};

// A widget that says it is a bar (type 2).
class BarLike : public TestWidget {
public:
    // Only the reported type makes it a bar, which shows that the helper goes by the type and not
    // by the class.
    BarLike() : TestWidget(nullptr, "bar") { setType(zel::WidgetType::Bar); }
};

// Two things drive the helpers here: a variable's change reaches them when pump() runs the queued
// notification, and their timers run when advance() moves the fake tick. A test therefore sets a
// value, pumps, advances by whole periods and then reads the widget. The screen size is fixed
// because moves and sizes are checked against it.
class FlickAnim : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // The size is shared through static functions, so it is saved here and put back in
        // TearDown(), or later tests would run with this one.
        Wiring::screenSize(savedW_, savedH_);
        Wiring::setScreenSize(800, 480);
    }
    void TearDown() override {
        Wiring::setScreenSize(savedW_, savedH_);
        WidgetTest::TearDown();
    }
    // A registered text variable with its own name.
    IVariable* var(const std::string& value) {
        // The counter gives flk1, flk2 and so on, so two variables in one test never share a name.
        // It restarts with each test, since gtest builds a new fixture object for each.
        IVariable* v = vars()->add("flk" + std::to_string(++count_), 2, "{}");
        v->set(value);
        return v;
    }
    static void setValue(IVariable* v, const std::string& value) {
        v->set(value);
        pump();  // the queued notification
    }
    static bool hidden(zel::ZELWidget& w) { return w.hasFlag(LV_OBJ_FLAG_HIDDEN); }
    // The mask drops the top byte, which a stored colour may carry: 0xFF102030 compares as
    // 0x102030.
    static int textColour(zel::ZELWidget& w) { return w.getStyle()->text->getColor(0) & 0xFFFFFF; }

    int savedW_ = 0, savedH_ = 0;
    int count_ = 0;
};

// ------------------------------------------------------------------ factories

TEST_F(FlickAnim, FactoriesRefuseBadSettingsAndShareOneAnimationHelper) {
    TestWidget w(nullptr, "w");
    IVariable* v = var("0");
    // A missing type, a type out of range and a type that is no number are all refused, and the
    // check for a null helper further down proves that none of them left one behind.
    EXPECT_EQ(w.opAnimObj(v, R"({"p":[]})"), -1);
    EXPECT_EQ(w.opAnimObj(v, R"({"t":"7","p":[]})"), -1);
    EXPECT_EQ(w.opAnimObj(v, R"({"t":"x","p":[]})"), -1);
    {
        // The capture starts before the log is switched on, and the log is off again before the
        // text is taken, so only this call's output is counted.
        StdoutCapture out;
        zel::util::DEBUG::set(2, false, false);
        EXPECT_EQ(w.opAnimObj(nullptr, R"({"t":"0"})"), -1);
        zel::util::DEBUG::set(0, false, false);
        EXPECT_EQ(occurrences(out.take(), "ZELWidget::opAnimObj var is nullptr {\"t\":\"0\"}"), 1);
    }
    EXPECT_EQ(w.getHelper(zel::HelperKind::Anim), nullptr);

    EXPECT_EQ(w.opAnimObj(v, R"({"t":"0","p":[{"k":"0","v":"a"}]})"), 0);
    auto* anim = w.getHelper(zel::HelperKind::Anim);
    ASSERT_NE(anim, nullptr);
    // The type may be a number as well as a string. The second binding joins the existing helper,
    // so the pointer stays the same.
    EXPECT_EQ(w.opAnimObj(v, R"({"t":4,"p":{"ml":0,"mu":10,"vl":0,"vu":1}})"), 0);
    EXPECT_EQ(w.getHelper(zel::HelperKind::Anim), anim);

    EXPECT_EQ(w.opFlickObj(v, "{}"), 0);
    auto* flick = w.getHelper(zel::HelperKind::Flick);
    ASSERT_NE(flick, nullptr);
    // Unlike animations, a widget takes a single flicker binding: the second is refused and the
    // first stays in place.
    EXPECT_EQ(w.opFlickObj(v, R"({"c":"1"})"), -1);
    EXPECT_EQ(w.getHelper(zel::HelperKind::Flick), flick);
}

TEST_F(FlickAnim, FlickerSettings) {
    struct Case {
        const char* settings;
        uint8_t mode;
        uint8_t polarity;
        uint32_t period;
        size_t pairs;
    } cases[] = {
        {R"({"m":"1"})", 0, 1, 500, 0},
        {R"({"c":"1","m":"1","s":"1"})", 1, 1, 200, 0},
        {R"({"c":"2","m":"1","s":"2"})", 0, 1, 100, 0},
        {R"({"c":"3","m":"1","s":"7"})", 0, 1, 200, 0},
        {R"({"c":"5","m":"6","s":"256"})", 1, 2, 500, 0},
        // The first pair of a key wins; the reading stops at an unknown key.
        {R"({"c":"1","p":[{"k":"fc","v":"FF0000"},{"k":"fc","v":"00FF00"},{"k":"gc","v":"0000FF"},
            {"k":"zz","v":"1"},{"k":"bc","v":"1"}]})", 1, 0, 200, 2},
        {R"({"c":"1","p":[{"k":"zz","v":"1"},{"k":"fc","v":"FF0000"}]})", 1, 0, 200, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        Label label("l");
        label.setMainArg(10, 10, 100, 30, "x", 0, 0, 0);
        // The normal colour has to be set before opFlickObj(), because the helper notes the colour
        // it finds at binding as the one to return to.
        label.getStyle()->text->setColor(0x102030, 0);
        ASSERT_EQ(label.opFlickObj(var("1"), c.settings), 0);
        auto* f = static_cast<WidgetFlickHelper*>(label.getHelper(zel::HelperKind::Flick));
        EXPECT_EQ(f->mode(), c.mode);
        EXPECT_EQ(f->polarity(), c.polarity);
        EXPECT_EQ(f->colours().size(), c.pairs);
        if (c.pairs) {
            const zel::KV_Str_Str& fc = f->colours().at("fc");
            // Each pair holds the normal colour as key and the flash colour as value, both as
            // decimal text of a signed int. 0xFF102030 has its top bit set, so the key reads
            // -15720400.
            EXPECT_EQ(fc.key, std::to_string(static_cast<int>(0xFF102030u)));
            EXPECT_EQ(fc.value, "16711680");  // FF0000
        }
        // Only mode 0 hides the widget, so the period can be seen through hidden() in its rows
        // alone. The period column of the mode 1 rows is not compared.
        if (c.mode != 0) continue;
        // The period: blinking shows for one period, then hides.
        label.refresh();
        advance(c.period);
        EXPECT_FALSE(hidden(label));
        // Stops 10 short of the second tick, then completes it. With a period of 500 the label is
        // shown at 500 and at 990 and hidden at 1000, so a shorter or longer period fails.
        advance(c.period - 10);
        EXPECT_FALSE(hidden(label));
        advance(10);
        EXPECT_TRUE(hidden(label));
    }
}

// ------------------------------------------------------------------ flicker

TEST_F(FlickAnim, BlinkHidesEveryOtherPeriodWhileActiveAndEndsShown) {
    TestWidget w(nullptr, "w");
    w.setPos(10, 10);
    IVariable* v = var("0");
    // The condition makes the flicker active while the value is above 5: 9 starts it, 0 and 1 do
    // not.
    ASSERT_EQ(w.opFlickObj(v, R"({"m":"1","x":"?>5"})"), 0);
    std::string seen;
    auto sample = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            advance(500);
            seen += hidden(w) ? 'h' : 's';
        }
    };
    sample(2);
    setValue(v, "9");
    sample(5);
    setValue(v, "1");
    sample(3);
    // The groups follow the three samples: two ticks inactive, five active that begin shown, three
    // inactive.
    EXPECT_EQ(seen, "ss" "shshs" "sss");

    // Ended while hidden: shown at the next tick.
    setValue(v, "9");
    sample(2);
    // The first ten letters belong to the samples above. The earlier run ended on a shown tick, so
    // this one goes on with a hidden tick and does not start afresh.
    EXPECT_EQ(seen.substr(10), "hs") << seen;  // the phase went on where it stood
    advance(500);
    ASSERT_TRUE(hidden(w));
    setValue(v, "1");
    advance(500);
    EXPECT_FALSE(hidden(w));
    // Once the blink has ended and shown the widget again, the helper must not touch the flag, or
    // it would undo what other code hides.
    w.setHidden(true);  // not blinking: left alone
    advance(1000);
    EXPECT_TRUE(hidden(w));
}

TEST_F(FlickAnim, FlashColoursAlternateStartingNormal) {
    Label label("l");
    label.setMainArg(10, 10, 100, 30, "x", 0, 0, 0);
    label.getStyle()->text->setColor(0x000000, 0);
    label.getStyle()->border->setColor(0x00FF00, 0);
    IVariable* v = var("0");
    ASSERT_EQ(label.opFlickObj(v, R"({"c":"1","m":"1","s":"1","p":[{"k":"fc","v":"FF0000"},{"k":"bc","v":"0000FF"}]})"),
              0);
    std::vector<int> text, border;
    auto sample = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            advance(200);
            text.push_back(textColour(label));
            border.push_back(label.getStyle()->border->getColor(0) & 0xFFFFFF);
        }
    };
    setValue(v, "1");
    sample(4);
    setValue(v, "0");
    sample(2);
    // The fourth active tick leaves the flash colours on, so the fifth entry proves that ending
    // the flicker puts the normal ones back. The border runs in step with the text.
    EXPECT_EQ(text, (std::vector<int>{0x000000, 0xFF0000, 0x000000, 0xFF0000, 0x000000, 0x000000}));
    EXPECT_EQ(border, (std::vector<int>{0x00FF00, 0x0000FF, 0x00FF00, 0x0000FF, 0x00FF00, 0x00FF00}));

    // No pair stored: mode 1 leaves a label alone.
    Label plain("p");
    plain.setMainArg(10, 50, 100, 30, "x", 0, 0, 0);
    plain.getStyle()->text->setColor(0x123456, 0);
    IVariable* on = var("1");
    // The unknown key comes first and stops the reading, so the valid pair after it is never
    // stored.
    ASSERT_EQ(plain.opFlickObj(on, R"({"c":"1","m":"1","p":[{"k":"xx","v":"1"},{"k":"fc","v":"FF0000"}]})"), 0);
    plain.refresh();
    for (int i = 0; i < 3; ++i) {
        advance(500);
        EXPECT_EQ(textColour(plain), 0x123456);
    }
}

TEST_F(FlickAnim, MultiStateButtonsAndStateImagesStepThroughTheirTables) {
    zel::ZELButton button(kitRuntime(), nullptr, "b", 1);
    button.setMainArg(10, 10, 100, 40, false);
    button.enStateLabel();
    button.setImg("0", kPng, "A");
    button.setImg("1", kPng, "B");
    button.setImg("2", kPng, "C");
    button.setState("0");
    zel::ZELImage image(kitRuntime(), nullptr, "i");
    image.setMainArg(10, 100, 50, 50, "");
    image.addStateImg("a", kPng)->addStateImg("b", kPng)->addStateImg("c", kPng);
    image.setState("a");

    IVariable* v = var("0");
    ASSERT_EQ(button.opFlickObj(v, R"({"c":"1","m":"1","s":"2"})"), 0);
    ASSERT_EQ(image.opFlickObj(v, R"({"c":"1","m":"1","s":"2"})"), 0);
    std::string titles, states;
    auto sample = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            advance(100);
            titles += button.getStateLabel()->getText();
            states += image.currentState();
        }
    };
    sample(1);
    setValue(v, "1");
    sample(4);
    // The inactive first tick shows entry A. The four active ticks step on from there through B
    // and C and wrap round to A and B.
    EXPECT_EQ(titles, "ABCAB");
    EXPECT_EQ(states, "abcab");
    // Stepping changes only the title the button shows. The image has no such separation: its
    // current state is itself what steps.
    EXPECT_EQ(button.getState(), "0") << "the current state stays";

    // Inactive: back to the first entry, and again whenever the current
    // state of the button is another one.
    setValue(v, "0");
    sample(1);
    EXPECT_EQ(titles.back(), 'A');
    EXPECT_EQ(states.back(), 'a');
    button.setState("2");
    image.setState("c");
    titles.clear();
    states.clear();
    sample(2);
    EXPECT_EQ(titles, "AA");
    EXPECT_EQ(states, "aa");
}

TEST_F(FlickAnim, AVisibilityHoldFreezesBlinkColoursAndSteps) {
    IVariable* show = var("0");  // the visibility binding holds while 0
    IVariable* flash = var("1");
    TestWidget blink(nullptr, "w");
    blink.setPos(10, 10);
    Label label("l");
    label.setMainArg(10, 50, 100, 30, "x", 0, 0, 0);
    label.getStyle()->text->setColor(0, 0);
    zel::ZELImage image(kitRuntime(), nullptr, "i");
    image.setMainArg(10, 100, 50, 50, "");
    image.addStateImg("a", kPng)->addStateImg("b", kPng);
    image.setState("a");
    for (zel::ZELWidget* w : std::vector<zel::ZELWidget*>{&blink, &label, &image}) {
        // The visibility binding returns 1 here, where the flicker bindings below return 0.
        // Refreshing at once puts the hold in force before any flicker is bound.
        ASSERT_EQ(w->opVisibleObj(show, R"({"c":"1","p":""})"), 1);
        w->refresh();
    }
    ASSERT_EQ(blink.opFlickObj(flash, R"({"m":"1"})"), 0);
    ASSERT_EQ(label.opFlickObj(flash, R"({"c":"1","m":"1","p":[{"k":"fc","v":"FF0000"}]})"), 0);
    ASSERT_EQ(image.opFlickObj(flash, R"({"c":"1","m":"1"})"), 0);
    for (zel::ZELWidget* w : std::vector<zel::ZELWidget*>{&blink, &label, &image}) w->refresh();
    // Two ticks: colours would have flashed, the image stepped.
    advance(500);
    advance(500);
    // It is the hold that hides this widget, and a blink still running would have shown it on one
    // of its ticks.
    EXPECT_TRUE(hidden(blink));
    EXPECT_TRUE(hidden(label));
    EXPECT_EQ(textColour(label), 0);
    EXPECT_EQ(image.currentState(), "a");

    setValue(show, "1");
    advance(500);
    advance(500);
    EXPECT_EQ(image.currentState(), "a");  // b, then a again
    // Two ticks after the release the label has shown its normal colour once and is now on the
    // flash colour, while the image with its two entries has gone round once.
    EXPECT_EQ(textColour(label), 0xFF0000);
}

// ------------------------------------------------------------------ animation

TEST_F(FlickAnim, ThresholdsChooseTextsAndColours) {
    Label label("l");
    label.setMainArg(10, 10, 100, 30, "", 0, 0, 0);
    // Text and background are set before the bindings, as they are what the label returns to when
    // the value lies below the first threshold.
    label.setText("Start");
    label.getStyle()->bg->setColor(0x111111, 0);
    IVariable* v = var("");
    ASSERT_EQ(label.opAnimObj(v, R"({"t":"0","p":[{"k":"0","v":"Low"},{"k":"10","v":"Mid"},{"k":"20","v":"High"},
        {"k":"","v":"skipped"},{"k":"30","v":""},{"k":40,"v":"not a string"}]})"),
              0);
    ASSERT_EQ(label.opAnimObj(v, R"({"t":"2","p":[{"k":"0","v":"0000FF"},{"k":"10","v":"00FF00"}]})"), 0);
    auto* anim = static_cast<WidgetAnimleHelper*>(label.getHelper(zel::HelperKind::Anim));
    // Three of the six entries remain: an empty key, an empty text and a key that is not a string
    // are each left out without failing the binding.
    EXPECT_EQ(anim->textEntries().size(), 3u);
    struct Step {
        const char* value;
        const char* text;
        int bg;
    } steps[] = {{"5", "Low", 0x0000FF}, {"10", "Mid", 0x00FF00}, {"25", "High", 0x00FF00},
                 {"-1", "Start", 0x111111}, {"abc", "Low", 0x0000FF}};
    // The highest threshold not above the value wins, and a threshold counts as reached when
    // equal, so 10 gives Mid. At 25 the text moves on to High while the colours, with only two
    // entries, stay at the second. Text that is no number reads as 0 and so chooses the first
    // entry.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.value);
        setValue(v, s.value);
        EXPECT_EQ(label.getText(), s.text);
        EXPECT_EQ(label.getStyle()->bg->getColor(0) & 0xFFFFFF, s.bg);
    }
    // The same index again writes nothing.
    label.setText("by hand");
    // The last step, abc, had already chosen entry 0, and 7 chooses it again, so the text set by
    // hand survives.
    setValue(v, "7");
    EXPECT_EQ(label.getText(), "by hand");

    // A second text binding is ignored; a binding without entries is not made.
    EXPECT_EQ(label.opAnimObj(v, R"({"t":"0","p":[{"k":"0","v":"Other"}]})"), 0);
    EXPECT_EQ(anim->textEntries().size(), 3u);
    Label bare("b");
    bare.setMainArg(10, 50, 100, 30, "", 0, 0, 0);
    bare.setText("same");
    // A list of the wrong kind still returns 0, so the return value does not tell whether a
    // binding was made; the unchanged text does.
    EXPECT_EQ(bare.opAnimObj(v, R"({"t":"0","p":"not an array"})"), 0);
    setValue(v, "15");
    EXPECT_EQ(bare.getText(), "same");
}

TEST_F(FlickAnim, ForegroundIsABarsIndicatorElseTheTextColour) {
    BarLike bar;
    bar.setPos(10, 10);
    Label label("l");
    label.setMainArg(10, 50, 100, 30, "x", 0, 0, 0);
    IVariable* v = var("0");
    const char* settings = R"({"t":"1","p":[{"k":"1","v":"ABCDEF"}]})";
    ASSERT_EQ(bar.opAnimObj(v, settings), 0);
    ASSERT_EQ(label.opAnimObj(v, settings), 0);
    // Read before the change, to prove that a bar's own text colour is left alone.
    const int barText = bar.getStyle()->text->getColor(0);
    setValue(v, "1");
    // 0x20000 is LVGL's indicator part.
    EXPECT_EQ(bar.getStyle()->bg->getColor(0x20000) & 0xFFFFFF, 0xABCDEF);
    EXPECT_EQ(bar.getStyle()->text->getColor(0), barText);
    EXPECT_EQ(textColour(label), 0xABCDEF);
}

TEST_F(FlickAnim, MovesStayInsideTheScreen) {
    TestWidget w(nullptr, "w");
    w.setPos(100, 50);
    w.setSize(40, 20);
    IVariable* x = var("0");
    IVariable* y = var("0");
    // The value range vl to vu is mapped onto the offset range ml to mu, and the result is added
    // to the position at binding: 5 of 10 gives 50 of 100, so x becomes 150.
    ASSERT_EQ(w.opAnimObj(x, R"({"t":"4","p":{"ml":0,"mu":100,"vl":0,"vu":10}})"), 0);
    ASSERT_EQ(w.opAnimObj(y, R"({"t":"5","p":{"ml":"0","mu":100.9,"vl":"0","vu":10}})"), 0);
    struct Step {
        const char* value;
        int offset;  // from home
    } steps[] = {{"5", 50}, {"11", 0}, {"10", 100}, {"-1", 0}, {"2.5", 25}, {"abc", 0}};
    // Values outside the range go home and are not held at the nearer end, so 11 gives offset 0
    // although 10 gives 100. The vertical binding takes numbers as text too, and its fraction is
    // dropped: 100.9 moves by 100.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.value);
        setValue(x, s.value);
        setValue(y, s.value);
        EXPECT_EQ(w.getX(), 100 + s.offset);
        EXPECT_EQ(w.getY(), 50 + s.offset);
    }
    // Beyond the screen: home.
    IVariable* far = var("0");
    TestWidget v(nullptr, "v");
    v.setPos(100, 50);
    ASSERT_EQ(v.opAnimObj(far, R"({"t":"4","p":{"ml":0,"mu":1000,"vl":0,"vu":1}})"), 0);
    // 0.5 gives 500 + 100 = 600, which fits. 0.8 would give 900 on a screen 800 wide, so the
    // widget goes home to 100 and does not stop at the edge.
    setValue(far, "0.5");
    EXPECT_EQ(v.getX(), 600);
    setValue(far, "0.8");
    EXPECT_EQ(v.getX(), 100);
    // vl = vu = v: no finite result, which counts as outside.
    IVariable* flat = var("0");
    TestWidget f(nullptr, "f");
    f.setPos(30, 40);
    ASSERT_EQ(f.opAnimObj(flat, R"({"t":"5","p":{"ml":0,"mu":10,"vl":3,"vu":3}})"), 0);
    // Moved away first, or a result that was simply ignored would look the same as a return to 40.
    f.setY(99);
    setValue(flat, "3");
    EXPECT_EQ(f.getY(), 40);
}

TEST_F(FlickAnim, SizeGrowsByTheRatioWithinTheScreen) {
    // The ratio is (mu - ml) / (vu - vl), and with vl at 0 the value times the ratio is added to
    // width and height alike. A range of 20 over 10 gives 2, so the value 5 turns 40x20 into
    // 50x30. In the row with the raised ratio, 100 times 0.01 adds 1, where the plain 0.001 would
    // add nothing.
    struct Case {
        const char* settings;
        const char* value;
        int w, h;
    } cases[] = {
        {R"({"ml":0,"mu":10,"vl":0,"vu":10})", "7", 40, 20},      // ratio 1: home
        {R"({"ml":0,"mu":20,"vl":0,"vu":10})", "0", 42, 22},      // 0 counts as 1
        {R"({"ml":0,"mu":20,"vl":0,"vu":10})", "5", 50, 30},
        {R"({"ml":0,"mu":20,"vl":0,"vu":10})", "50", 140, 120},   // no bound but the screen
        {R"({"ml":0,"mu":20,"vl":0,"vu":10})", "500", 40, 20},    // beyond the screen: home
        {R"({"ml":0,"mu":20,"vl":2,"vu":10})", "1", 40, 20},      // below vl: home
        {R"({"ml":0,"mu":1,"vl":0,"vu":1000})", "100", 41, 21},   // ratio raised to 0.01
        {R"({"ml":10,"mu":0,"vl":0,"vu":10})", "5", 40, 20},      // negative ratio: home
        {R"({"ml":null,"mu":20,"vl":null,"vu":10})", "5", 50, 30},  // null reads as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + " " + c.value);
        TestWidget w(nullptr, "w");
        w.setPos(100, 50);
        w.setSize(40, 20);
        IVariable* v = var("none");
        ASSERT_EQ(w.opAnimObj(v, std::string(R"({"t":"6","p":)") + c.settings + "}"), 0);
        w.setSize(77, 77);  // moved away: the home size is the one of binding time
        setValue(v, c.value);
        EXPECT_EQ(w.getWidth(), c.w);
        EXPECT_EQ(w.getHeight(), c.h);
    }
}

// ------------------------------------------------------------------ destruction

TEST_F(FlickAnim, DestroyedWithQueuedNotificationsAndARunningTimer) {
    // The variable is declared outside the block because it must outlive the label. The test has
    // no check after the block: it passes if nothing reaches the destroyed label.
    IVariable* v = var("0");
    {
        Label label("l");
        label.setMainArg(10, 10, 100, 30, "x", 0, 0, 0);
        ASSERT_EQ(label.opFlickObj(v, R"({"c":"1","m":"1","p":[{"k":"fc","v":"FF0000"}]})"), 0);
        ASSERT_EQ(label.opAnimObj(v, R"({"t":"0","p":[{"k":"0","v":"a"}]})"), 0);
        ASSERT_EQ(label.opAnimObj(v, R"({"t":"4","p":{"ml":0,"mu":10,"vl":0,"vu":10}})"), 0);
        v->set(std::string("5"));  // queued to both helpers, not run
        advance(500);
    }
    // Runs what was queued while the label lived. The helpers must have withdrawn from the queue,
    // or this would call into freed objects.
    pump();
    // The same for the flicker's timer, which must have ended with the label.
    advance(1000);
    // A change made after the destruction must find no subscription left either.
    v->set(std::string("6"));
    pump();
}

}  // namespace
