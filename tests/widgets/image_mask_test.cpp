// test-labels: threads
// The image's state table (exact keys, "?" conditions with the value bound,
// never pasted into SQL, first added key wins) and the draw-mask stores,
// installed at an image's main-drawing begin and removed at its end.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "support/TestSupport.h"
#include "type/TVchar.h"
#include "util/Debug.h"
#include "widgets/ZELImage.h"
#include "widgets/ZELMask.h"

using namespace zel_test;
using zel::LvMask;
using zel::ZELImage;
using zel::ZELMask;

namespace {

// Every picture in these tests is a copy of this one file, so pictures can be told apart only by
// their path, never by their pixels.
const std::string kPngImageMask = std::string(ZEL_TEST_SOURCE_DIR) + "/tests/util/fixtures/pdf/page.png";

// Returns the registered variable when it already has a type. A missing or still untyped name gets
// a new text variable registered under it. The new object goes to the variable manager and is not
// deleted here, so callers only borrow the pointer.
zel::IVariable* textVar(const std::string& name) {
    zel::IVariable* v = kitVars()->get(name);
    if (v && v->type() != zel::IVariable::kUntyped) return v;
    auto* made = new zel::data::TVchar(name, "{}");
    kitVars()->reg(made);
    return made;
}

// An image without a source returns null, which becomes "" here because a std::string must not be
// built from a null pointer. The cast holds only for images whose source is a file path, as in all
// tests below.
std::string srcOf(const ZELImage& img) {
    const void* s = img.getSrc();
    return s ? static_cast<const char*>(s) : "";
}

// Gives each test its own directory with five copies of the picture under different names. The
// mask stores are static and outlive a single test, so the fixture also empties them.
class ImageTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        for (const char* n : {"zero", "one", "many", "big", "other"}) {
            pics_[n] = dir_.file(std::string(n) + ".png");
            writeFile(pics_[n], readFile(kPngImageMask));
        }
    }
    // Masks left behind by a test that stopped at a failed ASSERT would otherwise be counted in
    // the next test.
    void TearDown() override {
        ZELMask::clear();
        WidgetTest::TearDown();
    }
    TempDir dir_;
    // Indexing with a name that SetUp did not add inserts an empty path, which compares equal to
    // "no picture"; keep new names in step with the list above.
    std::map<std::string, std::string> pics_;
};

}  // namespace

// ------------------------------------------------------------------ states

TEST_F(ImageTest, StateKeysAndConditionsPickThePicture) {
    ZELImage img(nullptr, nullptr, "img");
    img.setMainArg(10, 10, 40, 40, "");
    img.addStateImg("0", pics_["zero"])->addStateImg("1", pics_["one"])->addStateImg("?>=2", pics_["many"]);
    img.addStateImg("3", "");  // an empty source changes nothing
    EXPECT_EQ(img.stateImages().size(), 3u);
    // Before any value arrives the state is the key added last, and the ignored "3" did not become
    // it.
    EXPECT_EQ(img.currentState(), "?>=2");
    zel::IVariable* v = textVar("img_state");
    img.bindData(v);
    const std::string db = readFile("./data/default.db");
    // An empty read would let the comparison at the end pass without proving anything.
    ASSERT_FALSE(db.empty());
    struct Case {
        const char* value;
        const char* pic;  // "" none
    } cases[] = {
        {"0", "zero"}, {"1", "one"}, {"2", "many"}, {"7", "many"}, {"abc", ""}, {"1.5", ""}, {"-4", ""},
        {"1) OR (SELECT count(*) FROM S_USER", ""}, {"0; DELETE FROM S_CFG", ""}, {"2 OR 1", ""}, {"", ""},
        {"7", "many"},
    };
    // "0" and "1" match exact keys, while "2" and "7" have none and fall to the condition. "1.5"
    // is neither the text "1" nor at least 2, so it shows nothing. "2 OR 1" starts with a matching
    // number and must still fail as a whole. The closing "7" shows that the table still works
    // after the refused values.
    for (const Case& k : cases) {
        v->set(k.value);
        pump();
        // A value without a match clears the picture: "abc" follows "7", so the "many" picture
        // must be gone.
        EXPECT_EQ(srcOf(img), *k.pic ? pics_[k.pic] : "") << k.value;
        // The state takes the raw value even when no key matches it.
        EXPECT_EQ(img.currentState(), k.value);
    }
    // The default database (users, settings) is untouched by the values.
    EXPECT_EQ(readFile("./data/default.db"), db);
    img.onDataChanged(&img, v);  // its own write: nothing
}

TEST_F(ImageTest, FirstAddedMatchingKeyWinsAndReplacingKeepsItsPlace) {
    for (int run = 0; run < 3; ++run) {
        ZELImage img(nullptr, nullptr, "img");
        img.addStateImg("?>0", pics_["one"])->addStateImg("?>5", pics_["big"]);
        // 7 satisfies both conditions, so only the order of adding decides.
        img.setState("7");
        EXPECT_EQ(srcOf(img), pics_["one"]);
        // If the replaced key moved to the end, "?>5" would come first and 7 would show "big".
        img.addStateImg("?>0", pics_["other"]);  // replaced in place
        EXPECT_EQ(img.stateImages().at(0).first, "?>0");
        EXPECT_EQ(img.stateImages().at(1).first, "?>5");
        // The same value is set again and must be looked up again, since the entry behind it has
        // changed.
        img.setState("7");
        EXPECT_EQ(srcOf(img), pics_["other"]);
        img.setState("-1");
        EXPECT_EQ(srcOf(img), "");
    }
}

TEST_F(ImageTest, RefreshShowsTheLastAddedStateWithoutAVariable) {
    ZELImage img(nullptr, nullptr, "img");
    img.addStateImg("a", pics_["zero"])->addStateImg("b", pics_["one"]);
    // Adding states only fills the table; nothing is shown until a refresh or a state change.
    EXPECT_EQ(srcOf(img), "");
    img.refresh();
    EXPECT_EQ(srcOf(img), pics_["one"]);
    // With a variable, its value.
    zel::IVariable* v = textVar("img_refresh");
    v->set("a");
    pump();
    img.bindData(v);
    // The variable holds "a", which takes precedence over "b", the key added last.
    img.refresh();
    EXPECT_EQ(srcOf(img), pics_["zero"]);
}

TEST_F(ImageTest, TransformsSourceAndStyle) {
    ZELImage img(nullptr, nullptr, "img");
    img.setMainArg(5, 6, 40, 30, pics_["zero"]);
    EXPECT_EQ(srcOf(img), pics_["zero"]);
    EXPECT_TRUE(img.hasFlag(LV_OBJ_FLAG_CLICKABLE));
    EXPECT_EQ(lv_obj_get_style_bg_opa(img.getObj(), 0), 0);
    EXPECT_EQ(lv_obj_get_style_border_width(img.getObj(), 0), 0);
    // The mask drops the top byte of the 32-bit colour, so only red, green and blue are compared.
    EXPECT_EQ(lv_obj_get_style_border_color(img.getObj(), 0).full & 0xFFFFFFu, 0x0000FFu);
    img.setZoom(1.5f);
    EXPECT_FLOAT_EQ(img.getZoom(), 1.5f);
    // LVGL counts zoom in 1/256 steps, so 1.5 becomes 1.5 * 256 = 384.
    EXPECT_EQ(lv_img_get_zoom(img.getObj()), 384);
    img.setAngle(90);
    // LVGL keeps angles in tenths of a degree.
    EXPECT_EQ(lv_img_get_angle(img.getObj()), 900);
    img.rotate(45.5f);
    // rotate() adds to the current angle: 90 + 45.5 = 135.5.
    EXPECT_FLOAT_EQ(img.getAngle(), 135.5f);
    img.setPivot(3, 4);
    EXPECT_EQ(img.getPivot().x, 3);
    EXPECT_EQ(img.getPivot().y, 4);
    img.setOffsetX(7)->setOffsetY(-2);
    EXPECT_EQ(img.getOffsetX(), 7);
    EXPECT_EQ(img.getOffsetY(), -2);
    img.setSrc("");
    EXPECT_EQ(img.getSrc(), nullptr);
    img.cacheInvalidateSrc(nullptr);
}

TEST_F(ImageTest, OutOfRangeZoomAndAngleAreGuarded) {
    ZELImage img(nullptr, nullptr, "img");
    img.setMainArg(5, 6, 40, 30, pics_["zero"]);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The setters capture the one image by reference. A zoom of 300 would need 300 * 256 = 76800,
    // beyond 16 bits, so it stops at 65535 with a warning. Angles wrap without one: 5000 - 13 *
    // 360 = 320, stored as 3200.
    struct Case {
        const char* what;
        std::function<void()> set;
        uint16_t zoom;   // the layer's, afterwards
        uint16_t angle;  // the layer's tenths, afterwards
        int warnings;
    };
    // Each case starts from zoom 512 and angle 300 (30 degrees).
    const Case cases[] = {
        {"zoom 2", [&] { img.setZoom(2.0f); }, 512, 300, 0},
        {"zoom 300: the largest", [&] { img.setZoom(300.0f); }, 65535, 300, 1},
        {"zoom infinite: the largest", [&] { img.setZoom(inf); }, 65535, 300, 1},
        {"zoom -1: the smallest", [&] { img.setZoom(-1.0f); }, 1, 300, 1},
        {"zoom 0: the smallest", [&] { img.setZoom(0.0f); }, 1, 300, 1},
        {"zoom NaN: refused", [&] { img.setZoom(nan); }, 512, 300, 1},
        {"angle 5000: 320 in a turn", [&] { img.setAngle(5000.0f); }, 512, 3200, 0},
        {"angle -90", [&] { img.setAngle(-90.0f); }, 512, 2700, 0},
        {"angle 720: none", [&] { img.setAngle(720.0f); }, 512, 0, 0},
        {"angle NaN: refused", [&] { img.setAngle(nan); }, 512, 300, 1},
        {"angle infinite: refused", [&] { img.setAngle(-inf); }, 512, 300, 1},
        {"rotate by NaN: refused", [&] { img.rotate(nan); }, 512, 300, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The start values go straight to LVGL, so a refused call is recognised by 512 and 300
        // still being there.
        lv_img_set_zoom(img.getObj(), 512);
        lv_img_set_angle(img.getObj(), 300);
        const int level = zel::util::DEBUG::level();
        const bool fileLine = zel::util::DEBUG::showFileLine();
        // The level is fixed for the call, so that the warning count does not depend on the level
        // the run started with; the old settings come back before the checks.
        zel::util::DEBUG::set(2, true);
        StdoutCapture out;
        c.set();
        const std::string text = out.take();
        zel::util::DEBUG::set(level, fileLine);
        EXPECT_EQ(occurrences(text, "WARN"), c.warnings) << text;
        EXPECT_EQ(lv_img_get_zoom(img.getObj()), c.zoom);
        EXPECT_EQ(lv_img_get_angle(img.getObj()), c.angle);
    }
    img.setAngle(-90.0f);
    EXPECT_FLOAT_EQ(img.getAngle(), 270.0f);
}

// ------------------------------------------------------------------ masks

TEST_F(ImageTest, MasksAreStoredInScreenCoordinatesAndAppliedInKindOrder) {
    TestWidget w(nullptr, "w");
    w.setPos(20, 30);
    w.setSize(200, 100);
    // LVGL applies positions lazily. The masks are shifted by the widget's screen position when
    // they are added, so the layout must be settled first.
    lv_obj_update_layout(w.getObj());
    ZELMask::addRadius(&w, 1, 2, 30, 20, 5, true);
    ZELMask::addFade(&w, 0, 10, 100, 50, 255, 5, 0, 45);
    std::vector<zel::LvPoint> poly{{0, 0}, {10, 0}, {5, 8}};
    ZELMask::addPolygon(&w, poly);
    ZELMask::addAngle(&w, 50, 50, 0, 90);
    ZELMask::addLine2(&w, 0, 0, 10, 10, 1);
    ZELMask::addLine1(&w, 5, 5, 45, 2);
    // The map is given as 3 x 2 but its end coordinates are inclusive, hence 4 * 3 bytes. The mask
    // keeps the pointer and not a copy, so the buffer must outlive it.
    static unsigned char map[4 * 3];
    ZELMask::addMap(&w, 0, 0, 3, 2, map);
    ZELMask::addAngle(nullptr, 0, 0, 0, 90);  // no widget: nothing

    const zel::MaskFade_t& f = ZELMask::vecFade().at(0);
    EXPECT_EQ((std::vector<int>{f.x, f.y, f.x + f.width, f.y + f.height}), (std::vector<int>{20, 40, 120, 90}));
    // The fade's rows count from its own top edge: 30 + 10 + 5 = 45, and 30 + 10 + 45 = 85 for the
    // bottom.
    EXPECT_EQ(f.yTop, 45);
    EXPECT_EQ(f.yBottom, 85);
    // The point (5, 8) moves by the widget's (20, 30) to (25, 38).
    EXPECT_EQ(ZELMask::vecPolygon().at(0).points.at(2).x, 25);
    EXPECT_EQ(ZELMask::vecPolygon().at(0).points.at(2).y, 38);
    EXPECT_EQ(ZELMask::vecLine2().at(0).x2, 30);
    EXPECT_EQ(ZELMask::storedCount(), 7u);
    EXPECT_EQ(poly.at(2).x, 5);  // the caller's points stay

    const uint8_t before = LvMask::size();
    ZELMask::apply();
    EXPECT_EQ(LvMask::size(), before + 7);
    const lv_draw_mask_fade_param_t* fp = ZELMask::paramFade(0);
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ((std::vector<int>{fp->cfg.coords.x1, fp->cfg.coords.y1, fp->cfg.coords.x2, fp->cfg.coords.y2}),
              (std::vector<int>{20, 40, 120, 90}));
    EXPECT_EQ(fp->cfg.y_top, 45);
    EXPECT_EQ(fp->cfg.opa_top, 255);
    // Kinds in order: angle, fade, line by angle, line by points, map, polygon, radius.
    std::vector<int> types;
    // The masks were added starting with radius and fade, so this sequence comes from apply() and
    // not from the calls above. The cast works because each LVGL mask parameter begins with the
    // common descriptor.
    for (const auto& e : LvMask::mapIdParam())
        types.push_back(static_cast<const _lv_draw_mask_common_dsc_t*>(e.second)->type);
    EXPECT_EQ(types, (std::vector<int>{LV_DRAW_MASK_TYPE_ANGLE, LV_DRAW_MASK_TYPE_FADE, LV_DRAW_MASK_TYPE_LINE,
                                       LV_DRAW_MASK_TYPE_LINE, LV_DRAW_MASK_TYPE_MAP, LV_DRAW_MASK_TYPE_POLYGON,
                                       LV_DRAW_MASK_TYPE_RADIUS}));
    // A 3 x 2 map covers 4 x 3 pixels.
    for (const auto& e : LvMask::mapIdParam())
        if (static_cast<const _lv_draw_mask_common_dsc_t*>(e.second)->type == LV_DRAW_MASK_TYPE_MAP) {
            const auto* m = static_cast<const lv_draw_mask_map_param_t*>(e.second);
            EXPECT_EQ(m->cfg.coords.x2 - m->cfg.coords.x1 + 1, 4);
            EXPECT_EQ(m->cfg.coords.y2 - m->cfg.coords.y1 + 1, 3);
            EXPECT_EQ(m->cfg.map, map);
        }
    EXPECT_TRUE(LvMask::hasMask(0, 0, 10, 10));
    ZELMask::clear();
    EXPECT_EQ(LvMask::size(), before);
    EXPECT_EQ(ZELMask::storedCount(), 0u);
    EXPECT_TRUE(LvMask::mapIdParam().empty());
}

TEST_F(ImageTest, DrawEventsInstallTheMasksForOneImageOnly) {
    ZELImage a(nullptr, nullptr, "a");
    ZELImage b(nullptr, nullptr, "b");
    a.setMainArg(0, 0, 40, 40, pics_["zero"]);
    b.setMainArg(50, 0, 40, 40, pics_["one"]);
    std::vector<zel::LvPoint> poly{{0, 0}, {10, 0}, {5, 8}};
    ZELMask::addPolygon(&a, poly);
    ZELMask::addRadius(&a, 0, 0, 20, 20, 4, false);
    ZELMask::addAngle(&a, 0, 0, 0, 180);
    const uint8_t before = LvMask::size();
    // Sending the events by hand separates the two halves: begin installs the three masks, end
    // removes them and empties the stores.
    lv_event_send(a.getObj(), LV_EVENT_DRAW_MAIN_BEGIN, nullptr);
    EXPECT_EQ(LvMask::size(), before + 3);
    lv_event_send(a.getObj(), LV_EVENT_DRAW_MAIN_END, nullptr);
    EXPECT_EQ(LvMask::size(), before);
    EXPECT_EQ(ZELMask::storedCount(), 0u);
    // The second image of the same pass finds nothing to install.
    lv_event_send(b.getObj(), LV_EVENT_DRAW_MAIN_BEGIN, nullptr);
    EXPECT_EQ(LvMask::size(), before);
    lv_event_send(b.getObj(), LV_EVENT_DRAW_MAIN_END, nullptr);
    // A real refresh runs the same path (LSan: the polygon copy is released).
    ZELMask::addPolygon(&b, poly);
    lv_refr_now(nullptr);
    EXPECT_EQ(ZELMask::storedCount(), 0u);
    EXPECT_EQ(LvMask::size(), before);
}

TEST_F(ImageTest, MoreMasksThanTheListHoldsAreRefusedAndReleased) {
    TestWidget w(nullptr, "w");
    std::vector<zel::LvPoint> poly{{0, 0}, {10, 0}, {5, 8}};
    // Slots may already be taken, so the free room is computed and then exceeded by three.
    const int room = _LV_MASK_MAX_NUM - LvMask::size();
    for (int i = 0; i < room + 3; ++i) ZELMask::addPolygon(&w, poly);
    ZELMask::apply();
    EXPECT_EQ(LvMask::size(), _LV_MASK_MAX_NUM);
    EXPECT_EQ(LvMask::mapIdParam().size(), static_cast<size_t>(room));
    // A refused mask has the id -1, which must not enter the map as if it were installed.
    EXPECT_EQ(LvMask::mapIdParam().count(-1), 0u);
    // The extra ones got -1 from add and were released at once (LSan).
    lv_draw_mask_polygon_param_t extra;
    LvMask::initPolygon(&extra, poly);
    // Has to run before clear(), while the list is still full.
    EXPECT_EQ(LvMask::add(&extra, nullptr), -1);
    ZELMask::clear();
    EXPECT_EQ(LvMask::size(), _LV_MASK_MAX_NUM - room);
}

TEST_F(ImageTest, RemoveByCustomIdAndById) {
    // The list holds pointers to these locals, so both must be removed before the test returns.
    lv_draw_mask_radius_param_t r1, r2;
    LvMask::initRadius(&r1, 0, 0, 10, 10, 2, false);
    LvMask::initRadius(&r2, 20, 20, 10, 10, 2, false);
    // Only the address of the tag matters; it identifies the mask for removeCustom().
    static int tag;
    const uint8_t before = LvMask::size();
    const int id1 = LvMask::add(&r1, &tag);
    const int id2 = LvMask::add(&r2, nullptr);
    ASSERT_GE(id1, 0);
    ASSERT_GE(id2, 0);
    EXPECT_TRUE(LvMask::hasMask(0, 0, 5, 5));
    EXPECT_EQ(LvMask::removeCustom(&tag), &r1);
    EXPECT_EQ(LvMask::mapIdParam().count(id1), 0u);
    EXPECT_EQ(LvMask::mapIdParam().count(id2), 1u);
    EXPECT_EQ(LvMask::removeId(id2), &r2);
    EXPECT_TRUE(LvMask::mapIdParam().empty());
    EXPECT_EQ(LvMask::size(), before);
    // With both masks gone, the answer depends only on masks that were there beforehand.
    EXPECT_EQ(LvMask::hasMask(0, 0, 5, 5), before > 0);
}
