#pragma once
// The Ethernet address page, opened by the name "$PageIP": address, netmask
// and gateway of the two ports (port 1 is "eth0", port 2 "eth1"), each
// port with its OK button, and a way on to the network test page. OK checks
// the port's three texts and, when they pass, applies their plain decimal
// form to the interface (port 1's gateway is also stored under "gateway",
// where the page reads it from) and says whether every change was made.
// The fields are filled when the page opens. User-interface thread only.
#include <string>

#include "core/LvEvent.h"
#include "pages/PageSet.h"

namespace zel {
class ZELButton;
class ZELLabel;
class ZELPanel;
class ZELTextArea;
}  // namespace zel

class PageIP : public PageSet {
public:
    PageIP(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name);
    ~PageIP() override;

    void createParts() override;
    // Fills the six fields; a value that cannot be read leaves its field
    // empty.
    void onLoad() override;

    // Port 1's and port 2's OK: check, then apply.
    void wMButton4_clk_cb(uint16_t code, zel::LvEvent event);
    void wMButton9_clk_cb(uint16_t code, zel::LvEvent event);
    // Opens the network test page.
    void wMButton7_clk_cb(uint16_t code, zel::LvEvent event);

    // True when the port's three texts pass; otherwise shows the first
    // failure, prefixed with the port's label, and records its field as
    // last focused. Port 1 means port 1, any other number port 2.
    bool regex_test(const std::string& address, const std::string& netmask, const std::string& gateway, int port);

    zel::ZELLabel* wMLabel1 = nullptr;  // title
    zel::ZELButton* wMButton3 = nullptr;  // back
    zel::ZELPanel* wMPanel1 = nullptr;
    // Port 1 (eth0) and port 2 (eth1): address, netmask, gateway.
    zel::ZELTextArea* wMText1 = nullptr;
    zel::ZELTextArea* wMText2 = nullptr;
    zel::ZELTextArea* wMText3 = nullptr;
    zel::ZELTextArea* wMText4 = nullptr;
    zel::ZELTextArea* wMText5 = nullptr;
    zel::ZELTextArea* wMText6 = nullptr;
    zel::ZELButton* wMButton4 = nullptr;
    zel::ZELButton* wMButton9 = nullptr;
    zel::ZELButton* wMButton7 = nullptr;

private:
    void apply(int port);
    zel::ZELButton* panelButton(int x, int y, const std::string& title, int released, int pressed);
};
