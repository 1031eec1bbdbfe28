#pragma once
// The Wi-Fi page, opened by the name "$PageWifi": switches the device's
// Wi-Fi client on and off through the system service, shows the network it
// is connected to and its address, gives "wlan0" a fixed address or hands
// it back to DHCP, and leads on to the network list, the hotspot page and
// the network test. The page opens showing the radio's state and the stored
// fixed address. User-interface thread only.
#include <string>

#include "core/LvEvent.h"
#include "pages/PageSet.h"

namespace zel {
class IDialog;
class ZELButton;
class ZELLabel;
class ZELLed;
class ZELPanel;
class ZELSwitch;
class ZELTextArea;
class ZELTimer;
}  // namespace zel

class PageWifi : public PageSet {
public:
    PageWifi(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name);
    ~PageWifi() override;

    void createParts() override;
    // Enables the controls when the Wi-Fi feature is on, shows whether the
    // radio is on and the stored fixed-address settings.
    void onLoad() override;

    void wMButton1_clk_cb(uint16_t code, zel::LvEvent event);  // back
    void wMButton2_clk_cb(uint16_t code, zel::LvEvent event);  // network list
    void wMButton5_clk_cb(uint16_t code, zel::LvEvent event);  // apply the fixed address, or DHCP
    void wMButton6_clk_cb(uint16_t code, zel::LvEvent event);  // Wi-Fi on/off
    void wMButton7_clk_cb(uint16_t code, zel::LvEvent event);  // network test
    void wMButton8_clk_cb(uint16_t code, zel::LvEvent event);  // hotspot page
    void wMSwitch4_clk_cb(uint16_t code, zel::LvEvent event);  // fixed address on/off
    void wMTimer1_timer_cb(uint16_t code, zel::LvEvent event);  // network name and address poll
    // A reply of the system service.
    void onRcvMsg(std::string reply);

    zel::ZELLabel* wMLabel1 = nullptr;  // title
    zel::ZELButton* wMButton1 = nullptr;
    zel::ZELPanel* wMPanel1 = nullptr;
    zel::ZELButton* wMButton2 = nullptr;
    zel::ZELTextArea* ssidField = nullptr;
    zel::ZELTextArea* ipField = nullptr;
    zel::ZELTextArea* maskField = nullptr;
    zel::ZELTextArea* gatewayField = nullptr;
    zel::ZELButton* wMButton5 = nullptr;
    zel::ZELSwitch* wMSwitch4 = nullptr;
    zel::ZELButton* wMButton7 = nullptr;
    zel::ZELLabel* statusLabel = nullptr;
    zel::ZELTimer* wMTimer1 = nullptr;
    zel::ZELButton* wMButton6 = nullptr;
    zel::ZELButton* wMButton8 = nullptr;
    zel::ZELLed* wMLed1 = nullptr;
    // The waiting box while a request is outstanding; null when none.
    zel::IDialog* pendingBox = nullptr;
    // The page's belief about the radio.
    bool wifiOn = false;

private:
    zel::ZELButton* panelButton(const std::string& id, int x, int y, int w, int h, const std::string& title,
                                bool whitePressed, bool beep);
    bool moduleFound();
    void wait(const std::string& text, bool opening);
    void dropPendingBox();
    void setRadio(bool on);
    void message(const std::string& text, zel::ZELWidget* lastFocused);
    std::string wifiAddress();
};
