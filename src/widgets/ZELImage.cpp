/*
 * Shows a picture in an LVGL image object and lets a bound variable choose which one. A value
 * arrives through refresh or onDataChanged, is turned into text, and setState searches the state
 * table in ip_ for it; the source of the first match goes to setSrc, the one place that hands a
 * picture to LVGL. The angle and zoom methods convert between the caller's floats and LVGL's
 * integers, so what is read back is the stored, cut value. Creating the object can fail, so the
 * LVGL accessors check getObj() first and then do nothing or return a default.
 */
#include "widgets/ZELImage.h"

#include <cmath>

#include "base/IVariable.h"
#include "util/Debug.h"
#include "util/internal/ConditionEval.h"
#include "widgets/ENCODER.h"
#include "widgets/ZELMask.h"
#include "widgets/ZELStyle.h"

namespace zel {

ZELImage::ZELImage(IRuntime* runtime, ZELWidget* parent, const std::string& id)
    : ZELWidget(runtime, parent, id), ip_(new ZELImagePrivate()) {
    setType(WidgetType::Image);
    lv_obj_t* o = lv_img_create(parent && parent->getObj() ? parent->getObj() : lv_scr_act());
    setObj(o);
    // Without an object there is nothing to style or listen to, but ip_ exists, so the state table
    // still works.
    if (!o) return;
    lv_obj_set_user_data(o, this);
    lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler, LV_EVENT_ALL, nullptr);
    lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler, LV_EVENT_CLICKED, nullptr);
    ZELStyle* st = getStyle();
    st->bg->setColor(0xFFFFFF, 0)->setOpa(255, 0);
    st->border->setColor(0x0000FF, 0)->setOpa(255, 0)->setWidth(0, 0);
    lv_img_set_antialias(o, true);
    util::ENCODER::showWidgetOutline(this);
    lv_obj_add_event_cb(o, &ZELImage::draw_main_begin, LV_EVENT_DRAW_MAIN_BEGIN, this);
    lv_obj_add_event_cb(o, &ZELImage::draw_main_end, LV_EVENT_DRAW_MAIN_END, this);
}

ZELImage::~ZELImage() {
    lv_obj_t* o = getObj();
    // The object may already have gone with its parent. If it still lives, its handlers go before
    // ip_ is freed, so no later event reaches a half-destroyed widget.
    if (o && lv_obj_is_valid(o)) {
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler);
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler);
        lv_obj_remove_event_cb(o, &ZELImage::draw_main_begin);
        lv_obj_remove_event_cb(o, &ZELImage::draw_main_end);
    }
    delete ip_;
    ip_ = nullptr;
}

void ZELImage::refresh() {
    if (IVariable* v = getVariable())
        onDataChanged(nullptr, v);
    else
        setState(ip_->currentState);
    refreshHelpers();
}

void ZELImage::onDataChanged(ZelObject* sender, IVariable* variable) {
    // refresh passes a null sender, which gets past this test; a change sent by the image itself
    // is ignored.
    if (!getObj() || sender == this || !variable) return;
    setState(variable->toStr(0));
}

void ZELImage::setMainArg(int x, int y, int w, int h, std::string src) {
    setPos(x, y);
    setSize(w, h);
    // LVGL creates images without the clickable flag, and without it the click handler added in
    // the constructor would get no touches.
    addFlag(LV_OBJ_FLAG_CLICKABLE);
    if (!src.empty()) setSrc(src);
    // Replaces the opaque white background set in the constructor, so transparent parts of the
    // picture show what lies behind. An empty source above keeps the current picture.
    getStyle()->bg->setOpa(0, 0);
}

ZELImage* ZELImage::setSrc(const std::string& src) {
    if (!getObj()) return this;
    if (src.empty()) {
        lv_img_set_src(getObj(), nullptr);
        return this;
    }
    lv_img_cache_invalidate_src(nullptr);
    // LVGL copies a path given as text, so the caller's string may go after this call.
    lv_img_set_src(getObj(), src.c_str());
    return this;
}

const void* ZELImage::getSrc() const { return getObj() ? lv_img_get_src(getObj()) : nullptr; }

void ZELImage::cacheInvalidateSrc(void* src) { lv_img_cache_invalidate_src(src); }

ZELImage* ZELImage::setOffsetX(int x) {
    if (getObj()) lv_img_set_offset_x(getObj(), static_cast<lv_coord_t>(x));
    return this;
}

ZELImage* ZELImage::setOffsetY(int y) {
    if (getObj()) lv_img_set_offset_y(getObj(), static_cast<lv_coord_t>(y));
    return this;
}

int ZELImage::getOffsetX() const { return getObj() ? lv_img_get_offset_x(getObj()) : 0; }
int ZELImage::getOffsetY() const { return getObj() ? lv_img_get_offset_y(getObj()) : 0; }

ZELImage* ZELImage::setAngle(float degrees) {
    if (!getObj()) return this;
    if (!std::isfinite(degrees)) {
        ZLOG(2, "image [%s]: angle %f refused", getId().c_str(), static_cast<double>(degrees));
        return this;
    }
    // A whole turn is no turn: within one turn the tenths fit 16 bits.
    const float tenths = std::fmod(degrees, 360.0f) * 10.0f;
    // The cast cuts toward zero: 450 degrees becomes 90 and is stored as 900, 12.37 is stored as
    // 123, and -30 as -300.
    lv_img_set_angle(getObj(), static_cast<int16_t>(tenths));
    return this;
}

// Builds on the stored tenths, so from 0 a step of 0.05 degrees leaves the angle at 0.
ZELImage* ZELImage::rotate(float degrees) { return setAngle(getAngle() + degrees); }

float ZELImage::getAngle() const {
    // The inner cast brings the sign back: -300 read as unsigned 16 bits is 65236, which would
    // give 6523.6 instead of -30.
    return getObj() ? static_cast<float>(static_cast<int16_t>(lv_img_get_angle(getObj()))) / 10.0f : 0.0f;
}

ZELImage* ZELImage::setPivot(int x, int y) {
    if (getObj()) lv_img_set_pivot(getObj(), static_cast<lv_coord_t>(x), static_cast<lv_coord_t>(y));
    return this;
}

LvPoint ZELImage::getPivot() const {
    LvPoint p;
    if (!getObj()) return p;
    lv_point_t q;
    lv_img_get_pivot(getObj(), &q);
    p.x = q.x;
    p.y = q.y;
    return p;
}

ZELImage* ZELImage::setZoom(float factor) {
    if (!getObj()) return this;
    // NaN fails both range comparisons below and would reach the integer cast, whose result is
    // then undefined. Infinities need no such test, as they are clamped.
    if (std::isnan(factor)) {
        ZLOG(2, "image [%s]: zoom NaN refused", getId().c_str());
        return this;
    }
    // The layer's zoom is 1..65535 (256 = unscaled); beyond it the nearest.
    const float zoom = factor * 256.0f;
    const bool clamped = zoom < 1.0f || zoom > 65535.0f;
    // For example 1.5 gives 384, 300 gives 76800 and is held at 65535, and 0 or a negative factor
    // gives 1.
    const uint16_t z = zoom < 1.0f ? 1 : zoom > 65535.0f ? 65535 : static_cast<uint16_t>(zoom);
    if (clamped)
        ZLOG(2, "image [%s]: zoom %f out of range, %u/256 taken", getId().c_str(), static_cast<double>(factor),
             static_cast<unsigned>(z));
    lv_img_set_zoom(getObj(), z);
    return this;
}

float ZELImage::getZoom() const { return getObj() ? static_cast<float>(lv_img_get_zoom(getObj())) / 256.0f : 0.0f; }

// Only the table and the current state change here; the picture follows at the next setState or at
// a refresh without a variable. After several calls the key added last is the current state.
ZELImage* ZELImage::addStateImg(const std::string& state, const std::string& src) {
    if (src.empty()) return this;
    ip_->stateImages[state] = src;
    ip_->currentState = state;
    return this;
}

void ZELImage::setState(const std::string& value) {
    // Kept even when no key matches, so a later refresh without a variable searches for the same
    // value again.
    ip_->currentState = value;
    for (const auto& entry : ip_->stateImages) {
        const std::string& key = entry.first;
        // A plain key must equal the whole text, so "1" does not match "1.0". With the keys "0"
        // and "?>=2", the value "3" fails the first and is shown by the second.
        const bool matches = key.find('?') == std::string::npos
                                 ? key == value
                                 : util::internal::evalCondition(key, value) == "1";
        if (!matches) continue;
        // The table may change under a page's handler: copy the source first.
        const std::string src = key.empty() ? std::string() : entry.second;
        setSrc(src);
        // Leaving here makes the first match win, and the loop does not step on through a table
        // that may have changed during setSrc.
        return;
    }
    setSrc("");
}

void ZELImage::draw_main_begin(lv_event_t* /*e*/) { ZELMask::apply(); }

// LVGL's draw masks are global while drawing, so masks left in place would also cut what is drawn
// after this image.
void ZELImage::draw_main_end(lv_event_t* /*e*/) { ZELMask::clear(); }

}  // namespace zel
