// test-labels: threads arm
// The spinner's speed from a bound variable, the LED and the QR code, with
// real variables registered with the variable manager.
#include <gtest/gtest.h>
#include <qrcodegen.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LvQrKit.h"
#include "WidgetKit.h"
#include "support/TestSupport.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "type/TInt.h"
#include "type/TVchar.h"
#include "widgets/ZELLed.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELQRCode.h"
#include "widgets/ZELSpinner.h"
#include "widgets/ZELStyle.h"

using namespace zel_test;
using zel::ZELLed;
using zel::ZELQRCode;
using zel::ZELSpinner;

namespace {

// A text variable registered under `name` (the one registered before, when
// an earlier test made it).
zel::IVariable* textVar(const std::string& name) {
    // Looks the name up first and reuses only a typed entry; a missing or untyped one is replaced
    // by a new text variable registered under the same name. A reused variable still holds the
    // text an earlier test left, so a test has to put its own value before checking anything.
    zel::IVariable* v = kitVars()->get(name);
    if (v && v->type() != zel::IVariable::kUntyped) return v;
    auto* made = new zel::data::TVchar(name, "{}");
    kitVars()->reg(made);
    return made;
}

// Sets the variable and lets the queued change reach the widgets.
void put(zel::IVariable* v, const std::string& text) {
    v->set(text);
    pump();
}

// A copy of the animation's fields, so the numbers stay readable after the spinner replaces or
// deletes the animation. With found false the zeros mean nothing.
struct AnimSeen {
    bool found = false;
    int32_t from = 0, to = 0, time = 0;
    uint16_t repeat = 0;
};

// LVGL identifies an animation by its object and callback together, which is how the start angle
// and end angle animations of one spinner are told apart here.
AnimSeen animOf(lv_obj_t* o, lv_anim_exec_xcb_t cb) {
    AnimSeen s;
    lv_anim_t* a = lv_anim_get(o, cb);
    if (!a) return s;
    s.found = true;
    s.from = a->start_value;
    s.to = a->end_value;
    s.time = a->time;
    s.repeat = a->repeat_cnt;
    return s;
}

class SmallWidgets : public WidgetTest {};

// Compares the code's modules with the encoder's for `text` (a square code
// of `size` pixels).
void expectModulesOf(lv_obj_t* qr, int size, const std::string& text) {
    // The encoder takes its input from the temp buffer and overwrites it while working, hence the
    // copy of the text. Both buffers have the library's maximum size, so any version can be
    // chosen.
    std::vector<uint8_t> temp(qrcodegen_BUFFER_LEN_MAX), code(qrcodegen_BUFFER_LEN_MAX);
    std::memcpy(temp.data(), text.data(), text.size());
    // Level, version range and mask must match what the widget uses: another choice gives a
    // different pattern for the same text, and the comparison below would fail although the code
    // is readable. A failed assert leaves only this helper, not the calling test.
    ASSERT_TRUE(qrcodegen_encodeBinary(temp.data(), text.size(), code.data(), qrcodegen_Ecc_MEDIUM,
                                       qrcodegen_VERSION_MIN, qrcodegen_VERSION_MAX, qrcodegen_Mask_AUTO, false));
    const int modules = qrcodegen_getSize(code.data());
    // Whole pixels per module, with the rest split into a border. "hello" gives 21 modules: at 100
    // pixels the scale is 4, 16 pixels remain and the offset is 8; at 150 the scale is 7 and the
    // offset 1. The size must be at least the module count, or the scale is 0.
    const int scale = size / modules, ofs = (size - modules * scale) / 2;
    const lv_color_t darkColour = lv_canvas_get_px(qr, ofs, ofs);  // a finder pattern's corner is dark
    int wrong = 0;
    for (int my = 0; my < modules; ++my)
        for (int mx = 0; mx < modules; ++mx) {
            const bool isDark = qrcodegen_getModule(code.data(), mx, my);
            // One pixel per module is sampled, its upper left one. Dark is judged against the
            // colour read from the corner, so the helper works whatever colours the widget was
            // given.
            const bool seen = lv_canvas_get_px(qr, ofs + mx * scale, ofs + my * scale).full == darkColour.full;
            if (isDark != seen) ++wrong;
        }
    EXPECT_EQ(wrong, 0) << text;
}

// Whether every pixel of the code's buffer is the light colour.
bool blank(lv_obj_t* qr, uint32_t light) {
    // Walks the canvas image's own width and height, not the object's, and compares the full pixel
    // value; the expected light colour therefore has to include its alpha byte.
    const lv_img_dsc_t* img = lv_canvas_get_img(qr);
    for (lv_coord_t y = 0; y < static_cast<lv_coord_t>(img->header.h); ++y)
        for (lv_coord_t x = 0; x < static_cast<lv_coord_t>(img->header.w); ++x)
            if (lv_canvas_get_px(qr, x, y).full != light) return false;
    return true;
}

}  // namespace

// ------------------------------------------------------------------ spinner

TEST_F(SmallWidgets, SpinnerSpeedFollowsTheValue) {
    // The expected time is 10000 divided by the size of the speed, cut to whole milliseconds, with
    // the speed on the line from minS to maxS. Value 50 in 0..100 with speeds 1..10 gives 5.5 and
    // 1818 ms; value 200 gives 19 and 526 ms. A negative speed turns counter-clockwise, speed 0
    // gets the largest int, and an empty value range takes the middle speed: 2 and 4 give 3, so
    // 3333 ms.
    struct Case {
        int minV, maxV, minS, maxS;
        const char* value;
        int time;
        bool clockwise;
    } cases[] = {
        {0, 100, 1, 10, "0", 10000, true},
        {0, 100, 1, 10, "100", 1000, true},
        {0, 100, 1, 10, "50", 1818, true},
        {0, 100, -5, 5, "0", 2000, false},
        {0, 100, -5, 5, "50", 2147483647, true},  // standing practically still
        {0, 100, -5, 5, "100", 2000, true},
        {10, 10, 2, 4, "10", 3333, true},
        {10, 10, 2, 4, "-7", 3333, true},
        {0, 100, 1, 10, "200", 526, true},  // outside the range: the line goes on
        // Wide products stay defined; faster than a turn a millisecond: 1 ms,
        // still in the direction of the speed.
        {0, 100000, 0, 100000, "100000", 1, true},
        {-2147483647, 2147483647, -2147483647, 2147483647, "2147483647", 1, true},
        {0, 100, 1, 100000, "100", 1, true},
        {0, 100, -100000, -1, "0", 1, false},
    };
    zel::IVariable* v = textVar("spin_speed");
    for (const Case& k : cases) {
        ZELSpinner s(nullptr, nullptr, "s");
        // No case expects the 1500 ms set here, so a matching time can only have come from the
        // variable's value.
        s.setMainArg(0, 0, 80, 80, 1500, 45, true);
        s.setRanges(k.minV, k.maxV, k.minS, k.maxS);
        s.bindData(v);
        put(v, k.value);
        const AnimSeen end = animOf(s.getObj(), &ZELSpinner::spinnerEndAngleCB);
        const AnimSeen start = animOf(s.getObj(), &ZELSpinner::spinnerStartAngleCB);
        ASSERT_TRUE(end.found && start.found) << k.value;
        EXPECT_EQ(start.time, k.time) << k.minS << " " << k.value;
        EXPECT_EQ(end.time, k.time);
        EXPECT_EQ(s.clockwise(), k.clockwise);
        EXPECT_EQ(start.repeat, LV_ANIM_REPEAT_INFINITE);
        // The end angle runs the same turn as the start angle, 45 degrees ahead, so the arc keeps
        // its length. Counter-clockwise swaps from and to in both animations.
        if (k.clockwise) {
            EXPECT_EQ(std::make_pair(start.from, start.to), std::make_pair(0, 360));
            EXPECT_EQ(std::make_pair(end.from, end.to), std::make_pair(45, 405));
        } else {
            EXPECT_EQ(std::make_pair(start.from, start.to), std::make_pair(360, 0));
            EXPECT_EQ(std::make_pair(end.from, end.to), std::make_pair(405, 45));
        }
    }
}

TEST_F(SmallWidgets, SpinnerIgnoresValuesItCannotRead) {
    zel::data::TInt loose("spin_unregistered");  // not known to the variable manager; outlives the binding
    ZELSpinner s(nullptr, nullptr, "s");
    // The 1500 ms must survive all three attempts below. With these ranges a text read as 0 would
    // give 10000 ms, and an accepted 100 would give 1000 ms.
    s.setMainArg(0, 0, 80, 80, 1500, 45, true);
    s.setRanges(0, 100, 1, 10);
    zel::IVariable* text = textVar("spin_text");
    s.bindData(text);
    put(text, "fast");  // no number
    s.bindData(&loose);
    loose.set(100);
    pump();
    // The first argument names the source of the change; here it is the spinner itself.
    s.onDataChanged(&s, text);  // its own write
    EXPECT_EQ(animOf(s.getObj(), &ZELSpinner::spinnerStartAngleCB).time, 1500);
}

TEST_F(SmallWidgets, SpinnerAnimationsReplaceTheLayersOwnAndStopWhereTheyAre) {
    ZELSpinner s(nullptr, nullptr, "s");
    lv_obj_t* o = s.getObj();
    // A null callback matches any animation of the object, so this finds one without naming its
    // callback.
    ASSERT_NE(lv_anim_get(o, nullptr), nullptr);  // the layer's own turn until setAnim
    s.setAnim(60, 1000, true, -1, 0);
    // Only the widget's two remain; the most recent is the start angle.
    EXPECT_EQ(lv_anim_get(o, nullptr)->exec_cb, &ZELSpinner::spinnerStartAngleCB);
    EXPECT_EQ(s.GetAnim(), lv_anim_get(o, nullptr));
    // The lookup above shows only the most recent animation. Removing the widget's two by callback
    // and then finding none proves that the layer's own one is gone as well.
    lv_anim_del(o, &ZELSpinner::spinnerStartAngleCB);
    lv_anim_del(o, &ZELSpinner::spinnerEndAngleCB);
    EXPECT_EQ(lv_anim_get(o, nullptr), nullptr);

    // The last argument is the angle the turn is based on. Counter-clockwise from 90 the start
    // angle runs 450 to 90, and the end angle, 30 further, 480 to 120.
    s.setAnim(30, 400, false, 2, 90);
    EXPECT_EQ(animOf(o, &ZELSpinner::spinnerStartAngleCB).repeat, 2);
    const AnimSeen start = animOf(o, &ZELSpinner::spinnerStartAngleCB);
    EXPECT_EQ(std::make_pair(start.from, start.to), std::make_pair(450, 90));
    const AnimSeen end = animOf(o, &ZELSpinner::spinnerEndAngleCB);
    EXPECT_EQ(std::make_pair(end.from, end.to), std::make_pair(480, 120));

    s.setValue(1000);  // one endless turn a second, same arc and direction
    advance(250);
    const int running = s.getCurrentAngle();
    EXPECT_EQ(running, lv_anim_get(o, &ZELSpinner::spinnerStartAngleCB)->current_value);
    EXPECT_GT(running, 0);  // counter-clockwise from 360
    EXPECT_LT(running, 360);
    // Stopping removes the animations but must leave the arc at the angle just read; time is
    // advanced afterwards to show that nothing moves it any more.
    s.stopAnim();
    EXPECT_EQ(s.GetAnim(), nullptr);
    advance(300);
    EXPECT_EQ(s.getCurrentAngle(), running);
    s.stopAnim();  // nothing running: the angle stays
    EXPECT_EQ(s.getCurrentAngle(), running);
    EXPECT_EQ(lv_arc_get_angle_start(o), running);
}

TEST_F(SmallWidgets, SpinnerStyles) {
    ZELSpinner s(nullptr, nullptr, "s");
    // Static because the style keeps the pointer and not a copy; the check below compares
    // addresses, not characters.
    static const char kImg[] = "ring.png";
    s.setMainStyle(6, 0x112233, nullptr)->setIndicStyle(8, 0x445566, kImg);
    lv_obj_t* o = s.getObj();
    EXPECT_EQ(lv_obj_get_style_bg_opa(o, 0), 0);
    EXPECT_EQ(lv_obj_get_style_arc_width(o, 0), 6);
    EXPECT_FALSE(lv_obj_get_style_arc_rounded(o, 0));
    EXPECT_EQ(lv_obj_get_style_arc_width(o, LV_PART_INDICATOR), 8);
    EXPECT_TRUE(lv_obj_get_style_arc_rounded(o, LV_PART_INDICATOR));
    EXPECT_EQ(lv_obj_get_style_arc_img_src(o, LV_PART_INDICATOR), kImg);
    EXPECT_EQ(lv_obj_get_style_arc_color(o, LV_PART_INDICATOR).full & 0xFFFFFFu, 0x445566u);
}

// ------------------------------------------------------------------ LED

TEST_F(SmallWidgets, LedFollowsTheVariable) {
    ZELLed led(nullptr, nullptr, "led");
    // The fifth argument is the initial state and the last one the corner radius, as the checks
    // below read them back.
    led.setMainArg(5, 6, 20, 20, false, 0x00FF00, 10);
    EXPECT_EQ(led.getBrightness(), LV_LED_BRIGHT_MIN);
    EXPECT_EQ(lv_obj_get_style_border_width(led.getObj(), 0), 0);
    EXPECT_EQ(lv_obj_get_style_radius(led.getObj(), 0), 10);
    zel::IVariable* v = textVar("led_state");
    led.bindData(v);
    // The rows run in order on one LED, each starting from the brightness the row before left.
    // "abc" comes after "3" and stays at full, the empty text comes after "0" and stays at
    // minimum; a negative number counts as on.
    struct Step {
        const char* text;
        int brightness;
    } steps[] = {{"3", LV_LED_BRIGHT_MAX}, {"abc", LV_LED_BRIGHT_MAX}, {"0", LV_LED_BRIGHT_MIN},
                 {"", LV_LED_BRIGHT_MIN},  {"-1", LV_LED_BRIGHT_MAX}};
    for (const Step& s : steps) {
        put(v, s.text);
        EXPECT_EQ(led.getBrightness(), s.brightness) << s.text;
    }
    led.onDataChanged(&led, v);  // its own write: nothing
    led.setBrightness(120);
    EXPECT_EQ(led.getBrightness(), 120);
    led.setMainArg(5, 6, 20, 20, true, 0x0000FF, 4);
    EXPECT_EQ(led.getBrightness(), 255);
    led.toggle();
    EXPECT_EQ(led.getBrightness(), LV_LED_BRIGHT_MIN);
    led.on();
    EXPECT_EQ(led.getBrightness(), LV_LED_BRIGHT_MAX);
}

// ------------------------------------------------------------------ QR code

TEST_F(SmallWidgets, QrCodeIsMadeByTheFirstMainArgumentOnly) {
    ZELQRCode qr(nullptr, nullptr, "qr");
    // The constructor makes no LVGL object, so getObj() is null until the first setMainArg.
    EXPECT_EQ(qr.getObj(), nullptr);
    qr.setMainArg(10, 20, 0, 0, 0xFFFFFF, 0x000000, "hello");
    ASSERT_NE(qr.getObj(), nullptr);
    // A width and height of 0 fall back to 100 pixels.
    EXPECT_EQ(lv_obj_get_width(qr.getObj()), 100);
    EXPECT_EQ(qr.getX(), 10);
    EXPECT_EQ(qr.text(), "hello");
    expectModulesOf(qr.getObj(), 100, "hello");
    EXPECT_EQ(lv_canvas_get_px(qr.getObj(), 0, 0).full, 0xFFFFFFFFu);  // light, made opaque

    lv_obj_t* first = qr.getObj();
    // With the object already there, position, colours and text of this call are ignored; the new
    // size makes the canvas be drawn again with the old text.
    qr.setMainArg(0, 0, 150, 150, 0xFF0000, 0x00FF00, "other");
    EXPECT_EQ(qr.getObj(), first);
    EXPECT_EQ(qr.text(), "hello");
    EXPECT_EQ(lv_obj_get_width(first), 150);
    EXPECT_EQ(lv_canvas_get_img(first)->header.w, 150u);
    EXPECT_EQ(lv_canvas_get_px(first, 0, 0).full, 0xFFFFFFFFu);  // colours kept
    expectModulesOf(first, 150, "hello");
    EXPECT_EQ(qr.getX(), 10);  // only the size

    qr.setWidth(40)->setHeight(40);
    EXPECT_EQ(lv_obj_get_width(first), 150);
    EXPECT_EQ(lv_obj_get_height(first), 150);
}

TEST_F(SmallWidgets, QrCodeEncodesABoundTextAtOnce) {
    ZELQRCode qr(nullptr, nullptr, "qr");
    qr.setMainArg(0, 0, 120, 80, 0xFFFFFF, 0x000000, "");
    // The code is square: of 120 by 80 the width is taken.
    EXPECT_EQ(lv_obj_get_width(qr.getObj()), 120);
    zel::IVariable* v = textVar("qr_text");
    qr.bindData(v);
    put(v, "https://example.invalid/a?b=1");
    EXPECT_EQ(qr.text(), "https://example.invalid/a?b=1");
    expectModulesOf(qr.getObj(), 120, "https://example.invalid/a?b=1");
    qr.onDataChanged(&qr, v);  // its own write: nothing
    // 3000 bytes exceed the 2331 that the largest QR version holds at medium error correction.
    EXPECT_EQ(qr.update(std::string(3000, 'x')), LV_RES_INV);  // fits no code: no code shown
    EXPECT_TRUE(blank(qr.getObj(), 0xFFFFFFFFu));
}

TEST_F(SmallWidgets, QrCodeOnAPageIsReadFromTheScreen) {
    zel::ZELPage page(kitRuntime(), nullptr, "pg", "");
    page.setSize(800, 480);
    ZELQRCode qr(nullptr, &page, "qr");
    qr.setMainArg(200, 20, 200, 200, 0xFFFFFF, 0x000000, "hello W3");
    // What a scanner held to the screen reads, and how many pixels are ink.
    auto shown = [&qr](int* ink) {
        // The area is read anew on each call because the steps below resize the code. Its end
        // coordinates are inclusive, hence the <= in the loops.
        lv_area_t a;
        lv_obj_get_coords(qr.getObj(), &a);
        const zel::lvkit::Frame f = zel::lvkit::refreshAndGrab();
        *ink = 0;
        for (lv_coord_t y = a.y1; y <= a.y2; ++y)
            for (lv_coord_t x = a.x1; x <= a.x2; ++x) *ink += zel::lvkit::dark(f.at(x, y)) ? 1 : 0;
        return zel::lvkit::decodeQr(f, a);
    };
    int ink = 0;
    ZEL_EXPECT_QR(shown(&ink), "hello W3");
    EXPECT_GT(ink, 0);

    // A change that leaves no code shows none, never the old one or noise.
    const struct {
        const char* what;
        // Why steps fail: 20 pixels are fewer than the 21 modules of "hello W3", so no module gets
        // a whole pixel. 1200 bytes can be encoded but need 133 modules, more than the 120 pixels
        // left by the resize before.
        std::function<void()> change;
        const char* text;  // read from the screen afterwards
    } steps[] = {
        {"too long for any code", [&] { qr.update(std::string(3000, 'x')); }, ""},
        {"a text that fits again", [&] { qr.update(std::string("hello W3")); }, "hello W3"},
        {"resized below the module count", [&] { qr.setMainArg(0, 0, 20, 20, 0, 0, ""); }, ""},
        {"resized to a size that fits", [&] { qr.setSize(300, 120); }, "hello W3"},
        {"a text too long for 120 pixels", [&] { qr.update(std::string(1200, 'y')); }, ""},
    };
    // The steps build on each other: a resize draws the text that the step before left, so their
    // order matters.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Cleared before each change so that the warning count covers this step alone: none for a
        // code that is shown, exactly one for a code that is not.
        kit().clearLog();
        step.change();
        ZEL_EXPECT_QR(shown(&ink), step.text);
        if (*step.text) {
            EXPECT_GT(ink, 0);
            EXPECT_EQ(kit().warnings(), 0u);
        } else {
            EXPECT_EQ(ink, 0);
            EXPECT_TRUE(blank(qr.getObj(), 0xFFFFFFFFu));
            EXPECT_EQ(kit().warnings(), 1u);
        }
    }
}

TEST_F(SmallWidgets, QrCodeKeepsOnlyTheBytesItWasGiven) {
    ZELQRCode qr(nullptr, nullptr, "qr");
    // Before the code exists: sizes are stored, texts kept, nothing encoded.
    qr.setSize(90, 90);
    EXPECT_EQ(qr.storedWidth(), 90);
    // The result is invalid because there is no object to draw on, yet the text is stored. The
    // first setMainArg then replaces it with its own.
    EXPECT_EQ(qr.update(std::string("early")), LV_RES_INV);
    EXPECT_EQ(qr.text(), "early");
    EXPECT_EQ(qr.getObj(), nullptr);
    qr.setMainArg(0, 0, 100, 100, 0xFFFFFF, 0, "first");
    EXPECT_EQ(qr.text(), "first");
    expectModulesOf(qr.getObj(), 100, "first");

    std::unique_ptr<char[]> bytes(new char[5]);
    std::memcpy(bytes.get(), "abcde", 5);  // no terminating zero (ASan)
    EXPECT_EQ(qr.update(bytes.get(), 5), LV_RES_OK);
    EXPECT_EQ(qr.text(), "abcde");
    expectModulesOf(qr.getObj(), 100, "abcde");
    // The length covers all five bytes, but the text ends at the embedded zero. A negative length,
    // below, is refused and the stored text stays.
    EXPECT_EQ(qr.update("ab\0cd", 5), LV_RES_OK);
    EXPECT_EQ(qr.text(), "ab");
    EXPECT_EQ(qr.update("x", -1), LV_RES_INV);
    EXPECT_EQ(qr.text(), "ab");
}
