// test-labels: threads
// A page's first frame: every kind of widget bound to a variable shows the
// variable's current value in the frame drawn right after the page's
// display(), not a move towards it from the value it was built with; a
// change afterwards still moves with its animation.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/IVarManager.h"
#include "type/TInt.h"
#include "widgets/ZELArc.h"
#include "widgets/ZELBar.h"
#include "widgets/ZELDropdown.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELLed.h"
#include "widgets/ZELList.h"
#include "widgets/ZELMeter.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELQRCode.h"
#include "widgets/ZELRoller.h"
#include "widgets/ZELSlider.h"
#include "widgets/ZELStyle.h"
#include "widgets/ZELSwitch.h"
#include "widgets/ZELTextArea.h"
#include "widgets/ZELTile.h"
#include "widgets/ZELTileView.h"

using namespace zel_test;
using zel::ZELWidget;
using zel::lvkit::Frame;

namespace {

// The ids are the strings 1 to 3, so the value 3 given to the roller, the dropdown and the list
// matches the id of the last entry, while each of them starts at the first.
const char* const kOptions = R"([{"id":"1","name":"one"},{"id":"2","name":"two"},{"id":"3","name":"three"}])";

// The tests compare drawn pixels and not getters, because a getter can already give the new value
// while an animation still shows the old one. A test builds a widget on a page from makePage(),
// takes pictures of its box with drawn() at chosen moments, and counts the changed pixels with
// differing().
class FirstFrame : public WidgetTest {
protected:
    // The caller owns the page, and the widgets built on it are never deleted by the tests, so the
    // page has to outlive every use of their pointers. At the origin and 800x480 it leaves room
    // for each box that kinds() places from (20, 20).
    static std::unique_ptr<zel::ZELPage> makePage() {
        auto page = std::make_unique<zel::ZELPage>(kitRuntime(), nullptr, "ff", "");
        page->setPos(0, 0);
        page->setSize(800, 480);
        return page;
    }

    // The pixels of the widget's box in the frame the display draws now.
    static std::vector<uint32_t> drawn(ZELWidget* w) {
        // The frame is drawn before the coordinates are read, so that the box belongs to the
        // picture it is cut from.
        const Frame f = zel::lvkit::refreshAndGrab();
        lv_area_t a;
        lv_obj_get_coords(w->getObj(), &a);
        std::vector<uint32_t> px;
        // LVGL areas include their last row and column, hence the <=: a box 300 wide that starts
        // at x 20 ends at x2 = 319. Parts outside the frame are clipped, so a widget that lies
        // wholly outside gives an empty picture.
        for (lv_coord_t y = std::max<lv_coord_t>(a.y1, 0); y <= a.y2 && y < f.h; ++y)
            for (lv_coord_t x = std::max<lv_coord_t>(a.x1, 0); x <= a.x2 && x < f.w; ++x) px.push_back(f.rgb(x, y));
        return px;
    }

    // How many pixels of two pictures of one box differ.
    static size_t differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        // Pixels that only one picture has count as different. The smaller size is taken from the
        // larger because size_t would wrap below zero: 9000 and 8700 pixels start the count at
        // 300.
        size_t n = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
        return n;
    }
};

// The name serves as the trace text and as the end of the variable's name, so it must be unique in
// the list. The value must look different from the state that make builds, or the comparison with
// the built picture fails.
struct Kind {
    const char* name;
    int value;  // the variable's value when the page opens
    std::function<ZELWidget*(zel::ZELPage* page)> make;
};

// Each kind as a page's code builds it: at its first value (0 or the first
// option), with what it moves by (an animation time) where it has one.
const std::vector<Kind>& kinds() {
    // Built once, at the first call. The lambdas capture nothing and ask for kitRuntime() only
    // when they run, so each page gets a fresh widget.
    static const std::vector<Kind> list = {
        {"bar", 700,
         [](zel::ZELPage* p) {
             auto* b = new zel::ZELBar(kitRuntime(), p, "bar");
             b->setMainArg(20, 20, 300, 30, 0, 0, 1000);
             return b;
         }},
        {"slider", 70,
         [](zel::ZELPage* p) {
             auto* s = new zel::ZELSlider(kitRuntime(), p, "slider");
             s->setMainArg(20, 20, 300, 20, 0, 0, 100, false);
             return s;
         }},
        {"arc", 70,
         [](zel::ZELPage* p) {
             auto* a = new zel::ZELArc(kitRuntime(), p, "arc");
             a->setMainArg(20, 20, 200, 200, 0, 0, 100, 135, 45);
             return a;
         }},
        {"meter", 80,
         [](zel::ZELPage* p) {
             auto* m = new zel::ZELMeter(kitRuntime(), p, "meter");
             m->setGaugeMainArg(20, 20, 200, 200, 0, 0, 100, 270, true, true, 1, 0, 20);
             // An animation time set here must stay below the 1000 ticks that the test waits
             // before it takes the settled picture.
             m->setAnimTimeMs(500);
             return m;
         }},
        {"switch", 1,
         [](zel::ZELPage* p) {
             auto* s = new zel::ZELSwitch(kitRuntime(), p, "switch");
             s->setMainArg(20, 20, 60, 30, false, false);
             return s;
         }},
        {"led", 1,
         [](zel::ZELPage* p) {
             auto* l = new zel::ZELLed(kitRuntime(), p, "led");
             l->setMainArg(20, 20, 30, 30, false, 0x00C000, 15);
             return l;
         }},
        {"roller", 3,
         [](zel::ZELPage* p) {
             auto* r = new zel::ZELRoller(kitRuntime(), p, "roller");
             r->setMainArg(20, 20, 120, 120, 0, kOptions, 0, false);
             r->getStyle()->anim->setTime(300, 0);
             return r;
         }},
        {"dropdown", 3,
         [](zel::ZELPage* p) {
             auto* d = new zel::ZELDropdown(kitRuntime(), p, "dropdown");
             d->setMainArg(20, 20, 150, 40, kOptions, 0, LV_DIR_BOTTOM, nullptr, 0, false);
             return d;
         }},
        {"list", 3,
         [](zel::ZELPage* p) {
             auto* l = new zel::ZELList(kitRuntime(), p, "list");
             l->setMainArg(20, 20, 200, 200, false);
             l->setOptions(kOptions);
             return l;
         }},
        {"tile view", 2,
         [](zel::ZELPage* p) {
             auto* tv = new zel::ZELTileView(kitRuntime(), p, "tiles", 3, 1);
             tv->setMainArg(20, 20, 300, 200);
             const int colours[] = {0xC00000, 0x00C000, 0x0000C0};
             // Each tile gets its own fill, since tiles that look alike would hide a move from one
             // to another.
             for (int8_t i = 0; i < 3; ++i) tv->getTile(i)->setMainStyle(0, colours[i], colours[i], 0, 255, 0, 0, 0, 0, 0);
             return tv;
         }},
        {"label", 42,
         [](zel::ZELPage* p) {
             auto* l = new zel::ZELLabel(kitRuntime(), p, "label");
             // It starts with no text, so the digits of the value are what changes in the picture.
             l->setMainArg(20, 20, 120, 30, "", 0, 0, 0);
             return l;
         }},
        {"text area", 42,
         [](zel::ZELPage* p) {
             auto* t = new zel::ZELTextArea(kitRuntime(), p, "field");
             t->setMainArg(20, 20, 120, 40, false, true, 0, 3, 0, 0, 100, false);
             return t;
         }},
        {"QR code", 42,
         [](zel::ZELPage* p) {
             auto* q = new zel::ZELQRCode(kitRuntime(), p, "qr");
             q->setMainArg(20, 20, 120, 120, 0xFFFFFF, 0x000000, "");
             return q;
         }},
    };
    return list;
}

}  // namespace

TEST_F(FirstFrame, EveryBoundKindShowsItsVariableInThePagesFirstFrame) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        auto* v = new zel::data::TInt(std::string("ff_") + k.name);
        vars()->reg(v);
        // The value is set before the widget exists, so the widget must fetch it by itself and
        // cannot rely on a later change.
        v->set(k.value);
        std::unique_ptr<zel::ZELPage> page = makePage();
        ZELWidget* w = k.make(page.get());
        w->bindData(v);
        // The reference picture from before display(), against which the first frame has to
        // differ.
        const std::vector<uint32_t> built = drawn(w);

        page->display();
        // No tick and no pump since display(): a value that arrived through an animation or a
        // queued notification would not be in this picture yet.
        const std::vector<uint32_t> first = drawn(w);
        // Longer than the 500 and 300 set for the meter and the roller, so a move that had started
        // would be over.
        advance(1000);
        pump();
        const std::vector<uint32_t> settled = drawn(w);
        // Both checks are needed. This one alone would accept a frame halfway through a move, and
        // the next one alone would accept a widget that never shows the value.
        EXPECT_GT(differing(first, built), 0u) << "the first frame shows the value";
        EXPECT_EQ(differing(first, settled), 0u) << "the first frame is already what stays";
    }
}

TEST_F(FirstFrame, AChangeAfterTheFirstFrameStillMoves) {
    auto* v = new zel::data::TInt("ff_change");
    vars()->reg(v);
    v->set(100);
    std::unique_ptr<zel::ZELPage> page = makePage();
    auto* bar = new zel::ZELBar(kitRuntime(), page.get(), "bar");
    bar->setMainArg(20, 20, 300, 30, 0, 0, 1000);
    bar->bindData(v);
    page->display();
    const std::vector<uint32_t> first = drawn(bar);
    // From 100 to 900 on a range of 0 to 1000, the bar goes from about a tenth of its length to
    // nine tenths, which leaves plenty of pixels to tell apart.
    v->set(900);
    pump();
    // The pump has delivered the change but the tick has not advanced, so the animation stands at
    // its starting point and the picture must equal the first one.
    const std::vector<uint32_t> moving = drawn(bar);
    advance(1000);
    const std::vector<uint32_t> settled = drawn(bar);
    EXPECT_EQ(differing(moving, first), 0u) << "the change starts where the bar was";
    EXPECT_GT(differing(settled, first), 0u) << "and ends at the new value";
}
