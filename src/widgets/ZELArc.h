#pragma once
// A circular arc showing a value between a minimum and a maximum; with a
// knob the user drags it, and the value is written to the bound variable
// as decimal text before the page handlers for code 28 run. The value
// follows the bound variable; the ends of the range can follow two further
// variables. The arc keeps its range and value as the numbers they are
// (a 32-bit register's range reaches beyond the graphics layer's 16-bit
// arc, which shows them mapped onto its own); angles are degrees (0 at the
// right, clockwise), a negative angle counting back from 360.
//
// User-interface thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "widgets/ZELWidget.h"

namespace zel {

class IRuntime;
class IVariable;
namespace widgets {
namespace internal {
template <class W>
class RangeLimits;
}  // namespace internal
}  // namespace widgets

class ZELArc : public ZELWidget {
public:
    ZELArc(IRuntime* runtime, ZELWidget* parent, const std::string& id);
    // Leaves both limit variables (their queued changes for the arc go).
    ~ZELArc() override;

    // The range is applied before the value.
    void setMainArg(int x, int y, int w, int h, int value, int min, int max, int bgStart, int bgEnd);
    // Clamped to the range.
    ZELArc* setValue(int value);
    // Any range whose minimum is not above its maximum; one that is, is
    // refused with a WARN and the arc keeps its range. An end set alone
    // (setMinValue, setMaxValue, a limit variable) is met with the other
    // end last asked for, so that two ends moving one after the other
    // arrive at the range they make together.
    ZELArc* setRange(int min, int max);
    ZELArc* setMinValue(int value);
    ZELArc* setMaxValue(int value);
    // A negative rate is ignored.
    ZELArc* setChangeRate(int rate);
    // 0 normal, 1 symmetrical, 2 reverse; any other value gives 0.
    ZELArc* setMode(int mode);
    ZELArc* setRotation(int angle);
    ZELArc* setStartAngle(int angle);
    ZELArc* setEndAngle(int angle);
    ZELArc* setAngles(int start, int end);
    ZELArc* setBgStartAngle(int angle);
    ZELArc* setBgEndAngle(int angle);
    ZELArc* setBgAngles(int start, int end);
    int getAngleStart() const;
    int getAngleEnd() const;
    int getBgAngleStart() const;
    int getBgAngleEnd() const;
    int getValue() const;
    int getMinValue() const;
    int getMaxValue() const;
    int getMode() const;

    // An image is used when the path names an existing file; the arc keeps
    // its own copy of the path.
    ZELArc* setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int bgOpa, int borderWidth,
                         int borderColour, int arcWidth, int arcColour, bool rounded, const std::string& image);
    ZELArc* setIndicStyle(int colour, bool rounded, int width, const std::string& image);
    // Disabled: no knob and no reaction to touch.
    ZELArc* setKnobStyle(bool enable, int pad, int bgColour, int gradColour, int gradDir, int borderColour,
                         int borderWidth, int radius, std::string image);

    // Range ends from variables; an empty name leaves that end as it is.
    ZELArc* setVariableLimit(const std::string& minName, const std::string& maxName);
    // The variable's integer, clamped to the range; one that is not
    // registered or holds no integer changes nothing. The arc's own writes
    // are ignored.
    void onDataChanged(ZelObject* sender, IVariable* variable) override;
    void onMinDataChanged(ZelObject* sender, IVariable* variable);
    void onMaxDataChanged(ZelObject* sender, IVariable* variable);

    // Writes the value the user moved the arc to; a value-changed event
    // that finds the arc where it was put (by code or by its variable)
    // writes nothing.
    static void lvArcValueChangedEventHandler(lv_event_t* e);

private:
    // Takes the range when it is ordered (else the WARN), clamps the value
    // into it and shows both.
    void applyRange(long long min, long long max);
    // Shows range and value on the layer's arc, mapped onto its 16 bits.
    void showOnLayer();
    // The layer's value that stands for `value`, and back.
    int16_t layerOf(long long value) const;
    long long valueOf(int16_t layer) const;

    long long min_ = 0, max_ = 100, value_ = 0;
    // The ends last asked for.
    long long wantMin_ = 0, wantMax_ = 100;
    // The layer's value as the arc last put it there.
    int16_t shown_ = 0;
    std::string mainImg_, indicImg_, knobImg_;
    std::unique_ptr<widgets::internal::RangeLimits<ZELArc>> limits_;
};

}  // namespace zel
