/*
 * Changes port 1 through the Ethernet page as a user would, then checks the result in three
 * places: the calls logged by the fake, the stored gateway and the page being gone after its
 * close. The fake's log is cumulative, so its length is noted before typing and only later entries
 * count.
 */
#include "network_pages_demo.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "keys_demo.h"
#include "misc/EnvVar.h"
#include "pages/PageIP.h"
#include "sysservice_demo.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELTextArea.h"

namespace demo {

bool showNetworkPages(zel::IRuntime* runtime) {
    zel::IPageManager* pm = runtime->getIPageMgr();
    auto* page = dynamic_cast<PageIP*>(pm->open("$PageIP", 0, nullptr));
    if (!page) {
        std::printf("tour: the Ethernet page did not open\n");
        return false;
    }
    std::printf("tour: Ethernet page: port 1 %s / %s gateway \"%s\", port 2 %s / %s gateway \"%s\"\n",
                page->wMText1->getText().c_str(), page->wMText2->getText().c_str(), page->wMText3->getText().c_str(),
                page->wMText4->getText().c_str(), page->wMText5->getText().c_str(), page->wMText6->getText().c_str());
    const size_t before = fakeEthCalls().size();
    page->wMText1->setTextValue("");
    page->wMText3->setTextValue("");
    // The second field is typed only if the first succeeded. The leading zeros are the point of
    // the test: 010 has to come out as decimal 10, not as octal 8.
    const bool typed = typeOnKeys(page->wMText1, "192.168.001.010") && typeOnKeys(page->wMText3, "192.168.1.1");
    send(page->wMButton4, LV_EVENT_CLICKED);
    const std::vector<std::string> all = fakeEthCalls();
    // The changes; the page also reads what it would put back on a failure.
    std::vector<std::string> calls;
    // The min keeps the start index within a log that might have become shorter; the prefix test
    // keeps only entries that begin with "set".
    for (size_t i = std::min(before, all.size()); i < all.size(); ++i)
        if (all[i].rfind("set", 0) == 0) calls.push_back(all[i]);
    std::printf("tour: port 1 typed as 192.168.001.010 %s; changes on the fake's interfaces:\n",
                typed ? "on the keys" : "FAILED on the keys");
    for (const std::string& c : calls) std::printf("tour:   %s\n", c.c_str());
    std::string stored;
    zel::misc::EnvVar::readVar("gateway", stored);
    std::printf("tour: stored gateway \"%s\"\n", stored.c_str());
    pm->close("$PageIP");
    const std::vector<std::string> wanted = {"setLocalIP eth0 192.168.1.10", "setLocalNetmask eth0 255.255.255.0",
                                             "setLocalGateway eth0 192.168.1.1"};
    const bool ok = typed && calls == wanted && stored == "192.168.1.1" && !pm->getPage("$PageIP");
    std::printf("tour: Ethernet page %s\n", ok ? "done" : "FAILED");
    return ok;
}

}  // namespace demo
