/*
 * Keeps an arc's range and value as 64-bit numbers and mirrors them onto the graphics layer's
 * 16-bit arc. Value and range setters and variable changes update the numbers first, then push
 * them to the layer and remember what it then holds. A drag runs the other way: the layer's
 * position is compared with the remembered one, mapped back to a number and written to the bound
 * variable. Angles, mode and styles bypass these numbers and go straight to the layer or the style
 * object.
 */
#include "widgets/ZELArc.h"

#include <algorithm>

#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "util/Debug.h"
#include "util/FileUtil.h"
#include "util/internal/WideInt.h"
#include "widgets/ENCODER.h"
#include "widgets/ZELStyle.h"
#include "widgets/internal/RangeLimits.h"

namespace zel {

namespace {
// Negative angles count back from 360.
uint16_t arcAngle(int angle) {
    while (angle < 0) angle += 360;
    // Only negative angles are changed: -90 becomes 270, while 450 goes on as 450.
    return static_cast<uint16_t>(angle);
}

using Wide = util::internal::WideInt;

// The layer's arc holds a 16-bit value: a range within it is shown as it
// is, a wider one of at most 65536 numbers moved down to start at -32768
// (each number keeps a place of its own), a wider one still scaled onto
// the 65536 places, its ends on the layer's ends.
constexpr long long kLayerLow = INT16_MIN, kLayerHigh = INT16_MAX;
// The distance between the ends, 65535, is one less than the number of places, so spans are
// compared with it as maximum minus minimum.
constexpr long long kLayerPlaces = kLayerHigh - kLayerLow;

// `variable` read as a 64-bit integer through the variable manager, by
// name (an unsigned 32-bit register's value does not fit an int).
bool readLongOf(IVariable* variable, long long& value) {
    return variable && base::internal::Wiring::varManager()->getLong(variable->getName(), value, false) != 0;
}

// a * b / c rounded to the nearest, for a, b, c >= 0 and c > 0.
long long scaled(Wide a, Wide b, Wide c) { return ((a * b * Wide(2) + c) / (c * Wide(2))).saturated<long long>(); }

bool usableImage(const std::string& path) { return !path.empty() && util::FileUtil::fileExists(path); }
}  // namespace

ZELArc::ZELArc(IRuntime* runtime, ZELWidget* parent, const std::string& id)
    : ZELWidget(runtime, parent, id), limits_(new widgets::internal::RangeLimits<ZELArc>()) {
    // Without a parent object the arc is created on the active screen.
    lv_obj_t* o = lv_arc_create(parent && parent->getObj() ? parent->getObj() : lv_scr_act());
    setObj(o);
    if (o) {
        lv_obj_set_user_data(o, this);
        lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler, LV_EVENT_ALL, nullptr);
        lv_obj_add_event_cb(o, &ZELArc::lvArcValueChangedEventHandler, LV_EVENT_VALUE_CHANGED, this);
        lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler, LV_EVENT_CLICKED, this);
    }
    setType(WidgetType::Arc);
    if (o) {
        // The wanted ends start as the layer's own, so that setting one end alone first has a real
        // other end to meet.
        min_ = wantMin_ = lv_arc_get_min_value(o);
        max_ = wantMax_ = lv_arc_get_max_value(o);
        value_ = shown_ = lv_arc_get_value(o);
    }
    util::ENCODER::showWidgetOutline(this);
}

// Defined here because the header only declares the type limits_ owns, and deleting it needs the
// full definition.
ZELArc::~ZELArc() {
    lv_obj_t* o = getObj();
    // The layer's object may already be gone. While it exists its callbacks must come off, since
    // two of them carry this arc as user data.
    if (o && lv_obj_is_valid(o)) {
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler);
        lv_obj_remove_event_cb(o, &ZELArc::lvArcValueChangedEventHandler);
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler);
    }
    limits_->leave(this);
}

void ZELArc::setMainArg(int x, int y, int w, int h, int value, int min, int max, int bgStart, int bgEnd) {
    setPos(x, y);
    setSize(w, h);
    // With the old range 0..100 still in force, a value of 150 meant for 0..200 would be cut to
    // 100.
    setRange(min, max);
    setValue(value);
    setBgStartAngle(bgStart);
    setBgEndAngle(bgEnd);
}

ZELArc* ZELArc::setValue(int value) {
    // std::clamp needs min_ <= max_, which holds because applyRange refuses a reversed range
    // before storing it.
    value_ = std::clamp<long long>(value, min_, max_);
    showOnLayer();
    return this;
}

ZELArc* ZELArc::setRange(int min, int max) {
    applyRange(min, max);
    return this;
}

ZELArc* ZELArc::setMinValue(int value) {
    applyRange(value, wantMax_);
    return this;
}

ZELArc* ZELArc::setMaxValue(int value) {
    applyRange(wantMin_, value);
    return this;
}

void ZELArc::applyRange(long long min, long long max) {
    // Remembered even when refused below. Going from 0..100 to 200..300, a minimum of 200 is
    // refused against 100, but the maximum of 300 then meets the remembered 200 and the range is
    // taken.
    wantMin_ = min;
    wantMax_ = max;
    if (min > max) {
        ZLOG(2, "arc [%s]: range %lld..%lld refused, its minimum above its maximum; it keeps %lld..%lld",
             getId().c_str(), min, max, min_, max_);
        return;
    }
    min_ = min;
    max_ = max;
    // Cut in the arc only, with no write to the variable: 80 becomes 50 when the maximum falls to
    // 50, and raising the maximum again does not bring 80 back.
    value_ = std::clamp(value_, min_, max_);
    showOnLayer();
}

int16_t ZELArc::layerOf(long long value) const {
    if (min_ >= kLayerLow && max_ <= kLayerHigh) return static_cast<int16_t>(value);
    // Ends read from variables can lie so far apart that their difference overflows 64 bits, hence
    // the wide type.
    const Wide span = Wide(max_) - Wide(min_), from = Wide(value) - Wide(min_);
    // In 0..65535 the value 40000 is shown as -32768 + 40000 = 7232.
    if (span <= Wide(kLayerPlaces)) return static_cast<int16_t>(kLayerLow + from.saturated<long long>());
    // In 0..131070 the value 65535 scales to 32767.5, rounded to 32768, and so lands on layer
    // value 0.
    return static_cast<int16_t>(kLayerLow + scaled(from, Wide(kLayerPlaces), span));
}

long long ZELArc::valueOf(int16_t layer) const {
    if (min_ >= kLayerLow && max_ <= kLayerHigh) return layer;
    const Wide span = Wide(max_) - Wide(min_), from = Wide(static_cast<long long>(layer) - kLayerLow);
    if (span <= Wide(kLayerPlaces)) return (Wide(min_) + from).saturated<long long>();
    // Scaling loses detail: in 0..131070 layer value 0 gives back 65536, though 65535 is shown
    // there too. The exact number therefore lives in value_ and is not reread from the layer.
    return (Wide(min_) + Wide(scaled(from, span, Wide(kLayerPlaces)))).saturated<long long>();
}

void ZELArc::showOnLayer() {
    lv_obj_t* o = getObj();
    if (!o) return;
    // The range goes first, as the layer would limit the new value to its old range.
    lv_arc_set_range(o, layerOf(min_), layerOf(max_));
    lv_arc_set_value(o, layerOf(value_));
    // Read back, so that the event handler compares with what the layer really holds and does not
    // take an adjustment by the layer for a drag.
    shown_ = lv_arc_get_value(o);
}

ZELArc* ZELArc::setChangeRate(int rate) {
    if (getObj() && rate >= 0) lv_arc_set_change_rate(getObj(), static_cast<uint16_t>(rate));
    return this;
}

ZELArc* ZELArc::setMode(int mode) {
    if (getObj()) lv_arc_set_mode(getObj(), static_cast<lv_arc_mode_t>(mode >= 0 && mode <= 2 ? mode : 0));
    return this;
}

ZELArc* ZELArc::setRotation(int angle) {
    if (getObj()) lv_arc_set_rotation(getObj(), arcAngle(angle));
    return this;
}

ZELArc* ZELArc::setStartAngle(int angle) {
    if (getObj()) lv_arc_set_start_angle(getObj(), arcAngle(angle));
    return this;
}

ZELArc* ZELArc::setEndAngle(int angle) {
    if (getObj()) lv_arc_set_end_angle(getObj(), arcAngle(angle));
    return this;
}

ZELArc* ZELArc::setAngles(int start, int end) {
    if (getObj()) lv_arc_set_angles(getObj(), arcAngle(start), arcAngle(end));
    return this;
}

ZELArc* ZELArc::setBgStartAngle(int angle) {
    if (getObj()) lv_arc_set_bg_start_angle(getObj(), arcAngle(angle));
    return this;
}

ZELArc* ZELArc::setBgEndAngle(int angle) {
    if (getObj()) lv_arc_set_bg_end_angle(getObj(), arcAngle(angle));
    return this;
}

ZELArc* ZELArc::setBgAngles(int start, int end) {
    if (getObj()) lv_arc_set_bg_angles(getObj(), arcAngle(start), arcAngle(end));
    return this;
}

int ZELArc::getAngleStart() const { return getObj() ? lv_arc_get_angle_start(getObj()) : 0; }
int ZELArc::getAngleEnd() const { return getObj() ? lv_arc_get_angle_end(getObj()) : 0; }
int ZELArc::getBgAngleStart() const { return getObj() ? lv_arc_get_bg_angle_start(getObj()) : 0; }
int ZELArc::getBgAngleEnd() const { return getObj() ? lv_arc_get_bg_angle_end(getObj()) : 0; }
int ZELArc::getValue() const { return getObj() ? Wide(value_).saturated<int>() : 0; }
int ZELArc::getMinValue() const { return getObj() ? Wide(min_).saturated<int>() : 0; }
int ZELArc::getMaxValue() const { return getObj() ? Wide(max_).saturated<int>() : 0; }
int ZELArc::getMode() const { return getObj() ? lv_arc_get_mode(getObj()) : 0; }

ZELArc* ZELArc::setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int bgOpa, int borderWidth,
                             int borderColour, int arcWidth, int arcColour, bool rounded, const std::string& image) {
    ZELStyle* st = getStyle();
    st->bg->setOpa(bgOpa, 0)->setColor(bgColour, 0)->setGradColor(gradColour, 0)->setGradDir(gradDir, 0);
    st->setRadius(radius, 0);
    st->border->setWidth(borderWidth, 0)->setColor(borderColour, 0);
    st->arc->setColor(arcColour, 0)->setWidth(arcWidth, 0)->setRounded(rounded, 0);
    // An unusable path leaves an image set earlier in place.
    if (usableImage(image)) {
        // The style points at the arc's own copy.
        mainImg_ = image;
        st->arc->setImgSrc(mainImg_.c_str(), 0);
    }
    return this;
}

ZELArc* ZELArc::setIndicStyle(int colour, bool rounded, int width, const std::string& image) {
    ZELStyle* st = getStyle();
    st->arc->setColor(colour, 0x20000)->setRounded(rounded, 0x20000)->setWidth(width, 0x20000);
    if (usableImage(image)) {
        // Assigning may move the characters, so the style gets the pointer anew after each change.
        indicImg_ = image;
        st->arc->setImgSrc(indicImg_.c_str(), 0x20000);
    }
    return this;
}

ZELArc* ZELArc::setKnobStyle(bool enable, int pad, int bgColour, int gradColour, int gradDir, int borderColour,
                             int borderWidth, int radius, std::string image) {
    constexpr int kKnob = 0x30000;
    ZELStyle* st = getStyle();
    if (!enable) {
        st->remove(nullptr, kKnob);
        setClickable(false);
        return this;
    }
    st->setRadius(radius, kKnob);
    st->pad->setAll(pad, kKnob);
    st->bg->setColor(bgColour, kKnob)->setGradColor(gradColour, kKnob)->setGradDir(gradDir, kKnob);
    st->border->setColor(borderColour, kKnob)->setWidth(borderWidth, kKnob);
    if (usableImage(image)) {
        knobImg_ = image;
        // Background and border turn transparent so that only the picture shows.
        st->bg->setImgSrc(knobImg_.c_str(), kKnob)->setOpa(0, kKnob);
        st->border->setOpa(0, kKnob);
    } else {
        // Makes both opaque again after an earlier call with an image hid them.
        st->bg->setOpa(255, kKnob);
        st->border->setOpa(255, kKnob);
    }
    setClickable(true);
    return this;
}

ZELArc* ZELArc::setVariableLimit(const std::string& minName, const std::string& maxName) {
    limits_->follow(this, minName, maxName);
    return this;
}

void ZELArc::onDataChanged(ZelObject* sender, IVariable* variable) {
    long long value = 0;
    if (!getObj() || sender == this || !readLongOf(variable, value)) return;
    value_ = std::clamp(value, min_, max_);
    showOnLayer();
}

void ZELArc::onMinDataChanged(ZelObject* sender, IVariable* variable) {
    long long value = 0;
    if (!getObj() || sender == this || !readLongOf(variable, value)) return;
    // Paired with the wanted maximum, not the one in force, so that a maximum refused earlier can
    // still take effect.
    applyRange(value, wantMax_);
}

void ZELArc::onMaxDataChanged(ZelObject* sender, IVariable* variable) {
    long long value = 0;
    if (!getObj() || sender == this || !readLongOf(variable, value)) return;
    applyRange(wantMin_, value);
}

void ZELArc::lvArcValueChangedEventHandler(lv_event_t* e) {
    auto* arc = static_cast<ZELArc*>(lv_event_get_user_data(e));
    if (!arc || !arc->getObj()) return;
    // Only a move of the user's writes: an event that finds the arc where
    // it was put would write the register a value nobody chose.
    const int16_t layer = lv_arc_get_value(arc->getObj());
    if (layer == arc->shown_) return;
    arc->shown_ = layer;
    // Stored before the write, because onDataChanged ignores a change that names this arc as its
    // sender.
    arc->value_ = arc->valueOf(layer);
    // The text is the full number, not the layer's 16-bit one, and the event is passed on only
    // when the write reports success.
    if (arc->writeVariable(std::to_string(arc->value_))) arc->dispatchEvent(e);
}

}  // namespace zel
