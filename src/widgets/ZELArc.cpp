#include "widgets/ZELArc.h"

#include <algorithm>

#include "base/IVariable.h"
#include "util/FileUtil.h"
#include "widgets/ENCODER.h"
#include "widgets/ZELStyle.h"
#include "widgets/internal/RangeLimits.h"

namespace zel {

namespace {
// Negative angles count back from 360.
uint16_t arcAngle(int angle) {
    while (angle < 0) angle += 360;
    return static_cast<uint16_t>(angle);
}

int16_t low16(int value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

bool usableImage(const std::string& path) { return !path.empty() && util::FileUtil::fileExists(path); }
}  // namespace

ZELArc::ZELArc(IRuntime* runtime, ZELWidget* parent, const std::string& id)
    : ZELWidget(runtime, parent, id), limits_(new widgets::internal::RangeLimits<ZELArc>()) {
    lv_obj_t* o = lv_arc_create(parent && parent->getObj() ? parent->getObj() : lv_scr_act());
    setObj(o);
    if (o) {
        lv_obj_set_user_data(o, this);
        lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler, LV_EVENT_ALL, nullptr);
        lv_obj_add_event_cb(o, &ZELArc::lvArcValueChangedEventHandler, LV_EVENT_VALUE_CHANGED, this);
        lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler, LV_EVENT_CLICKED, this);
    }
    setType(WidgetType::Arc);
    util::ENCODER::showWidgetOutline(this);
}

ZELArc::~ZELArc() {
    lv_obj_t* o = getObj();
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
    setRange(min, max);
    setValue(value);
    setBgStartAngle(bgStart);
    setBgEndAngle(bgEnd);
}

ZELArc* ZELArc::setValue(int value) {
    if (getObj()) lv_arc_set_value(getObj(), static_cast<int16_t>(std::clamp(value, -32768, 32767)));
    return this;
}

ZELArc* ZELArc::setRange(int min, int max) {
    if (getObj()) lv_arc_set_range(getObj(), low16(min), low16(max));
    return this;
}

ZELArc* ZELArc::setMinValue(int value) {
    if (getObj()) lv_arc_set_range(getObj(), low16(value), lv_arc_get_max_value(getObj()));
    return this;
}

ZELArc* ZELArc::setMaxValue(int value) {
    if (getObj()) lv_arc_set_range(getObj(), lv_arc_get_min_value(getObj()), low16(value));
    return this;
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
int ZELArc::getValue() const { return getObj() ? lv_arc_get_value(getObj()) : 0; }
int ZELArc::getMinValue() const { return getObj() ? lv_arc_get_min_value(getObj()) : 0; }
int ZELArc::getMaxValue() const { return getObj() ? lv_arc_get_max_value(getObj()) : 0; }
int ZELArc::getMode() const { return getObj() ? lv_arc_get_mode(getObj()) : 0; }

ZELArc* ZELArc::setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int bgOpa, int borderWidth,
                             int borderColour, int arcWidth, int arcColour, bool rounded, const std::string& image) {
    ZELStyle* st = getStyle();
    st->bg->setOpa(bgOpa, 0)->setColor(bgColour, 0)->setGradColor(gradColour, 0)->setGradDir(gradDir, 0);
    st->setRadius(radius, 0);
    st->border->setWidth(borderWidth, 0)->setColor(borderColour, 0);
    st->arc->setColor(arcColour, 0)->setWidth(arcWidth, 0)->setRounded(rounded, 0);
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
        st->bg->setImgSrc(knobImg_.c_str(), kKnob)->setOpa(0, kKnob);
        st->border->setOpa(0, kKnob);
    } else {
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
    int value = 0;
    if (!getObj() || sender == this || !widgets::internal::readIntOf(variable, value)) return;
    lv_arc_set_value(getObj(), low16(value));
}

void ZELArc::onMinDataChanged(ZelObject* sender, IVariable* variable) {
    int value = 0;
    if (!getObj() || sender == this || !widgets::internal::readIntOf(variable, value)) return;
    setMinValue(value);
}

void ZELArc::onMaxDataChanged(ZelObject* sender, IVariable* variable) {
    int value = 0;
    if (!getObj() || sender == this || !widgets::internal::readIntOf(variable, value)) return;
    setMaxValue(value);
}

void ZELArc::lvArcValueChangedEventHandler(lv_event_t* e) {
    auto* arc = static_cast<ZELArc*>(lv_event_get_user_data(e));
    if (!arc || !arc->getObj()) return;
    if (arc->writeVariable(std::to_string(lv_arc_get_value(arc->getObj())))) arc->dispatchEvent(e);
}

}  // namespace zel
