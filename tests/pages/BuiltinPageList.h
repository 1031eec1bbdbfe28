#pragma once
// The built-in pages, for tests that walk them all: the pages the page
// manager opens by their names, and the sub-pages and the cell editor, which
// the system shows on their own. Each has the name the tests give it.
//
//   for (const BuiltinPage& p : builtinPages()) openBuiltin(p, &manager(), kitRuntime());
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/IPageManager.h"
#include "pages/CellEditor.h"
#include "pages/PageUserAdd.h"
#include "pages/PageUserAuth.h"

namespace zel_test {

struct BuiltinPage {
    const char* name;
    const char* openName;                // by the page manager; null: shown on its own
    void (*showOwn)(zel::IRuntime* rt);  // the others
};

template <class P>
void showBuiltin(zel::IRuntime* rt) {
    (new P(rt, nullptr, ""))->show();
}

inline const std::vector<BuiltinPage>& builtinPages() {
    static const std::vector<BuiltinPage> pages = {
        {"SettingsMenu", "$PageSetting", nullptr},
        {"SystemInformation", "$PageSysInfo", nullptr},
        {"DateAndTime", "$PageLocTime", nullptr},
        {"Backlight", "$PageBacklight", nullptr},
        {"SerialTest", "$PageSerial", nullptr},
        {"Ethernet", "$PageIP", nullptr},
        {"Wifi", "$PageWifi", nullptr},
        {"WifiList", "$PageWifiTest", nullptr},
        {"Hotspot", "$PageWifiAP", nullptr},
        {"Mobile", "$PageFG", nullptr},
        {"Cloud", "$PageWeb", nullptr},
        {"NetworkTest", "$PageNetTest", nullptr},
        {"Users", "$PageUserInfo", nullptr},
        {"UserAdd", nullptr, &showBuiltin<PageUserAdd>},
        {"UserRights", nullptr, &showBuiltin<PageUserAuth>},
        {"Ota", "$PageOTA", nullptr},
        {"Files", "$PageFile", nullptr},
        {"SettingsPassword", "$PageCode", nullptr},
        {"CellEditor", nullptr, &showBuiltin<CellEditor>},
    };
    return pages;
}

// Opens `page` as the system does.
inline void openBuiltin(const BuiltinPage& page, zel::IPageManager* pm, zel::IRuntime* rt) {
    if (page.openName) {
        ASSERT_NE(pm->open(page.openName, 0, nullptr), nullptr) << page.openName;
        return;
    }
    page.showOwn(rt);
}

}  // namespace zel_test
