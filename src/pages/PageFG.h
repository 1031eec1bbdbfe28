#pragma once
// The 4G page, opened by the name "$PageFG": switches the mobile network on
// and off through the system service ("4G" "up" and "down"), shows the
// network name and address the service publishes in "$fgssid" and "$fgip",
// and opens the network test page. The controls work only on a device whose
// environment store enables 4G ("e_u4g" set, not "0"). While a request runs
// a waiting box without Close shows; the reply or a 30-second time-out
// closes it. User-interface thread only.
#include <cstdint>
#include <string>

#include "core/LvEvent.h"
#include "pages/PageSet.h"

namespace zel {
class IDialog;
class ZELButton;
class ZELLabel;
class ZELPanel;
class ZELSwitch;
class ZELTextArea;
class ZELTimer;
}  // namespace zel

class PageFG : public PageSet {
public:
    // How long a request may take before the page gives up waiting.
    static constexpr int kReplyTimeoutMs = 30000;
    // The environment key that enables the page's controls.
    static const char* const kEnableKey;
    // Where switching off is remembered ("0"), for the service's next start.
    static const char* const kSwitchFile;
    static const char* const kSwitchKey;

    PageFG(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name);
    ~PageFG() override;

    void createParts() override;
    // Enables the controls on a 4G device and shows the published state.
    void onLoad() override;

    void wMButton5_clk_cb(uint16_t code, zel::LvEvent event);
    void wMSwitch1_clk_cb(uint16_t code, zel::LvEvent event);
    void wMTimer1_timer_cb(uint16_t code, zel::LvEvent event);
    // A reply of the system service (a copy of its own).
    void onRcvMsg(std::string reply);

    zel::ZELLabel* wMLabel1 = nullptr;       // title
    zel::ZELButton* wMButton1 = nullptr;     // back
    zel::ZELPanel* wMPanel1 = nullptr;
    zel::ZELTextArea* wMText1 = nullptr;     // network name, display only
    zel::ZELSwitch* wMSwitch1 = nullptr;
    zel::ZELButton* wMButton5 = nullptr;     // network test
    zel::ZELLabel* wMLabel4 = nullptr;       // address and interim texts
    zel::ZELTimer* wMTimer1 = nullptr;
    // The waiting box of the running request; null when none is open.
    zel::IDialog* pendingBox = nullptr;

private:
    void startRequest(const std::string& op, const std::string& waitingText);
    void onRequestTimedOut(bool wasUp);
    void closePendingBox();
};
