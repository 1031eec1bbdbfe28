#pragma once
// The built-in screen saver: a black page over the whole screen with a
// clock (date and time, following $time). User-interface thread only.
#include <cstdint>

#include "core/LvEvent.h"
#include "widgets/ZELPage.h"

namespace zel {

class IRuntime;
class ZELLabel;

class ScreenSaverDefault : public ZELPage {
public:
    // Inside `parent` (null: on the active screen), id "screenmask".
    ScreenSaverDefault(IRuntime* runtime, ZELWidget* parent);
    // The clock label goes before the page.
    ~ScreenSaverDefault() override;

    // Covers the screen in black, the clock a third of the way down.
    void createParts() override;
    ZELLabel* clockLabel() const { return clock_; }
    // Takes the click; the mask above wakes the screen.
    void onScreenClicked(uint16_t code, LvEvent event);

private:
    ZELLabel* clock_ = nullptr;
};

}  // namespace zel
