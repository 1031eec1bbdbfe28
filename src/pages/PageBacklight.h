#pragma once
// The backlight and screen-saver page, opened by the name "$PageBacklight":
// the brightness (previewed while the slider moves), the idle time after
// which the backlight dims and the dimmed level, and the idle time after
// which the screen saver starts. The values are kept by the backlight
// facade and handed to the page manager's idle timing. User-interface
// thread only.
#include <map>
#include <string>

#include "core/LvEvent.h"
#include "pages/PageSet.h"

namespace zel {
class ZELButton;
class ZELLabel;
class ZELPanel;
class ZELRoller;
class ZELSlider;
}  // namespace zel

class PageBacklight : public PageSet {
public:
    PageBacklight(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name);
    ~PageBacklight() override;

    void createParts() override;
    // Shows the stored brightness, dimmed level and delays; without stored
    // delays the page manager's current ones and level 50.
    void onLoad() override;

    // The display follows the brightness slider without storing it.
    void wMSlider1_vch_cb(uint16_t code, zel::LvEvent event);
    // Stores brightness, backlight delay and dimmed level.
    void wMButton2_clk_cb(uint16_t code, zel::LvEvent event);
    // Stores the screen-saver delay.
    void wMButton3_clk_cb(uint16_t code, zel::LvEvent event);

    // Delay in seconds -> row of the delay rollers (filled by onLoad).
    std::map<int, int> delayIndexBySeconds;

    zel::ZELLabel* wMLabel1 = nullptr;     // title
    zel::ZELButton* wMButton1 = nullptr;   // back
    zel::ZELPanel* wMPanel1 = nullptr;     // content
    zel::ZELSlider* wMSlider1 = nullptr;   // brightness
    zel::ZELRoller* backlightRoller = nullptr;
    zel::ZELSlider* dimSlider = nullptr;
    zel::ZELButton* wMButton2 = nullptr;   // confirm the backlight settings
    zel::ZELRoller* saverRoller = nullptr;
    zel::ZELButton* wMButton3 = nullptr;   // confirm the screen-saver delay

private:
    // The delay of a roller's selected row; 0 when no delay has that row.
    int secondsOfRow(int row) const;
};
