/*
 * Takes the Wi-Fi list page from a scan to a saved connection, with the fake system service
 * answering. showWifiListPage pushes a scan, picks the first network, types its password into the
 * prompt and waits for the connection to show in a runtime variable. Packets arrive on another
 * thread, so results are awaited by running the loop and never read straight after a click.
 * fillWifiListForPicture skips all this and hands the page a scan report directly.
 */
#include "wifi_list_demo.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "keys_demo.h"
#include "pages/PagePrompt.h"
#include "pages/PageWifiTest.h"
#include "pages/internal/WifiList.h"
#include "sysservice_demo.h"
#include "util/internal/DevicePath.h"
#include "widgets/InternalUtil.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELList.h"
#include "widgets/ZELTextArea.h"
#include "zel_sysservice_fake.h"

namespace demo {

namespace {

// Empty when there is no variable manager or no such variable, so it can be polled before the
// variable exists.
std::string varText(zel::IRuntime* runtime, const char* name) {
    zel::IVarManager* vars = runtime->getIVarMgr();
    zel::IVariable* v = vars ? vars->get(name) : nullptr;
    return v ? v->toStr(0) : std::string();
}

// Runs the loop until `done` holds, at most five seconds: the service's
// packets come in on the link's thread.
template <class Done>
bool settleUntil(Done done) {
    // The steady clock keeps the limit at five seconds even if the system time is changed
    // meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The condition is tested before the time, so one that already holds returns without sleeping.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        settle();
    }
    return true;
}

PagePrompt* openPrompt() {
    lv_obj_t* screen = lv_scr_act();
    // Goes from the last child, which LVGL draws on top, down to the first. The index is unsigned,
    // so it is compared before it is lowered: three children give 2, 1, 0.
    for (uint32_t i = lv_obj_get_child_cnt(screen); i-- > 0;) {
        void* child = lv_obj_get_child(screen, static_cast<int32_t>(i));
        if (auto* p = dynamic_cast<PagePrompt*>(zel::util::InternalUtil::findWidget(child))) return p;
    }
    return nullptr;
}

// The page reads the saved networks where the fake keeps them.
PageWifiTest* openPage(zel::IPageManager* pm) {
    zel::sysfake::FakeService* fake = fakeService();
    const std::string old = zel::util::internal::setDeviceRoot(fake ? fake->root() : std::string());
    auto* page = dynamic_cast<PageWifiTest*>(pm->open("$PageWifiTest", 0, nullptr));
    // Put back whether or not the page opened, as the root is shared by the whole program.
    zel::util::internal::setDeviceRoot(old);
    return page;
}

}  // namespace

void fillWifiListForPicture(zel::ZELWidget* widget) {
    auto* page = dynamic_cast<PageWifiTest*>(widget);
    zel::sysfake::FakeService* fake = fakeService();
    if (!page || !fake) return;
    // Set before the report is handed over, so the page has the fake's saved networks at hand when
    // it handles the scan.
    page->savedListPath = fake->wifiSavedFile();
    page->onRcvMsg(fake->wifiScanReport());
    page->wMList1->setSelected(0, false);
}

bool showWifiListPage(zel::IRuntime* runtime) {
    zel::sysfake::FakeService* fake = fakeService();
    zel::IPageManager* pm = runtime->getIPageMgr();
    if (!fake) {
        std::printf("tour: Wi-Fi list page: no fake system service\n");
        return false;
    }
    PageWifiTest* page = openPage(pm);
    if (!page) {
        std::printf("tour: the Wi-Fi list page did not open\n");
        return false;
    }
    // When the push fails, && skips the wait, so five seconds are not lost on a scan that cannot
    // come.
    const bool scanned = fake->pushWifiScan() && settleUntil([&] { return page->wMList1->getOptionCount() == 3; });
    std::printf("tour: Wi-Fi list page: %d networks scanned\n", page->wMList1->getOptionCount());
    send(page->wMButton9, LV_EVENT_CLICKED);  // down: the first network
    // Copied while the page is open. A successful connection closes the page, and the name is
    // still needed for the checks.
    const std::string chosen = page->wMList1->getSelectedText();
    send(page->wMButton1, LV_EVENT_CLICKED);
    PagePrompt* prompt = openPrompt();
    // Without a prompt nothing is typed and the run fails at the end, but the remaining lines are
    // still printed.
    const bool typed = prompt && typeOnKeys(prompt->wMText1, "demo-pass-1");
    if (prompt) send(prompt->wMButton1, LV_EVENT_CLICKED);
    // From here on `page` may be gone, so the page manager is asked by name instead of using the
    // pointer.
    const bool connected = settleUntil([&] { return varText(runtime, "$wifissid") == chosen; });
    std::printf("tour: connected to \"%s\" (%s); $wifissid \"%s\"; the page %s\n", chosen.c_str(),
                typed ? "password typed on the keys" : "password NOT typed", varText(runtime, "$wifissid").c_str(),
                pm->getPage("$PageWifiTest") ? "stays open" : "closed");
    std::vector<PageWifiTest::WifiNetwork> saved;
    // Reads the file itself rather than the page, which proves that the network was really stored.
    zel::pages::internal::read_wifi_list(fake->wifiSavedFile(), saved);
    std::printf("tour: saved networks:");
    for (const auto& n : saved) std::printf(" \"%s\"", n.ssid);
    std::printf("\n");
    // The network just joined must be the last one in the file. The empty() test comes before
    // back(), which needs at least one entry.
    const bool ok = scanned && typed && connected && !pm->getPage("$PageWifiTest") && !saved.empty() &&
                    chosen == saved.back().ssid;
    std::printf("tour: Wi-Fi list page %s\n", ok ? "done" : "FAILED");
    return ok;
}

}  // namespace demo
