#pragma once
// The date, time and time-sync page, opened by the name "$PageLocTime": the
// device clock set from six rollers, the time zone in whole hours, and the
// switch of automatic clock synchronisation with its "synchronise now"
// button and the last attempt's result. The switch shares
// GlobalStatic::rtc_sync_state and rtc_sync_flag with the time-sync
// scheduler and is kept in the panel's network ini file, from which the
// scheduler restores it at start-up. User-interface thread only.
#include <string>

#include "core/LvEvent.h"
#include "pages/PageSet.h"

namespace zel {
class ZELButton;
class ZELDropdown;
class ZELLabel;
class ZELPanel;
class ZELRoller;
class ZELSwitch;
class ZELTimer;
}  // namespace zel

class PageLocTime : public PageSet {
public:
    PageLocTime(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name);
    ~PageLocTime() override;

    void createParts() override;
    // Fills the year and month rows, shows the local time and zone, and
    // lays the rows out for the current synchronisation state.
    void onLoad() override;

    // Sets the clock from the rollers (the day clamped to the month).
    void wMButton2_clk_cb(uint16_t code, zel::LvEvent event);
    // Asks the scheduler for an attempt now.
    void wMButton3_clk_cb(uint16_t code, zel::LvEvent event);
    // Automatic synchronisation on or off, stored and laid out.
    void wMSwitch1_clk_cb(uint16_t code, zel::LvEvent event);
    // Sets the zone of the chosen row and shows the local time in it.
    void wMDropdown2_vch_cb(uint16_t code, zel::LvEvent event);
    // With synchronisation on, shows the last attempt's result.
    void wMTimer1_timer_cb(uint16_t code, zel::LvEvent event);

    // The ini file and key holding the switch ("1" on, "0" off).
    static const char* const kSwitchFile;
    static const char* const kSwitchKey;

    zel::ZELLabel* wMLabel1 = nullptr;    // title
    zel::ZELButton* wMButton4 = nullptr;  // back
    zel::ZELPanel* wMPanel1 = nullptr;    // outer panel, a flex column of the rows
    zel::ZELPanel* autoRow = nullptr;
    zel::ZELSwitch* wMSwitch1 = nullptr;
    zel::ZELPanel* dateTimeRow = nullptr;
    zel::ZELRoller* yearRoller = nullptr;
    zel::ZELRoller* monthRoller = nullptr;
    zel::ZELRoller* dayRoller = nullptr;
    zel::ZELRoller* hourRoller = nullptr;
    zel::ZELRoller* minuteRoller = nullptr;
    zel::ZELRoller* secondRoller = nullptr;
    zel::ZELPanel* zoneRow = nullptr;
    zel::ZELDropdown* wMDropdown2 = nullptr;
    zel::ZELPanel* buttonRow = nullptr;
    zel::ZELButton* wMButton2 = nullptr;  // set the clock
    zel::ZELButton* wMButton3 = nullptr;  // synchronise now
    zel::ZELLabel* syncOkLabel = nullptr;
    zel::ZELLabel* syncFailedLabel = nullptr;
    zel::ZELTimer* wMTimer1 = nullptr;

private:
    // Shows the rows and buttons of manual or automatic mode and closes
    // the column up around the hidden ones.
    void showMode(bool automatic);
    void relayout();
};
