#pragma once
// One integer value on a circular scale, in three preset styles: a gauge
// (ticks and labels, the ticks up to the value in a gradient, an alarm zone
// from the alarm value to the maximum, a line needle and a centre circle),
// a bare needle over an invisible scale, and a line meter (the ticks up to
// the value in a gradient, no needle). The value, the scale's minimum and
// maximum and the alarm value may each follow a variable; value changes may
// be animated. The layer's meter operations are passed through for free
// use. Colours are 0xRRGGBB and made opaque where they are handed on.
// Every main-argument call adds a new scale and new indicators; the meter
// then refers to the newest. Operations on an indicator the current style
// lacks do nothing. User-interface thread only.
#include <cstdint>
#include <string>

#include "widgets/ZELWidget.h"

namespace zel {

using LvMeterScale = lv_meter_scale_t;
using LvMeterIndicator = lv_meter_indicator_t;

struct ZELMeterPrivate {
    bool showMinLabel = false;
    bool showMaxLabel = false;
    int16_t labelDivisor = 0;
    int32_t animTime = 0;   // ms; below 1: values are set at once
    int32_t lastValue = 0;  // start of the next animation
    LvMeterScale* scale = nullptr;
    LvMeterIndicator* valueIndicator = nullptr;
    LvMeterIndicator* alarmIndicator = nullptr;
    LvMeterIndicator* needle = nullptr;
    int32_t angleRange = 0;
    int32_t rotationOffset = 0;
    int32_t alarmValue = 0;
    int32_t min = 0;
    int32_t max = 0;
    IVariable* minVar = nullptr;  // not owned
    IVariable* maxVar = nullptr;
    IVariable* alarmVar = nullptr;
};

class ZELMeter : public ZELWidget {
public:
    ZELMeter(IRuntime* runtime, ZELWidget* parent, const std::string& id);
    ~ZELMeter() override;

    void onDataChanged(ZelObject* sender, IVariable* variable) override;

    // ---- value ----
    // The needle, then the value indicator, each when the style has it.
    void setValue(int v);
    // The needle's value, else the value indicator's end, else 0.
    int getValue() const;
    void setAnimTimeMs(int ms);
    LvMeterIndicator* getNeedle() const { return mp_->needle; }
    LvMeterScale* getScale() const { return mp_->scale; }
    int getStartAngle() const;
    int getEndAngle() const;
    // Where the value stands on the scale; the start angle for an empty range.
    int getValueAngle() const;

    // ---- gauge ----
    void setGaugeMainArg(int x, int y, int w, int h, int alarmValue, int min, int max, int angleRange,
                         bool showMinLabel, bool showMaxLabel, int labelDivisor, int rotation, int knobSize);
    void setGaugeMainStyle(int radius, int bgColour, int gradColour, int gradDir, int opa, int borderWidth,
                           int borderColour, int shadowWidth, int shadowColour);
    // With an image: an image needle (the image must outlive the meter).
    ZELMeter* setGaugeNeedleStyle(int colour, int value, int width, const void* image, int recolour, int pivotX,
                                  int pivotY, int radiusMod);
    void setGaugeTickStyle(int alarmColour, int startColour, int endColour, int tickWidth, int alarmTickWidth,
                           int tickLength, int tickCount);
    // A count below 2 gives no major ticks.
    void setGaugeMajorTickStyle(int width, int length, int count, int labelGap);
    void setGaugeCircleStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth, int borderColour,
                             int shadowWidth, int shadowColour);
    void setGaugeFont(int colour, int size, const char* fontName, int style);

    // ---- needle ----
    void setNeedleMainArg(int x, int y, int w, int h, int min, int max, int angleRange, int rotation, int knobSize);
    ZELMeter* setNeedleNeedleStyle(int colour, int value, int width, const void* image, int recolour, int pivotX,
                                   int pivotY, int radiusMod);
    void setNeedleCircleStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth,
                              int borderColour);

    // ---- line meter ----
    void setLineMeterMainArg(int x, int y, int w, int h, int min, int max, int angleRange, int rotation);
    void setLineMeterMainStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth,
                               int borderColour, int shadowWidth, int shadowColour);
    // The value indicator runs from startColour to the colour `value` has on
    // the gradient to endColour (the start colour for an empty range).
    ZELMeter* setLineMeterTickStyle(int startColour, int endColour, int tickColour, int tickWidth,
                                    int activeTickWidth, int tickLength, int tickCount, int value);

    // ---- range, alarm, variables ----
    ZELMeter* setRange(int min, int max);
    // The value indicator ends at v until the next setValue; the alarm zone
    // spans v to the maximum.
    ZELMeter* setAlarmValue(int v);
    // An empty name leaves that role as it is.
    ZELMeter* setVariableLimit(const std::string& minName, const std::string& maxName);
    ZELMeter* setVariableAlarm(const std::string& alarmName);
    void onMinDataChanged(ZelObject* sender, IVariable* variable);
    void onMaxDataChanged(ZelObject* sender, IVariable* variable);
    void onAlamrValueChanged(ZelObject* sender, IVariable* variable);

    // ---- the layer's meter ----
    LvMeterScale* addScale();
    ZELMeter* setScaleTicks(LvMeterScale* scale, int count, int width, int length, int colour);
    ZELMeter* setScaleMajorTicks(LvMeterScale* scale, int nth, int width, int length, int colour, int labelGap);
    ZELMeter* setScaleRange(LvMeterScale* scale, int min, int max, int angleRange, int rotation);
    LvMeterIndicator* addNeedleLine(LvMeterScale* scale, int width, int colour, int radiusMod);
    LvMeterIndicator* addNeedleImg(LvMeterScale* scale, const void* image, int pivotX, int pivotY);
    LvMeterIndicator* addArc(LvMeterScale* scale, int width, int colour, int radiusMod);
    LvMeterIndicator* addScaleLines(LvMeterScale* scale, int startColour, int endColour, bool local, int widthMod);
    ZELMeter* setIndicatorStartValue(LvMeterIndicator* indicator, int v);
    // Animated when an animation time is set: the step moves the meter's own
    // needle (setIndicatorValue) or value indicator (setIndicatorEndValue).
    ZELMeter* setIndicatorValue(LvMeterIndicator* indicator, int v);
    ZELMeter* setIndicatorEndValue(LvMeterIndicator* indicator, int v);

    // The gauge's tick labels (event 26).
    static void lvMeterDrawLabelHandler(lv_event_t* e);
    // Animation steps; the variable is the meter's graphics object.
    static void animValueCB1(void* var, int32_t value);
    static void animEndValueCB1(void* var, int32_t value);

    const ZELMeterPrivate& record() const { return *mp_; }

private:
    // The meter owning a graphics object (the animations' variable).
    static ZELMeter* meterOfObject(void* obj);
    // Position, size, a new scale and its range.
    void placeWithNewScale(int x, int y, int w, int h, int min, int max, int angleRange, int rotation);
    void animate(lv_anim_exec_xcb_t step, int v);
    // Rebinds one role; returns the variable now bound.
    IVariable* rebind(IVariable*& slot, const std::string& name, void (ZELMeter::*fn)(ZelObject*, IVariable*));

    ZELMeterPrivate* mp_;
};

}  // namespace zel
