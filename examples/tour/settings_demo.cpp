/*
 * Shows two independent parts of the settings: the date and time page with its synchronisation
 * switch, and the settings menu with the system information page behind its first tile. Events are
 * sent straight to the LVGL objects, whose handlers run before lv_event_send returns, so the
 * effects are checked on the very next lines without waiting for the loop.
 */
#include "settings_demo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/IPageManager.h"
#include "base/GlobalStatic.h"
#include "base/IRuntime.h"
#include "gallery_demo.h"
#include "lvgl.h"
#include "pages/PageLocTime.h"
#include "pages/PageSetting.h"
#include "pages/PageSysInfo.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELDropdown.h"
#include "widgets/ZELSwitch.h"
#include "util/IniFileUtil.h"
#include "util/internal/DevicePath.h"

namespace demo {

namespace {

// Asks for four fixed ids, so the printed order is that of this list and not the stacking order,
// and other open pages do not appear.
void printSettingsStack(zel::IPageManager* pm, const char* after) {
    std::printf("tour: pages after %s:", after);
    for (const char* id : {"home", "second", "$PageSetting", "$PageSysInfo"})
        if (pm->getPage(id)) std::printf(" [%s]", id);
    zel::ZELWidget* current = pm->getCurrentPage();
    std::printf(", current %s\n", current ? current->getId().c_str() : "none");
}

// A tap as the pointer delivers it: press, release (which flips a
// switch), click.
void tap(zel::ZELWidget* w) {
    for (lv_event_code_t code : {LV_EVENT_PRESSED, LV_EVENT_RELEASED, LV_EVENT_CLICKED})
        lv_event_send(w->getObj(), code, nullptr);
}

// Puts the stored value next to the running state, so a switch that changed only one of them shows
// up in the output. The "(not stored)" text remains if the read leaves the string untouched.
void printTimeSync(const char* after) {
    std::string stored = "(not stored)";
    zel::util::iniFileUtil::readIniValue(PageLocTime::kSwitchKey, stored, PageLocTime::kSwitchFile);
    std::printf("tour: after %s: %s = %s, rtc_sync_state %u\n", after, PageLocTime::kSwitchKey, stored.c_str(),
                static_cast<unsigned>(zel::GlobalStatic::rtc_sync_state.load()));
}

}  // namespace

// Turns synchronisation on and off again through the switch, expecting rtc_sync_state to be 1 and
// then 0. The previous device root is put back whether or not the page opened.
bool showTimePage(zel::IRuntime* runtime) {
    // The ini file goes to a device folder of the demo's own.
    char* cwd = ::getcwd(nullptr, 0);
    // From /tmp/run this gives /tmp/run/timedemo-device; if getcwd fails, ./timedemo-device.
    const std::string root = std::string(cwd ? cwd : ".") + "/timedemo-device";
    std::free(cwd);
    ::mkdir(root.c_str(), 0755);
    ::mkdir((root + "/customer").c_str(), 0755);
    ::unlink((root + "/customer/wifi.ini").c_str());  // left by an earlier run
    const std::string oldRoot = zel::util::internal::setDeviceRoot(root);

    zel::IPageManager* pm = runtime->getIPageMgr();
    auto* page = dynamic_cast<PageLocTime*>(pm->open("$PageLocTime", 0, nullptr));
    bool ok = page != nullptr;
    if (!page) {
        std::printf("tour: the date and time page did not open\n");
    } else {
        std::printf("tour: date and time page open: automatic synchronisation %s, zone %s\n",
                    page->wMSwitch1->isOn() ? "on" : "off", page->wMDropdown2->getSelectedText().c_str());
        // The first tap is expected to turn the switch on, which relies on it starting off; the
        // ini file of an earlier run was removed above for that reason.
        tap(page->wMSwitch1);
        printTimeSync("the switch turned on");
        ok = ok && zel::GlobalStatic::rtc_sync_state.load() == 1;
        // Taken between the two taps, while the switch is still on.
        writeShot("loctime-automatic");
        // Back as it was, so the rest of the demo runs without synchronising.
        tap(page->wMSwitch1);
        printTimeSync("the switch turned off");
        ok = ok && zel::GlobalStatic::rtc_sync_state.load() == 0;
        pm->close("$PageLocTime");
    }
    zel::util::internal::setDeviceRoot(oldRoot);
    return ok;
}

// True only if both pages opened and both are gone again after their close.
bool showSettingsPages(zel::IRuntime* runtime) {
    zel::IPageManager* pm = runtime->getIPageMgr();
    auto* menu = dynamic_cast<PageSetting*>(pm->open("$PageSetting", 0, nullptr));
    if (!menu) {
        std::printf("tour: the settings menu did not open\n");
        return false;
    }
    std::printf("tour: settings menu open, %zu tiles, first \"%s\"\n", menu->tiles().size(),
                menu->captions()[0]->getText().c_str());
    // A tap on the first tile, as the layer delivers it.
    lv_event_send(menu->wMButton2->getObj(), LV_EVENT_CLICKED, nullptr);
    // The tile's handler has already run, so the page it opened should be the current one; the
    // cast gives null if another page, or none, is current.
    auto* info = dynamic_cast<PageSysInfo*>(pm->getCurrentPage());
    printSettingsStack(pm, "the first tile");
    if (!info) {
        std::printf("tour: the system information page did not open\n");
        // Only the menu is closed here, because the information page never became current.
        pm->close("$PageSetting");
        return false;
    }
    std::string rows;
    for (size_t i = 0; i < PageSysInfo::kRowCount; ++i)
        rows += std::string(i ? ", " : "") + info->captions()[i]->getText() + " \"" + info->values()[i]->getText() +
                "\"";
    std::printf("tour: system information: %s\n", rows.c_str());
    // The information page was opened from the menu and lies above it, so it is closed first.
    pm->close("$PageSysInfo");
    pm->close("$PageSetting");
    printSettingsStack(pm, "closing both");
    return !pm->getPage("$PageSetting") && !pm->getPage("$PageSysInfo");
}

}  // namespace demo
