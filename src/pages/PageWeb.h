#pragma once
// The cloud page, opened by the name "$PageWeb": the settings of the
// device's cloud connection (server, device name, user, password, VNC
// password) kept in the section "cloud" of "/customer/ucloud.conf", the
// switch that starts and stops the connection through the system service
// ("cloud" "start" and "stop"), the state the service publishes in
// "$cloudstatus", and the network test page. The controls work only on a
// device whose environment store enables the cloud ("e_ucloud" set, not
// "0"); the settings can be changed only while the connection is off.
//
// The service reads the passwords from the file, so they are stored as
// typed; the file is kept readable by its owner only, and the page never
// reads a stored password back: an empty password field on save keeps the
// stored one. User-interface thread only.
#include <cstdint>
#include <string>

#include "core/LvEvent.h"
#include "pages/PageSet.h"

namespace zel {
class ZELButton;
class ZELLabel;
class ZELPanel;
class ZELSwitch;
class ZELTextArea;
class ZELTimer;
}  // namespace zel

class PageWeb : public PageSet {
public:
    static const char* const kEnableKey;  // environment key, "e_ucloud"
    static const char* const kConfFile;   // "/customer/ucloud.conf"

    PageWeb(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name);
    ~PageWeb() override;

    void createParts() override;
    // Shows the stored settings (never the passwords) and the switch's
    // stored position, and enables what the device and the switch allow.
    void onLoad() override;

    void wMButton2_clk_cb(uint16_t code, zel::LvEvent event);  // save
    void wMButton6_clk_cb(uint16_t code, zel::LvEvent event);  // network test
    void wMSwitch1_clk_cb(uint16_t code, zel::LvEvent event);  // passwords visible
    void wMSwitch2_clk_cb(uint16_t code, zel::LvEvent event);  // connection on/off
    void wMTimer1_timer_cb(uint16_t code, zel::LvEvent event);

    zel::ZELLabel* wMLabel1 = nullptr;  // title
    zel::ZELButton* wMButton1 = nullptr;  // back
    zel::ZELPanel* wMPanel1 = nullptr;
    zel::ZELSwitch* wMSwitch2 = nullptr;
    zel::ZELLabel* wMLabel3 = nullptr;  // connection state
    zel::ZELTextArea* wMText1 = nullptr;  // server
    zel::ZELTextArea* wMText2 = nullptr;  // device name
    zel::ZELTextArea* wMText3 = nullptr;  // user
    zel::ZELTextArea* wMText4 = nullptr;  // password
    zel::ZELTextArea* wMText5 = nullptr;  // VNC password
    zel::ZELSwitch* wMSwitch1 = nullptr;
    zel::ZELButton* wMButton2 = nullptr;
    zel::ZELPanel* wMPanel2 = nullptr;  // separator
    zel::ZELButton* wMButton6 = nullptr;
    zel::ZELTimer* wMTimer1 = nullptr;
    int passwordsHidden = 1;

private:
    // The fields, the visibility switch and save: usable only while the
    // connection is off.
    void setEditable(bool editable);
    // Writes one key of the settings file (owner-only); false when not.
    static bool store(const std::string& key, const std::string& value);
};
