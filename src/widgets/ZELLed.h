#pragma once
// A lamp: on for any non-zero value of the bound variable, off for 0; a
// value that is no number leaves it as it is. User-interface thread only.
#include <cstdint>
#include <string>

#include "widgets/ZELWidget.h"

namespace zel {

class ZELLed : public ZELWidget {
public:
    ZELLed(IRuntime* runtime, ZELWidget* parent, const std::string& id);
    ~ZELLed() override;

    void onDataChanged(ZelObject* sender, IVariable* variable) override;

    using ZELWidget::setMainArg;
    // Colours are made opaque; on means full brightness.
    ZELLed* setMainArg(int x, int y, int w, int h, bool on, int color, int radius);
    ZELLed* setColor(int color);
    ZELLed* setBrightness(int value);
    int getBrightness() const;
    ZELLed* on();
    ZELLed* off();
    ZELLed* toggle();
};

}  // namespace zel
