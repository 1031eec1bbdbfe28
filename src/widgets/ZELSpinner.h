#pragma once
// A turning arc whose speed and direction follow a bound variable through a
// linear mapping of values to speeds. Speeds count turns per 10 seconds: a
// speed s is one turn in 10000 / s ms, a negative speed turns the other
// way. User-interface thread only.
#include <cstdint>
#include <string>

#include "widgets/ZELWidget.h"

namespace zel {

struct ZELSpinnerPrivate {
    int16_t arcLength = 0;
    int32_t rotationTime = 0;  // the last time given to the animation
    bool clockwise = false;
    int32_t minValue = 0;
    int32_t maxValue = 0;
    int32_t minSpeed = 0;
    int32_t maxSpeed = 0;
    int32_t savedAngle = 0;  // kept by stopAnim
};

class ZELSpinner : public ZELWidget {
public:
    ZELSpinner(IRuntime* runtime, ZELWidget* parent, const std::string& id);
    ~ZELSpinner() override;

    void onDataChanged(ZelObject* sender, IVariable* variable) override;

    using ZELWidget::setMainArg;
    // One turn in `time` ms, endlessly.
    void setMainArg(int x, int y, int w, int h, int time, int arcLength, bool clockwise);
    // Replaces every animation of the object by the end-angle animation
    // (started first) and the start-angle animation (started second), each
    // one turn in `time` ms; repeat < 0: endless.
    void setAnim(int arcLength, int time, bool clockwise, int repeat, int startAngle);
    // One turn in `time` ms, endlessly; the ranges are not used.
    void setValue(int time);
    // The speeds at the two values; a value between them interpolates,
    // outside extrapolates.
    void setRanges(int minValue, int maxValue, int minSpeed, int maxSpeed);
    // Keeps the current angle and stops every animation.
    void stopAnim();
    // The angle of the running start-angle animation, else the one kept by
    // stopAnim.
    int getCurrentAngle();
    lv_anim_t* GetAnim();
    ZELSpinner* setMainStyle(int width, int color, const void* img);
    ZELSpinner* setIndicStyle(int width, int color, const void* img);

    int arcLength() const { return sp_->arcLength; }
    bool clockwise() const { return sp_->clockwise; }

    static void spinnerEndAngleCB(void* var, int32_t value);
    static void spinnerStartAngleCB(void* var, int32_t value);

private:
    ZELSpinnerPrivate* sp_;
};

}  // namespace zel
