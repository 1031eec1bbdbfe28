#pragma once
// For tests that walk all the built-in pages: the list of the pages (those
// the page manager opens by their names, and the sub-pages and the cell
// editor, which the system shows on their own), each with the name the
// tests give it, and a page-test fixture in a language of the panel.
//
//   class MyWalk : public zel_test::PageWalkTest {
//   public:
//       MyWalk() : PageWalkTest(800, 480, false, "en_US") {}
//   };
//   for (const BuiltinPage& p : builtinPages()) openBuiltin(p, pm(), runtime());
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PageTestSupport.h"
#include "base/IPageManager.h"
#include "base/IRuntime.h"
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

// A page test on a panel in `language`, which the test's end turns back to
// Chinese; a cell editor left open goes too.
class PageWalkTest : public PageTest {
public:
    using PageTest::topmost;
    zel::IPageManager* pm() { return &manager(); }
    zel::IRuntime* runtime() { return kitRuntime(); }

protected:
    PageWalkTest(int w, int h, bool board, const char* language) : PageTest(w, h, board), language_(language) {}
    void SetUp() override {
        PageTest::SetUp();
        kitRuntime()->setLanguage(language_);
        pump();
    }
    void TearDown() override {
        delete CellEditor::cellEdtor;
        PageTest::TearDown();
        kitRuntime()->setLanguage("zh_CN");
    }

private:
    const char* language_;
};

}  // namespace zel_test
