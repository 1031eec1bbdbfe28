#include "wifi_pages_demo.h"

#include <cstdio>
#include <string>
#include <utility>

#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "base/SysMsg.h"
#include "core/ZelLooper.h"
#include "core/ZelObject.h"
#include "core/ZelTask.h"
#include "lvgl.h"
#include "misc/EnvVar.h"
#include "pages/PageWifi.h"
#include "pages/PageWifiAP.h"
#include "sysservice_demo.h"
#include "util/KVUtil.h"
#include "visible_demo.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELTextArea.h"

namespace demo {

namespace {

// Listens after the page, so the page has handled a reply when it arrives
// here.
struct WifiReplyRx : zel::ZelObject {
    void onRcvMsg(std::string reply) {
        std::vector<zel::KV_Str_Str> f;
        if (!zel::SysMsg::readReply(reply, "wifi", f) || zel::util::KVUtil::getVal(f, "t") != "open") return;
        zel::SysMsg::unlisten(this, &WifiReplyRx::onRcvMsg);
        // After the rest of what the service sent with it.
        zel::ZelLooper::currentLooper()->enqueue(zel::makeZelTask(this, [this] { finish(); }));
    }
    void finish() {
        if (!clicked) {
            std::printf("tour: the service's answer was handled before the state button's step ended\n");
            countProblem();
        }
        zel::IPageManager* pm = runtime->getIPageMgr();
        auto* page = dynamic_cast<PageWifi*>(pm->getPage("$PageWifi"));
        const std::string status = page ? page->statusLabel->getText() : std::string("(page gone)");
        std::printf("tour: Wi-Fi page after the service's reply: status \"%s\", Wi-Fi %s\n", status.c_str(),
                    page && page->wifiOn ? "on" : "off");
        const bool wifiOk = page && page->wifiOn && page->pendingBox == nullptr &&
                            (status == "WIFI打开" || status == "已打开");
        pm->close("$PageWifi");
        auto* ap = dynamic_cast<PageWifiAP*>(pm->open("$PageWifiAP", 0, nullptr));
        if (ap)
            std::printf("tour: hotspot page: gateway %s, addresses %s to %s\n", ap->wMText3->getText().c_str(),
                        ap->wMText4->getText().c_str(), ap->wMText6->getText().c_str());
        pm->close("$PageWifiAP");
        const bool ok = wifiOk && ap;
        std::printf("tour: Wi-Fi pages %s\n", ok ? "done" : "FAILED");
        if (!ok) countProblem();
        std::function<void()> next = std::move(done);
        // Deleted by a task of its own: this call is one of its members.
        zel::ZelLooper::currentLooper()->enqueue(zel::makeZelTask(nullptr, [this] { delete this; }));
        if (next) next();
    }
    zel::IRuntime* runtime = nullptr;
    std::function<void()> done;
    // Set once the click step is through.
    bool clicked = false;
};

}  // namespace

void showWifiPages(zel::IRuntime* runtime, std::function<void()> done) {
    zel::IPageManager* pm = runtime->getIPageMgr();
    zel::misc::EnvVar::writeVar("e_uwifi", "1");
    auto* page = dynamic_cast<PageWifi*>(pm->open("$PageWifi", 0, nullptr));
    if (!page) {
        std::printf("tour: the Wi-Fi page did not open\n");
        countProblem();
        if (done) done();
        return;
    }
    auto* rx = new WifiReplyRx();
    rx->runtime = runtime;
    rx->done = std::move(done);
    zel::SysMsg::listen(rx, &WifiReplyRx::onRcvMsg);
    // The click alone, without settling the loop as send() does: the
    // service may answer before the queue is empty, and the answer's own
    // step (finish() above) closes and frees this page and goes on to the
    // next pages, which must not run inside this one. The page's click
    // handler only asks the service, so the page is still here; the loop
    // delivers the answer once this step has returned.
    lv_event_send(page->wMButton6->getObj(), LV_EVENT_CLICKED, nullptr);
    std::printf("tour: Wi-Fi page: state button pressed, status \"%s\"\n", page->statusLabel->getText().c_str());
    rx->clicked = true;
}

}  // namespace demo
