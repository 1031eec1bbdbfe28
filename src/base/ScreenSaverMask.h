#pragma once
// The full-screen page on the top layer that lies over the screen saver and
// the dimmed screen: transparent, or a black veil when the screen is dimmed.
// A click on it wakes the screen. User-interface thread only.
#include <cstdint>

#include "core/LvEvent.h"
#include "widgets/ZELPage.h"

namespace zel {

class IRuntime;

class ScreenSaverMask : public ZELPage {
public:
    // On the top layer, id "sm"; `parent` is not used.
    ScreenSaverMask(IRuntime* runtime, ZELWidget* parent);

    // Covers the screen, transparent, and listens for the waking click.
    void createParts() override;
    // A black veil of opacity `level` (1..100); other values change nothing.
    void setBacklight(int level);
    // Wakes the screen through the page manager; the mask is deleted inside.
    void onScreenClicked(uint16_t code, LvEvent event);
};

}  // namespace zel
