// test-labels: threads
// The widget base's second half: clean(), the member-function layer timer,
// screen and display rotation, and the style shortcuts of the base.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <vector>

#include "WidgetKit.h"
#include "base/AppRuntime.h"
#include "base/internal/Wiring.h"
#include "lv_internal.h"
#include "support/TestSupport.h"
#include "util/Util.h"
#include "widgets/InternalUtil.h"
#include "widgets/LVTimer.h"
#include "widgets/ZELChart.h"
#include "widgets/ZELStyle.h"
#include "widgets/ZELTile.h"
#include "widgets/ZELTileView.h"

using namespace zel_test;
using zel::LVTimer;
using zel::LvEvent;
using zel::ZELWidget;
using zel::util::InternalUtil;

namespace {

// A widget that keeps one object of its own inside its object, as a panel
// keeps its animated background.
class Holder : public TestWidget {
public:
    // The extra object is made inside the widget's own object and then registered with
    // holdObject(), which is what lets clean() tell it from an ordinary child and leave it
    // standing.
    explicit Holder(zel::ZELWidget* parent) : TestWidget(parent, "holder") {
        own = lv_obj_create(getObj());
        holdObject(own);
    }
    ~Holder() override {
        // The hold is given up before the object is deleted, so the widget base no longer counts
        // on it when it goes. The validity check covers an object that has already gone with its
        // parent, since deleting it twice would touch freed memory.
        releaseObject(own);
        if (lv_obj_is_valid(own)) lv_obj_del(own);
        ownDeletedByHolder = true;
    }
    lv_obj_t* own;
    // Static because the test reads it after the holder is destroyed. It stays set from one holder
    // to the next, so a test has to clear it first.
    static inline bool ownDeletedByHolder = false;
};

class Ticks : public zel::ZelObject {
public:
    // Records the call before it may delete the timer. The pointer is copied and cleared ahead of
    // the delete, so a further call would find null and not delete the same timer again.
    void a(uint16_t code, LvEvent ev) {
        codes.push_back(code);
        events.push_back(ev);
        if (killSelf) {
            LVTimer* t = killSelf;
            killSelf = nullptr;
            delete t;
        }
    }
    // Adds 100 so that one list shows which handler ran: code 0 is stored as 0 by a() and as 100
    // by b().
    void b(uint16_t code, LvEvent) { codes.push_back(static_cast<uint16_t>(100 + code)); }
    std::vector<uint16_t> codes;
    std::vector<LvEvent> events;
    LVTimer* killSelf = nullptr;
};

// Converts a Ticks member function to the general handler type. The result may only be called on a
// Ticks, so it has to be registered together with a Ticks receiver.
zel::LvEventHandler H(void (Ticks::*fn)(uint16_t, LvEvent)) { return static_cast<zel::LvEventHandler>(fn); }

class WidgetBaseII : public WidgetTest {};

}  // namespace

// ------------------------------------------------------------------ clean

TEST_F(WidgetBaseII, CleanDeletesChildWidgetsThroughTheirWidgets) {
    TestWidget parent(nullptr, "p");
    auto* a = new TestWidget(&parent, "a");
    auto* b = new TestWidget(&parent, "b");
    a->setPos(1, 1);
    b->setPos(2, 2);
    // The destroy hooks capture this counter by reference, so it must still exist when clean()
    // deletes the two widgets.
    int gone = 0;
    a->onDestroy = [&] { ++gone; };
    b->onDestroy = [&] { ++gone; };
    lv_obj_t* bare = lv_obj_create(parent.getObj());  // no widget, next to widgets: stays
    // clean() hands back the widget it was called on, which allows calls to be chained.
    EXPECT_EQ(parent.clean(), &parent);
    EXPECT_EQ(gone, 2);
    EXPECT_TRUE(InternalUtil::mapLvZel.empty());
    EXPECT_TRUE(parent.children().empty());
    // Of the three child objects the two with widgets are gone, and the bare one is left at index
    // 0.
    ASSERT_EQ(parent.getChildCnt(), 1u);
    EXPECT_EQ(parent.getChildObject(0), bare);
}

TEST_F(WidgetBaseII, CleanWithoutChildWidgetsCleansTheObjectButNotWhatIsHeld) {
    TestWidget plain(nullptr, "plain");
    lv_obj_create(plain.getObj());
    // The inner call makes a child of the widget's object and the outer one a grandchild, so
    // cleaning has to take a whole subtree and not just one level.
    lv_obj_create(lv_obj_create(plain.getObj()));
    plain.clean();
    EXPECT_EQ(plain.getChildCnt(), 0u);
    plain.clean();  // nothing to clean
    EXPECT_EQ(plain.getChildCnt(), 0u);

    Holder::ownDeletedByHolder = false;
    {
        Holder h(nullptr);
        lv_obj_create(h.getObj());
        h.clean();
        // Two children went in, the held object and the bare one. With no child widget present
        // clean() removes the bare object and skips the held one.
        ASSERT_EQ(h.getChildCnt(), 1u);
        EXPECT_EQ(h.getChildObject(0), h.own);

        // Now there is a child widget as well, so the same holder is cleaned the other way,
        // through its widgets. The held object must survive that too.
        auto* w = new TestWidget(&h, "w");
        bool wGone = false;
        w->onDestroy = [&] { wGone = true; };
        h.clean();
        EXPECT_TRUE(wGone);
        ASSERT_EQ(h.getChildCnt(), 1u);
        EXPECT_TRUE(lv_obj_is_valid(h.own));
    }
    // Read after the inner scope has closed, because the flag is set by the holder's destructor.
    EXPECT_TRUE(Holder::ownDeletedByHolder);
}

// Whatever clean() frees, no live widget and no record still holds, and no
// registry entry names it.
TEST_F(WidgetBaseII, CleanFreesNothingAWidgetStillHolds) {
    // A tile view holds its tiles: they stay, with the widgets on them.
    {
        TestWidget host(nullptr, "host");
        auto* tv = new zel::ZELTileView(kitRuntime(), &host, "tv", 3, 1);
        tv->setMainArg(0, 0, 300, 200);
        auto* onTile = new TestWidget(tv->getTile(1), "onTile");
        onTile->setPos(5, 5);
        // The raw objects are fetched before clean(), so that the checks after it can ask the
        // layer about them without going through a tile or widget that might have been freed.
        lv_obj_t* tile = tv->getTile(1)->getObj();
        lv_obj_t* inner = onTile->getObj();
        tv->clean();
        EXPECT_TRUE(lv_obj_is_valid(tile));
        ASSERT_TRUE(lv_obj_is_valid(inner));
        EXPECT_EQ(InternalUtil::findWidget(static_cast<void*>(inner)), onTile);
        // Using the view and the widget after clean() matters as much as the checks above: had a
        // tile been freed while the view still held it, these calls would work on freed memory.
        tv->setTileIndex(1, false);
        onTile->setHidden(true);
        EXPECT_TRUE(lv_obj_has_flag(inner, LV_OBJ_FLAG_HIDDEN));
        // Cleaning the host deletes the view through its widget.
        host.clean();
        EXPECT_EQ(host.getChildCnt(), 0u);
        EXPECT_TRUE(InternalUtil::mapLvZel.empty());
    }
    // A chart's object lives in a box its record holds: cleaning the parent
    // deletes the chart, which deletes the box.
    {
        TestWidget host(nullptr, "host");
        auto* chart = new zel::ZELChart(kitRuntime(), &host, "chart");
        chart->setPos(10, 10);
        // The shared token outlives the chart and turns false when the chart is deleted, so the
        // test can learn of the deletion without touching the chart.
        const std::shared_ptr<bool> alive = chart->aliveToken();
        host.clean();
        EXPECT_FALSE(*alive);
        EXPECT_EQ(host.getChildCnt(), 0u);
        EXPECT_TRUE(host.children().empty());
    }
    // A plain child with a widget inside it: the widget is deleted through
    // the widget first, and leaves no registry entry behind.
    {
        TestWidget host(nullptr, "host");
        lv_obj_t* plain = lv_obj_create(host.getObj());
        // This widget wraps an object that already exists and is given no parent widget, so the
        // host can come across it only by walking the objects below its own.
        auto* inner = new TestWidget(nullptr, "inner", false, lv_obj_create(plain));
        inner->setPos(1, 1);
        // Kept because inner itself is gone after clean(); the address then serves to show that
        // the registry has no entry left for it.
        lv_obj_t* innerObj = inner->getObj();
        bool gone = false;
        inner->onDestroy = [&] { gone = true; };
        host.clean();
        EXPECT_TRUE(gone);
        EXPECT_EQ(host.getChildCnt(), 0u);
        EXPECT_EQ(InternalUtil::findWidget(static_cast<void*>(innerObj)), nullptr);
        EXPECT_TRUE(InternalUtil::mapLvZel.empty());
    }
}

// A widget whose object went with a parent object deleted without it
// forgets the object: nothing reaches it through the widget any more.
TEST_F(WidgetBaseII, AWidgetWhoseObjectWentForgetsIt) {
    lv_obj_t* plain = lv_obj_create(lv_scr_act());
    auto* w = new TestWidget(nullptr, "w", false, plain);
    w->setPos(1, 1);
    // Deleting through the layer bypasses the widget, so w stays allocated while its object
    // disappears beneath it.
    lv_obj_del(plain);
    EXPECT_EQ(w->getObj(), nullptr);
    EXPECT_FALSE(w->isValid());
    EXPECT_TRUE(InternalUtil::mapLvZel.empty());
    kit().clearLog();
    w->setHidden(true);  // a warning from the layer, no freed memory read
    // The widget still belongs to the test, and its destructor has to cope with having no object.
    delete w;
}

// ------------------------------------------------------------------ LVTimer

TEST_F(WidgetBaseII, ATimerRunsEveryFiftyMillisecondsAtLeastOnceStarted) {
    TestWidget w(nullptr, "w");
    // A period of 10 ms is asked for, but the timer keeps to a minimum of 50: nothing at 49 ms
    // after the start, then runs at 50, 100 and 150.
    auto* t = new LVTimer(&w, 10, 3);
    Ticks ticks;
    t->onTimerHandler(&ticks, H(&Ticks::a));
    advance(200);
    EXPECT_TRUE(ticks.codes.empty()) << "created paused";
    t->start();
    advance(49);
    EXPECT_TRUE(ticks.codes.empty());
    advance(1);
    advance(50);
    advance(50);
    ASSERT_EQ(ticks.codes, (std::vector<uint16_t>{0, 0, 0}));
    // A timer run has no widget event behind it, so the handler gets code 0 and an event whose
    // pointers are all null.
    const LvEvent& ev = ticks.events[0];
    EXPECT_EQ(ev.target, nullptr);
    EXPECT_EQ(ev.currentTarget, nullptr);
    EXPECT_EQ(ev.userData, nullptr);
    EXPECT_EQ(ev.param, nullptr);
    EXPECT_EQ(ev.flags, 0);
}

TEST_F(WidgetBaseII, PauseResumeResetAndDel) {
    struct Row {
        const char* what;
        // A plain function pointer is enough since the actions capture nothing; they get the timer
        // as their argument.
        void (*act)(LVTimer&);
        uint32_t wait;
        size_t want;  // firings over `wait` after 30 ms of a 100 ms period
    };
    // The waits are chosen around the 30 ms already spent. Running: 30 + 100 = 130 passes the run
    // at 100 once. Resumed or reset: 99 is one short of a full new period, while a timer that kept
    // its 30 ms would have fired after 70. Period 200: 30 + 169 = 199, again one short.
    const Row rows[] = {
        {"running", [](LVTimer&) {}, 100, 1},
        {"paused", [](LVTimer& t) { t.pause(); }, 300, 0},
        {"paused and resumed: a full period from the resume", [](LVTimer& t) { t.pause(), t.start(); }, 99, 0},
        {"reset: a full period from now", [](LVTimer& t) { t.reset(); }, 99, 0},
        {"period changed", [](LVTimer& t) { t.setPeriod(200); }, 169, 0},
        {"deleted", [](LVTimer& t) { t.del(); t.start(); t.reset(); t.setPeriod(100); t.setRepeat(3); }, 400, 0},
        {"repeat 0 ends it", [](LVTimer& t) { t.setRepeat(0); t.start(); }, 400, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Declared before the timer and so destroyed after it, which keeps the receiver alive for
        // as long as the timer can call it.
        Ticks ticks;
        LVTimer t(nullptr, 100, 0);
        t.onTimerHandler(&ticks, H(&Ticks::a));
        t.start();
        advance(30);
        // Cleared here so that the warnings counted below come from the action and the wait, not
        // from setting up.
        kit().clearLog();
        r.act(t);
        advance(r.wait);
        EXPECT_EQ(ticks.codes.size(), r.want);
        EXPECT_EQ(kit().warnings(), 0u) << "no call reaches a timer that is gone";
    }
}

TEST_F(WidgetBaseII, ACountedTimerEndsAndIsForgotten) {
    Ticks ticks;
    {
        LVTimer t(nullptr, 50, 0);
        t.onTimerHandler(&ticks, H(&Ticks::a));
        // Two runs, at 50 and 100 ms; the rest of the 300 ms shows that no third one follows.
        t.setRepeat(2);
        t.start();
        advance(300);
        kit().clearLog();
    }  // the layer deleted it after its last run: the destructor deletes nothing
    EXPECT_EQ(ticks.codes.size(), 2u);
    EXPECT_EQ(kit().warnings(), 0u);
}

TEST_F(WidgetBaseII, AHandlerDeletingItsTimerEndsTheRound) {
    Ticks ticks;
    // On the heap because the handler deletes it; the test must not use t once the first run has
    // happened.
    auto* t = new LVTimer(nullptr, 50, 0);
    t->onTimerHandler(&ticks, H(&Ticks::a));
    t->onTimerHandler(&ticks, H(&Ticks::b));
    ticks.killSelf = t;
    t->start();
    advance(200);
    // a() runs first and deletes the timer, so b() is never reached; otherwise 100 would follow
    // the 0.
    EXPECT_EQ(ticks.codes, std::vector<uint16_t>{0});
}

TEST_F(WidgetBaseII, ATimerGoesWithItsParentWidget) {
    Ticks ticks;
    auto* w = new TestWidget(nullptr, "w");
    auto* t = new LVTimer(w, 50, 0);
    t->onTimerHandler(&ticks, H(&Ticks::a));
    t->start();
    advance(60);
    EXPECT_EQ(ticks.codes.size(), 1u);
    delete w;  // deletes the timer (LeakSanitizer) and its layer timer
    // Long enough for six more runs, at 100 to 350 ms after the start, had the layer timer been
    // left behind.
    advance(300);
    EXPECT_EQ(ticks.codes.size(), 1u);
}

// ------------------------------------------------------------------ rotation

TEST_F(WidgetBaseII, ScreenRotationTakesMultiplesOfNinetyOnly) {
    lv_obj_t* scr = lv_scr_act();
    // An angle that is no multiple of 90 is refused as a whole: the pivot is not stored either.
    ZELWidget::rotateScreen(45, 10, 20);
    EXPECT_EQ(lv_obj_get_style_transform_angle(scr, 0), 0);
    EXPECT_EQ(lv_obj_get_style_transform_pivot_x(scr, 0), 0);
    ZELWidget::rotateScreen(90, 10, 20);
    // The layer counts angles in tenths of a degree, so 90 becomes 900.
    EXPECT_EQ(lv_obj_get_style_transform_angle(scr, 0), 900);
    EXPECT_EQ(lv_obj_get_style_transform_pivot_x(scr, 0), 10);
    EXPECT_EQ(lv_obj_get_style_transform_pivot_y(scr, 0), 20);
}

TEST_F(WidgetBaseII, ATurnedScreenIsDrawnAndTouchedWhereItShows) {
    TestWidget w(nullptr, "w");
    lv_obj_t* o = w.getObj();
    lv_obj_set_pos(o, 0, 0);
    lv_obj_set_size(o, 16, 16);
    // Square corners and no border leave the whole 16 by 16 area in one colour, which the pixel
    // count relies on.
    lv_obj_set_style_radius(o, 0, 0);
    lv_obj_set_style_border_width(o, 0, 0);
    lv_obj_set_style_bg_color(o, lv_color_hex(0xC00000), 0);
    lv_obj_set_style_bg_opa(o, LV_OPA_COVER, 0);
    lv_obj_add_flag(o, LV_OBJ_FLAG_CLICKABLE);
    // Turning about (32, 32) sends a point (x, y) to (64 - y, x). The square at the top left thus
    // shows at x 48 to 63, y 0 to 15, and its middle (8, 8) at (56, 8).
    ZELWidget::rotateScreen(90, 32, 32);
    lv_obj_invalidate(lv_scr_act());
    const zel::lvkit::Frame f = zel::lvkit::refreshAndGrab();
    // What the widget holds (a caption) may show on it: count its colour.
    auto red = [&](const lv_area_t& a) {
        int n = 0;
        for (lv_coord_t y = a.y1; y <= a.y2; ++y)
            for (lv_coord_t x = a.x1; x <= a.x2; ++x) n += f.rgb(x, y) == 0xC00000u;
        return n;
    };
    // The area has 256 pixels and more than 128 must be red, which leaves room for a caption drawn
    // over them.
    EXPECT_GT(red({48, 0, 63, 15}), 16 * 16 / 2) << "the top-left corner turned to the top-right";
    EXPECT_EQ(red({0, 0, 15, 15}), 0);
    zel::lvkit::Recorder rec;
    rec.setCodes({LV_EVENT_CLICKED});
    rec.attach(o);
    // The touch point has to be turned back to reach the object. The second click, at the place
    // the square had before the turn, must miss, so the count stays at 1.
    pointer().click(56, 8);
    EXPECT_EQ(rec.count(LV_EVENT_CLICKED), 1u);
    pointer().click(8, 8);
    EXPECT_EQ(rec.count(LV_EVENT_CLICKED), 1u);
}

TEST_F(WidgetBaseII, DisplayRotationIsNormalisedAndTheScreenSizeFollows) {
    using zel::base::internal::Wiring;
    auto rotation = [&] { return static_cast<int>(kit().disp()->driver->rotated); };
    auto scr = [] {
        // The size comes packed in one 64-bit number, width in the low half and height in the high
        // half.
        const uint64_t v = zel::util::Util::getScrSize();
        return std::make_pair(static_cast<int>(v & 0xFFFFFFFFu), static_cast<int>(v >> 32));
    };
    struct Row {
        int angle;
        int want;
    };
    // The rows share one display and run in order, each starting from the rotation the last one
    // left. Full turns drop out and negative angles wrap: 450 ends as 1, 360 as 0 and -90 as 3.
    for (const Row& r : {Row{100, 0}, Row{90, 1}, Row{45, 1}, Row{360, 0}, Row{-90, 3}, Row{180, 2}, Row{450, 1}}) {
        kit().clearLog();
        ZELWidget::rotateDisp(r.angle);
        EXPECT_EQ(rotation(), r.want) << r.angle;
        EXPECT_EQ(kit().warnings(), 0u) << r.angle;
    }
    // A quarter turn swaps the sides, 800 by 480 becoming 480 by 800; going back to 0 swaps them
    // again and leaves the display unturned.
    ZELWidget::rotateDisp(90);
    EXPECT_EQ(lv_disp_get_hor_res(nullptr), 480);
    EXPECT_EQ(scr(), std::make_pair(480, 800));
    ZELWidget::rotateDisp(0);
    EXPECT_EQ(scr(), std::make_pair(800, 480));
}

// ------------------------------------------------------------------ base style shortcuts

TEST_F(WidgetBaseII, MainStyleBackgroundImageAndTextColourGoThroughTheFacade) {
    TestWidget w(nullptr, "w");
    // The one opacity of 200 is shared by background, border and shadow, and the last argument is
    // the selector that receives it all. Colours go in without alpha and are read back opaque,
    // 0x102030 as 0xFF102030.
    w.setMainStyle(7, 0x102030, 0x405060, LV_GRAD_DIR_HOR, 200, 3, 0x708090, 5, 0x0A0B0C, 0x20);
    zel::ZELStyle* st = w.getStyle();
    EXPECT_EQ(st->getRadius(0x20), 7);
    EXPECT_EQ(st->bg->getColor(0x20), static_cast<int>(0xFF102030u));
    EXPECT_EQ(st->bg->getGradColor(0x20), static_cast<int>(0xFF405060u));
    EXPECT_EQ(st->bg->getGradDir(0x20), LV_GRAD_DIR_HOR);
    EXPECT_EQ(st->bg->getOpa(0x20), 200);
    EXPECT_EQ(st->border->getWidth(0x20), 3);
    EXPECT_EQ(st->border->getOpa(0x20), 200);
    EXPECT_EQ(st->shadow->getColor(0x20), static_cast<int>(0xFF0A0B0Cu));
    EXPECT_EQ(st->shadow->getOpa(0x20), 200);
    EXPECT_EQ(st->bg->getColor(0), lv_obj_get_style_bg_color(w.getObj(), 0).full) << "other states untouched";

    static const char* img = "A:/img/bg.png";
    w.setBgImg(img, 0);
    EXPECT_EQ(st->bg->getImgSrc(0), img);
    // Setting the image also turns the background colour fully transparent in that state.
    EXPECT_EQ(st->bg->getOpa(0), 0);

    // Without a family name the colour goes to the selector and the
    // application's default font to the default state.
    w.setFontStyle(0x112233, 20, nullptr, 0x20000, 0);
    EXPECT_EQ(lv_obj_get_style_text_color(w.getObj(), 0x20000).full, 0xFF112233u);
    const void* appFont = zel::getRuntime()->getAppDefaultFnt();
    // Without this check the comparison below could pass with two null pointers.
    ASSERT_NE(appFont, nullptr);
    EXPECT_EQ(lv_obj_get_style_text_font(w.getObj(), 0), appFont);
}

// ------------------------------------------------------------------ snapshots

namespace {
// Width and height from a PNG's header chunk.
std::pair<uint32_t, uint32_t> pngSize(const std::string& bytes) {
    // The width and height end at byte 24, so anything shorter, or without the letters PNG after
    // the first byte, gives {0, 0} and is never read beyond its end.
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    auto be = [&](size_t at) {
        // Numbers in a PNG are big-endian. Each byte is made unsigned before it is widened: 200 is
        // stored as 00 00 00 C8, and C8 taken as a signed char would be -56 and spoil the upper
        // bits.
        return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
               (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
    };
    // The signature takes 8 bytes, the chunk's length and type 4 each, so the width starts at 16
    // and the height at 20.
    return {be(16), be(20)};
}
}  // namespace

TEST_F(WidgetBaseII, ASnapshotIsWrittenAtTheObjectsSizeOrNotAtAll) {
    TestWidget w(nullptr, "w");
    w.setSize(200, 100);
    lv_obj_set_style_bg_color(w.getObj(), lv_color_hex(0xC02030), 0);
    lv_obj_set_style_bg_opa(w.getObj(), LV_OPA_COVER, 0);
    // Size changes take effect at the next layout pass, so it is forced before the picture is
    // taken.
    lv_obj_update_layout(w.getObj());
    ASSERT_TRUE(w.snapshotToPng("shot.png", false));
    EXPECT_EQ(pngSize(readFile("shot.png")), std::make_pair(200u, 100u));
    // The file holds the object's own pixels: the same as a picture of it
    // taken here, whose middle is the widget's colour.
    lv_img_dsc_t* snap = lv_snapshot_take(w.getObj(), LV_IMG_CF_TRUE_COLOR_ALPHA);
    ASSERT_NE(snap, nullptr);
    // Row 50 of a picture 200 pixels wide, column 100: index 10100, the middle of 200 by 100.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(snap->data)[50 * 200 + 100], 0xFFC02030u);
    ASSERT_TRUE(save_png("ref.png", snap->data, snap->header.w, snap->header.h, false));
    // The snapshot's buffer belongs to the test and is freed once its pixels have been written
    // out.
    lv_snapshot_free(snap);
    EXPECT_EQ(readFile("shot.png"), readFile("ref.png"));

    TestWidget empty(nullptr, "empty");
    // An area of 0 by 0 has no pixels to save, so the call must report failure and create nothing.
    empty.setSize(0, 0);
    lv_obj_update_layout(empty.getObj());
    EXPECT_FALSE(empty.snapshotToPng("none.png", false));
    EXPECT_NE(::access("none.png", F_OK), 0) << "no file";
}
