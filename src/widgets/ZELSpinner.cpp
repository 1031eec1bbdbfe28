/*
 * Turns an arc with two LVGL animations, one for each end of the arc, that run for the same time
 * so the arc keeps its length. A variable change is mapped to a speed, then to a turn time and a
 * direction, and goes to setAnim, as do setMainArg and setValue. setAnim is thus the one place
 * that replaces the animations and records length, time and direction. stopAnim saves the angle
 * that getCurrentAngle returns while nothing runs.
 */
#include "widgets/ZELSpinner.h"

#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "util/internal/WideInt.h"
#include "widgets/ZELStyle.h"

namespace zel {

ZELSpinner::ZELSpinner(IRuntime* runtime, ZELWidget* parent, const std::string& id)
    : ZELWidget(runtime, parent, id), sp_(new ZELSpinnerPrivate()) {
    setType(WidgetType::Spinner);
    lv_obj_t* o = lv_spinner_create(parent && parent->getObj() ? parent->getObj() : lv_scr_act(), 2000, 60);
    setObj(o);
    if (!o) return;
    lv_obj_set_user_data(o, this);
    lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler, LV_EVENT_ALL, nullptr);
    lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler, LV_EVENT_CLICKED, nullptr);
}

// The LVGL object may be gone already, so it is checked before its callbacks are removed. Left in
// place, they could run with user data that points to the destroyed spinner.
ZELSpinner::~ZELSpinner() {
    lv_obj_t* o = getObj();
    if (o && lv_obj_is_valid(o)) {
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler);
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler);
    }
    delete sp_;
    sp_ = nullptr;
}

void ZELSpinner::spinnerEndAngleCB(void* var, int32_t value) {
    lv_arc_set_end_angle(static_cast<lv_obj_t*>(var), static_cast<uint16_t>(value));
}

void ZELSpinner::spinnerStartAngleCB(void* var, int32_t value) {
    lv_arc_set_start_angle(static_cast<lv_obj_t*>(var), static_cast<uint16_t>(value));
}

void ZELSpinner::setMainArg(int x, int y, int w, int h, int time, int arcLength, bool clockwise) {
    ZELWidget::setMainArg(x, y, w, h);
    setAnim(arcLength, time, clockwise, -1, 0);
}

void ZELSpinner::setAnim(int arcLength, int time, bool clockwise, int repeat, int startAngle) {
    sp_->arcLength = static_cast<int16_t>(arcLength);
    sp_->rotationTime = time;
    sp_->clockwise = clockwise;
    lv_obj_t* o = getObj();
    if (!o) return;
    // Also removes the animations lv_spinner_create started. Their callbacks are not the ones used
    // below, so they would go on moving the same arc.
    lv_anim_del(o, nullptr);
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, o);
    lv_anim_set_time(&a, static_cast<uint32_t>(time));
    lv_anim_set_repeat_count(&a, repeat < 0 ? LV_ANIM_REPEAT_INFINITE : static_cast<uint16_t>(repeat));

    // Arc length 60 and start angle 0, clockwise, move the end from 60 to 420 and the start from 0
    // to 360. LVGL's arc takes 360 off an angle above 360.
    const int32_t endFrom = arcLength + startAngle;
    lv_anim_set_exec_cb(&a, &ZELSpinner::spinnerEndAngleCB);
    if (clockwise)
        lv_anim_set_values(&a, endFrom, endFrom + 360);
    else
        lv_anim_set_values(&a, endFrom + 360, endFrom);
    lv_anim_start(&a);

    // lv_anim_start copied the record, so it can be reused. This animation must start last: LVGL
    // puts a new one first in its list, and stopAnim and getCurrentAngle take the first one found
    // for the object.
    lv_anim_set_exec_cb(&a, &ZELSpinner::spinnerStartAngleCB);
    if (clockwise)
        lv_anim_set_values(&a, startAngle, startAngle + 360);
    else
        lv_anim_set_values(&a, startAngle + 360, startAngle);
    lv_anim_start(&a);
}

void ZELSpinner::setValue(int time) { setAnim(sp_->arcLength, time, sp_->clockwise, -1, 0); }

void ZELSpinner::setRanges(int minValue, int maxValue, int minSpeed, int maxSpeed) {
    sp_->minValue = minValue;
    sp_->maxValue = maxValue;
    sp_->minSpeed = minSpeed;
    sp_->maxSpeed = maxSpeed;
}

void ZELSpinner::onDataChanged(ZelObject* sender, IVariable* variable) {
    if (!getObj() || sender == this || !variable) return;
    int v = 0;
    if (!base::internal::Wiring::varManager()->getInt(variable->getName(), v, false)) return;
    // Speed x 1000, computed wide: the products leave 32 bits for ordinary
    // ranges and speeds.
    const ZELSpinnerPrivate& s = *sp_;
    using util::internal::WideInt;
    WideInt d;
    // Equal ends would divide by zero below, so the mean speed is used: speeds 2 and 4 give 6 *
    // 500 = 3000, which is speed 3.
    if (s.minValue == s.maxValue) {
        d = (WideInt(s.minSpeed) + s.maxSpeed) * 500;
    } else {
        // Values 0 to 100 with speeds 0 to 10: value 50 gives 50 * 10 * 1000 / 100 = 5000, and
        // 10000000 / 5000 is a turn of 2000 ms.
        d = WideInt(s.minSpeed) * 1000 + (WideInt(static_cast<int64_t>(v) - s.minValue) *
                                          (static_cast<int64_t>(s.maxSpeed) - s.minSpeed) * 1000) /
                                             (static_cast<int64_t>(s.maxValue) - s.minValue);
    }
    int time;
    bool clockwise;
    // Speed zero has no turn time. The largest int, about 24.8 days a turn, makes the arc look
    // still.
    if (d == 0) {
        time = 2147483647;
        clockwise = true;
    } else {
        // Faster than one turn a millisecond gives a quotient of 0: the
        // animation then takes 1 ms, never 0.
        const int64_t q = (d > 10000000 || d < -10000000) ? 0 : (10000000 / d).truncated<int64_t>();
        clockwise = d > 0;
        time = q == 0 ? 1 : static_cast<int>(q < 0 ? -q : q);
    }
    setAnim(s.arcLength, time, clockwise, -1, 0);
}

void ZELSpinner::stopAnim() {
    lv_obj_t* o = getObj();
    if (!o) return;
    lv_anim_t* a = lv_anim_get(o, nullptr);
    if (!a) return;
    // Read before the deletion, which frees the record.
    sp_->savedAngle = a->current_value;
    lv_anim_del(o, nullptr);
}

int ZELSpinner::getCurrentAngle() {
    lv_obj_t* o = getObj();
    lv_anim_t* a = o ? lv_anim_get(o, nullptr) : nullptr;
    return a ? a->current_value : sp_->savedAngle;
}

lv_anim_t* ZELSpinner::GetAnim() { return getObj() ? lv_anim_get(getObj(), nullptr) : nullptr; }

ZELSpinner* ZELSpinner::setMainStyle(int width, int color, const void* img) {
    ZELStyle* st = getStyle();
    st->bg->setOpa(0, 0);
    st->arc->setColor(color, 0)->setWidth(width, 0)->setRounded(false, 0)->setImgSrc(img, 0);
    return this;
}

ZELSpinner* ZELSpinner::setIndicStyle(int width, int color, const void* img) {
    ZELStyle* st = getStyle();
    st->arc->setColor(color, LV_PART_INDICATOR)
        ->setWidth(width, LV_PART_INDICATOR)
        ->setRounded(true, LV_PART_INDICATOR)
        ->setImgSrc(img, LV_PART_INDICATOR);
    return this;
}

}  // namespace zel
