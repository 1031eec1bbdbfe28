// Focus navigation and hardware input over the simulated board: encoder keys
// moving the focus through a page's widgets and clicking them, the group
// rebuilt when a page goes, focus outlines, button points and buttoner codes,
// input devices switched by type, and the input method's keys in the group.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "support/TestSupport.h"
#include "widgets/BUTTONER.h"
#include "widgets/ENCODER.h"
#include "widgets/INDEV.h"
#include "widgets/KEYPADER.h"
#include "widgets/ZELPage.h"
#include "zel_assets.h"
#include "zel_lvgl_ext.h"

using namespace zel_test;
using zel::LvEvent;
using zel::ZELPage;
using zel::ZELWidget;
using zel::util::BUTTONER;
using zel::util::ENCODER;
using zel::util::INDEV;
using zel::util::KEYPADER;

namespace {

// Records which widget each page handler call was about.
class Clicks : public zel::ZelObject {
public:
    void on(uint16_t code, LvEvent e) {
        codes.push_back(code);
        targets.push_back(e.target);
    }
    int of(ZELWidget* w) const {
        int n = 0;
        for (ZELWidget* t : targets) n += t == w;
        return n;
    }
    void clear() {
        codes.clear();
        targets.clear();
    }
    std::vector<uint16_t> codes;
    std::vector<ZELWidget*> targets;
};

class Page : public ZELPage {
public:
    explicit Page(const std::string& id) : ZELPage(kitRuntime(), nullptr, id, "") { setMainArg(0, 0, 800, 480, 0); }
};

class FocusNav : public WidgetTest {
protected:
    FocusNav() : WidgetTest(0, 0) {}  // the board makes the display

    void SetUp() override {
        WidgetTest::SetUp();
        zel_simboard_init(800, 480, 0);
        g = get_global_group();
    }
    void TearDown() override {
        INDEV::disableExtDriver();
        ENCODER::enabled = false;
        ENCODER::lastKey = 0;
        ENCODER::isShowOutline = false;
        ENCODER::color = 0xFF0000;
        ENCODER::width = 2;
        BUTTONER::enabled = false;
        ENCODER::openImeOnce(false);
        kit().dropDevices();
        zel_simboard_deinit();
        WidgetTest::TearDown();
    }

    // One read of every input device.
    void poll() { advance(zel::lvkit::kReadPeriod); }

    // A widget of `page` (null: on the screen) at (x, y), 100 x 40, whose
    // clicks reach `clicks`.
    std::unique_ptr<TestWidget> widget(ZELWidget* page, const std::string& id, int x, int y) {
        auto w = std::make_unique<TestWidget>(page, id);
        w->setPos(x, y);
        w->setSize(100, 40);
        w->onEventHandler(LV_EVENT_CLICKED, &clicks, static_cast<zel::LvEventHandler>(&Clicks::on));
        return w;
    }

    std::vector<lv_obj_t*> groupObjs() {
        std::vector<lv_obj_t*> out;
        for (uint32_t i = 1; i <= lv_group_get_obj_count(g); ++i) out.push_back(lv_group_get_obj(g, i));
        return out;
    }

    lv_indev_t* firstOfType(lv_indev_type_t t) {
        for (lv_indev_t* i = lv_indev_get_next(nullptr); i; i = lv_indev_get_next(i))
            if (lv_indev_get_type(i) == t) return i;
        return nullptr;
    }
    int countOfType(lv_indev_type_t t) {
        int n = 0;
        for (lv_indev_t* i = lv_indev_get_next(nullptr); i; i = lv_indev_get_next(i)) n += lv_indev_get_type(i) == t;
        return n;
    }

    lv_group_t* g = nullptr;
    Clicks clicks;
};

TEST_F(FocusNav, WhileTheEncoderIsOffItsOperationsChangeNothing) {
    Page page("p");
    auto a = widget(&page, "a", 10, 10);
    auto b = widget(&page, "b", 10, 60);
    // Filled by hand: the operations below must leave it alone.
    lv_group_add_obj(g, a->getObj());
    lv_group_add_obj(g, b->getObj());
    auto c = widget(&page, "c", 10, 110);

    // The button table an earlier test of this program made, if any.
    const zel::LvPoint* points = zel::util::btn_points;

    ENCODER::addObject(c.get(), &page);
    ENCODER::sendKey(3);
    ENCODER::enter();
    INDEV::encoderNext();
    INDEV::encoderEnter();
    ENCODER::focusNext();
    ENCODER::focusObject(b.get());
    ENCODER::removeObject(a.get());
    ENCODER::addIme();
    ENCODER::reset();
    BUTTONER::sendCode(0);
    BUTTONER::resetPoints();
    EXPECT_TRUE(ENCODER::clearObjects().empty());
    EXPECT_EQ(ENCODER::getFocused(), nullptr);
    poll();
    poll();

    EXPECT_EQ(groupObjs(), (std::vector<lv_obj_t*>{a->getObj(), b->getObj()}));
    EXPECT_EQ(lv_group_get_focused(g), a->getObj());
    EXPECT_TRUE(page.getEncoderGroup()->empty());
    EXPECT_EQ(page.getLastFocused(), nullptr);
    EXPECT_EQ(ENCODER::lastKey, 0u);
    EXPECT_EQ(pages().evdevCount(), 0);
    EXPECT_TRUE(clicks.codes.empty());
    EXPECT_EQ(zel::util::btn_points, points);

    // The outline settings and the input method's switch work regardless.
    ENCODER::showOutline(true);
    ENCODER::setOutline(0x123456, 5);
    ENCODER::openImeOnce(true);
    EXPECT_TRUE(ENCODER::isShowOutline);
    EXPECT_EQ(ENCODER::color, 0x123456);
    EXPECT_EQ(ENCODER::width, 5);
    EXPECT_TRUE(ENCODER::isImeOnce());
}

TEST_F(FocusNav, AKeyPostedToAnEmptyGroupWarnsAndIsStillPosted) {
    ENCODER::enableEncoder(true);
    std::string out;
    {
        StdoutCapture cap;
        ENCODER::sendKey(3);
        out = cap.take();
    }
    EXPECT_EQ(occurrences(out, "[zel encoder]no widget: encoder group is empty.\n"), 1) << out;
    EXPECT_EQ(ENCODER::lastKey, 3u);
    EXPECT_EQ(pages().evdevCount(), 1);

    // Objects that arrive before the reader's next read see the step.
    auto a = widget(nullptr, "a", 10, 10);
    auto b = widget(nullptr, "b", 10, 60);
    ENCODER::addObjects(std::vector<ZELWidget*>{a.get(), nullptr, b.get()});
    EXPECT_EQ(lv_group_get_focused(g), a->getObj());
    {
        StdoutCapture cap;
        poll();
        ENCODER::sendKey(2);
        EXPECT_EQ(cap.take(), "");
    }
    EXPECT_EQ(lv_group_get_focused(g), b->getObj());
    EXPECT_EQ(ENCODER::getFocused(), b.get());
}

TEST_F(FocusNav, EncoderKeysMoveTheFocusAndClickThroughThePage) {
    INDEV::enableExtDriver();
    Page page("p");
    auto a = widget(&page, "a", 10, 10);
    auto b = widget(&page, "b", 10, 60);
    auto c = widget(&page, "c", 10, 110);
    for (TestWidget* w : {a.get(), b.get(), c.get()}) ENCODER::addObject(w, nullptr);
    // The page comes from each widget's root.
    EXPECT_EQ(*page.getEncoderGroup(), (std::vector<ZELWidget*>{a.get(), b.get(), c.get()}));
    EXPECT_EQ(groupObjs(), (std::vector<lv_obj_t*>{a->getObj(), b->getObj(), c->getObj()}));

    struct Step {
        uint32_t key;
        TestWidget* focused;
    } steps[] = {{3, b.get()}, {3, c.get()}, {2, b.get()}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        ENCODER::sendKey(s.key);
        poll();
        EXPECT_EQ(ENCODER::getFocused(), s.focused);
    }
    EXPECT_EQ(page.getLastFocused(), nullptr);
    EXPECT_TRUE(clicks.codes.empty());

    // Enter: the focused widget becomes the page's last focused and is
    // clicked once at the reads that follow.
    INDEV::encoderEnter();
    EXPECT_EQ(page.getLastFocused(), b.get());
    EXPECT_EQ(ENCODER::lastKey, 1u);
    poll();
    poll();
    EXPECT_EQ(clicks.codes, (std::vector<uint16_t>{LV_EVENT_CLICKED}));
    EXPECT_EQ(clicks.of(b.get()), 1);

    // The posting shorthands; each post counts as input.
    const int before = pages().evdevCount();
    INDEV::encoderNext();
    poll();
    EXPECT_EQ(ENCODER::getFocused(), c.get());
    INDEV::encoderPrev();
    poll();
    EXPECT_EQ(ENCODER::getFocused(), b.get());
    ENCODER::enter();
    poll();
    poll();
    EXPECT_EQ(clicks.of(b.get()), 2);
    EXPECT_GE(pages().evdevCount(), before + 3);

    // Focus by hand: registered widgets only.
    ENCODER::focusObject(a.get());
    EXPECT_EQ(ENCODER::getFocused(), a.get());
    EXPECT_EQ(page.getLastFocused(), a.get());
    TestWidget unregistered(&page, "u");
    lv_group_add_obj(g, unregistered.getObj());
    ENCODER::focusObject(&unregistered);
    EXPECT_EQ(ENCODER::getFocused(), a.get());

    ENCODER::removeObject(b.get());
    const std::vector<void*> cleared = ENCODER::clearObjects();
    EXPECT_EQ(cleared, (std::vector<void*>{a->getObj(), c->getObj(), unregistered.getObj()}));
    EXPECT_EQ(lv_group_get_obj_count(g), 0u);
    EXPECT_EQ(ENCODER::getFocused(), nullptr);
}

TEST_F(FocusNav, APageGoingAwayRefillsTheGroupFromThePageBelow) {
    ENCODER::enableEncoder(true);
    Page below("below");
    auto a = widget(&below, "a", 10, 10);
    auto b = widget(&below, "b", 10, 60);
    auto c = widget(&below, "c", 10, 110);
    for (TestWidget* w : {a.get(), b.get(), c.get()}) ENCODER::addObject(w, nullptr);
    ENCODER::focusObject(c.get());

    auto top = std::make_unique<Page>("top");
    auto x = widget(top.get(), "x", 10, 10);
    ENCODER::addObject(x.get(), nullptr);
    ENCODER::focusObject(x.get());
    TestWidget* xp = x.release();  // deleted with its page
    // A widget deleted before its page stays in the page's list and as its
    // last focused widget.
    c.reset();
    EXPECT_EQ(lv_group_get_obj_count(g), 3u);
    EXPECT_EQ(top->getLastFocused(), xp);

    top.reset();
    EXPECT_EQ(groupObjs(), (std::vector<lv_obj_t*>{a->getObj(), b->getObj()}));
    // The last focused widget is gone: the group's own first focus stays.
    EXPECT_EQ(ENCODER::getFocused(), a.get());

    // With a last focused widget alive it is focused again.
    ENCODER::focusObject(b.get());
    lv_group_remove_all_objs(g);
    ENCODER::reset();
    EXPECT_EQ(groupObjs(), (std::vector<lv_obj_t*>{a->getObj(), b->getObj()}));
    EXPECT_EQ(ENCODER::getFocused(), b.get());
}

TEST_F(FocusNav, TheFocusOutlineOnlyWhenNavigationAndOutlinesAreOn) {
    struct Case {
        bool encoder;
        bool outline;
        bool styled;
    } cases[] = {{false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
    ENCODER::setOutline(0x00FF00, 3);
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.encoder) + std::to_string(k.outline));
        ENCODER::enableEncoder(k.encoder);
        ENCODER::showOutline(k.outline);
        auto w = widget(nullptr, "w", 10, 10);
        ENCODER::showWidgetOutline(w.get());
        lv_style_value_t width{}, colour{}, opa{};
        const lv_style_selector_t sel = LV_PART_MAIN | LV_STATE_FOCUS_KEY;
        const bool has = lv_obj_get_local_style_prop(w->getObj(), LV_STYLE_OUTLINE_WIDTH, &width, sel) == LV_RES_OK;
        EXPECT_EQ(has, k.styled);
        if (!has) continue;
        EXPECT_EQ(width.num, 3);
        ASSERT_EQ(lv_obj_get_local_style_prop(w->getObj(), LV_STYLE_OUTLINE_COLOR, &colour, sel), LV_RES_OK);
        EXPECT_EQ(colour.color.full & 0xFFFFFFu, 0x00FF00u);
        ASSERT_EQ(lv_obj_get_local_style_prop(w->getObj(), LV_STYLE_OUTLINE_OPA, &opa, sel), LV_RES_OK);
        EXPECT_EQ(opa.num, 255);
    }
}

TEST_F(FocusNav, ButtonPointsFollowTheGroupAndButtonIdsClickByPosition) {
    BUTTONER::enableButtoner(true);
    EXPECT_TRUE(ENCODER::enabled);
    poll();  // the button device reports id 0 once after it is switched on
    poll();
    auto a = widget(nullptr, "a", 300, 10);
    auto b = widget(nullptr, "b", 300, 110);
    auto c = widget(nullptr, "c", 450, 210);
    ENCODER::addObjects(std::vector<void*>{a->getObj(), nullptr, b->getObj(), c->getObj()});
    clicks.clear();

    BUTTONER::resetPoints();
    ASSERT_NE(zel::util::btn_points, nullptr);
    const std::vector<TestWidget*> ws{a.get(), b.get(), c.get()};
    for (size_t i = 0; i < ws.size(); ++i) {
        lv_area_t r;
        lv_obj_get_coords(ws[i]->getObj(), &r);
        EXPECT_EQ(zel::util::btn_points[i].x, (r.x1 + r.x2) / 2) << i;
        EXPECT_EQ(zel::util::btn_points[i].y, (r.y1 + r.y2) / 2) << i;
    }
    for (size_t i = 0; i < ws.size(); ++i) {
        SCOPED_TRACE(i);
        clicks.clear();
        BUTTONER::sendId(static_cast<int>(i));
        poll();
        poll();
        EXPECT_EQ(clicks.targets, (std::vector<ZELWidget*>{ws[i]}));
    }

    // Moved away: only a new table reaches it (the old one is freed, the
    // device reads the new one).
    a->setPos(600, 400);
    BUTTONER::resetPoints();
    BUTTONER::resetPoints();
    clicks.clear();
    BUTTONER::sendId(0);
    poll();
    poll();
    EXPECT_EQ(clicks.targets, (std::vector<ZELWidget*>{a.get()}));

    // An empty group keeps the last table.
    const zel::LvPoint* kept = zel::util::btn_points;
    lv_group_remove_all_objs(g);
    BUTTONER::resetPoints();
    EXPECT_EQ(zel::util::btn_points, kept);
}

TEST_F(FocusNav, AButtonerCodePressesTheFirstRegisteredWidgetInTheGroup) {
    BUTTONER::enableButtoner(true);
    poll();
    poll();
    // Registered in this order; x is not in the group.
    auto x = widget(nullptr, "x", 10, 10);
    auto y = widget(nullptr, "y", 10, 60);
    auto z = widget(nullptr, "z", 10, 110);
    auto u = widget(nullptr, "u", 10, 160);
    x->setButtonerCode(5);
    y->setButtonerCode(7);
    z->setButtonerCode(5);
    u->setButtonerCode(5);
    ENCODER::addObjects(std::vector<void*>{y->getObj(), u->getObj(), z->getObj()});

    struct Case {
        uint8_t code;
        TestWidget* pressed;  // null: nothing
    } cases[] = {{5, z.get()}, {7, y.get()}, {9, nullptr}};
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.code));
        clicks.clear();
        const int before = pages().evdevCount();
        BUTTONER::sendCode(k.code);
        const int notified = pages().evdevCount() - before;
        poll();
        poll();
        if (k.pressed) {
            EXPECT_EQ(notified, 0);
            EXPECT_EQ(clicks.targets, (std::vector<ZELWidget*>{k.pressed}));
        } else {
            EXPECT_EQ(notified, 1);
            EXPECT_TRUE(clicks.targets.empty());
            EXPECT_EQ(pages().evdevCount() - before, 1);  // nothing was pressed
        }
    }

    // Buttons off: nothing at all.
    BUTTONER::enableButtoner(false);
    clicks.clear();
    const int before = pages().evdevCount();
    BUTTONER::sendCode(7);
    BUTTONER::sendId(0);
    poll();
    poll();
    EXPECT_TRUE(clicks.targets.empty());
    EXPECT_EQ(pages().evdevCount(), before);
}

// A widget placed after its object went (with a plain holder, or deleted by
// its own code) and then freed: the buttoner's next look through the
// registered widgets must not reach it.
TEST_F(FocusNav, AWidgetPlacedAfterItsObjectWentIsNotReachedOnceFreed) {
    BUTTONER::enableButtoner(true);
    poll();
    struct Way {
        const char* name;
        void (*dropObject)(TestWidget& w, lv_obj_t* holder);
    } ways[] = {
        {"with its holder", [](TestWidget&, lv_obj_t* holder) { lv_obj_del(holder); }},
        {"by del()", [](TestWidget& w, lv_obj_t*) { w.del(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        lv_obj_t* holder = lv_obj_create(lv_scr_act());
        auto gone = std::make_unique<TestWidget>(nullptr, "gone", false, holder);
        gone->setButtonerCode(3);
        way.dropObject(*gone, holder);
        gone->setPos(10, 10);
        gone->setSize(100, 40);
        gone.reset();
        if (lv_obj_is_valid(holder)) lv_obj_del(holder);

        auto live = widget(nullptr, "live", 10, 60);
        live->setButtonerCode(3);
        ENCODER::addObjects(std::vector<void*>{live->getObj()});
        clicks.clear();
        BUTTONER::sendCode(3);
        poll();
        poll();
        EXPECT_EQ(clicks.targets, (std::vector<ZELWidget*>{live.get()}));
    }
}

TEST_F(FocusNav, InputDevicesSwitchedByType) {
    // A second keypad next to the board's.
    lv_indev_drv_t drv;
    lv_indev_drv_init(&drv);
    drv.type = LV_INDEV_TYPE_KEYPAD;
    drv.read_cb = [](lv_indev_drv_t*, lv_indev_data_t* d) { d->state = LV_INDEV_STATE_RELEASED; };
    ASSERT_NE(lv_indev_drv_register(&drv), nullptr);
    ASSERT_EQ(countOfType(LV_INDEV_TYPE_KEYPAD), 2);
    INDEV::deleteIndev(LV_INDEV_TYPE_KEYPAD);
    EXPECT_EQ(countOfType(LV_INDEV_TYPE_KEYPAD), 0);
    EXPECT_EQ(countOfType(LV_INDEV_TYPE_ENCODER), 1);
    EXPECT_EQ(countOfType(LV_INDEV_TYPE_BUTTON), 1);

    // An encoder switched off is not read: the posted step waits.
    INDEV::enableExtDriver();
    auto a = widget(nullptr, "a", 10, 10);
    auto b = widget(nullptr, "b", 10, 60);
    ENCODER::addObjects(std::vector<ZELWidget*>{a.get(), b.get()});
    INDEV::enableIndev(LV_INDEV_TYPE_ENCODER, false);
    ENCODER::sendKey(3);
    poll();
    EXPECT_EQ(ENCODER::getFocused(), a.get());
    INDEV::enableIndev(LV_INDEV_TYPE_ENCODER, true);
    poll();
    EXPECT_EQ(ENCODER::getFocused(), b.get());
}

TEST_F(FocusNav, TheExternalDriverSwitchesCursorButtonsAndKeypads) {
    auto a = widget(nullptr, "a", 300, 200);
    lv_group_add_obj(g, a->getObj());
    std::vector<uint32_t> keys;
    lv_obj_add_event_cb(
        a->getObj(),
        [](lv_event_t* e) {
            static_cast<std::vector<uint32_t>*>(lv_event_get_user_data(e))
                ->push_back(*static_cast<uint32_t*>(lv_event_get_param(e)));
        },
        LV_EVENT_KEY, &keys);
    lv_obj_t* cur = get_encoder_cursor();
    ASSERT_NE(cur, nullptr);

    struct Phase {
        void (*apply)();
        bool on;
    } phases[] = {{&INDEV::enableExtDriver, true}, {&INDEV::disableExtDriver, false}, {&INDEV::enableExtDriver, true}};
    for (const Phase& p : phases) {
        SCOPED_TRACE(p.on);
        p.apply();
        EXPECT_EQ(ENCODER::enabled, p.on);
        EXPECT_EQ(BUTTONER::enabled, p.on);
        EXPECT_EQ(lv_obj_has_flag(cur, LV_OBJ_FLAG_HIDDEN), !p.on);
        poll();
        poll();
        clicks.clear();
        keys.clear();
        // The keypad, the buttons (the centre of `a` through the points
        // built while on) and the encoder.
        send_keypader_char('k');
        if (p.on) BUTTONER::resetPoints();
        send_buttoner_id(0);
        poll();
        poll();
        EXPECT_EQ(keys.size(), p.on ? 1u : 0u);
        EXPECT_EQ(clicks.of(a.get()), p.on ? 1 : 0);
        send_keypader_char(0);
        send_buttoner_id(-1);
        poll();
    }
    KEYPADER::setKeycodeType(2);
    KEYPADER::enableInputMode(true);
    EXPECT_EQ(get_keycode_type(), 0);  // the board ignores both
}

TEST_F(FocusNav, TheInputMethodsOkKeyAndItsPlaceInTheGroup) {
    lv_obj_t* ime = zel_ime_get_def();
    ASSERT_NE(ime, nullptr);
    lv_obj_t* keys = lv_obj_get_child(ime, 0);
    ASSERT_NE(keys, nullptr);
    lv_btnmatrix_set_selected_btn(keys, LV_BTNMATRIX_BTN_NONE);

    // Works with the encoder off; prints every key text.
    std::string out;
    {
        StdoutCapture cap;
        ENCODER::focusToImeOkButton();
        out = cap.take();
    }
    const uint16_t sel = lv_btnmatrix_get_selected_btn(keys);
    ASSERT_NE(sel, LV_BTNMATRIX_BTN_NONE);
    EXPECT_STREQ(lv_btnmatrix_get_btn_text(keys, sel), LV_SYMBOL_OK);
    for (uint16_t i = 0; i < sel; ++i) EXPECT_STRNE(lv_btnmatrix_get_btn_text(keys, i), LV_SYMBOL_OK);
    EXPECT_EQ(occurrences(out, "\n"), lv_btnmatrix_get_btn_count(keys));
    EXPECT_EQ(occurrences(out, std::string(LV_SYMBOL_OK) + "\n"), 1);

    // A map without the OK key: nothing selected.
    static const char* map[] = {"1", "2", "\n", "3", ""};
    init_custom_map(map);
    zel_ime_set_mode(5);
    lv_btnmatrix_set_selected_btn(keys, LV_BTNMATRIX_BTN_NONE);
    {
        StdoutCapture cap;
        ENCODER::focusToImeOkButton();
        EXPECT_EQ(cap.take(), "1\n2\n3\n");
    }
    EXPECT_EQ(lv_btnmatrix_get_selected_btn(keys), LV_BTNMATRIX_BTN_NONE);
    zel_ime_set_mode(0);
    init_custom_map(nullptr);

    ENCODER::enableEncoder(true);
    ENCODER::addIme();
    EXPECT_EQ(lv_obj_get_group(keys), g);
    EXPECT_EQ(lv_group_get_focused(g), keys);
    ENCODER::removeIme();
    EXPECT_EQ(lv_obj_get_group(keys), nullptr);
    EXPECT_EQ(lv_group_get_obj_count(g), 0u);

    ENCODER::openImeOnce(true);
    EXPECT_TRUE(ENCODER::isImeOnce());
    ENCODER::openImeOnce(false);
    EXPECT_FALSE(ENCODER::isImeOnce());
}

}  // namespace
