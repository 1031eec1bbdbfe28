/*
 * Gives typed access to the LVGL style properties of one object, split into groups such as
 * background, border and text, plus scrolling and animations. A style setter writes the object's
 * local style for a part and state selector; a style getter goes through resolve, which returns
 * what LVGL finds among all styles of the object, so it can differ from what was last set.
 * ZELStyle owns the groups and moves them together to another object in attach. ZELStyleHelper
 * keeps one shared ZELStyle and points it at the object asked for last, so its result is good only
 * until the next attach.
 */
#include "widgets/ZELStyle.h"

#include "widgets/LvDrawDsc.h"
#include "widgets/ZELWidget.h"
#include "widgets/internal/LayerHooks.h"
#include "zel_lvgl_ext.h"

namespace zel {

namespace {

// Created by the first ZELStyleHelper::attach and shared by the later ones; each call can move it
// to another object.
ZELStyle* global_zel_style_helper = nullptr;

// A selector holds the part in bits 16 to 23 and the state in the low 16 bits; resolve splits it
// along the same line.
lv_style_selector_t sel(int selector) { return static_cast<lv_style_selector_t>(selector); }

// Sets the top byte to 0xFF whatever the caller passed: 0x112233 is stored as 0xFF112233. The
// colour getters return the stored value, so it comes back as a negative int and has to be masked
// with 0xFFFFFF before it is compared with the number that was set.
lv_color_t colorOf(int rgb) {
    lv_color_t c;
    c.full = 0xFF000000u | static_cast<uint32_t>(rgb);
    return c;
}

// Keeps the low 8 bits and does not clamp: 255 is opaque, 256 becomes 0 and -1 becomes 255.
lv_opa_t opaOf(int v) { return static_cast<lv_opa_t>(v & 0xFF); }

// Single precision, truncated toward zero.
lv_coord_t scaled(float value, float factor) { return static_cast<lv_coord_t>(value * factor); }

// The selector's part, in the selector's states or, without any, in the
// object's current state.
lv_style_value_t resolve(const lv_obj_t* obj, int selector, lv_style_prop_t prop) {
    // For selector 0x020020 the part is 0x020000, the indicator, and the state is 0x0020, pressed.
    // The value is then looked up as if the object were pressed.
    const lv_part_t part = static_cast<lv_part_t>(selector) & 0xFF0000u;
    const lv_state_t state = static_cast<lv_state_t>(selector & 0xFFFF);
    // For a setter state 0 is LVGL's default state, but here it means the current one. While an
    // object is pressed, a getter with selector 0 can therefore return the pressed value and not
    // the one set with selector 0.
    if (state == 0) return lv_obj_get_style_prop(obj, part, prop);
    return zel_lv_obj_get_style_prop_in_state(obj, part, state, prop);
}

// A side of the padding is written only when the value differs from what
// the object shows for the selector, so a theme's value stays the theme's.
void setPadSide(lv_obj_t* obj, lv_style_prop_t prop, int value, int selector) {
    if (resolve(obj, selector, prop).num == value) return;
    lv_style_value_t v;
    v.num = value;
    lv_obj_set_local_style_prop(obj, prop, v, sel(selector));
}

}  // namespace

// ------------------------------------------------------------------ ZELStyleBg

ZELStyleBg* ZELStyleBg::setColor(int value, int selector) {
    // The value lands in the object's local style, which wins over a style given to ZELStyle::add
    // for the same part and state. This holds for the property setters of the other groups too.
    lv_obj_set_style_bg_color(obj, colorOf(value), sel(selector));
    return this;
}

int ZELStyleBg::getColor(int selector) const { return static_cast<int>(resolve(obj, selector, LV_STYLE_BG_COLOR).color.full); }

ZELStyleBg* ZELStyleBg::setOpa(int value, int selector) {
    // At 0 neither the colour nor the gradient is drawn. The background image has an opacity of
    // its own, see setImgOpa.
    lv_obj_set_style_bg_opa(obj, opaOf(value), sel(selector));
    return this;
}

int ZELStyleBg::getOpa(int selector) const { return resolve(obj, selector, LV_STYLE_BG_OPA).num & 0xFF; }

ZELStyleBg* ZELStyleBg::setGradColor(int value, int selector) {
    // Shows only when setGradDir has chosen a direction other than none.
    lv_obj_set_style_bg_grad_color(obj, colorOf(value), sel(selector));
    return this;
}

int ZELStyleBg::getGradColor(int selector) const { return static_cast<int>(resolve(obj, selector, LV_STYLE_BG_GRAD_COLOR).color.full); }

ZELStyleBg* ZELStyleBg::setGradDir(int value, int selector) {
    lv_obj_set_style_bg_grad_dir(obj, static_cast<uint8_t>(value & 0xFF), sel(selector));
    return this;
}

int ZELStyleBg::getGradDir(int selector) const { return resolve(obj, selector, LV_STYLE_BG_GRAD_DIR).num & 0xFF; }

ZELStyleBg* ZELStyleBg::setMainStop(float value, int selector) {
    // Stops are given as 0 to 1 and stored as 0 to 255. The fraction is cut, so 0.5 becomes 127.5
    // and then 127, and getMainStop returns about 0.498.
    lv_obj_set_style_bg_main_stop(obj, scaled(value, 255.0f), sel(selector));
    return this;
}

float ZELStyleBg::getMainStop(int selector) const { return static_cast<float>(resolve(obj, selector, LV_STYLE_BG_MAIN_STOP).num / 255.0); }

ZELStyleBg* ZELStyleBg::setGradStop(float value, int selector) {
    // The blend from the first colour to the second runs between the main stop and this one. 0.25
    // becomes 63.75 and is stored as 63.
    lv_obj_set_style_bg_grad_stop(obj, scaled(value, 255.0f), sel(selector));
    return this;
}

float ZELStyleBg::getGradStop(int selector) const { return static_cast<float>(resolve(obj, selector, LV_STYLE_BG_GRAD_STOP).num / 255.0); }

ZELStyleBg* ZELStyleBg::setImgSrc(const void* value, int selector) {
    // LVGL stores the pointer and does not copy the image or path behind it, so that data must
    // live for as long as the style refers to it.
    lv_obj_set_style_bg_img_src(obj, value, sel(selector));
    return this;
}

const void* ZELStyleBg::getImgSrc(int selector) const { return resolve(obj, selector, LV_STYLE_BG_IMG_SRC).ptr; }

ZELStyleBg* ZELStyleBg::setImgOpa(int value, int selector) {
    lv_obj_set_style_bg_img_opa(obj, opaOf(value), sel(selector));
    return this;
}

int ZELStyleBg::getImgOpa(int selector) const { return resolve(obj, selector, LV_STYLE_BG_IMG_OPA).num & 0xFF; }

ZELStyleBg* ZELStyleBg::setImgRecolor(int value, int selector) {
    // Mixed into the image by the amount set with setImgRecolorOpa; at 0 the image keeps its own
    // colours.
    lv_obj_set_style_bg_img_recolor(obj, colorOf(value), sel(selector));
    return this;
}

int ZELStyleBg::getImgRecolor(int selector) const { return static_cast<int>(resolve(obj, selector, LV_STYLE_BG_IMG_RECOLOR).color.full); }

ZELStyleBg* ZELStyleBg::setImgRecolorOpa(int value, int selector) {
    lv_obj_set_style_bg_img_recolor_opa(obj, opaOf(value), sel(selector));
    return this;
}

int ZELStyleBg::getImgRecolorOpa(int selector) const { return resolve(obj, selector, LV_STYLE_BG_IMG_RECOLOR_OPA).num & 0xFF; }

ZELStyleBg* ZELStyleBg::setImgTiled(bool value, int selector) {
    // True repeats the image over the whole background; false draws it once, centred.
    lv_obj_set_style_bg_img_tiled(obj, value, sel(selector));
    return this;
}

bool ZELStyleBg::getImgTiled(int selector) const { return resolve(obj, selector, LV_STYLE_BG_IMG_TILED).num != 0; }

// ------------------------------------------------------------------ ZELStyleBorder

ZELStyleBorder* ZELStyleBorder::setColor(int value, int selector) {
    lv_obj_set_style_border_color(obj, colorOf(value), sel(selector));
    return this;
}

int ZELStyleBorder::getColor(int selector) const { return static_cast<int>(resolve(obj, selector, LV_STYLE_BORDER_COLOR).color.full); }

ZELStyleBorder* ZELStyleBorder::setOpa(int value, int selector) {
    lv_obj_set_style_border_opa(obj, opaOf(value), sel(selector));
    return this;
}

int ZELStyleBorder::getOpa(int selector) const { return resolve(obj, selector, LV_STYLE_BORDER_OPA).num & 0xFF; }

ZELStyleBorder* ZELStyleBorder::setWidth(int value, int selector) {
    // The border is drawn inside the object's box, unlike the outline, which lies around it.
    lv_obj_set_style_border_width(obj, value, sel(selector));
    return this;
}

int ZELStyleBorder::getWidth(int selector) const { return resolve(obj, selector, LV_STYLE_BORDER_WIDTH).num; }

ZELStyleBorder* ZELStyleBorder::setSide(int value, int selector) {
    // Sides are bit flags that can be added: bottom 1 and top 2 give 3. The mask fits the value to
    // LVGL's 8-bit type.
    lv_obj_set_style_border_side(obj, static_cast<uint8_t>(value & 0xFF), sel(selector));
    return this;
}

int ZELStyleBorder::getSide(int selector) const { return resolve(obj, selector, LV_STYLE_BORDER_SIDE).num & 0xFF; }

ZELStyleBorder* ZELStyleBorder::setPost(bool value, int selector) {
    // True draws the border after the children, so that they cannot cover it.
    lv_obj_set_style_border_post(obj, value, sel(selector));
    return this;
}

bool ZELStyleBorder::getPost(int selector) const { return resolve(obj, selector, LV_STYLE_BORDER_POST).num != 0; }

// ------------------------------------------------------------------ ZELStyleTransform

ZELStyleTransform* ZELStyleTransform::setWidth(int value, int selector) {
    // Applied on both sides and only when drawing: 5 makes the object look 10 pixels wider, while
    // the size used for the layout stays.
    lv_obj_set_style_transform_width(obj, value, sel(selector));
    return this;
}

int ZELStyleTransform::getWidth(int selector) const { return resolve(obj, selector, LV_STYLE_TRANSFORM_WIDTH).num; }

ZELStyleTransform* ZELStyleTransform::setHeight(int value, int selector) {
    lv_obj_set_style_transform_height(obj, value, sel(selector));
    return this;
}

int ZELStyleTransform::getHeight(int selector) const { return resolve(obj, selector, LV_STYLE_TRANSFORM_HEIGHT).num; }

ZELStyleTransform* ZELStyleTransform::setZoom(float value, int selector) {
    // 256 stands for the unscaled size: 1.5 becomes 384 and 0.5 becomes 128, and getZoom returns
    // both exactly. A value between two steps is cut, so 1.001 becomes 256.256, then 256, and
    // reads back as 1.0.
    lv_obj_set_style_transform_zoom(obj, scaled(value, 256.0f), sel(selector));
    return this;
}

float ZELStyleTransform::getZoom(int selector) const { return static_cast<float>(resolve(obj, selector, LV_STYLE_TRANSFORM_ZOOM).num * (1.0 / 256.0)); }

ZELStyleTransform* ZELStyleTransform::setAngle(float value, int selector) {
    // LVGL counts tenths of a degree: 45.5 becomes 455. Finer fractions are cut toward zero, so
    // 12.34 becomes 123 and reads back as 12.3, and -12.34 reads back as -12.3.
    lv_obj_set_style_transform_angle(obj, scaled(value, 10.0f), sel(selector));
    return this;
}

float ZELStyleTransform::getAngle(int selector) const { return static_cast<float>(resolve(obj, selector, LV_STYLE_TRANSFORM_ANGLE).num / 10.0); }

ZELStyleTransform* ZELStyleTransform::setPivotX(int value, int selector) {
    // The pivot is measured from the object's top left corner and serves both zoom and angle.
    // Turning a 100 by 40 object about its middle needs pivot 50 and 20.
    lv_obj_set_style_transform_pivot_x(obj, value, sel(selector));
    return this;
}

int ZELStyleTransform::getPivotX(int selector) const { return resolve(obj, selector, LV_STYLE_TRANSFORM_PIVOT_X).num; }

ZELStyleTransform* ZELStyleTransform::setPivotY(int value, int selector) {
    lv_obj_set_style_transform_pivot_y(obj, value, sel(selector));
    return this;
}

int ZELStyleTransform::getPivotY(int selector) const { return resolve(obj, selector, LV_STYLE_TRANSFORM_PIVOT_Y).num; }

// ------------------------------------------------------------------ ZELStyleImg

ZELStyleImg* ZELStyleImg::setOpa(int value, int selector) {
    // Acts on the picture an image widget draws, not on the background image that ZELStyleBg
    // handles.
    lv_obj_set_style_img_opa(obj, opaOf(value), sel(selector));
    return this;
}

int ZELStyleImg::getOpa(int selector) const { return resolve(obj, selector, LV_STYLE_IMG_OPA).num & 0xFF; }

ZELStyleImg* ZELStyleImg::setRecolor(int value, int selector) {
    lv_obj_set_style_img_recolor(obj, colorOf(value), sel(selector));
    return this;
}

int ZELStyleImg::getRecolor(int selector) const { return static_cast<int>(resolve(obj, selector, LV_STYLE_IMG_RECOLOR).color.full); }

ZELStyleImg* ZELStyleImg::setRecolorOpa(int value, int selector) {
    // 0 leaves the picture's colours, 255 replaces them by the recolour, and values between mix
    // the two.
    lv_obj_set_style_img_recolor_opa(obj, opaOf(value), sel(selector));
    return this;
}

int ZELStyleImg::getRecolorOpa(int selector) const { return resolve(obj, selector, LV_STYLE_IMG_RECOLOR_OPA).num & 0xFF; }

// ------------------------------------------------------------------ ZELStyleOutline

ZELStyleOutline* ZELStyleOutline::setWidth(int value, int selector) {
    // Drawn outside the object's box, so a wider outline neither moves nor shrinks the content.
    lv_obj_set_style_outline_width(obj, value, sel(selector));
    return this;
}

int ZELStyleOutline::getWidth(int selector) const { return resolve(obj, selector, LV_STYLE_OUTLINE_WIDTH).num; }

ZELStyleOutline* ZELStyleOutline::setColor(int value, int selector) {
    lv_obj_set_style_outline_color(obj, colorOf(value), sel(selector));
    return this;
}

int ZELStyleOutline::getColor(int selector) const { return static_cast<int>(resolve(obj, selector, LV_STYLE_OUTLINE_COLOR).color.full); }

ZELStyleOutline* ZELStyleOutline::setOpa(int value, int selector) {
    lv_obj_set_style_outline_opa(obj, opaOf(value), sel(selector));
    return this;
}

int ZELStyleOutline::getOpa(int selector) const { return resolve(obj, selector, LV_STYLE_OUTLINE_OPA).num & 0xFF; }

ZELStyleOutline* ZELStyleOutline::setPad(int value, int selector) {
    // The gap between the object's edge and the outline: pad 3 with width 2 makes the outline end
    // 5 pixels beyond the edge.
    lv_obj_set_style_outline_pad(obj, value, sel(selector));
    return this;
}

int ZELStyleOutline::getPad(int selector) const { return resolve(obj, selector, LV_STYLE_OUTLINE_PAD).num; }

// ------------------------------------------------------------------ ZELStylePad

ZELStylePad* ZELStylePad::setTop(int value, int selector) {
    // Like the other three sides this goes through setPadSide, so nothing is written when the
    // value shown already matches. setHor and setVer write in any case.
    setPadSide(obj, LV_STYLE_PAD_TOP, value, selector);
    return this;
}

int ZELStylePad::getTop(int selector) const { return resolve(obj, selector, LV_STYLE_PAD_TOP).num; }

ZELStylePad* ZELStylePad::setBottom(int value, int selector) {
    setPadSide(obj, LV_STYLE_PAD_BOTTOM, value, selector);
    return this;
}

int ZELStylePad::getBottom(int selector) const { return resolve(obj, selector, LV_STYLE_PAD_BOTTOM).num; }

ZELStylePad* ZELStylePad::setLeft(int value, int selector) {
    setPadSide(obj, LV_STYLE_PAD_LEFT, value, selector);
    return this;
}

int ZELStylePad::getLeft(int selector) const { return resolve(obj, selector, LV_STYLE_PAD_LEFT).num; }

ZELStylePad* ZELStylePad::setRight(int value, int selector) {
    setPadSide(obj, LV_STYLE_PAD_RIGHT, value, selector);
    return this;
}

int ZELStylePad::getRight(int selector) const { return resolve(obj, selector, LV_STYLE_PAD_RIGHT).num; }

ZELStylePad* ZELStylePad::setRow(int value, int selector) {
    // Row and column padding is the gap between children in a flex or grid layout. It is written
    // without the comparison made for the four sides.
    lv_obj_set_style_pad_row(obj, value, sel(selector));
    return this;
}

int ZELStylePad::getRow(int selector) const { return resolve(obj, selector, LV_STYLE_PAD_ROW).num; }

ZELStylePad* ZELStylePad::setColumn(int value, int selector) {
    lv_obj_set_style_pad_column(obj, value, sel(selector));
    return this;
}

int ZELStylePad::getColumn(int selector) const { return resolve(obj, selector, LV_STYLE_PAD_COLUMN).num; }

// ------------------------------------------------------------------ ZELStyleShadow

ZELStyleShadow* ZELStyleShadow::setWidth(int value, int selector) {
    // At width 0 LVGL draws no shadow at all, so offsets, spread and colour show only once a width
    // is set.
    lv_obj_set_style_shadow_width(obj, value, sel(selector));
    return this;
}

int ZELStyleShadow::getWidth(int selector) const { return resolve(obj, selector, LV_STYLE_SHADOW_WIDTH).num; }

ZELStyleShadow* ZELStyleShadow::setOfsX(int value, int selector) {
    lv_obj_set_style_shadow_ofs_x(obj, value, sel(selector));
    return this;
}

int ZELStyleShadow::getOfsX(int selector) const { return resolve(obj, selector, LV_STYLE_SHADOW_OFS_X).num; }

ZELStyleShadow* ZELStyleShadow::setOfsY(int value, int selector) {
    lv_obj_set_style_shadow_ofs_y(obj, value, sel(selector));
    return this;
}

int ZELStyleShadow::getOfsY(int selector) const { return resolve(obj, selector, LV_STYLE_SHADOW_OFS_Y).num; }

ZELStyleShadow* ZELStyleShadow::setSpread(int value, int selector) {
    // Grows the shadow's rectangle on each side: 4 makes it 8 pixels wider and 8 pixels higher.
    lv_obj_set_style_shadow_spread(obj, value, sel(selector));
    return this;
}

int ZELStyleShadow::getSpread(int selector) const { return resolve(obj, selector, LV_STYLE_SHADOW_SPREAD).num; }

ZELStyleShadow* ZELStyleShadow::setColor(int value, int selector) {
    lv_obj_set_style_shadow_color(obj, colorOf(value), sel(selector));
    return this;
}

int ZELStyleShadow::getColor(int selector) const { return static_cast<int>(resolve(obj, selector, LV_STYLE_SHADOW_COLOR).color.full); }

ZELStyleShadow* ZELStyleShadow::setOpa(int value, int selector) {
    lv_obj_set_style_shadow_opa(obj, opaOf(value), sel(selector));
    return this;
}

int ZELStyleShadow::getOpa(int selector) const { return resolve(obj, selector, LV_STYLE_SHADOW_OPA).num & 0xFF; }

// ------------------------------------------------------------------ ZELStyleText

ZELStyleText* ZELStyleText::setColor(int value, int selector) {
    // LVGL inherits text properties: a child without a value of its own takes this one from its
    // parent, and a getter on that child then returns it.
    lv_obj_set_style_text_color(obj, colorOf(value), sel(selector));
    return this;
}

int ZELStyleText::getColor(int selector) const { return static_cast<int>(resolve(obj, selector, LV_STYLE_TEXT_COLOR).color.full); }

ZELStyleText* ZELStyleText::setOpa(int value, int selector) {
    lv_obj_set_style_text_opa(obj, opaOf(value), sel(selector));
    return this;
}

int ZELStyleText::getOpa(int selector) const { return resolve(obj, selector, LV_STYLE_TEXT_OPA).num & 0xFF; }

ZELStyleText* ZELStyleText::setFont(const void* value, int selector) {
    // A null font is ignored and the present one stays. LVGL holds only the pointer, so the font
    // must outlive its use by the object.
    if (value) lv_obj_set_style_text_font(obj, static_cast<const lv_font_t*>(value), sel(selector));
    return this;
}

const void* ZELStyleText::getFont(int selector) const { return resolve(obj, selector, LV_STYLE_TEXT_FONT).ptr; }

ZELStyleText* ZELStyleText::setLetterSpace(int value, int selector) {
    lv_obj_set_style_text_letter_space(obj, value, sel(selector));
    return this;
}

int ZELStyleText::getLetterSpace(int selector) const { return resolve(obj, selector, LV_STYLE_TEXT_LETTER_SPACE).num; }

ZELStyleText* ZELStyleText::setLineSpace(int value, int selector) {
    lv_obj_set_style_text_line_space(obj, value, sel(selector));
    return this;
}

int ZELStyleText::getLineSpace(int selector) const { return resolve(obj, selector, LV_STYLE_TEXT_LINE_SPACE).num; }

ZELStyleText* ZELStyleText::setDecor(int value, int selector) {
    // Decorations are bit flags: underline 1 and strikethrough 2, so 3 draws both.
    lv_obj_set_style_text_decor(obj, static_cast<uint8_t>(value & 0xFF), sel(selector));
    return this;
}

int ZELStyleText::getDecor(int selector) const { return resolve(obj, selector, LV_STYLE_TEXT_DECOR).num & 0xFF; }

ZELStyleText* ZELStyleText::setAlign(int value, int selector) {
    lv_obj_set_style_text_align(obj, static_cast<uint8_t>(value & 0xFF), sel(selector));
    return this;
}

int ZELStyleText::getAlign(int selector) const { return resolve(obj, selector, LV_STYLE_TEXT_ALIGN).num & 0xFF; }

// ------------------------------------------------------------------ ZELStyleTranslate

ZELStyleTranslate* ZELStyleTranslate::setX(int value, int selector) {
    // Shifts the object after position, alignment and layout have placed it. It therefore also
    // works on a child whose place a flex or grid layout decides.
    lv_obj_set_style_translate_x(obj, value, sel(selector));
    return this;
}

int ZELStyleTranslate::getX(int selector) const { return resolve(obj, selector, LV_STYLE_TRANSLATE_X).num; }

ZELStyleTranslate* ZELStyleTranslate::setY(int value, int selector) {
    lv_obj_set_style_translate_y(obj, value, sel(selector));
    return this;
}

int ZELStyleTranslate::getY(int selector) const { return resolve(obj, selector, LV_STYLE_TRANSLATE_Y).num; }

// ------------------------------------------------------------------ ZELStyleLine

ZELStyleLine* ZELStyleLine::setWidth(int value, int selector) {
    lv_obj_set_style_line_width(obj, value, sel(selector));
    return this;
}

int ZELStyleLine::getWidth(int selector) const { return resolve(obj, selector, LV_STYLE_LINE_WIDTH).num; }

ZELStyleLine* ZELStyleLine::setDashWidth(int value, int selector) {
    // Dashes need both this width and a gap above 0, and LVGL draws them on horizontal and
    // vertical lines only.
    lv_obj_set_style_line_dash_width(obj, value, sel(selector));
    return this;
}

int ZELStyleLine::getDashWidth(int selector) const { return resolve(obj, selector, LV_STYLE_LINE_DASH_WIDTH).num; }

ZELStyleLine* ZELStyleLine::setDashGap(int value, int selector) {
    lv_obj_set_style_line_dash_gap(obj, value, sel(selector));
    return this;
}

int ZELStyleLine::getDashGap(int selector) const { return resolve(obj, selector, LV_STYLE_LINE_DASH_GAP).num; }

ZELStyleLine* ZELStyleLine::setRounded(bool value, int selector) {
    lv_obj_set_style_line_rounded(obj, value, sel(selector));
    return this;
}

bool ZELStyleLine::getRounded(int selector) const { return resolve(obj, selector, LV_STYLE_LINE_ROUNDED).num != 0; }

ZELStyleLine* ZELStyleLine::setColor(int value, int selector) {
    lv_obj_set_style_line_color(obj, colorOf(value), sel(selector));
    return this;
}

int ZELStyleLine::getColor(int selector) const { return static_cast<int>(resolve(obj, selector, LV_STYLE_LINE_COLOR).color.full); }

ZELStyleLine* ZELStyleLine::setOpa(int value, int selector) {
    lv_obj_set_style_line_opa(obj, opaOf(value), sel(selector));
    return this;
}

int ZELStyleLine::getOpa(int selector) const { return resolve(obj, selector, LV_STYLE_LINE_OPA).num & 0xFF; }

// ------------------------------------------------------------------ ZELStyleArc

ZELStyleArc* ZELStyleArc::setWidth(int value, int selector) {
    // The arc grows inward from its outer edge. ZELSpinner sets this twice, with selector 0 for
    // the track and with the indicator part for the turning piece.
    lv_obj_set_style_arc_width(obj, value, sel(selector));
    return this;
}

int ZELStyleArc::getWidth(int selector) const { return resolve(obj, selector, LV_STYLE_ARC_WIDTH).num; }

ZELStyleArc* ZELStyleArc::setRounded(bool value, int selector) {
    lv_obj_set_style_arc_rounded(obj, value, sel(selector));
    return this;
}

bool ZELStyleArc::getRounded(int selector) const { return resolve(obj, selector, LV_STYLE_ARC_ROUNDED).num != 0; }

ZELStyleArc* ZELStyleArc::setColor(int value, int selector) {
    lv_obj_set_style_arc_color(obj, colorOf(value), sel(selector));
    return this;
}

int ZELStyleArc::getColor(int selector) const { return static_cast<int>(resolve(obj, selector, LV_STYLE_ARC_COLOR).color.full); }

ZELStyleArc* ZELStyleArc::setOpa(int value, int selector) {
    lv_obj_set_style_arc_opa(obj, opaOf(value), sel(selector));
    return this;
}

int ZELStyleArc::getOpa(int selector) const { return resolve(obj, selector, LV_STYLE_ARC_OPA).num & 0xFF; }

ZELStyleArc* ZELStyleArc::setImgSrc(const void* value, int selector) {
    // With an image LVGL draws that image cut to the arc's shape; null leaves the plain arc
    // colour. Only the pointer is stored, so the image must stay alive.
    lv_obj_set_style_arc_img_src(obj, value, sel(selector));
    return this;
}

const void* ZELStyleArc::getImgSrc(int selector) const { return resolve(obj, selector, LV_STYLE_ARC_IMG_SRC).ptr; }

// ------------------------------------------------------------------ ZELStyleAnim

ZELStyleAnim* ZELStyleAnim::setTime(int value, int selector) {
    // A negative time turns into a very long one: -1 becomes 4294967295 ms, though getTime shows
    // it as -1 again.
    lv_obj_set_style_anim_time(obj, static_cast<uint32_t>(value), sel(selector));
    return this;
}

int ZELStyleAnim::getTime(int selector) const { return resolve(obj, selector, LV_STYLE_ANIM_TIME).num; }

ZELStyleAnim* ZELStyleAnim::setSpeed(int value, int selector) {
    lv_obj_set_style_anim_speed(obj, static_cast<uint32_t>(value), sel(selector));
    return this;
}

int ZELStyleAnim::getSpeed(int selector) const { return resolve(obj, selector, LV_STYLE_ANIM_SPEED).num; }

// ------------------------------------------------------------------ ZELStyleLocation

ZELStyleLocation* ZELStyleLocation::setX(int value, int selector) {
    // An offset from the point setAlign picks, which need not be the parent's top left corner.
    // getX returns this style value and not the final position, which a layout or translation can
    // change.
    lv_obj_set_style_x(obj, value, sel(selector));
    return this;
}

int ZELStyleLocation::getX(int selector) const { return resolve(obj, selector, LV_STYLE_X).num; }

ZELStyleLocation* ZELStyleLocation::setY(int value, int selector) {
    lv_obj_set_style_y(obj, value, sel(selector));
    return this;
}

int ZELStyleLocation::getY(int selector) const { return resolve(obj, selector, LV_STYLE_Y).num; }

ZELStyleLocation* ZELStyleLocation::setAlign(int value, int selector) {
    lv_obj_set_style_align(obj, static_cast<uint8_t>(value & 0xFF), sel(selector));
    return this;
}

int ZELStyleLocation::getAlign(int selector) const { return resolve(obj, selector, LV_STYLE_ALIGN).num & 0xFF; }

// ------------------------------------------------------------------ ZELStyleSize

ZELStyleSize* ZELStyleSize::setWidth(int value, int selector) {
    // LVGL's special codes for percent and content size are accepted too; getWidth then returns
    // the code and not a number of pixels.
    lv_obj_set_style_width(obj, value, sel(selector));
    return this;
}

int ZELStyleSize::getWidth(int selector) const { return resolve(obj, selector, LV_STYLE_WIDTH).num; }

ZELStyleSize* ZELStyleSize::setMinWidth(int value, int selector) {
    lv_obj_set_style_min_width(obj, value, sel(selector));
    return this;
}

int ZELStyleSize::getMinWidth(int selector) const { return resolve(obj, selector, LV_STYLE_MIN_WIDTH).num; }

ZELStyleSize* ZELStyleSize::setMaxWidth(int value, int selector) {
    // The limit applies when the object is laid out and leaves the width property alone: width 300
    // with a maximum of 200 is laid out at 200, while getWidth still returns 300.
    lv_obj_set_style_max_width(obj, value, sel(selector));
    return this;
}

int ZELStyleSize::getMaxWidth(int selector) const { return resolve(obj, selector, LV_STYLE_MAX_WIDTH).num; }

ZELStyleSize* ZELStyleSize::setHeight(int value, int selector) {
    lv_obj_set_style_height(obj, value, sel(selector));
    return this;
}

int ZELStyleSize::getHeight(int selector) const { return resolve(obj, selector, LV_STYLE_HEIGHT).num; }

ZELStyleSize* ZELStyleSize::setMinHeight(int value, int selector) {
    lv_obj_set_style_min_height(obj, value, sel(selector));
    return this;
}

int ZELStyleSize::getMinHeight(int selector) const { return resolve(obj, selector, LV_STYLE_MIN_HEIGHT).num; }

ZELStyleSize* ZELStyleSize::setMaxHeight(int value, int selector) {
    lv_obj_set_style_max_height(obj, value, sel(selector));
    return this;
}

int ZELStyleSize::getMaxHeight(int selector) const { return resolve(obj, selector, LV_STYLE_MAX_HEIGHT).num; }

// ------------------------------------------------------------------ extras

int ZELStyleBg::getImgRecolorFiltered(int selector) const {
    lv_color_t c = resolve(obj, selector, LV_STYLE_BG_IMG_RECOLOR).color;
    auto* dsc = static_cast<const lv_color_filter_dsc_t*>(resolve(obj, selector, LV_STYLE_COLOR_FILTER_DSC).ptr);
    const lv_opa_t opa = opaOf(resolve(obj, selector, LV_STYLE_COLOR_FILTER_OPA).num);
    // The filter runs only if it is set, has a callback and its opacity is above 0; otherwise the
    // result equals getImgRecolor. The opacity is the property that ZELStyle::setColorFilterOpa
    // writes.
    if (dsc && dsc->filter_cb && opa > 0) c = dsc->filter_cb(dsc, c, opa);
    return static_cast<int>(c.full);
}

ZELStyleBg* ZELStyleBg::setFromDsc(LvDrawRectDsc* dsc, int selector) {
    // A null descriptor changes nothing, and the chain can go on.
    if (!dsc) return this;
    // Going through the setters above sets the colour's top byte to 0xFF again. Of the gradient
    // only the direction is carried over; the gradient colour and the stops keep their present
    // values.
    setColor(static_cast<int>(dsc->bg_color.full), selector);
    setOpa(dsc->bg_opa, selector);
    setGradDir(static_cast<int>(dsc->bg_grad.dir), selector);
    setImgOpa(dsc->bg_img_opa, selector);
    setImgRecolor(static_cast<int>(dsc->bg_img_recolor.full), selector);
    setImgRecolorOpa(dsc->bg_img_recolor_opa, selector);
    setImgSrc(dsc->bg_img_src, selector);
    setImgTiled(dsc->bg_img_tiled != 0, selector);
    return this;
}

ZELStylePad* ZELStylePad::setAll(int value, int selector) {
    // Each side is compared on its own: if 8 is shown everywhere but on the left, setAll(8) writes
    // the left side alone.
    return setTop(value, selector)->setBottom(value, selector)->setLeft(value, selector)->setRight(value, selector);
}

ZELStylePad* ZELStylePad::setHor(int value, int selector) {
    // Writes both sides without looking at the value shown, so unlike setAll this leaves a local
    // value even where the theme already gave the same number.
    lv_obj_set_style_pad_left(obj, value, sel(selector));
    lv_obj_set_style_pad_right(obj, value, sel(selector));
    return this;
}

ZELStylePad* ZELStylePad::setVer(int value, int selector) {
    lv_obj_set_style_pad_top(obj, value, sel(selector));
    lv_obj_set_style_pad_bottom(obj, value, sel(selector));
    return this;
}

ZELStylePad* ZELStylePad::setGap(int value, int selector) {
    lv_obj_set_style_pad_row(obj, value, sel(selector));
    lv_obj_set_style_pad_column(obj, value, sel(selector));
    return this;
}

ZELStyleSize* ZELStyleSize::setSize(int value, int selector) {
    // One number for both directions, so the object is square unless a minimum or maximum changes
    // one of them.
    lv_obj_set_style_width(obj, value, sel(selector));
    lv_obj_set_style_height(obj, value, sel(selector));
    return this;
}

// ------------------------------------------------------------------ animations


void ZELStyleAnim::doAnim(void* var, int start, int end, unsigned int time, void (*exec)(void*, int),
                          void (*deleted)(void*), int repeat, int playbackDelay, int playbackTime, int path) {
    // The record lives on the stack. lv_anim_start copies it, so it need not outlive this call,
    // but whatever is set after the start would not reach the running animation.
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, var);
    // Without exec the animation runs for its time and writes no value. The cast relies on int
    // being as wide as the int32_t LVGL passes.
    if (exec) lv_anim_set_exec_cb(&a, reinterpret_cast<lv_anim_exec_xcb_t>(exec));
    lv_anim_set_values(&a, start, end);
    lv_anim_set_time(&a, time);
    // The layer calls it with the animation record.
    if (deleted) lv_anim_set_deleted_cb(&a, reinterpret_cast<lv_anim_deleted_cb_t>(deleted));
    // Negative means endless. The count has 16 bits and LVGL marks endless with 65535, so passing
    // 65535 is endless as well, and 65536 becomes 0.
    lv_anim_set_repeat_count(&a, repeat < 0 ? LV_ANIM_REPEAT_INFINITE : static_cast<uint16_t>(repeat));
    // Zero or less keeps the default of no playback. A delay alone has no effect, because the way
    // back is run only with a playback time above 0.
    if (playbackDelay > 0) lv_anim_set_playback_delay(&a, static_cast<uint32_t>(playbackDelay));
    if (playbackTime > 0) lv_anim_set_playback_time(&a, static_cast<uint32_t>(playbackTime));
    // The order of the table is the numbering callers use for path: 2 is ease out and 6 is step.
    // Reordering it changes existing callers, and a longer table needs a higher bound in the test
    // below. Other numbers fall back to linear.
    static const lv_anim_path_cb_t kPaths[] = {lv_anim_path_linear,   lv_anim_path_ease_in,  lv_anim_path_ease_out,
                                               lv_anim_path_ease_in_out, lv_anim_path_overshoot, lv_anim_path_bounce,
                                               lv_anim_path_step};
    lv_anim_set_path_cb(&a, path >= 0 && path <= 6 ? kPaths[path] : lv_anim_path_linear);
    lv_anim_start(&a);
    // Told after the start, with the group's object beside var because the two can differ.
    widgets::internal::LayerHooks::animStarted(obj, var, reinterpret_cast<lv_anim_exec_xcb_t>(exec));
}


bool ZELStyleAnim::stopAnim(void* var, void* anim) {
    // A null anim stops every animation of var. Otherwise the record only supplies its callback,
    // and the animations of var with that callback are stopped. The record is read here, so it
    // must still exist. The result is true if LVGL deleted at least one.
    if (!anim) return lv_anim_del(var, nullptr);
    return lv_anim_del(var, static_cast<lv_anim_t*>(anim)->exec_cb);
}

ZELWidget* ZELStyleAnim::getZELWidget(void* anim) {
    // Valid only for an animation whose var is a ZELWidget. ZELSpinner animates with the LVGL
    // object as var, so its records must not be passed here.
    return anim ? static_cast<ZELWidget*>(static_cast<lv_anim_t*>(anim)->var) : nullptr;
}

// ------------------------------------------------------------------ scrolling

namespace {
// Nonzero scrolls smoothly; 0 jumps to the target at once.
lv_anim_enable_t animOf(unsigned char anim) { return anim ? LV_ANIM_ON : LV_ANIM_OFF; }
}  // namespace

void ZELStylePropScrollbar::setMode(unsigned char mode) {
    lv_obj_set_scrollbar_mode(obj, static_cast<lv_scrollbar_mode_t>(mode));
}
// Directions are bit flags: left 1 and right 2 give 3, which allows horizontal scrolling only.
void ZELStylePropScrollbar::setDir(unsigned char dir) { lv_obj_set_scroll_dir(obj, static_cast<lv_dir_t>(dir)); }
void ZELStylePropScrollbar::setSnapX(unsigned char snap) {
    lv_obj_set_scroll_snap_x(obj, static_cast<lv_scroll_snap_t>(snap));
}
void ZELStylePropScrollbar::setSnapY(unsigned char snap) {
    lv_obj_set_scroll_snap_y(obj, static_cast<lv_scroll_snap_t>(snap));
}
unsigned char ZELStylePropScrollbar::getMode() const { return static_cast<unsigned char>(lv_obj_get_scrollbar_mode(obj)); }
unsigned char ZELStylePropScrollbar::getDir() const { return static_cast<unsigned char>(lv_obj_get_scroll_dir(obj)); }
unsigned char ZELStylePropScrollbar::getSnapX() const { return static_cast<unsigned char>(lv_obj_get_scroll_snap_x(obj)); }
unsigned char ZELStylePropScrollbar::getSnapY() const { return static_cast<unsigned char>(lv_obj_get_scroll_snap_y(obj)); }
int ZELStylePropScrollbar::getX() const { return lv_obj_get_scroll_x(obj); }
int ZELStylePropScrollbar::getY() const { return lv_obj_get_scroll_y(obj); }
// The four edge getters tell how many pixels are still hidden beyond that edge. The number is
// negative while the content is scrolled past its end.
int ZELStylePropScrollbar::getTop() const { return lv_obj_get_scroll_top(obj); }
int ZELStylePropScrollbar::getBottom() const { return lv_obj_get_scroll_bottom(obj); }
int ZELStylePropScrollbar::getLeft() const { return lv_obj_get_scroll_left(obj); }
int ZELStylePropScrollbar::getRight() const { return lv_obj_get_scroll_right(obj); }

void ZELStylePropScrollbar::getEnd(LvPoint* out) const {
    if (!out) return;
    // LVGL fills its own point type, so the result passes through a local. During a scroll
    // animation it is the target, otherwise the current position.
    lv_point_t p{0, 0};
    lv_obj_get_scroll_end(obj, &p);
    out->x = p.x;
    out->y = p.y;
}

// This moves the content, so its sign is opposite to that of the position: at getX 30 a dx of -20
// leads to getX 50, just as scrollToX(50) does.
void ZELStylePropScrollbar::scrollBy(short dx, short dy, unsigned char anim) { lv_obj_scroll_by(obj, dx, dy, animOf(anim)); }
void ZELStylePropScrollbar::scrollTo(short x, short y, unsigned char anim) { lv_obj_scroll_to(obj, x, y, animOf(anim)); }
void ZELStylePropScrollbar::scrollToX(short x, unsigned char anim) { lv_obj_scroll_to_x(obj, x, animOf(anim)); }
void ZELStylePropScrollbar::scrollToY(short y, unsigned char anim) { lv_obj_scroll_to_y(obj, y, animOf(anim)); }
// Scrolls the object's parent, not the object, until the object is visible. Nested scrolling areas
// need the recursive form, which does the same for the ancestors further up.
void ZELStylePropScrollbar::scrollToView(unsigned char anim) { lv_obj_scroll_to_view(obj, animOf(anim)); }
void ZELStylePropScrollbar::scrollToViewRecursive(unsigned char anim) {
    lv_obj_scroll_to_view_recursive(obj, animOf(anim));
}
bool ZELStylePropScrollbar::isScrolling() const { return lv_obj_is_scrolling(obj); }
// Scrolls so that the children meet the snap settings made with setSnapX and setSnapY.
void ZELStylePropScrollbar::updateSnap(unsigned char anim) { lv_obj_update_snap(obj, animOf(anim)); }

void ZELStylePropScrollbar::getArea(LvArea* hor, LvArea* ver) const {
    // LVGL fills both areas, so either output can be null on its own. Corners are inclusive: x1 10
    // and x2 19 span 10 pixels.
    lv_area_t h{}, v{};
    lv_obj_get_scrollbar_area(obj, &h, &v);
    if (hor) *hor = LvArea{h.x1, h.y1, h.x2, h.y2};
    if (ver) *ver = LvArea{v.x1, v.y1, v.x2, v.y2};
}

void ZELStylePropScrollbar::invalidate() { lv_obj_scrollbar_invalidate(obj); }
// Brings back content that is scrolled beyond its end, for instance after children were removed.
void ZELStylePropScrollbar::reAdjust(unsigned char anim) { lv_obj_readjust_scroll(obj, animOf(anim)); }

// ------------------------------------------------------------------ ZELStyle

ZELStyle::ZELStyle(void* target, int tagValue)
    : tag(tagValue),
      bg(new ZELStyleBg(target)),
      border(new ZELStyleBorder(target)),
      transform(new ZELStyleTransform(target)),
      img(new ZELStyleImg(target)),
      outline(nullptr),
      pad(new ZELStylePad(target)),
      shadow(new ZELStyleShadow(target)),
      text(new ZELStyleText(target)),
      translate(new ZELStyleTranslate(target)),
      line(nullptr),
      arc(nullptr),
      anim(nullptr),
      location(nullptr),
      size(nullptr),
      scrollbar(nullptr),
      obj(static_cast<lv_obj_t*>(target)) {
    // The remaining groups in their construction order.
    outline = new ZELStyleOutline(target);
    line = new ZELStyleLine(target);
    arc = new ZELStyleArc(target);
    anim = new ZELStyleAnim(target);
    location = new ZELStyleLocation(target);
    size = new ZELStyleSize(target);
    scrollbar = new ZELStylePropScrollbar(target);
}

// The groups belong to this object. A new group has to be added in three places: the constructor,
// this list and the array in attach.
ZELStyle::~ZELStyle() {
    delete bg;
    delete border;
    delete transform;
    delete img;
    delete outline;
    delete pad;
    delete shadow;
    delete text;
    delete translate;
    delete line;
    delete arc;
    delete anim;
    delete location;
    delete size;
    delete scrollbar;
}

void ZELStyle::attach(void* target, int tagValue) {
    // Attaching the same object again does nothing, so the tag also stays as it was even if
    // tagValue differs.
    if (target == obj) return;
    tag = tagValue;
    obj = static_cast<lv_obj_t*>(target);
    // Each group keeps its own object pointer, so one left out of this array would go on styling
    // the previous object.
    ZELStyleProp* const groups[] = {bg,   border, transform, img, outline, pad,      shadow,  text,
                                    translate, line, arc,    anim, location, size, scrollbar};
    for (ZELStyleProp* g : groups) g->attach(target);
}

ZELStyle* ZELStyle::setRadius(int value, int selector) {
    // When drawn, the radius is limited to half the shorter side, so a very large number gives
    // fully round ends.
    lv_obj_set_style_radius(obj, value, sel(selector));
    return this;
}

int ZELStyle::getRadius(int selector) const { return resolve(obj, selector, LV_STYLE_RADIUS).num; }

ZELStyle* ZELStyle::setWidth(int value, int selector) {
    // The same property as size->setWidth; the later of the two calls wins.
    lv_obj_set_style_width(obj, value, sel(selector));
    return this;
}

ZELStyle* ZELStyle::setClipCorner(bool value, int selector) {
    // Matters only together with a radius: children are then cut off at the rounded corners.
    lv_obj_set_style_clip_corner(obj, value, sel(selector));
    return this;
}

bool ZELStyle::getClipCorner(int selector) const { return resolve(obj, selector, LV_STYLE_CLIP_CORNER).num != 0; }

ZELStyle* ZELStyle::setOpa(int value, int selector) {
    // Acts on top of the opacities of the groups: 128 here and 128 for the background draw the
    // background at about a quarter.
    lv_obj_set_style_opa(obj, opaOf(value), sel(selector));
    return this;
}

int ZELStyle::getOpa(int selector) const { return resolve(obj, selector, LV_STYLE_OPA).num & 0xFF; }

void ZELStyle::setColorFilterOpa(unsigned char value, int selector) {
    lv_obj_set_style_color_filter_opa(obj, value, sel(selector));
}

int ZELStyle::getColorFilterOpa(int selector) const {
    return resolve(obj, selector, LV_STYLE_COLOR_FILTER_OPA).num & 0xFF;
}

ZELStyle* ZELStyle::setBlendMode(int value, int selector) {
    lv_obj_set_style_blend_mode(obj, static_cast<lv_blend_mode_t>(value & 0xFF), sel(selector));
    return this;
}

int ZELStyle::getBlendMode(int selector) const { return resolve(obj, selector, LV_STYLE_BLEND_MODE).num & 0xFF; }

ZELStyle* ZELStyle::setLayout(int value, int selector) {
    // Layout ids are 16 bits wide, hence a wider mask than for the byte-sized properties;
    // getLayout masks the same way.
    lv_obj_set_style_layout(obj, static_cast<uint16_t>(value & 0xFFFF), sel(selector));
    return this;
}

int ZELStyle::getLayout(int selector) const { return resolve(obj, selector, LV_STYLE_LAYOUT).num & 0xFFFF; }

ZELStyle* ZELStyle::setBaseDir(int value, int selector) {
    lv_obj_set_style_base_dir(obj, static_cast<lv_base_dir_t>(value & 0xFF), sel(selector));
    return this;
}

int ZELStyle::getBaseDir(int selector) const { return resolve(obj, selector, LV_STYLE_BASE_DIR).num & 0xFF; }

ZELStyle* ZELStyle::add(LvStyle* style, int selector) {
    // LVGL keeps the pointer and no copy, so the style must live until it is removed or the object
    // is deleted.
    lv_obj_add_style(obj, style, sel(selector));
    return this;
}

ZELStyle* ZELStyle::remove(LvStyle* style, int selector) {
    // Style and selector must both match what was given to add. A null style matches every style
    // with that selector, including the local values written by the setters here.
    lv_obj_remove_style(obj, style, sel(selector));
    return this;
}

// ------------------------------------------------------------------ helper

ZELStyle* ZELStyleHelper::attach(void* target, int isObject) {
    // isObject tells how to read target: nonzero means it is the LVGL object itself, 0 means a
    // ZELWidget that is asked for its object. A null widget gives a null object. A wrong flag
    // would cast the pointer to the wrong type.
    void* object = isObject ? target : static_cast<void*>(target ? static_cast<ZELWidget*>(target)->getObj() : nullptr);
    if (!global_zel_style_helper) {
        global_zel_style_helper = new ZELStyle(object, 0);
        return global_zel_style_helper;
    }
    // Moves the one shared instance, so a pointer kept from an earlier call now writes to this
    // object. Finish styling one object before attaching the next.
    global_zel_style_helper->attach(object, 0);
    return global_zel_style_helper;
}

}  // namespace zel
