#pragma once
// The hotspot page, opened by the name "$PageWifiAP": edits the hotspot's
// name, password, the device's address on it (the gateway), the range of
// addresses handed out and the lease time, checks them as they are typed,
// stores them where the system service reads them and switches the hotspot
// on or off through the service. The page follows no reply: the service
// keeps the hotspot's state in "wifi_apswitch". User-interface thread only.
#include <string>

#include "core/LvEvent.h"
#include "pages/PageSet.h"

namespace zel {
class ZELButton;
class ZELDropdown;
class ZELLabel;
class ZELLed;
class ZELPanel;
class ZELTextArea;
}  // namespace zel

// Address helpers of the hotspot page, on strict dotted quads: four decimal
// numbers 0-255 of one to three digits, nothing else before, between or
// after.
namespace wifi_ap {

bool parseIP(const std::string& text, int& a, int& b, int& c, int& d);
std::string makeIP(int a, int b, int c, int d);
bool isValidIP(const std::string& text);
// Start and end in the gateway's /24, above the gateway's last number, in
// order, and both within 1-254.
bool validateRange(const std::string& gateway, const std::string& start, const std::string& end);
// start := gateway + 1 and end := gateway + 50 within the /24 (at most
// .254); both unchanged when the gateway is no address.
void updateRangeByApip(const std::string& gateway, std::string& start, std::string& end);

}  // namespace wifi_ap

class PageWifiAP : public PageSet {
public:
    PageWifiAP(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name);
    ~PageWifiAP() override;

    void createParts() override;
    // The stored settings and the hotspot's state.
    void onLoad() override;

    void wMButton1_clk_cb(uint16_t code, zel::LvEvent event);  // back
    void wMButton2_clk_cb(uint16_t code, zel::LvEvent event);  // hotspot on/off
    void wMText1_vch_cb(uint16_t code, zel::LvEvent event);    // name checked
    void wMText2_vch_cb(uint16_t code, zel::LvEvent event);    // password checked
    void wMText3_vch_cb(uint16_t code, zel::LvEvent event);    // gateway checked, range recomputed
    void wMText4_vch_cb(uint16_t code, zel::LvEvent event);    // first address kept in range
    void wMText6_vch_cb(uint16_t code, zel::LvEvent event);    // last address kept in range
    // Replies are not followed.
    void onRcvMsg(std::string reply);

    zel::ZELPanel* wMPanel1 = nullptr;
    zel::ZELTextArea* wMText1 = nullptr;  // name
    zel::ZELLabel* wMLabel2 = nullptr;
    zel::ZELTextArea* wMText2 = nullptr;  // password
    zel::ZELLabel* wMLabel3 = nullptr;
    zel::ZELLabel* wMLabel4 = nullptr;
    zel::ZELTextArea* wMText3 = nullptr;  // gateway
    zel::ZELTextArea* wMText6 = nullptr;  // last address handed out
    zel::ZELLabel* wMLabel7 = nullptr;
    zel::ZELLabel* wMLabel5 = nullptr;
    zel::ZELTextArea* wMText4 = nullptr;  // first address handed out
    zel::ZELButton* wMButton2 = nullptr;
    zel::ZELLabel* wMLabel6 = nullptr;
    zel::ZELPanel* wMPanel2 = nullptr;
    zel::ZELDropdown* wMDropdown1 = nullptr;  // lease time
    zel::ZELLed* wMLed1 = nullptr;
    zel::ZELLabel* wMLabel8 = nullptr;
    zel::ZELLabel* title = nullptr;
    zel::ZELButton* wMButton1 = nullptr;
    bool apOn = false;
    // Whether the field checked last passed.
    bool inputValid = true;

private:
    enum class Field { Name, Password, Gateway };
    // Checks one field, colours its border; the failure's message, empty
    // when it passes.
    std::string check(Field field);
    void rangeEdited(zel::ZELTextArea* edited);
    void setHotspot(bool on);
    bool store();
    zel::ZELTextArea* field(int x, int y, const std::string& text, const std::string& placeholder, int imeMode,
                            int padTop, void (PageWifiAP::*handler)(uint16_t, zel::LvEvent));
};
