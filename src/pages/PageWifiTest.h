#pragma once
// The Wi-Fi network list page, opened by the name "$PageWifiTest": the
// networks of the system service's last scan and the networks saved on the
// device, two screens high. Connect asks for the password in a prompt and
// sends it to the service; forget removes a saved network after a
// confirmation. The scanned list fills when the service reports a scan
// (nothing asks it to scan); the saved list is read from the device's
// saved-networks file after each scan report and on refresh.
//
// User-interface thread only; replies arrive queued, each its own copy.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/LvEvent.h"
#include "pages/PageSet.h"

namespace zel {
class IDialog;
class ZELButton;
class ZELLabel;
class ZELList;
}  // namespace zel

class PagePrompt;

class PageWifiTest : public PageSet {
public:
    // One saved network; longer names and keys are cut to 255 bytes.
    struct WifiNetwork {
        char ssid[256];
        char psk[256];
        int32_t disabled;
    };

    // The longest password the prompt takes.
    static constexpr int kMaxPasswordLength = 63;

    PageWifiTest(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name);
    // Stops listening and closes a password prompt still open.
    ~PageWifiTest() override;

    void createParts() override;

    // A reply of the system service (its text); only Wi-Fi scan reports
    // are acted on.
    void onRcvMsg(std::string reply);

    // Connects to the selected scanned network with the password held as
    // zero-terminated text in the event's user data (none: empty), then
    // closes the page. (Connect asks for the password for the network
    // selected when it asks and connects to that one.)
    void doWIFIConnect(uint16_t code, zel::LvEvent event);
    // Forgets the selected saved network (none selected: nothing; one no
    // longer saved: a message saying so).
    void ok(uint16_t code, zel::LvEvent event);

    // Connect (asks for the password), cancel, refresh, forget.
    void wMButton1_clk_cb(uint16_t code, zel::LvEvent event);
    void wMButton2_clk_cb(uint16_t code, zel::LvEvent event);
    void wMButton3_clk_cb(uint16_t code, zel::LvEvent event);
    void wMButton4_clk_cb(uint16_t code, zel::LvEvent event);
    // Up and down in the scanned list, then in the saved list.
    void wMButton8_prs_cb(uint16_t code, zel::LvEvent event);
    void wMButton9_prs_cb(uint16_t code, zel::LvEvent event);
    void wMButton10_prs_cb(uint16_t code, zel::LvEvent event);
    void wMButton11_prs_cb(uint16_t code, zel::LvEvent event);

    zel::ZELList* wMList1 = nullptr;      // scanned networks
    zel::ZELList* wMList2 = nullptr;      // saved networks
    zel::ZELLabel* wMLabel1 = nullptr;    // "available"
    zel::ZELLabel* wMLabel2 = nullptr;    // "saved"
    zel::ZELButton* wMButton1 = nullptr;  // connect
    zel::ZELButton* wMButton2 = nullptr;  // cancel, scanned part
    zel::ZELButton* wMButton5 = nullptr;  // cancel, saved part
    zel::ZELButton* wMButton3 = nullptr;  // refresh
    zel::ZELButton* wMButton4 = nullptr;  // forget
    zel::ZELButton* wMButton8 = nullptr;  // up, scanned
    zel::ZELButton* wMButton9 = nullptr;  // down, scanned
    zel::ZELButton* wMButton10 = nullptr;  // up, saved
    zel::ZELButton* wMButton11 = nullptr;  // down, saved

    std::vector<WifiNetwork> savedNetworks;
    // The saved-networks file; set when the parts are built.
    std::string savedListPath;
    // A waiting box a scan report removes (the page itself sets none).
    zel::IDialog* pendingBox = nullptr;

private:
    // Reads the saved-networks file into `savedNetworks` and the saved list;
    // false, both kept, when it cannot be read.
    bool reloadSaved();
    // The saved list from `savedNetworks`, the selected network kept.
    void showSaved();
    // The first row of `name` (empty: none); -1 when there is none.
    static int rowOfName(const std::vector<std::string>& names, const std::string& name);
    // What a connect sends for the selected scanned network; null, with a
    // message saying why, when the list is empty or nothing is selected.
    const std::string* chosenNetwork();
    // Sends the connect request for `name` and closes the page.
    void connect(const std::string& name, const std::string& password);
    // Forgets the saved network `name`, or says it is gone.
    void forget(const std::string& name);
    void closePage();
    void closePrompt();
    // The row selected in a list (-1: none), as the user or the page last
    // selected it while the row exists.
    int selectedRow(const zel::ZELList* list);
    int& rowOf(const zel::ZELList* list);
    void select(zel::ZELList* list, int row);
    void moveSelection(zel::ZELList* list, bool up);
    void onListSelected(uint16_t code, zel::LvEvent event);

    int scannedRow_ = -1;
    int savedRow_ = -1;
    // What a connect or forget of each row sends, row by row.
    std::vector<std::string> scannedNames_;
    std::vector<std::string> savedNames_;

    PagePrompt* prompt_ = nullptr;
    std::shared_ptr<bool> promptAlive_;
};
