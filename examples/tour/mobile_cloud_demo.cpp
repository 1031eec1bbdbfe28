/*
 * Walks the 4G page through its steps from the event loop, since the replies it waits for arrive
 * through that same loop. The entry point prepares the device folder, opens the page and hands it
 * to a heap-allocated FourGSteps, whose timer calls poll. A poll takes at most one step; the last
 * step, a timeout or a vanished page leads to finish, which closes the 4G page, shows the cloud
 * page in one go and queues a task that frees everything and runs `then`.
 */
#include "mobile_cloud_demo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "core/ZelLooper.h"
#include "core/ZelObject.h"
#include "core/ZelTask.h"
#include "keys_demo.h"
#include "misc/EnvVar.h"
#include "pages/PageFG.h"
#include "pages/PageWeb.h"
#include "util/internal/DevicePath.h"
#include "util/internal/IniWrite.h"
#include "visible_demo.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELSwitch.h"
#include "widgets/ZELTextArea.h"
#include "widgets/ZELTimer.h"

namespace demo {

namespace {

// Polls the 4G page every 100 ms (its replies and refreshes arrive through
// the loop) and moves on when what it waits for is there; bounded.
struct FourGSteps : zel::ZelObject {
    enum Step { kTurnOff, kTurnOn, kReply, kRefresh };
    // Counted over the whole run, not for each step: 150 polls at 100 ms give about 15 s, and
    // polls that only wait for pendingBox count too.
    static constexpr int kMaxPolls = 150;

    // The order of the checks matters. The page pointer may outlive its object, so it is first
    // only compared with what the page manager returns now, and read through only once the two
    // match.
    void poll(uint16_t, zel::LvEvent) {
        if (finished) return;
        if (++polls > kMaxPolls) {
            std::printf("tour: 4G page FAILED: no reply or refresh in time\n");
            countProblem();
            finish();
            return;
        }
        // A window's user (or a replay) may have closed the page meanwhile.
        if (dynamic_cast<PageFG*>(runtime->getIPageMgr()->getPage("$PageFG")) != page) {
            std::printf("tour: 4G page closed meanwhile; its steps end here\n");
            finish();
            return;
        }
        if (page->pendingBox) return;  // a request is running
        switch (step) {
        case kTurnOff:
            // The switch was already put off before the timer started, so only its event is left
            // to raise.
            send(page->wMSwitch1, LV_EVENT_VALUE_CHANGED);
            step = kTurnOn;
            turnedOff = true;
            break;
        case kTurnOn:
            if (turnedOff)
                std::printf("tour: 4G page: turned off first, address label \"%s\"\n",
                            page->wMLabel4->getText().c_str());
            page->wMSwitch1->on();
            send(page->wMSwitch1, LV_EVENT_VALUE_CHANGED);
            step = kReply;
            break;
        case kReply:
            std::printf("tour: 4G page: after the reply the address label reads \"%s\"\n",
                        page->wMLabel4->getText().c_str());
            step = kRefresh;
            break;
        // Stays in this step from poll to poll until $fgip holds an address and the label shows
        // the same one. If that never happens, the poll limit or a closed page ends the wait.
        case kRefresh: {
            std::string ip;
            runtime->getIVarMgr()->getChar("$fgip", ip, false);
            if (ip.empty() || page->wMLabel4->getText() != ip) return;
            std::printf("tour: 4G page: after a refresh the address label reads \"%s\", network \"%s\"\n",
                        page->wMLabel4->getText().c_str(), page->wMText1->getText().c_str());
            finish();
            break;
        }
        }
    }
    void finish();

    zel::IRuntime* runtime = nullptr;
    PageFG* page = nullptr;
    zel::ZELTimer* timer = nullptr;
    std::function<void()> then;
    Step step = kTurnOff;
    int polls = 0;
    bool turnedOff = false;
    bool finished = false;
};

// Opens, prints and closes within one call, without waiting for the loop. A page that does not
// open is counted as a problem and not returned, so finish carries on to `then` either way.
void showCloudPage(zel::IRuntime* runtime) {
    zel::IPageManager* pm = runtime->getIPageMgr();
    auto* page = dynamic_cast<PageWeb*>(pm->open("$PageWeb", 0, nullptr));
    if (!page) {
        std::printf("tour: the cloud page did not open\n");
        countProblem();
        return;
    }
    std::printf("tour: cloud page: connection %s, server \"%s\", device \"%s\", user \"%s\", password field \"%s\"\n",
                page->wMSwitch2->isOn() ? "on" : "off", page->wMText1->getText().c_str(),
                page->wMText2->getText().c_str(), page->wMText3->getText().c_str(), page->wMText4->getText().c_str());
    pm->close("$PageWeb");
}

// Shared end for success, timeout and a closed page, so `then` is reached in all three. The
// finished flag makes a poll that still comes before the queued task return at once.
void FourGSteps::finish() {
    finished = true;
    timer->stop();
    runtime->getIPageMgr()->close("$PageFG");
    showCloudPage(runtime);
    // The timer goes after its own handler has returned.
    FourGSteps* self = this;
    zel::ZelLooper::currentLooper()->enqueue(zel::makeZelTask(nullptr, [self] {
        delete self->timer;
        // Moved into a local because the callback runs after `delete self` has destroyed the
        // member.
        std::function<void()> next = std::move(self->then);
        delete self;
        if (next) next();
    }));
}

// The fake's root as the device folder, 4G and the cloud enabled, and the
// cloud settings stored (connection off).
void prepareDevice() {
    // On Linux, getcwd with a null buffer allocates its result, hence the free, which also accepts
    // null. From /tmp/run the root becomes /tmp/run/sysroot; if getcwd fails it is ./sysroot.
    char* cwd = ::getcwd(nullptr, 0);
    const std::string root = std::string(cwd ? cwd : ".") + "/sysroot";
    std::free(cwd);
    ::mkdir(root.c_str(), 0755);
    ::mkdir((root + "/customer").c_str(), 0755);
    // Has to come before the writes below and before the pages open, so that both use this folder.
    zel::util::internal::setDeviceRoot(root);
    zel::misc::EnvVar::writeVar(PageFG::kEnableKey, "1");
    zel::misc::EnvVar::writeVar(PageWeb::kEnableKey, "1");
    for (const auto& kv : {std::pair<const char*, const char*>{"cloud:server", "mqtt.zel-demo.net"},
                           {"cloud:code", "panel-01"},
                           {"cloud:uname", "demo"},
                           {"cloud:pwd", "demo-password"},
                           {"cloud:vncpwd", "demo-vnc"},
                           {"cloud:switch", "0"}})
        zel::util::internal::writeIniValue(kv.first, kv.second, PageWeb::kConfFile, true);
}

}  // namespace

// Returns as soon as the timer is started; `then` comes later from the loop. Only when the 4G page
// does not open does `then` run before the return, and the cloud page is skipped.
void showMobileAndCloudPages(zel::IRuntime* runtime, std::function<void()> then) {
    prepareDevice();
    zel::IPageManager* pm = runtime->getIPageMgr();
    auto* page = dynamic_cast<PageFG*>(pm->open("$PageFG", 0, nullptr));
    if (!page) {
        std::printf("tour: the 4G page did not open\n");
        countProblem();
        if (then) then();
        return;
    }
    std::printf("tour: 4G page open: switch %s\n", page->wMSwitch1->isOn() ? "on" : "off");
    auto* steps = new FourGSteps();
    steps->runtime = runtime;
    steps->page = page;
    steps->then = std::move(then);
    // A switch that is already on adds the turn-off step: kTurnOff, kTurnOn, kReply, kRefresh.
    // Otherwise the run begins at kTurnOn.
    steps->step = page->wMSwitch1->isOn() ? FourGSteps::kTurnOff : FourGSteps::kTurnOn;
    if (steps->step == FourGSteps::kTurnOff) page->wMSwitch1->off();
    steps->timer = new zel::ZELTimer(runtime, nullptr, "demo_4g", false);
    steps->timer->onEventHandler(31, steps, static_cast<zel::LvEventHandler>(&FourGSteps::poll));
    steps->timer->set(100, 0, "")->start();
}

}  // namespace demo
