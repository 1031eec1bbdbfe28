/*
 * Opens the settings menu, sends its first tile a click and reads the system information page that
 * this is expected to bring up. Pages are looked up and closed by id through the page manager, the
 * later one first, and the result depends on both being gone afterwards.
 */
#include "settings_demo.h"

#include <cstdio>
#include <string>

#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "lvgl.h"
#include "pages/PageSetting.h"
#include "pages/PageSysInfo.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"

namespace demo {

namespace {

// Prints the listed ids in this fixed order, not in stacking order; the current page may be one
// outside the list.
void printSettingsStack(zel::IPageManager* pm, const char* after) {
    std::printf("demo: pages after %s:", after);
    for (const char* id : {"home", "second", "$PageSetting", "$PageSysInfo"})
        if (pm->getPage(id)) std::printf(" [%s]", id);
    zel::ZELWidget* current = pm->getCurrentPage();
    std::printf(", current %s\n", current ? current->getId().c_str() : "none");
}

}  // namespace

bool showSettingsPages(zel::IRuntime* runtime) {
    zel::IPageManager* pm = runtime->getIPageMgr();
    // The cast gives null both when nothing opened and when the page is of another type.
    auto* menu = dynamic_cast<PageSetting*>(pm->open("$PageSetting", 0, nullptr));
    if (!menu) {
        std::printf("demo: the settings menu did not open\n");
        return false;
    }
    std::printf("demo: settings menu open, %zu tiles, first \"%s\"\n", menu->tiles().size(),
                menu->captions()[0]->getText().c_str());
    // A tap on the first tile, as the layer delivers it.
    lv_event_send(menu->wMButton2->getObj(), LV_EVENT_CLICKED, nullptr);
    // lv_event_send runs the handlers before it returns, so a page opened within the click handler
    // is already current here.
    auto* info = dynamic_cast<PageSysInfo*>(pm->getCurrentPage());
    printSettingsStack(pm, "the first tile");
    if (!info) {
        std::printf("demo: the system information page did not open\n");
        pm->close("$PageSetting");
        return false;
    }
    std::string rows;
    for (size_t i = 0; i < PageSysInfo::kRowCount; ++i)
        rows += std::string(i ? ", " : "") + info->captions()[i]->getText() + " \"" + info->values()[i]->getText() +
                "\"";
    std::printf("demo: system information: %s\n", rows.c_str());
    pm->close("$PageSysInfo");
    pm->close("$PageSetting");
    printSettingsStack(pm, "closing both");
    // The row texts are printed but not compared, so they cannot fail the step.
    return !pm->getPage("$PageSetting") && !pm->getPage("$PageSysInfo");
}

}  // namespace demo
