// The shared style facade: attaching, the argument conventions, the pad
// rule, state selectors, and one round trip per property of every group.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "widgets/ZELStyle.h"

using namespace zel_test;
using zel::ZELStyle;
using zel::ZELStyleHelper;

namespace {

// Gives the facade tests their own suite name on top of the shared widget fixture.
class StyleFacade : public WidgetTest {};

// Asks for a property set locally on the object for exactly this selector. The ordinary getters
// also return theme and default values, so they can't tell whether a setter really wrote
// something; only the result code matters here, not the value.
bool hasLocal(lv_obj_t* obj, lv_style_prop_t prop, int selector) {
    return lv_obj_get_local_style_prop(obj, prop, nullptr, static_cast<lv_style_selector_t>(selector)) == LV_RES_OK;
}

}  // namespace

TEST_F(StyleFacade, AttachRetargetsEveryGroupAtOnceAndKeepsTheTagForTheSameTarget) {
    TestWidget w(nullptr, "w");
    lv_obj_t* other = lv_obj_create(lv_scr_act());
    // The facade is a single shared object that gets pointed at one target after another. A
    // pointer kept from an earlier attach is the same facade, so it writes to whichever object was
    // attached last.
    ZELStyle* st = ZELStyleHelper::attach(&w, 0);
    EXPECT_EQ(st, w.getStyle()) << "one shared facade";
    EXPECT_EQ(st->obj, w.getObj());
    // Attaching the current target again returns without taking over the new tag, so 0 stays
    // although 7 is passed. Only the change of target below brings the 7 in.
    st->attach(w.getObj(), 7);
    EXPECT_EQ(st->tag, 0) << "same target: nothing changes";
    st->attach(other, 7);
    EXPECT_EQ(st->tag, 7);
    // Each group holds its own object pointer, which the attach has to update. A group left behind
    // would go on styling the previous object, so a new group belongs in this list too.
    zel::ZELStyleProp* groups[] = {st->bg,        st->border, st->transform, st->img,  st->outline,
                                   st->pad,       st->shadow, st->text,      st->translate, st->line,
                                   st->arc,       st->anim,   st->location,  st->size, st->scrollbar};
    for (zel::ZELStyleProp* g : groups) EXPECT_EQ(g->obj, other);
    EXPECT_EQ(ZELStyleHelper::attach(other, 1), st);
    // The write must land on the attached object and leave the widget from before untouched. The
    // colour is given as 24 bits and stored with an alpha byte of FF.
    st->bg->setColor(0x123456, 0);
    EXPECT_EQ(lv_obj_get_style_bg_color(other, 0).full, 0xFF123456u);
    EXPECT_NE(lv_obj_get_style_bg_color(w.getObj(), 0).full, 0xFF123456u);
    ZELStyleHelper::attach(&w, 0)->bg->setColor(0x654321, 0);
    EXPECT_EQ(lv_obj_get_style_bg_color(w.getObj(), 0).full, 0xFF654321u);

    // A facade of one's own, as the input method builds it.
    ZELStyle own(other, 3);
    // A separately built facade has its own target and tag. The shared one still points at the
    // widget here, yet the write below reaches the other object.
    EXPECT_EQ(own.tag, 3);
    own.text->setOpa(100, 0);
    EXPECT_EQ(lv_obj_get_style_text_opa(other, 0), 100);
}

TEST_F(StyleFacade, ArgumentConventions) {
    lv_obj_t* o = lv_obj_create(lv_scr_act());
    ZELStyle* st = ZELStyleHelper::attach(o, 1);
    st->bg->setColor(0x12345678, 0);  // other alpha bits: forced opaque
    // The getter returns a signed int, and an opaque colour is negative in it; the cast lets it be
    // compared with the unsigned literal.
    EXPECT_EQ(static_cast<uint32_t>(st->bg->getColor(0)), 0xFF345678u);
    st->bg->setOpa(77, 0)->setColor(0x000001, 0);
    EXPECT_EQ(st->bg->getOpa(0), 77) << "colour setters leave opacity alone";
    // Opacity keeps only its low 8 bits: 256 wraps to 0, fully transparent, while 255 is the
    // highest value that survives. The setter does not clamp.
    st->bg->setOpa(256, 0);
    EXPECT_EQ(st->bg->getOpa(0), 0);
    st->bg->setOpa(255, 0);
    EXPECT_EQ(st->bg->getOpa(0), 255);
    // Narrowed in the same way: 0x102 keeps its low byte, 2, and the layout below keeps 16 bits,
    // so 0x12345 becomes 0x2345.
    st->text->setAlign(0x102, 0);
    EXPECT_EQ(st->text->getAlign(0), 2);
    st->setLayout(0x12345, 0);
    EXPECT_EQ(st->getLayout(0), 0x2345);
    // Percentages and LV_SIZE_CONTENT are specially coded coordinates, so they have to pass
    // through setter and getter without being narrowed or converted.
    st->location->setX(LV_PCT(50), 0);
    EXPECT_EQ(st->location->getX(0), LV_PCT(50));
    st->size->setWidth(LV_SIZE_CONTENT, 0);
    EXPECT_EQ(st->size->getWidth(0), LV_SIZE_CONTENT);

    const void* font = lv_obj_get_style_text_font(o, 0);
    // A null font is ignored: the font in force stays, and no local property is created that would
    // hide the inherited one.
    st->text->setFont(nullptr, 0);
    EXPECT_EQ(st->text->getFont(0), font);
    EXPECT_FALSE(hasLocal(o, LV_STYLE_TEXT_FONT, 0));

    // The float arguments are scaled to LVGL's integers: zoom by 256 (1.5 gives 384), angle by 10
    // (45.5 gives 455), gradient stops by 255 (0.5 gives 127.5, stored as 127). Rounding down
    // would turn -178.5 into -179; cutting toward zero gives -178.
    st->transform->setZoom(1.5f, 0)->setAngle(45.5f, 0);
    st->bg->setMainStop(0.5f, 0)->setGradStop(-0.7f, 0);
    EXPECT_EQ(lv_obj_get_style_transform_zoom(o, 0), 384);
    EXPECT_EQ(lv_obj_get_style_transform_angle(o, 0), 455);
    EXPECT_EQ(lv_obj_get_style_bg_main_stop(o, 0), 127);
    EXPECT_EQ(lv_obj_get_style_bg_grad_stop(o, 0), -178) << "truncated toward zero";
    EXPECT_FLOAT_EQ(st->transform->getZoom(0), 1.5f);
    EXPECT_FLOAT_EQ(st->transform->getAngle(0), 45.5f);
    // The fraction cut off on writing is lost: a stop set to 0.5 reads back as 127/255, about
    // 0.498. Zoom and angle above divide back exactly for the values used.
    EXPECT_FLOAT_EQ(st->bg->getMainStop(0), static_cast<float>(127 / 255.0));

    // One number sets both width and height; the second argument is the selector, not the height.
    st->size->setSize(100, 0);
    // lv_obj_get_width and lv_obj_get_height return computed coordinates, which follow a style
    // change only after the layout has run.
    lv_obj_update_layout(o);
    EXPECT_EQ(lv_obj_get_width(o), 100);
    EXPECT_EQ(lv_obj_get_height(o), 100);
}

TEST_F(StyleFacade, PadSidesAreWrittenOnlyWhenTheyDiffer) {
    lv_obj_t* o = lv_obj_create(lv_scr_act());
    ZELStyle* st = ZELStyleHelper::attach(o, 1);
    // The value the theme gives the top side is used for all four sides below, which relies on the
    // theme padding them equally.
    const int themed = st->pad->getTop(0);
    ASSERT_NE(themed, 0) << "the theme pads plain objects";
    // Each single-side setter compares with the value in force and skips an equal one, so no local
    // property appears. The pad still looks the same, which is why hasLocal is asked and not the
    // getter.
    st->pad->setTop(themed, 0)->setBottom(themed, 0)->setLeft(themed, 0)->setRight(themed, 0);
    for (lv_style_prop_t p : {LV_STYLE_PAD_TOP, LV_STYLE_PAD_BOTTOM, LV_STYLE_PAD_LEFT, LV_STYLE_PAD_RIGHT})
        EXPECT_FALSE(hasLocal(o, p, 0)) << p;
    // One more than the themed value differs on all four sides, so each must now be stored
    // locally.
    st->pad->setAll(themed + 1, 0);
    for (lv_style_prop_t p : {LV_STYLE_PAD_TOP, LV_STYLE_PAD_BOTTOM, LV_STYLE_PAD_LEFT, LV_STYLE_PAD_RIGHT})
        EXPECT_TRUE(hasLocal(o, p, 0)) << p;

    // A fresh object is needed, since the first one now has local pads that would make the next
    // check pass by themselves.
    lv_obj_t* o2 = lv_obj_create(lv_scr_act());
    st = ZELStyleHelper::attach(o2, 1);
    const int themedRow = st->pad->getRow(0);
    // The combined setters write without comparing: the themed values are passed again, yet all
    // six properties become local. Replacing them with calls to the single-side setters would
    // change this.
    st->pad->setHor(themed, 0)->setVer(themed, 0)->setGap(themedRow, 0);
    for (lv_style_prop_t p : {LV_STYLE_PAD_TOP, LV_STYLE_PAD_BOTTOM, LV_STYLE_PAD_LEFT, LV_STYLE_PAD_RIGHT,
                              LV_STYLE_PAD_ROW, LV_STYLE_PAD_COLUMN})
        EXPECT_TRUE(hasLocal(o2, p, 0)) << p;
}

TEST_F(StyleFacade, GettersWithStateBitsResolveInThatState) {
    lv_obj_t* o = lv_obj_create(lv_scr_act());
    ZELStyle* st = ZELStyleHelper::attach(o, 1);
    st->bg->setColor(0x111111, 0)->setColor(0x222222, LV_STATE_PRESSED);
    st->pad->setTop(5, LV_STATE_PRESSED);
    EXPECT_EQ(static_cast<uint32_t>(st->bg->getColor(0)), 0xFF111111u);
    // The object is not pressed at this point; the state bits in the selector alone make the
    // getter answer as if it were.
    EXPECT_EQ(static_cast<uint32_t>(st->bg->getColor(LV_STATE_PRESSED)), 0xFF222222u);
    EXPECT_EQ(st->pad->getTop(LV_STATE_PRESSED), 5);
    // The pressed value is the one compared: equal, nothing written anew.
    lv_obj_remove_style(o, nullptr, LV_STATE_PRESSED);
    // Removing the pressed styles took away the local pad along with the pressed colour. The pad
    // resolved for the pressed state is therefore no longer 5, and the setter has to write it
    // again.
    st->pad->setTop(5, LV_STATE_PRESSED);
    EXPECT_TRUE(hasLocal(o, LV_STYLE_PAD_TOP, LV_STATE_PRESSED));
    // From here the object really is pressed. A selector without state bits now means the pressed
    // state, so getTop(0) finds the 5 that was stored for pressed.
    lv_obj_add_state(o, LV_STATE_PRESSED);
    EXPECT_EQ(static_cast<uint32_t>(st->bg->getColor(0)), lv_obj_get_style_bg_color(o, 0).full)
        << "no state bits: the current state";
    EXPECT_EQ(st->pad->getTop(0), 5);
    // A part with a state: the indicator when checked.
    st->arc->setColor(0x00AA00, 0x20001);
    // 0x20001 is the indicator part, 0x20000, combined with the checked state, 1.
    EXPECT_EQ(static_cast<uint32_t>(st->arc->getColor(0x20001)), 0xFF00AA00u);
    // Without state bits the object's current state counts, which is pressed and not checked, so
    // the colour set for checked must not show.
    EXPECT_NE(static_cast<uint32_t>(st->arc->getColor(0x20000)), 0xFF00AA00u);
}

TEST_F(StyleFacade, SharedStylesAndTheFilteredRecolour) {
    lv_obj_t* o = lv_obj_create(lv_scr_act());
    ZELStyle* st = ZELStyleHelper::attach(o, 1);
    // Static because LVGL keeps a pointer to a style added to an object and does not copy it.
    static zel::LvStyle shared;
    lv_style_init(&shared);
    lv_style_set_radius(&shared, 21);
    st->add(&shared, 0);
    EXPECT_EQ(st->getRadius(0), 21);
    // The style has to come off the object before the reset below, which empties it; otherwise the
    // object would still refer to a style whose properties are gone.
    st->remove(&shared, 0);
    EXPECT_NE(st->getRadius(0), 21);
    lv_style_reset(&shared);

    // A filter that answers blue for any colour and opacity, so its effect can't be mistaken for
    // the red set below. The style stores only the pointer to it, hence static.
    static lv_color_filter_dsc_t filter{[](const lv_color_filter_dsc_t*, lv_color_t, lv_opa_t) {
                                            return lv_color_hex(0x0000FF);
                                        },
                                        nullptr};
    st->bg->setImgRecolor(0xFF0000, 0);
    // With no filter set, the filtered getter returns the plain recolour.
    EXPECT_EQ(static_cast<uint32_t>(st->bg->getImgRecolorFiltered(0)), 0xFFFF0000u);
    // The filter itself is set through LVGL directly; the facade is used here only for its
    // opacity.
    lv_obj_set_style_color_filter_dsc(o, &filter, 0);
    st->setColorFilterOpa(128, 0);
    EXPECT_EQ(st->getColorFilterOpa(0), 128);
    // Pure blue and not a mix, although the opacity is 128: blending is left to the callback, and
    // this one ignores the opacity. The plain getter below still returns the stored red.
    EXPECT_EQ(static_cast<uint32_t>(st->bg->getImgRecolorFiltered(0)), 0xFF0000FFu);
    EXPECT_EQ(static_cast<uint32_t>(st->bg->getImgRecolor(0)), 0xFFFF0000u);
}

// One round trip per property: set a value that is no default, read it back.
TEST_F(StyleFacade, EveryPropertyRoundTrips) {
    lv_obj_t* o = lv_obj_create(lv_scr_act());
    ZELStyle* st = ZELStyleHelper::attach(o, 1);
    // The image rows compare this pointer by address, so setter and check have to use the same
    // variable.
    static const char* src = "A:/img/x.png";
    // One property: the name for the failure message, a setter, and a check that takes the facade
    // as its argument and so can be run against any attached object.
    struct Row {
        const char* name;
        std::function<void(ZELStyle*)> set;
        std::function<bool(ZELStyle*)> check;
    };
    const int S = 0x40000;  // the selected part: nothing themed there
    // Turns an RGB value into what the colour getters return: alpha FF on top, as a signed int.
    auto C = [](int rgb) { return static_cast<int>(0xFF000000u | static_cast<uint32_t>(rgb)); };
    // A new property needs a row here, with a value that the active screen doesn't already have,
    // or the last check in the loop fails. The gradient stops and the angle are checked as LVGL's
    // stored integers, which avoids comparing floats: 0.2 gives 51, 0.4 gives 102 and 12.3 gives
    // 123. The font row also asks hasLocal, because the default font could be returned without
    // anything having been written.
    const std::vector<Row> rows = {
        {"radius", [&](ZELStyle* s) { s->setRadius(9, S); }, [&](ZELStyle* s) { return s->getRadius(S) == 9; }},
        {"width", [&](ZELStyle* s) { s->setWidth(33, S); }, [&](ZELStyle* s) { return s->size->getWidth(S) == 33; }},
        {"clip_corner", [&](ZELStyle* s) { s->setClipCorner(true, S); }, [&](ZELStyle* s) { return s->getClipCorner(S); }},
        {"opa", [&](ZELStyle* s) { s->setOpa(99, S); }, [&](ZELStyle* s) { return s->getOpa(S) == 99; }},
        {"blend_mode", [&](ZELStyle* s) { s->setBlendMode(2, S); }, [&](ZELStyle* s) { return s->getBlendMode(S) == 2; }},
        {"base_dir", [&](ZELStyle* s) { s->setBaseDir(1, S); }, [&](ZELStyle* s) { return s->getBaseDir(S) == 1; }},
        {"bg_color", [&](ZELStyle* s) { s->bg->setColor(0x010203, S); }, [&](ZELStyle* s) { return s->bg->getColor(S) == C(0x010203); }},
        {"bg_opa", [&](ZELStyle* s) { s->bg->setOpa(12, S); }, [&](ZELStyle* s) { return s->bg->getOpa(S) == 12; }},
        {"bg_grad_color", [&](ZELStyle* s) { s->bg->setGradColor(0x0A0B0C, S); }, [&](ZELStyle* s) { return s->bg->getGradColor(S) == C(0x0A0B0C); }},
        {"bg_grad_dir", [&](ZELStyle* s) { s->bg->setGradDir(1, S); }, [&](ZELStyle* s) { return s->bg->getGradDir(S) == 1; }},
        {"bg_main_stop", [&](ZELStyle* s) { s->bg->setMainStop(0.2f, S); }, [&](ZELStyle* s) { return lv_obj_get_style_bg_main_stop(s->obj, S) == 51; }},
        {"bg_grad_stop", [&](ZELStyle* s) { s->bg->setGradStop(0.4f, S); }, [&](ZELStyle* s) { return lv_obj_get_style_bg_grad_stop(s->obj, S) == 102; }},
        {"bg_img_src", [&](ZELStyle* s) { s->bg->setImgSrc(src, S); }, [&](ZELStyle* s) { return s->bg->getImgSrc(S) == src; }},
        {"bg_img_opa", [&](ZELStyle* s) { s->bg->setImgOpa(13, S); }, [&](ZELStyle* s) { return s->bg->getImgOpa(S) == 13; }},
        {"bg_img_recolor", [&](ZELStyle* s) { s->bg->setImgRecolor(0x00FF00, S); }, [&](ZELStyle* s) { return s->bg->getImgRecolor(S) == C(0x00FF00); }},
        {"bg_img_recolor_opa", [&](ZELStyle* s) { s->bg->setImgRecolorOpa(14, S); }, [&](ZELStyle* s) { return s->bg->getImgRecolorOpa(S) == 14; }},
        {"bg_img_tiled", [&](ZELStyle* s) { s->bg->setImgTiled(true, S); }, [&](ZELStyle* s) { return s->bg->getImgTiled(S); }},
        {"border_color", [&](ZELStyle* s) { s->border->setColor(0x0F0E0D, S); }, [&](ZELStyle* s) { return s->border->getColor(S) == C(0x0F0E0D); }},
        {"border_opa", [&](ZELStyle* s) { s->border->setOpa(15, S); }, [&](ZELStyle* s) { return s->border->getOpa(S) == 15; }},
        {"border_width", [&](ZELStyle* s) { s->border->setWidth(4, S); }, [&](ZELStyle* s) { return s->border->getWidth(S) == 4; }},
        {"border_side", [&](ZELStyle* s) { s->border->setSide(LV_BORDER_SIDE_LEFT, S); }, [&](ZELStyle* s) { return s->border->getSide(S) == LV_BORDER_SIDE_LEFT; }},
        {"border_post", [&](ZELStyle* s) { s->border->setPost(true, S); }, [&](ZELStyle* s) { return s->border->getPost(S); }},
        {"transform_width", [&](ZELStyle* s) { s->transform->setWidth(5, S); }, [&](ZELStyle* s) { return s->transform->getWidth(S) == 5; }},
        {"transform_height", [&](ZELStyle* s) { s->transform->setHeight(6, S); }, [&](ZELStyle* s) { return s->transform->getHeight(S) == 6; }},
        {"transform_zoom", [&](ZELStyle* s) { s->transform->setZoom(2.0f, S); }, [&](ZELStyle* s) { return s->transform->getZoom(S) == 2.0f; }},
        {"transform_angle", [&](ZELStyle* s) { s->transform->setAngle(12.3f, S); }, [&](ZELStyle* s) { return lv_obj_get_style_transform_angle(s->obj, S) == 123; }},
        {"transform_pivot_x", [&](ZELStyle* s) { s->transform->setPivotX(7, S); }, [&](ZELStyle* s) { return s->transform->getPivotX(S) == 7; }},
        {"transform_pivot_y", [&](ZELStyle* s) { s->transform->setPivotY(8, S); }, [&](ZELStyle* s) { return s->transform->getPivotY(S) == 8; }},
        {"img_opa", [&](ZELStyle* s) { s->img->setOpa(16, S); }, [&](ZELStyle* s) { return s->img->getOpa(S) == 16; }},
        {"img_recolor", [&](ZELStyle* s) { s->img->setRecolor(0x101010, S); }, [&](ZELStyle* s) { return s->img->getRecolor(S) == C(0x101010); }},
        {"img_recolor_opa", [&](ZELStyle* s) { s->img->setRecolorOpa(17, S); }, [&](ZELStyle* s) { return s->img->getRecolorOpa(S) == 17; }},
        {"outline_width", [&](ZELStyle* s) { s->outline->setWidth(3, S); }, [&](ZELStyle* s) { return s->outline->getWidth(S) == 3; }},
        {"outline_color", [&](ZELStyle* s) { s->outline->setColor(0x202020, S); }, [&](ZELStyle* s) { return s->outline->getColor(S) == C(0x202020); }},
        {"outline_opa", [&](ZELStyle* s) { s->outline->setOpa(18, S); }, [&](ZELStyle* s) { return s->outline->getOpa(S) == 18; }},
        {"outline_pad", [&](ZELStyle* s) { s->outline->setPad(2, S); }, [&](ZELStyle* s) { return s->outline->getPad(S) == 2; }},
        {"pad_top", [&](ZELStyle* s) { s->pad->setTop(19, S); }, [&](ZELStyle* s) { return s->pad->getTop(S) == 19; }},
        {"pad_bottom", [&](ZELStyle* s) { s->pad->setBottom(20, S); }, [&](ZELStyle* s) { return s->pad->getBottom(S) == 20; }},
        {"pad_left", [&](ZELStyle* s) { s->pad->setLeft(21, S); }, [&](ZELStyle* s) { return s->pad->getLeft(S) == 21; }},
        {"pad_right", [&](ZELStyle* s) { s->pad->setRight(22, S); }, [&](ZELStyle* s) { return s->pad->getRight(S) == 22; }},
        {"pad_row", [&](ZELStyle* s) { s->pad->setRow(23, S); }, [&](ZELStyle* s) { return s->pad->getRow(S) == 23; }},
        {"pad_column", [&](ZELStyle* s) { s->pad->setColumn(24, S); }, [&](ZELStyle* s) { return s->pad->getColumn(S) == 24; }},
        {"shadow_width", [&](ZELStyle* s) { s->shadow->setWidth(25, S); }, [&](ZELStyle* s) { return s->shadow->getWidth(S) == 25; }},
        {"shadow_ofs_x", [&](ZELStyle* s) { s->shadow->setOfsX(-3, S); }, [&](ZELStyle* s) { return s->shadow->getOfsX(S) == -3; }},
        {"shadow_ofs_y", [&](ZELStyle* s) { s->shadow->setOfsY(-4, S); }, [&](ZELStyle* s) { return s->shadow->getOfsY(S) == -4; }},
        {"shadow_spread", [&](ZELStyle* s) { s->shadow->setSpread(6, S); }, [&](ZELStyle* s) { return s->shadow->getSpread(S) == 6; }},
        {"shadow_color", [&](ZELStyle* s) { s->shadow->setColor(0x303030, S); }, [&](ZELStyle* s) { return s->shadow->getColor(S) == C(0x303030); }},
        {"shadow_opa", [&](ZELStyle* s) { s->shadow->setOpa(26, S); }, [&](ZELStyle* s) { return s->shadow->getOpa(S) == 26; }},
        {"text_color", [&](ZELStyle* s) { s->text->setColor(0x404040, S); }, [&](ZELStyle* s) { return s->text->getColor(S) == C(0x404040); }},
        {"text_opa", [&](ZELStyle* s) { s->text->setOpa(27, S); }, [&](ZELStyle* s) { return s->text->getOpa(S) == 27; }},
        {"text_font", [&](ZELStyle* s) { s->text->setFont(LV_FONT_DEFAULT, S); }, [&](ZELStyle* s) { return s->text->getFont(S) == LV_FONT_DEFAULT && hasLocal(s->obj, LV_STYLE_TEXT_FONT, S); }},
        {"text_letter_space", [&](ZELStyle* s) { s->text->setLetterSpace(2, S); }, [&](ZELStyle* s) { return s->text->getLetterSpace(S) == 2; }},
        {"text_line_space", [&](ZELStyle* s) { s->text->setLineSpace(3, S); }, [&](ZELStyle* s) { return s->text->getLineSpace(S) == 3; }},
        {"text_decor", [&](ZELStyle* s) { s->text->setDecor(LV_TEXT_DECOR_UNDERLINE, S); }, [&](ZELStyle* s) { return s->text->getDecor(S) == LV_TEXT_DECOR_UNDERLINE; }},
        {"text_align", [&](ZELStyle* s) { s->text->setAlign(LV_TEXT_ALIGN_RIGHT, S); }, [&](ZELStyle* s) { return s->text->getAlign(S) == LV_TEXT_ALIGN_RIGHT; }},
        {"translate_x", [&](ZELStyle* s) { s->translate->setX(-5, S); }, [&](ZELStyle* s) { return s->translate->getX(S) == -5; }},
        {"translate_y", [&](ZELStyle* s) { s->translate->setY(-6, S); }, [&](ZELStyle* s) { return s->translate->getY(S) == -6; }},
        {"line_width", [&](ZELStyle* s) { s->line->setWidth(2, S); }, [&](ZELStyle* s) { return s->line->getWidth(S) == 2; }},
        {"line_dash_width", [&](ZELStyle* s) { s->line->setDashWidth(4, S); }, [&](ZELStyle* s) { return s->line->getDashWidth(S) == 4; }},
        {"line_dash_gap", [&](ZELStyle* s) { s->line->setDashGap(5, S); }, [&](ZELStyle* s) { return s->line->getDashGap(S) == 5; }},
        {"line_rounded", [&](ZELStyle* s) { s->line->setRounded(true, S); }, [&](ZELStyle* s) { return s->line->getRounded(S); }},
        {"line_color", [&](ZELStyle* s) { s->line->setColor(0x505050, S); }, [&](ZELStyle* s) { return s->line->getColor(S) == C(0x505050); }},
        {"line_opa", [&](ZELStyle* s) { s->line->setOpa(28, S); }, [&](ZELStyle* s) { return s->line->getOpa(S) == 28; }},
        {"arc_width", [&](ZELStyle* s) { s->arc->setWidth(6, S); }, [&](ZELStyle* s) { return s->arc->getWidth(S) == 6; }},
        {"arc_rounded", [&](ZELStyle* s) { s->arc->setRounded(true, S); }, [&](ZELStyle* s) { return s->arc->getRounded(S); }},
        {"arc_color", [&](ZELStyle* s) { s->arc->setColor(0x606060, S); }, [&](ZELStyle* s) { return s->arc->getColor(S) == C(0x606060); }},
        {"arc_opa", [&](ZELStyle* s) { s->arc->setOpa(29, S); }, [&](ZELStyle* s) { return s->arc->getOpa(S) == 29; }},
        {"arc_img_src", [&](ZELStyle* s) { s->arc->setImgSrc(src, S); }, [&](ZELStyle* s) { return s->arc->getImgSrc(S) == src; }},
        {"anim_time", [&](ZELStyle* s) { s->anim->setTime(300, S); }, [&](ZELStyle* s) { return s->anim->getTime(S) == 300; }},
        {"anim_speed", [&](ZELStyle* s) { s->anim->setSpeed(40, S); }, [&](ZELStyle* s) { return s->anim->getSpeed(S) == 40; }},
        {"x", [&](ZELStyle* s) { s->location->setX(11, S); }, [&](ZELStyle* s) { return s->location->getX(S) == 11; }},
        {"y", [&](ZELStyle* s) { s->location->setY(12, S); }, [&](ZELStyle* s) { return s->location->getY(S) == 12; }},
        {"align", [&](ZELStyle* s) { s->location->setAlign(LV_ALIGN_CENTER, S); }, [&](ZELStyle* s) { return s->location->getAlign(S) == LV_ALIGN_CENTER; }},
        {"min_width", [&](ZELStyle* s) { s->size->setMinWidth(13, S); }, [&](ZELStyle* s) { return s->size->getMinWidth(S) == 13; }},
        {"max_width", [&](ZELStyle* s) { s->size->setMaxWidth(14, S); }, [&](ZELStyle* s) { return s->size->getMaxWidth(S) == 14; }},
        {"height", [&](ZELStyle* s) { s->size->setHeight(15, S); }, [&](ZELStyle* s) { return s->size->getHeight(S) == 15; }},
        {"min_height", [&](ZELStyle* s) { s->size->setMinHeight(16, S); }, [&](ZELStyle* s) { return s->size->getMinHeight(S) == 16; }},
        {"max_height", [&](ZELStyle* s) { s->size->setMaxHeight(17, S); }, [&](ZELStyle* s) { return s->size->getMaxHeight(S) == 17; }},
        {"layout", [&](ZELStyle* s) { s->setLayout(1, S); }, [&](ZELStyle* s) { return s->getLayout(S) == 1; }},
        {"color_filter_opa", [&](ZELStyle* s) { s->setColorFilterOpa(30, S); }, [&](ZELStyle* s) { return s->getColorFilterOpa(S) == 30; }},
    };
    for (const Row& r : rows) {
        // Attached anew in each pass because the last check of the pass before left the shared
        // facade on the screen; without this the setter would style the screen.
        st = ZELStyleHelper::attach(o, 1);
        r.set(st);
        EXPECT_TRUE(r.check(st)) << r.name;
        // The same check must fail on the active screen. It would succeed if the setter had
        // written to the wrong object, or if the getter returned the value without reading the
        // attached one.
        EXPECT_FALSE(r.check(ZELStyleHelper::attach(lv_scr_act(), 1))) << r.name << " reached another object";
    }
}
