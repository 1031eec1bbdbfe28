// The system setting pages the page manager builds by name. Every row is
// installed in the wiring unit when the library loads; a row without a
// constructor is a name the page manager knows that no page answers yet
// (it then logs that it cannot find the page). Every page goes through the
// settings gate. A new page fills its row: {"$PageFoo", &openBuiltin<PageFoo>}.
#include <string>

#include "base/internal/Wiring.h"
#include "pages/PageBacklight.h"
#include "pages/PageCode.h"
#include "pages/PageFG.h"
#include "pages/PageFile.h"
#include "pages/PageIP.h"
#include "pages/PageLocTime.h"
#include "pages/PageNetTest.h"
#include "pages/PageOTA.h"
#include "pages/PageSerial.h"
#include "pages/PageSetting.h"
#include "pages/PageSysInfo.h"
#include "pages/PageWeb.h"
#include "pages/PageUserInfo.h"
#include "pages/PageWifi.h"
#include "pages/PageWifiAP.h"
#include "pages/PageWifiTest.h"
#include "pages/internal/SettingsGate.h"

namespace zel {
namespace pages {
namespace internal {

namespace {

template <class P>
PageSet* makeBuiltin(IRuntime* runtime, const std::string& name) {
    return new P(runtime, nullptr, name);
}

// The page manager's factory shape: built-in pages ignore the parent.
template <class P>
IPage* openBuiltin(IRuntime* runtime, ZELWidget*, const std::string& name) {
    return SettingsGate::open(runtime, name, &makeBuiltin<P>);
}

struct BuiltinRow {
    const char* name;
    base::internal::Wiring::BuiltinPageFactory open;
};

// In the page manager's order of names.
const BuiltinRow kBuiltinRows[] = {
    {"$PageBacklight", &openBuiltin<PageBacklight>},
    {"$PageFG", &openBuiltin<PageFG>},
    {"$PageIP", &openBuiltin<PageIP>},
    {"$PageLocTime", &openBuiltin<PageLocTime>},
    {"$PageNetTest", &openBuiltin<PageNetTest>},
    {"$PageSetting", &openBuiltin<PageSetting>},
    {"$PageSysInfo", &openBuiltin<PageSysInfo>},
    {"$PageWeb", &openBuiltin<PageWeb>},
    {"$PageWifi", &openBuiltin<PageWifi>},
    {"$PageWifiTest", &openBuiltin<PageWifiTest>},
    {"$PageOTA", &openBuiltin<PageOTA>},
    {"$PageFile", &openBuiltin<PageFile>},
    {"$PageSerial", &openBuiltin<PageSerial>},
    {"$PageUserInfo", &openBuiltin<PageUserInfo>},
    {"$PageCode", &openBuiltin<PageCode>},
    {"$PageWifiAP", &openBuiltin<PageWifiAP>},
    {"$PagePass", nullptr},
};

bool installBuiltinPages() {
    for (const BuiltinRow& row : kBuiltinRows)
        if (row.open) base::internal::Wiring::installBuiltinPage(row.name, row.open);
    return true;
}

[[maybe_unused]] const bool kBuiltinPagesInstalled = installBuiltinPages();

}  // namespace

}  // namespace internal
}  // namespace pages
}  // namespace zel
