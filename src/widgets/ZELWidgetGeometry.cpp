// The widget base forwarding to its object: geometry, flags and states,
// children, fonts and styles, snapshots and the screen's rotation.
#include "widgets/ZELWidget.h"

#include "base/AppRuntime.h"
#include "base/IFontManager.h"
#include "base/internal/Wiring.h"
#include "util/Util.h"
#include "widgets/InternalUtil.h"
#include "widgets/internal/LayerHooks.h"
#include "widgets/ZELStyle.h"
#include "zel_lvgl_ext.h"

namespace zel {

using base::internal::Wiring;
using util::InternalUtil;

// Only the object's flag changes here. helperHoldsHidden() is not asked, so a caller that must
// respect the Visible helper has to check it before showing the widget.
ZELWidget* ZELWidget::setHidden(bool hidden) {
    if (hidden)
        lv_obj_add_flag(obj_, LV_OBJ_FLAG_HIDDEN);
    else
        lv_obj_clear_flag(obj_, LV_OBJ_FLAG_HIDDEN);
    return this;
}

// The layer keeps the opposite of what is passed in: enabling clears LV_STATE_DISABLED, disabling
// adds it.
ZELWidget* ZELWidget::setEnable(bool enable) {
    if (enable)
        clearState(LV_STATE_DISABLED);
    else
        addState(LV_STATE_DISABLED);
    return this;
}

ZELWidget* ZELWidget::setClickable(bool on) {
    if (on)
        lv_obj_add_flag(obj_, LV_OBJ_FLAG_CLICKABLE);
    else
        lv_obj_clear_flag(obj_, LV_OBJ_FLAG_CLICKABLE);
    return this;
}

ZELWidget* ZELWidget::setScrollable(bool on) {
    if (on)
        lv_obj_add_flag(obj_, LV_OBJ_FLAG_SCROLLABLE);
    else
        lv_obj_clear_flag(obj_, LV_OBJ_FLAG_SCROLLABLE);
    return this;
}

ZELWidget* ZELWidget::addState(int state) {
    lv_obj_add_state(obj_, static_cast<lv_state_t>(state));
    return this;
}

ZELWidget* ZELWidget::clearState(int state) {
    lv_obj_clear_state(obj_, static_cast<lv_state_t>(state));
    return this;
}

// mW and mH keep the size that was asked for, cut to 16 bits, while getWidth() and getHeight() ask
// the object. The two can differ once a layout or a size limit has had its say.
ZELWidget* ZELWidget::setSize(int w, int h) {
    InternalUtil::add(obj_, this);
    lv_obj_set_size(obj_, w, h);
    mW = static_cast<int16_t>(w);
    mH = static_cast<int16_t>(h);
    return this;
}

ZELWidget* ZELWidget::setWidth(int w) {
    lv_obj_set_width(obj_, w);
    mW = static_cast<int16_t>(w);
    return this;
}

ZELWidget* ZELWidget::setHeight(int h) {
    lv_obj_set_height(obj_, h);
    mH = static_cast<int16_t>(h);
    return this;
}

// LV_EVENT_PRESSING repeats while the finger is down, and lvDragHandler() adds the latest movement
// each time. Removing first is harmless when nothing was registered, and it is all that switching
// off needs besides the flag.
void ZELWidget::enableDrag(bool on) {
    // One registration however often it is switched on.
    lv_obj_remove_event_cb(obj_, &ZELWidget::lvDragHandler);
    setFlagBit(WidgetFlag::Drag, on);
    // The widget travels as user data because lvDragHandler() falls back to it when the pressed
    // object is a part without a widget of its own.
    if (on) lv_obj_add_event_cb(obj_, &ZELWidget::lvDragHandler, LV_EVENT_PRESSING, this);
}

ZELWidget* ZELWidget::setBeep(bool on) {
    setFlagBit(WidgetFlag::Beep, on);
    return this;
}

// The text is replaced on every call, also when switching off, so a caller that switches the
// question on again has to pass its text again.
ZELWidget* ZELWidget::setConfirm(bool on, const std::string& text) {
    setFlagBit(WidgetFlag::Confirm, on);
    d_->confirmText = text;
    return this;
}

ZELWidget* ZELWidget::setOpLog(bool on) {
    setFlagBit(WidgetFlag::OpLog, on);
    return this;
}

ZELWidget* ZELWidget::authorize(bool on) {
    setFlagBit(WidgetFlag::Authorized, on);
    return this;
}

bool ZELWidget::isAuthorized() const { return hasFlagBit(WidgetFlag::Authorized); }

ZELWidget* ZELWidget::setButtonerCode(uint8_t code) {
    d_->buttonerCode = code;
    return this;
}

uint8_t ZELWidget::getButtonerCode() const { return d_->buttonerCode; }

uint8_t ZELWidget::widgetType() const { return d_->type; }

std::string ZELWidget::getId() const { return d_->id; }

IVariable* ZELWidget::getVariable() const { return d_->variable; }

// The type must match the real class: lvDragHandler() casts to ZELChart on the strength of this
// value alone, and keepResidentPages() does its work only for WidgetType::Panel.
void ZELWidget::setType(uint8_t type) { d_->type = type; }

// The argument is a mask, not a bit number; with several bits in it, one that is set is enough for
// true.
bool ZELWidget::hasFlagBit(uint8_t bit) const { return (d_->flags & bit) != 0; }

// Bits outside the mask keep their value: with flags 5, switching off mask 4 leaves 1. The casts
// bring the result back to 8 bits after integer promotion.
void ZELWidget::setFlagBit(uint8_t bit, bool on) {
    if (on)
        d_->flags = static_cast<uint8_t>(d_->flags | bit);
    else
        d_->flags = static_cast<uint8_t>(d_->flags & ~bit);
}

// The position is also remembered in mX and mY, since getAbsPosition(int, int) of a child widget
// reads them from its parent instead of asking the object.
ZELWidget* ZELWidget::setPos(int x, int y) {
    InternalUtil::add(obj_, this);
    lv_obj_set_pos(obj_, x, y);
    mX = static_cast<int16_t>(x);
    mY = static_cast<int16_t>(y);
    return this;
}

ZELWidget* ZELWidget::setX(int x) {
    lv_obj_set_x(obj_, x);
    mX = static_cast<int16_t>(x);
    return this;
}

ZELWidget* ZELWidget::setY(int y) {
    lv_obj_set_y(obj_, y);
    mY = static_cast<int16_t>(y);
    return this;
}

// The position goes straight to the object and not through setPos(), so a subclass's own setPos(),
// such as the chart's, takes no part. The size does go through setSize(), which fills mW and mH.
void ZELWidget::setMainArg(int x, int y, int w, int h) {
    InternalUtil::add(obj_, this);
    lv_obj_set_pos(obj_, x, y);
    mX = static_cast<int16_t>(x);
    mY = static_cast<int16_t>(y);
    setSize(w, h);
}

ZELWidget* ZELWidget::setContentWidth(int w) {
    lv_obj_set_content_width(obj_, w);
    return this;
}

ZELWidget* ZELWidget::setContentHeight(int h) {
    lv_obj_set_content_height(obj_, h);
    return this;
}

ZELWidget* ZELWidget::setLayout(uint32_t layout) {
    lv_obj_set_layout(obj_, layout);
    return this;
}

ZELWidget* ZELWidget::markLayoutAsDirty() {
    lv_obj_mark_layout_as_dirty(obj_);
    return this;
}

// Position and size changes are worked out lazily by LVGL. Call this before reading getX() or
// getWidth() right after a setter, or the old values may come back.
ZELWidget* ZELWidget::updateLayout() {
    lv_obj_update_layout(obj_);
    return this;
}

// Only the low byte of the value reaches the layer: 0x109 is taken as 0x09. The same mask is used
// in align() and alignTo().
ZELWidget* ZELWidget::setAlign(int align) {
    lv_obj_set_align(obj_, static_cast<lv_align_t>(align & 0xFF));
    return this;
}

// Here x and y are offsets from the aligned place. mX and mY are left alone, so they still hold
// what the last position setter stored.
ZELWidget* ZELWidget::align(int align, int x, int y) {
    lv_obj_align(obj_, static_cast<lv_align_t>(align & 0xFF), x, y);
    return this;
}

// Without a base the object is aligned to its parent. The place is computed once, so the object
// does not follow when the base moves later.
ZELWidget* ZELWidget::alignTo(ZELWidget* base, int align, int x, int y) {
    lv_obj_align_to(obj_, base ? base->obj_ : nullptr, static_cast<lv_align_t>(align & 0xFF), x, y);
    return this;
}

ZELWidget* ZELWidget::center() {
    lv_obj_align(obj_, LV_ALIGN_CENTER, 0, 0);
    return this;
}

// Moves the object at once without storing a position, neither in mX and mY nor in the object's
// style, so a later layout pass may put it back.
ZELWidget* ZELWidget::moveTo(int x, int y) {
    lv_obj_move_to(obj_, x, y);
    return this;
}

ZELWidget* ZELWidget::moveToIndex(int index) {
    lv_obj_move_to_index(obj_, index);
    return this;
}

ZELWidget* ZELWidget::invalidate() {
    lv_obj_invalidate(obj_);
    return this;
}

ZELWidget* ZELWidget::setExtClickArea(int size) {
    lv_obj_set_ext_click_area(obj_, size);
    return this;
}

ZELWidget* ZELWidget::addFlag(uint32_t flag) {
    lv_obj_add_flag(obj_, flag);
    return this;
}

ZELWidget* ZELWidget::clearFlag(uint32_t flag) {
    lv_obj_clear_flag(obj_, flag);
    return this;
}

bool ZELWidget::hasFlag(uint32_t flag) const { return lv_obj_has_flag(obj_, flag); }

uint16_t ZELWidget::getState() const { return lv_obj_get_state(obj_); }

bool ZELWidget::hasState(int state) const { return lv_obj_has_state(obj_, static_cast<lv_state_t>(state)); }

// LVGL looks the pointer up among the objects that exist, so an object deleted behind the widget's
// back is noticed. The plain getters below make no such check.
bool ZELWidget::isValid() const { return obj_ && lv_obj_is_valid(obj_); }

bool ZELWidget::isVisible() const { return lv_obj_is_visible(obj_); }

int ZELWidget::getX() const { return lv_obj_get_x(obj_); }

int ZELWidget::getY() const { return lv_obj_get_y(obj_); }

int ZELWidget::getWidth() const { return lv_obj_get_width(obj_); }

int ZELWidget::getHeight() const { return lv_obj_get_height(obj_); }

int ZELWidget::getContentWidth() const { return lv_obj_get_content_width(obj_); }

int ZELWidget::getContentHeight() const { return lv_obj_get_content_height(obj_); }

// The corners are screen coordinates and both ends count: an object at x1 = 10 with width 100 has
// x2 = 109. A null `out` is ignored.
void ZELWidget::getCoords(LvArea* out) const {
    if (!out) return;
    lv_area_t a{};
    lv_obj_get_coords(obj_, &a);
    *out = LvArea{a.x1, a.y1, a.x2, a.y2};
}

lv_group_t* ZELWidget::getGroup() const { return lv_obj_get_group(obj_); }

lv_obj_t* ZELWidget::getScreen() const { return lv_obj_get_screen(obj_); }

lv_disp_t* ZELWidget::getDisp() const { return lv_obj_get_disp(obj_); }

lv_obj_t* ZELWidget::getParent() const { return lv_obj_get_parent(obj_); }

// Only the object moves. The widget's own link, d_->parent, stays as it was, and getRootWidget()
// and getAbsPosition(int, int) follow that link.
void ZELWidget::setParent(void* obj) { lv_obj_set_parent(obj_, static_cast<lv_obj_t*>(obj)); }

lv_obj_t* ZELWidget::getChildObject(int i) const { return lv_obj_get_child(obj_, i); }

ZELWidget* ZELWidget::getChildWidget(int i) const { return widgetOfObj(lv_obj_get_child(obj_, i)); }

uint32_t ZELWidget::getChildCnt() const { return lv_obj_get_child_cnt(obj_); }

uint32_t ZELWidget::getIndex() const { return lv_obj_get_index(obj_); }

void* ZELWidget::getUserData() const { return lv_obj_get_user_data(obj_); }

ZELWidget* ZELWidget::setUserData(void* data) {
    lv_obj_set_user_data(obj_, data);
    return this;
}

// Climbs objects, not widgets, and stops just below the active screen. For an object on another
// screen the climb ends at that screen itself, which has no parent.
lv_obj_t* ZELWidget::getRootObject() const {
    if (!obj_) return nullptr;
    lv_obj_t* screen = lv_scr_act();
    lv_obj_t* o = obj_;
    for (;;) {
        lv_obj_t* p = lv_obj_get_parent(o);
        if (p == nullptr || p == screen) return o;
        o = p;
    }
}

// Climbs the widget links and returns the first widget whose object lies directly on the active
// screen. Null is a normal result, for instance for a widget on a screen that is not showing, so
// callers must test it as addOpLog() does.
ZELWidget* ZELWidget::getRootWidget() {
    lv_obj_t* screen = lv_scr_act();
    for (ZELWidget* w = this; w; w = w->d_->parent)
        if (w->obj_ && lv_obj_get_parent(w->obj_) == screen) return w;
    return nullptr;
}

// The handlers run before this returns and may delete the object. LV_RES_INV reports that, and the
// widget must then not be used without checking that it still lives.
lv_res_t ZELWidget::sendEvent(uint16_t code, void* param) {
    return lv_event_send(obj_, static_cast<lv_event_code_t>(code), param);
}

void zel_obj_add_event_cb(lv_obj_t* obj, void (*cb)(LvEvent*), lv_event_code_t code, void* userData) {
    // The layer's record is read as an LvEvent (see the checks above).
    lv_obj_add_event_cb(obj, reinterpret_cast<lv_event_cb_t>(cb), code, userData);
    widgets::internal::LayerHooks::eventCbAdded(obj, reinterpret_cast<lv_event_cb_t>(cb));
}

// The layer finds a registration by comparing function pointers, so the cast must be the same one
// used when adding. User data is not compared.
void zel_obj_remove_event_cb(lv_obj_t* obj, void (*cb)(LvEvent*)) {
    lv_obj_remove_event_cb(obj, reinterpret_cast<lv_event_cb_t>(cb));
}

void ZELWidget::addEventCB(void (*cb)(LvEvent*), int code, void* userData) {
    zel_obj_add_event_cb(obj_, cb, static_cast<lv_event_code_t>(code), userData);
}

void ZELWidget::removeEventCB(void (*cb)(LvEvent*)) { zel_obj_remove_event_cb(obj_, cb); }

// Adds up the positions along the parent chain, taking off how far each parent is scrolled: x 10
// in a parent at 50 scrolled by 20 gives 10 + 50 - 20 = 40. `obj` is used unchecked and must be a
// live object.
void ZELWidget::getAbsPosition(int& x, int& y, void* obj) {
    auto* o = static_cast<lv_obj_t*>(obj);
    x = lv_obj_get_x(o);
    y = lv_obj_get_y(o);
    for (lv_obj_t* p = lv_obj_get_parent(o); p; p = lv_obj_get_parent(p)) {
        x += lv_obj_get_x(p) - lv_obj_get_scroll_x(p);
        y += lv_obj_get_y(p) - lv_obj_get_scroll_y(p);
    }
}

LvArea ZELWidget::getAbsPosition() {
    LvArea a;
    getCoords(&a);
    return a;
}

// Shifts the point by the parent's remembered position, one level up only: with the parent at 100,
// 40 the point 5, 6 becomes 105, 46. Without a parent widget it is returned unshifted.
LvArea ZELWidget::getAbsPosition(int x, int y) {
    LvArea a;
    a.x1 = x + (d_->parent ? d_->parent->mX : 0);
    a.y1 = y + (d_->parent ? d_->parent->mY : 0);
    return a;
}

// A font that cannot be had is replaced by the application's default, so asking for an unknown
// name still gives usable text. Without a runtime there is no default either, and the result is
// null.
void* ZELWidget::getFont(int size, const std::string& name, int style) {
    IRuntime* rt = zel::getRuntime();
    if (!rt) return nullptr;
    IFontManager* fonts = rt->getIFntMgr();
    void* font = fonts ? fonts->getFont(name, static_cast<uint16_t>(size), static_cast<uint16_t>(style)) : nullptr;
    return font ? font : rt->getAppDefaultFnt();
}

ZELWidget* ZELWidget::setFontStyle(int colour, int size, const char* name, int selector, int style) {
    ZELStyle* st = getStyle();
    // The colour is set before the runtime is looked up, so it takes effect even when no font can
    // be chosen.
    st->text->setColor(colour, selector);
    IRuntime* rt = zel::getRuntime();
    if (!rt) return this;
    if (name) {
        IFontManager* fonts = rt->getIFntMgr();
        if (fonts) st->text->setFont(fonts->getFont(name, static_cast<uint16_t>(size), static_cast<uint16_t>(style)),
                                     selector);
    } else {
        st->text->setFont(rt->getAppDefaultFnt(), 0);
    }
    return this;
}

ZELStyle* ZELWidget::getStyle() { return ZELStyleHelper::attach(this, 0); }

// The one `opa` serves background, border and shadow alike; they cannot be faded separately
// through this call.
ZELWidget* ZELWidget::setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int opa, int borderWidth,
                                   int borderColour, int shadowWidth, int shadowColour, int selector) {
    ZELStyle* st = getStyle();
    st->setRadius(radius, selector);
    st->bg->setColor(bgColour, selector)->setGradColor(gradColour, selector)->setGradDir(gradDir, selector)->setOpa(
        opa, selector);
    st->border->setWidth(borderWidth, selector)->setColor(borderColour, selector)->setOpa(opa, selector);
    st->shadow->setWidth(shadowWidth, selector)->setColor(shadowColour, selector)->setOpa(opa, selector);
    return this;
}

// The background opacity set here is the same setting setMainStyle() writes, so for one selector
// the later of the two calls decides it.
ZELWidget* ZELWidget::setBgImg(const char* src, int selector) {
    getStyle()->bg->setImgSrc(src, selector)->setOpa(0, selector);
    return this;
}

bool ZELWidget::snapshotToPng(const std::string& path, bool flag) {
    if (!obj_) return false;
    lv_img_dsc_t* snap = lv_snapshot_take(obj_, LV_IMG_CF_TRUE_COLOR_ALPHA);
    if (!snap) return false;
    // Width and height come from the snapshot and not from the widget, because LVGL includes what
    // is drawn outside the object, such as a shadow: 100 wide with 10 extra on each side gives
    // 120.
    const bool ok = save_png(path.c_str(), snap->data, snap->header.w, snap->header.h, flag);
    // The snapshot belongs to this method and is freed whether or not saving worked; its pixels
    // must not be read after this.
    lv_snapshot_free(snap);
    return ok;
}

// The pointer is stored in the font itself, so every widget using that font shares it, and a later
// call replaces it for them all.
void ZELWidget::setFontUserData(void* font, void* data) {
    if (font) static_cast<lv_font_t*>(font)->user_data = data;
}

void* ZELWidget::getFontUserData(void* font) { return font ? static_cast<lv_font_t*>(font)->user_data : nullptr; }

// Turns the drawing of the screen that is active now, by its style; a screen loaded later is not
// affected. Angles that are not multiples of 90 are ignored.
void ZELWidget::rotateScreen(int angle, int pivotX, int pivotY) {
    if (angle % 90 != 0) return;
    lv_obj_t* screen = lv_scr_act();
    if (!screen) return;
    lv_obj_set_style_transform_pivot_x(screen, pivotX, 0);
    lv_obj_set_style_transform_pivot_y(screen, pivotY, 0);
    // LVGL counts this angle in tenths of a degree: 90 becomes 900.
    lv_obj_set_style_transform_angle(screen, angle * 10, 0);
}

void ZELWidget::rotateDisp(int angle) {
    if (angle % 90 != 0) return;
    lv_disp_t* disp = lv_disp_get_default();
    if (!disp) return;
    // The display knows four rotations: 360 is 0, -90 is 270.
    const int normal = ((angle % 360) + 360) % 360;
    // The remainder keeps the sign in C++, hence the added 360 above. The quotient is then 0 to 3:
    // 450 gives 90 and so 1, -90 gives 270 and so 3.
    lv_disp_set_rotation(disp, static_cast<uint8_t>(normal / 90));
    // A quarter turn swaps the display's width and height, so this has to come after the rotation
    // is set.
    Wiring::followDisplaySize();
}

}  // namespace zel
