#pragma once
// The over-the-air update page, opened by the name "$PageOTA": the OTA
// switch, the update server with its user and password, unattended mode,
// a daily time or a fixed interval for automatic updates, saving those
// settings for the system service, and a manual update whose progress the
// page follows in "$otastatus".
//
// The settings live in the ini file kSettingsFile, section "ota", readable
// by its owner only: the service needs the password in clear. The page
// shows them when it opens but never reads the password back; saving with
// the password field empty keeps the stored one.
//
// A manual update listens to "$otastatus" until the service reports the end
// (300, -1, -2) or the installation question is cancelled. Each report acts
// on the status it reads, however many reports piled up meanwhile: the
// first opens the progress box (none when it already reads ready); reading
// ready (100, 200) closes the box and asks once per download whether to
// install; reading progress again while the question is open (the service
// settled a cancel) withdraws it. The boxes the page opens go with it.
// User-interface thread only.
#include <cstdint>
#include <string>

#include "core/LvEvent.h"
#include "pages/PageSet.h"

namespace zel {
class IDialog;
class IVariable;
class ZELButton;
class ZELDropdown;
class ZELLabel;
class ZELPanel;
class ZELSwitch;
class ZELTextArea;
}  // namespace zel

class PageOTA : public PageSet {
public:
    // The state of the manual update, shared by every page instance of the
    // process: 0 nothing requested, 1 a download was requested and its first
    // report is awaited, 2 the progress box was shown.
    static uint8_t do_first;

    // Where the settings are stored (a device path).
    static const char* const kSettingsFile;

    PageOTA(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name);
    // Stops listening to "$otastatus".
    ~PageOTA() override;

    void createParts() override;
    // Fills the option lists, then shows the stored settings.
    void onLoad() override;

    // OTA on or off.
    void wMSwitch1_clk_cb(uint16_t code, zel::LvEvent event);
    // Show the password in clear.
    void wMSwitch2_clk_cb(uint16_t code, zel::LvEvent event);
    // Timed and periodic: the one clicked last decides.
    void wMSwitch3_clk_cb(uint16_t code, zel::LvEvent event);
    void wMSwitch4_clk_cb(uint16_t code, zel::LvEvent event);
    // Manual update.
    void wMButton2_clk_cb(uint16_t code, zel::LvEvent event);
    // Save the settings and ask the service to read them.
    void wMButton3_clk_cb(uint16_t code, zel::LvEvent event);
    // Back.
    void wMButton4_clk_cb(uint16_t code, zel::LvEvent event);
    // A change of "$otastatus" while the page listens (queued).
    void onTimeChanged(zel::ZelObject* sender, zel::IVariable* variable);

    bool isListening() const { return listening_; }

    zel::ZELLabel* wMLabel1 = nullptr;      // title
    zel::ZELButton* wMButton4 = nullptr;    // back
    zel::ZELPanel* wMPanel1 = nullptr;      // main panel
    zel::ZELSwitch* wMSwitch1 = nullptr;    // OTA on
    zel::ZELTextArea* wMText1 = nullptr;    // server
    zel::ZELTextArea* wMText2 = nullptr;    // user
    zel::ZELTextArea* wMText3 = nullptr;    // password
    zel::ZELSwitch* wMSwitch2 = nullptr;    // show password
    zel::ZELSwitch* wMSwitch5 = nullptr;    // unattended
    zel::ZELButton* wMButton2 = nullptr;    // manual update
    zel::ZELSwitch* wMSwitch3 = nullptr;    // timed
    zel::ZELPanel* wMPanel2 = nullptr;      // time panel
    zel::ZELDropdown* wMDropdown1 = nullptr;  // hour
    zel::ZELDropdown* wMDropdown2 = nullptr;  // minute
    zel::ZELSwitch* wMSwitch4 = nullptr;    // periodic
    zel::ZELPanel* wMPanel3 = nullptr;      // interval panel
    zel::ZELDropdown* wMDropdown3 = nullptr;  // interval
    zel::ZELButton* wMButton3 = nullptr;    // save

private:
    void enableOtaFields(bool on);
    // true: timed decides; false: periodic decides.
    void chooseTimed(bool timed);
    void loadSettings();
    void listen();
    void stopListening();
    int otaStatus();
    // The installation question, once per download request.
    void askToInstall();

    zel::IVariable* status_ = nullptr;  // "$otastatus" while listening
    bool listening_ = false;
    // The installation question was asked since the last download request.
    bool asked_ = false;
    // The boxes of the current download, checked with the kit before use:
    // each may have closed by itself.
    zel::IDialog* progress_ = nullptr;
    zel::IDialog* question_ = nullptr;
};
