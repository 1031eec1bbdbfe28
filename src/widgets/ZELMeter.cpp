/*
 * Drives one LVGL meter object as a gauge, a bare needle or a line meter. A main-argument call
 * comes first: it adds the scale and, except for the line meter, the indicators, and stores their
 * pointers in the private record that the style, range and alarm calls work on. Values, set
 * directly or read from a variable, end in setIndicatorValue or setIndicatorEndValue, which write
 * to LVGL at once or start an animation whose steps find the meter again through its graphics
 * object. Changes of the minimum, maximum and alarm variables go through setRange and
 * setAlarmValue.
 */
#include "widgets/ZELMeter.h"

#include <cstdlib>
#include <cstring>

#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "widgets/ZELStyle.h"

namespace zel {

using base::internal::Wiring;

namespace {

lv_color_t meterColour(int rgb) {
    lv_color_t c;
    // The top byte is forced to full opacity, so 0x01A2B3 becomes 0xFF01A2B3.
    c.full = static_cast<uint32_t>(rgb) | 0xFF000000u;
    return c;
}

// The scale's rotation for a style's rotation argument: the sweep centred
// on the top (270 degrees) when the argument is 0.
int meterRotation(int rotation, int angleRange) { return rotation + 270 - angleRange / 2; }

}  // namespace

ZELMeter::ZELMeter(IRuntime* runtime, ZELWidget* parent, const std::string& id)
    : ZELWidget(runtime, parent, id), mp_(new ZELMeterPrivate()) {
    setType(WidgetType::Meter);
    // Without a parent object the meter is placed on the active screen.
    lv_obj_t* o = lv_meter_create(parent && parent->getObj() ? parent->getObj() : lv_scr_act());
    setObj(o);
    // Creation can fail; the widget then has no object, which is why the other methods test
    // getObj() or the scale before they touch LVGL.
    if (!o) return;
    lv_obj_set_user_data(o, this);
    lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler, LV_EVENT_ALL, nullptr);
    lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler, LV_EVENT_CLICKED, nullptr);
}

// Teardown runs from the outside in: first everything that could still call into the meter is cut
// off, and the record those callbacks read is freed last.
ZELMeter::~ZELMeter() {
    lv_obj_t* o = getObj();
    // LVGL may already have deleted the object, so a non-null pointer alone does not allow calls
    // on it.
    const bool live = o && lv_obj_is_valid(o);
    // No animation step may reach the meter while it is half gone.
    if (live) lv_anim_del(o, nullptr);
    // The variables are not owned and may live on after the meter, so they are disconnected even
    // when the graphics object is already gone.
    if (mp_->minVar) mp_->minVar->changed.disconnect(this, &ZELMeter::onMinDataChanged);
    if (mp_->maxVar) mp_->maxVar->changed.disconnect(this, &ZELMeter::onMaxDataChanged);
    if (mp_->alarmVar) mp_->alarmVar->changed.disconnect(this, &ZELMeter::onAlamrValueChanged);
    if (live) {
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler);
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler);
        lv_obj_remove_event_cb(o, &ZELMeter::lvMeterDrawLabelHandler);
    }
    delete mp_;
    mp_ = nullptr;
}

// ------------------------------------------------------------------ value

void ZELMeter::setValue(int v) {
    // A gauge has both indicators, so one value moves the needle and also the end of the coloured
    // ticks; a bare needle or a line meter passes only one of the two tests.
    if (mp_->needle) setIndicatorValue(mp_->needle, v);
    if (mp_->valueIndicator) setIndicatorEndValue(mp_->valueIndicator, v);
}

int ZELMeter::getValue() const {
    // LVGL stores a needle's value as equal start and end values, so the end value can be read for
    // both kinds of indicator. While an animation runs this is the value of its latest step, not
    // the target.
    if (mp_->needle) return mp_->needle->end_value;
    if (mp_->valueIndicator) return mp_->valueIndicator->end_value;
    return 0;
}

void ZELMeter::onDataChanged(ZelObject* sender, IVariable* variable) {
    // A change the meter itself sent is ignored, so that it does not come back as a new value.
    if (!getObj() || sender == this || !variable) return;
    int v = 0;
    // The value is looked up by the variable's name; if it cannot be read as an integer, the meter
    // keeps what it shows.
    if (Wiring::varManager()->getInt(variable->getName(), v, false)) setValue(v);
}

// Takes effect at the next value change; an animation already started keeps the time it was given.
void ZELMeter::setAnimTimeMs(int ms) { mp_->animTime = ms; }

int ZELMeter::getStartAngle() const { return mp_->scale ? mp_->scale->rotation : 0; }

int ZELMeter::getEndAngle() const { return mp_->scale ? mp_->scale->rotation + mp_->scale->angle_range : 0; }

int ZELMeter::getValueAngle() const {
    const LvMeterScale* s = mp_->scale;
    if (!s) return 0;
    // An empty range would divide by zero below.
    if (s->max == s->min) return s->rotation;
    const int64_t v = getValue();
    // Linear mapping in 64 bits, so the product cannot overflow. With a range of 0 to 100 over 270
    // degrees starting at 135, the value 50 gives 135 + 50 * 270 / 100 = 270, the top. The value
    // is not clamped: 120 gives 459.
    return static_cast<int>(s->rotation +
                            (v - s->min) * static_cast<int64_t>(s->angle_range) / (static_cast<int64_t>(s->max) - s->min));
}

// ------------------------------------------------------------------ gauge

void ZELMeter::placeWithNewScale(int x, int y, int w, int h, int min, int max, int angleRange, int rotation) {
    ZELWidget::setPos(x, y);
    setSize(w, h);
    // Scales added earlier stay in the object; from here on the record refers to this one.
    mp_->scale = lv_meter_add_scale(getObj());
    // With a rotation argument of 0 and a sweep of 240 degrees the scale starts at 270 - 120 = 150
    // and ends at 390, which is 30 degrees past a full turn.
    lv_meter_set_scale_range(getObj(), mp_->scale, min, max, static_cast<uint32_t>(angleRange),
                             static_cast<uint32_t>(meterRotation(rotation, angleRange)));
    mp_->max = max;
    mp_->min = min;
    mp_->angleRange = angleRange;
    // The argument is stored as given, not as the computed start angle, because setRange runs it
    // through meterRotation again; storing the result would apply the centring twice.
    mp_->rotationOffset = rotation;
}

void ZELMeter::setGaugeMainArg(int x, int y, int w, int h, int alarmValue, int min, int max, int angleRange,
                               bool showMinLabel, bool showMaxLabel, int labelDivisor, int rotation, int knobSize) {
    if (!getObj()) return;
    placeWithNewScale(x, y, w, h, min, max, angleRange, rotation);
    // The two line indicators share the scale and meet at the alarm value: this one runs from 0 up
    // to it, the next from there to the maximum. The colours are starting values that
    // setGaugeTickStyle replaces.
    mp_->valueIndicator = lv_meter_add_scale_lines(getObj(), mp_->scale, meterColour(0xC0C0C0), meterColour(0xC0C0C0),
                                                   false, 0);
    lv_meter_set_indicator_start_value(getObj(), mp_->valueIndicator, 0);
    setIndicatorEndValue(mp_->valueIndicator, alarmValue);
    mp_->alarmIndicator = lv_meter_add_scale_lines(getObj(), mp_->scale, meterColour(0x01A2B3),
                                                   meterColour(0x01A2B3), false, 0);
    lv_meter_set_indicator_start_value(getObj(), mp_->alarmIndicator, alarmValue);
    setIndicatorEndValue(mp_->alarmIndicator, max);
    mp_->needle = lv_meter_add_needle_line(getObj(), mp_->scale, 7, meterColour(0xFF0000), 0);
    ZELStyle* st = getStyle();
    // LVGL draws the circle in the meter's centre with the indicator part, so equal width and
    // height give a round knob of this diameter.
    st->size->setHeight(knobSize, LV_PART_INDICATOR)->setWidth(knobSize, LV_PART_INDICATOR);
    mp_->showMinLabel = showMinLabel;
    mp_->showMaxLabel = showMaxLabel;
    mp_->labelDivisor = static_cast<int16_t>(labelDivisor);
    mp_->alarmValue = alarmValue;
    // Removed first so that a repeated call leaves one handler, not two. Two would divide each
    // label twice: with a divisor of 10, "500" would become "50" and then "5".
    lv_obj_remove_event_cb(getObj(), &ZELMeter::lvMeterDrawLabelHandler);
    lv_obj_add_event_cb(getObj(), &ZELMeter::lvMeterDrawLabelHandler, LV_EVENT_DRAW_PART_BEGIN, this);
}

void ZELMeter::setGaugeMainStyle(int radius, int bgColour, int gradColour, int gradDir, int opa, int borderWidth,
                                 int borderColour, int shadowWidth, int shadowColour) {
    ZELStyle* st = getStyle();
    st->pad->setAll(10, 0);
    st->setRadius(radius, 0);
    // The opacity argument covers background and border alike, while the shadow below is always
    // fully opaque. Selector 0 addresses the main part in its default state.
    st->bg->setColor(bgColour, 0)->setGradColor(gradColour, 0)->setGradDir(gradDir, 0)->setOpa(opa, 0);
    st->border->setWidth(borderWidth, 0)->setColor(borderColour, 0)->setOpa(opa, 0);
    st->shadow->setWidth(shadowWidth, 0)->setColor(shadowColour, 0)->setOpa(255, 0);
}

ZELMeter* ZELMeter::setGaugeNeedleStyle(int colour, int value, int width, const void* image, int recolour, int pivotX,
                                        int pivotY, int radiusMod) {
    LvMeterIndicator* n = mp_->needle;
    if (!n) return this;
    // An image turns the existing line needle into an image needle in place, so the pointer in the
    // record stays valid. Line and image settings share one union in LVGL, which is why this
    // branch returns before the line fields are written; width and radiusMod have no effect here.
    if (image) {
        n->type = LV_METER_INDICATOR_TYPE_NEEDLE_IMG;
        n->type_data.needle_img.src = image;
        n->type_data.needle_img.pivot.x = pivotX;
        n->type_data.needle_img.pivot.y = pivotY;
        // The colour tints the image only when recolour is above 0; otherwise the image keeps its
        // current tint setting.
        if (recolour > 0) getStyle()->img->setRecolor(colour, LV_PART_INDICATOR);
        setIndicatorValue(n, value);
        return this;
    }
    n->type_data.needle_line.color = meterColour(colour);
    setIndicatorValue(n, value);
    n->type_data.needle_line.r_mod = static_cast<int16_t>(radiusMod);
    n->type_data.needle_line.width = static_cast<uint16_t>(width);
    return this;
}

void ZELMeter::setGaugeTickStyle(int alarmColour, int startColour, int endColour, int tickWidth, int alarmTickWidth,
                                 int tickLength, int tickCount) {
    if (!mp_->scale) return;
    // This call also sets the tick colour to startColour, so the assignments of endColour further
    // down must come after it.
    lv_meter_set_scale_ticks(getObj(), mp_->scale, static_cast<uint16_t>(tickCount), static_cast<uint16_t>(tickWidth),
                             static_cast<uint16_t>(tickLength), meterColour(startColour));
    if (LvMeterIndicator* v = mp_->valueIndicator) {
        // A local gradient spreads the two colours between the indicator's own start and end
        // values instead of over the whole scale.
        v->type_data.scale_lines.local_grad = 1;
        v->type_data.scale_lines.width_mod = 0;
        v->type_data.scale_lines.color_start = meterColour(startColour);
        v->type_data.scale_lines.color_end = meterColour(endColour);
    }
    // Ticks that no indicator covers are drawn in these colours.
    mp_->scale->tick_color = meterColour(endColour);
    mp_->scale->tick_major_color = meterColour(endColour);
    if (LvMeterIndicator* a = mp_->alarmIndicator) {
        a->type_data.scale_lines.local_grad = 1;
        a->type_data.scale_lines.color_start = meterColour(alarmColour);
        a->type_data.scale_lines.color_end = meterColour(alarmColour);
        // LVGL adds this modifier to the scale's tick width, so only the difference is stored:
        // ticks of 2 and alarm ticks of 5 give 3.
        a->type_data.scale_lines.width_mod = static_cast<int16_t>(alarmTickWidth - tickWidth);
    }
    // Writing the fields directly does not ask LVGL for a redraw.
    lv_obj_invalidate(getObj());
}

void ZELMeter::setGaugeMajorTickStyle(int width, int length, int count, int labelGap) {
    if (!mp_->scale) return;
    // Fewer than two major ticks cannot be spread over the scale: none.
    const int nth = count < 2 ? 0 : (mp_->scale->tick_cnt - 1) / (count - 1);
    lv_meter_set_scale_major_ticks(getObj(), mp_->scale, static_cast<uint16_t>(nth), static_cast<uint16_t>(width),
                                   static_cast<uint16_t>(length), meterColour(0xFFFFFF),
                                   static_cast<int16_t>(labelGap));
}

void ZELMeter::setGaugeCircleStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth,
                                   int borderColour, int shadowWidth, int shadowColour) {
    ZELStyle* st = getStyle();
    // The indicator part is the one that draws the centre circle; its size comes from the knob
    // size of the main-argument call.
    const int sel = LV_PART_INDICATOR;
    st->setRadius(radius, sel);
    st->bg->setColor(bgColour, sel)->setGradColor(gradColour, sel)->setGradDir(gradDir, sel);
    st->border->setWidth(borderWidth, sel)->setColor(borderColour, sel);
    st->shadow->setWidth(shadowWidth, sel)->setColor(shadowColour, sel);
}

void ZELMeter::setGaugeFont(int colour, int size, const char* fontName, int style) {
    ZELStyle* st = getStyle();
    // Set on the main part, from which LVGL lets the tick labels inherit text properties.
    st->text->setColor(colour, 0);
    st->text->setFont(getFont(size, fontName ? fontName : "", style), 0);
}

// ------------------------------------------------------------------ needle

void ZELMeter::setNeedleMainArg(int x, int y, int w, int h, int min, int max, int angleRange, int rotation,
                                int knobSize) {
    if (!getObj()) return;
    placeWithNewScale(x, y, w, h, min, max, angleRange, rotation);
    mp_->needle = lv_meter_add_needle_line(getObj(), mp_->scale, 7, meterColour(0xFF0000), 0);
    // Clearing both pointers keeps setValue, setRange and setAlarmValue away from indicators that
    // an earlier style added.
    mp_->valueIndicator = nullptr;
    mp_->alarmIndicator = nullptr;
    ZELStyle* st = getStyle();
    st->size->setHeight(knobSize, LV_PART_INDICATOR)->setWidth(knobSize, LV_PART_INDICATOR);
    // The scale must exist because the needle is placed by it, so it is hidden instead: no tick
    // width, no major tick length, and below, transparent background, border and text.
    mp_->scale->tick_width = 0;
    mp_->scale->tick_major_length = 0;
    st->pad->setAll(10, 0);
    st->bg->setOpa(0, 0);
    st->border->setOpa(0, 0);
    st->text->setOpa(0, 0);
}

ZELMeter* ZELMeter::setNeedleNeedleStyle(int colour, int value, int width, const void* image, int recolour,
                                         int pivotX, int pivotY, int radiusMod) {
    return setGaugeNeedleStyle(colour, value, width, image, recolour, pivotX, pivotY, radiusMod);
}

void ZELMeter::setNeedleCircleStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth,
                                    int borderColour) {
    // The bare needle's circle has no shadow, hence the two zeros.
    setGaugeCircleStyle(radius, bgColour, gradColour, gradDir, borderWidth, borderColour, 0, 0);
}

// ------------------------------------------------------------------ line meter

void ZELMeter::setLineMeterMainArg(int x, int y, int w, int h, int min, int max, int angleRange, int rotation) {
    if (!getObj()) return;
    placeWithNewScale(x, y, w, h, min, max, angleRange, rotation);
    // The meter has nothing to move until setLineMeterTickStyle adds the value indicator; until
    // then setValue does nothing and getValue returns 0.
    mp_->needle = nullptr;
    mp_->valueIndicator = nullptr;
    mp_->alarmIndicator = nullptr;
    ZELStyle* st = getStyle();
    st->remove(nullptr, LV_PART_INDICATOR);
    // The labels inherit this opacity, so the scale shows ticks without numbers.
    st->text->setOpa(0, 0);
    st->pad->setAll(10, 0);
}

void ZELMeter::setLineMeterMainStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth,
                                     int borderColour, int shadowWidth, int shadowColour) {
    setGaugeMainStyle(radius, bgColour, gradColour, gradDir, 255, borderWidth, borderColour, shadowWidth,
                      shadowColour);
}

ZELMeter* ZELMeter::setLineMeterTickStyle(int startColour, int endColour, int tickColour, int tickWidth,
                                          int activeTickWidth, int tickLength, int tickCount, int value) {
    // The range is read from the scale, so the main-argument call has to come first.
    if (!mp_->scale) return this;
    const int64_t min = mp_->scale->min;
    const int64_t max = mp_->scale->max;
    // With an empty range no position can be computed, and the plain start colour is used.
    uint32_t valueColour = static_cast<uint32_t>(startColour) & 0xFFFFFFu;
    if (max != min) {
        valueColour = 0;
        // Red, green and blue are interpolated one by one. From 0x00FF00 to 0xFF0000 with value 50
        // in 0 to 100, red is 0 + 255 * 50 / 100 = 127 and green is 255 - 127 = 128, which gives
        // 0x7F8000.
        for (int shift : {16, 8, 0}) {
            // Signed, because a channel that falls from start to end makes the difference
            // negative.
            const int64_t s = (static_cast<uint32_t>(startColour) >> shift) & 0xFF;
            const int64_t e = (static_cast<uint32_t>(endColour) >> shift) & 0xFF;
            const int64_t c = s + (e - s) * (value - min) / (max - min);
            valueColour |= (static_cast<uint32_t>(c) & 0xFFu) << shift;
        }
    }
    lv_meter_set_scale_ticks(getObj(), mp_->scale, static_cast<uint16_t>(tickCount), static_cast<uint16_t>(tickWidth),
                             static_cast<uint16_t>(tickLength), meterColour(tickColour));
    // The gradient is local to the indicator, so its end colour has to be the one belonging to the
    // value; endColour itself would show the full gradient at any value.
    mp_->valueIndicator = lv_meter_add_scale_lines(getObj(), mp_->scale, meterColour(startColour),
                                                   meterColour(static_cast<int>(valueColour)), true,
                                                   static_cast<int16_t>(activeTickWidth - tickWidth));
    lv_meter_set_indicator_start_value(getObj(), mp_->valueIndicator, 0);
    setIndicatorEndValue(mp_->valueIndicator, value);
    return this;
}

// ------------------------------------------------------------------ range, alarm, variables

ZELMeter* ZELMeter::setRange(int min, int max) {
    if (!mp_->scale) return this;
    // The sweep and rotation come from the last main-argument call, so the scale keeps its place
    // and only its numbers change.
    lv_meter_set_scale_range(getObj(), mp_->scale, min, max, static_cast<uint32_t>(mp_->angleRange),
                             static_cast<uint32_t>(meterRotation(mp_->rotationOffset, mp_->angleRange)));
    mp_->min = min;
    mp_->max = max;
    // The alarm zone has to reach the new maximum. Its start stays at the alarm value, and writing
    // the field directly starts no animation and leaves lastValue alone.
    if (mp_->alarmIndicator) mp_->alarmIndicator->end_value = max;
    return this;
}

ZELMeter* ZELMeter::setAlarmValue(int v) {
    // Both indicators exist together only in the gauge, so this does nothing for the other two
    // styles.
    if (!mp_->valueIndicator || !mp_->alarmIndicator) return this;
    setIndicatorEndValue(mp_->valueIndicator, v);
    // The zone is stretched to the current maximum, which a variable may have changed since the
    // gauge was set up.
    mp_->alarmIndicator->end_value = mp_->max;
    lv_meter_set_indicator_start_value(getObj(), mp_->alarmIndicator, v);
    mp_->alarmValue = v;
    return this;
}

// The slot is a reference to a field of the record, so the change handlers and the destructor see
// the new binding at once.
IVariable* ZELMeter::rebind(IVariable*& slot, const std::string& name,
                            void (ZELMeter::*fn)(ZelObject*, IVariable*)) {
    // This must happen before the slot is overwritten; afterwards the old variable could no longer
    // be reached and would go on calling the handler.
    if (slot) slot->changed.disconnect(this, fn);
    // The slot becomes null when the manager returns no variable, and the role is then unbound.
    slot = Wiring::varManager()->get(name);
    if (slot) slot->changed.connect(this, fn, CONNECT_QUEUED);
    return slot;
}

ZELMeter* ZELMeter::setVariableLimit(const std::string& minName, const std::string& maxName) {
    int v = 0;
    // The conditions run in order: an empty name skips the binding, a failed binding skips the
    // read, and a failed read keeps the old limit. The read is needed because the connection only
    // reports later changes.
    if (!minName.empty() && rebind(mp_->minVar, minName, &ZELMeter::onMinDataChanged) &&
        Wiring::varManager()->getInt(minName, v, false))
        setRange(v, mp_->max);
    // The new minimum is already stored at this point. From 0 to 100 with variables holding 20 and
    // 80, the range becomes 20 to 100 and then 20 to 80.
    if (!maxName.empty() && rebind(mp_->maxVar, maxName, &ZELMeter::onMaxDataChanged) &&
        Wiring::varManager()->getInt(maxName, v, false))
        setRange(mp_->min, v);
    return this;
}

ZELMeter* ZELMeter::setVariableAlarm(const std::string& alarmName) {
    int v = 0;
    if (!alarmName.empty() && rebind(mp_->alarmVar, alarmName, &ZELMeter::onAlamrValueChanged) &&
        Wiring::varManager()->getInt(alarmName, v, false))
        setAlarmValue(v);
    return this;
}

void ZELMeter::onMinDataChanged(ZelObject* sender, IVariable* /*variable*/) {
    // The bound variable is used instead of the argument, so the slot is tested: it may have been
    // unbound by a later rebind.
    if (!getObj() || sender == this || !mp_->minVar) return;
    int v = 0;
    if (Wiring::varManager()->getInt(mp_->minVar->getName(), v, false)) setRange(v, mp_->max);
}

void ZELMeter::onMaxDataChanged(ZelObject* sender, IVariable* /*variable*/) {
    if (!getObj() || sender == this || !mp_->maxVar) return;
    int v = 0;
    if (Wiring::varManager()->getInt(mp_->maxVar->getName(), v, false)) setRange(mp_->min, v);
}

void ZELMeter::onAlamrValueChanged(ZelObject* sender, IVariable* variable) {
    if (!getObj() || sender == this || !variable) return;
    int v = 0;
    if (Wiring::varManager()->getInt(variable->getName(), v, false)) setAlarmValue(v);
}

// ------------------------------------------------------------------ the layer's meter

LvMeterScale* ZELMeter::addScale() { return getObj() ? lv_meter_add_scale(getObj()) : nullptr; }

ZELMeter* ZELMeter::setScaleTicks(LvMeterScale* scale, int count, int width, int length, int colour) {
    if (getObj() && scale)
        lv_meter_set_scale_ticks(getObj(), scale, static_cast<uint16_t>(count), static_cast<uint16_t>(width),
                                 static_cast<uint16_t>(length), meterColour(colour));
    return this;
}

// nth is handed on as it is, whereas setGaugeMajorTickStyle takes a number of major ticks and
// computes it.
ZELMeter* ZELMeter::setScaleMajorTicks(LvMeterScale* scale, int nth, int width, int length, int colour,
                                       int labelGap) {
    if (getObj() && scale)
        lv_meter_set_scale_major_ticks(getObj(), scale, static_cast<uint16_t>(nth), static_cast<uint16_t>(width),
                                       static_cast<uint16_t>(length), meterColour(colour),
                                       static_cast<int16_t>(labelGap));
    return this;
}

// The rotation is the scale's real start angle here and is not centred on the top. The record is
// not updated, so a later setRange on the meter's own scale brings back the recorded sweep and
// rotation.
ZELMeter* ZELMeter::setScaleRange(LvMeterScale* scale, int min, int max, int angleRange, int rotation) {
    if (getObj() && scale)
        lv_meter_set_scale_range(getObj(), scale, min, max, static_cast<uint32_t>(angleRange),
                                 static_cast<uint32_t>(rotation));
    return this;
}

// The new needle is returned but not recorded, so the caller must keep the pointer, and setValue
// does not move it.
LvMeterIndicator* ZELMeter::addNeedleLine(LvMeterScale* scale, int width, int colour, int radiusMod) {
    if (!getObj()) return nullptr;
    return lv_meter_add_needle_line(getObj(), scale, static_cast<uint16_t>(width), meterColour(colour),
                                    static_cast<int16_t>(radiusMod));
}

// LVGL keeps the image by pointer and does not copy it, so it must stay valid as long as the
// needle is drawn.
LvMeterIndicator* ZELMeter::addNeedleImg(LvMeterScale* scale, const void* image, int pivotX, int pivotY) {
    if (!getObj()) return nullptr;
    return lv_meter_add_needle_img(getObj(), scale, image, static_cast<lv_coord_t>(pivotX),
                                   static_cast<lv_coord_t>(pivotY));
}

// An arc covers the span between two values, so it is moved by its start and end values; setting a
// single value would make both equal.
LvMeterIndicator* ZELMeter::addArc(LvMeterScale* scale, int width, int colour, int radiusMod) {
    if (!getObj()) return nullptr;
    return lv_meter_add_arc(getObj(), scale, static_cast<uint16_t>(width), meterColour(colour),
                            static_cast<int16_t>(radiusMod));
}

LvMeterIndicator* ZELMeter::addScaleLines(LvMeterScale* scale, int startColour, int endColour, bool local,
                                          int widthMod) {
    if (!getObj()) return nullptr;
    return lv_meter_add_scale_lines(getObj(), scale, meterColour(startColour), meterColour(endColour), local,
                                    static_cast<int16_t>(widthMod));
}

// The start value is never animated, whatever the animation time.
ZELMeter* ZELMeter::setIndicatorStartValue(LvMeterIndicator* indicator, int v) {
    if (getObj() && indicator) lv_meter_set_indicator_start_value(getObj(), indicator, v);
    return this;
}

void ZELMeter::animate(lv_anim_exec_xcb_t step, int v) {
    // A local descriptor is enough, since LVGL copies it when the animation starts. Starting one
    // with the same object and step replaces the one still running.
    lv_anim_t a;
    lv_anim_init(&a);
    // The object, not the widget: the layer deletes an object's animations
    // with it, so no step can outlive the meter.
    lv_anim_set_var(&a, getObj());
    lv_anim_set_exec_cb(&a, step);
    // The callers store the new value only after this call, so lastValue still holds the starting
    // point here.
    lv_anim_set_values(&a, mp_->lastValue, v);
    lv_anim_set_time(&a, static_cast<uint32_t>(mp_->animTime));
    lv_anim_set_repeat_count(&a, 1);
    lv_anim_start(&a);
}

ZELMeter* ZELMeter::setIndicatorValue(LvMeterIndicator* indicator, int v) {
    if (!getObj() || !indicator) return this;
    if (mp_->animTime < 1 || changeAnim() == LV_ANIM_OFF) {
        // A swing still under way would carry the needle off again.
        lv_anim_del(getObj(), &ZELMeter::animValueCB1);
        lv_meter_set_indicator_value(getObj(), indicator, v);
    } else {
        animate(&ZELMeter::animValueCB1, v);
    }
    // Must follow animate(): with 20 stored and 80 requested the swing runs from 20 to 80, and
    // storing first would make it run from 80 to 80.
    mp_->lastValue = v;
    return this;
}

ZELMeter* ZELMeter::setIndicatorEndValue(LvMeterIndicator* indicator, int v) {
    if (!getObj() || !indicator) return this;
    if (mp_->animTime < 1 || changeAnim() == LV_ANIM_OFF) {
        // Only animations with this step are deleted; a needle swing on the same object uses
        // another step and goes on.
        lv_anim_del(getObj(), &ZELMeter::animEndValueCB1);
        lv_meter_set_indicator_end_value(getObj(), indicator, v);
    } else {
        animate(&ZELMeter::animEndValueCB1, v);
    }
    mp_->lastValue = v;
    return this;
}

ZELMeter* ZELMeter::meterOfObject(void* obj) {
    ZELWidget* w = ownerOf(static_cast<lv_obj_t*>(obj));
    // The type is checked before the cast, so an object owned by another kind of widget, or by
    // none, gives null and the step does nothing.
    return w && w->widgetType() == WidgetType::Meter ? static_cast<ZELMeter*>(w) : nullptr;
}

void ZELMeter::animValueCB1(void* var, int32_t value) {
    ZELMeter* m = meterOfObject(var);
    // The needle is looked up at each step instead of being stored in the animation, so a swing
    // started before a style change moves the current needle, or nothing when there is none.
    if (m && m->mp_ && m->mp_->needle) lv_meter_set_indicator_value(m->getObj(), m->mp_->needle, value);
}

void ZELMeter::animEndValueCB1(void* var, int32_t value) {
    ZELMeter* m = meterOfObject(var);
    if (m && m->mp_ && m->mp_->valueIndicator)
        lv_meter_set_indicator_end_value(m->getObj(), m->mp_->valueIndicator, value);
}

void ZELMeter::lvMeterDrawLabelHandler(lv_event_t* e) {
    auto* m = static_cast<ZELMeter*>(lv_event_get_user_data(e));
    lv_obj_draw_part_dsc_t* d = lv_event_get_draw_part_dsc(e);
    // The event is sent for each part LVGL draws; only the meter's ticks carry labels to rewrite.
    if (!m || !m->mp_ || !d || !lv_obj_draw_part_check_type(d, &lv_meter_class, LV_METER_DRAW_PART_TICK)) return;
    const LvMeterScale* s = static_cast<const LvMeterScale*>(d->sub_part_ptr);
    if (!s) s = m->mp_->scale;
    if (!s) return;
    // The label buffer holds at least ten bytes.
    const size_t room = d->text_length ? (d->text_length < 10 ? d->text_length : 10) : 10;
    char edge[16];
    // The limits are compared as text and before any division, because LVGL has written the
    // undivided tick value into the buffer.
    lv_snprintf(edge, sizeof edge, "%d", static_cast<int>(s->min));
    if (d->text && std::strcmp(d->text, edge) == 0 && !m->mp_->showMinLabel) {
        lv_snprintf(d->text, room, "%s", "");
        return;
    }
    lv_snprintf(edge, sizeof edge, "%d", static_cast<int>(s->max));
    // A tick without a label has nothing to rewrite.
    if (!d->text) return;
    if (std::strcmp(d->text, edge) == 0 && !m->mp_->showMaxLabel) {
        lv_snprintf(d->text, room, "%s", "");
        return;
    }
    // The test also keeps the default divisor of 0 from being used. The division drops the
    // remainder: with a divisor of 1000, "4000" becomes "4" and "2500" becomes "2".
    if (m->mp_->labelDivisor > 1)
        lv_snprintf(d->text, room, "%d", std::atoi(d->text) / m->mp_->labelDivisor);
}

}  // namespace zel
