#pragma once
// A circular arc showing a value between a minimum and a maximum; with a
// knob the user drags it, and the value is written to the bound variable
// as decimal text before the page handlers for code 28 run. The value
// follows the bound variable; the ends of the range can follow two further
// variables. Values and range are 16-bit signed; angles are degrees (0 at
// the right, clockwise), a negative angle counting back from 360.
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
    // Clamped to -32768..32767, then to the range.
    ZELArc* setValue(int value);
    // Each end cut to its low 16 bits (signed).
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
    // The low 16 bits of the variable's integer (not clamped to 16 bits
    // first); one that is not registered or holds no integer changes
    // nothing. The arc's own writes are ignored.
    void onDataChanged(ZelObject* sender, IVariable* variable) override;
    void onMinDataChanged(ZelObject* sender, IVariable* variable);
    void onMaxDataChanged(ZelObject* sender, IVariable* variable);

    static void lvArcValueChangedEventHandler(lv_event_t* e);

private:
    std::string mainImg_, indicImg_, knobImg_;
    std::unique_ptr<widgets::internal::RangeLimits<ZELArc>> limits_;
};

}  // namespace zel
