// The fake's default answers for the "cloud" area: "start" reports the
// connection connecting, then connected when the fake's root holds a server
// in its cloud settings and disconnected when not; "stop" disconnects.
#include <iniparser/iniparser.h>

#include "PageAnswers.h"

namespace zel {
namespace sysfake {

namespace {

// The server the settings file under `root` names; empty when none.
std::string cloudServer(const std::string& root) {
    const std::string file = root + "/customer/ucloud.conf";
    dictionary* ini = root.empty() ? nullptr : iniparser_load(file.c_str());
    if (!ini) return std::string();
    const char* server = iniparser_getstring(ini, "cloud:server", "");
    std::string out = server ? server : "";
    iniparser_freedict(ini);
    return out;
}

std::string cloudState(int state) { return R"({"$cloudstatus":)" + std::to_string(state) + "}"; }

}  // namespace

void addCloudAnswers(FakeService& fake) {
    const std::string root = fake.root();
    fake.handle("cloud", "start", [root](const Request&) {
        return std::vector<Action>{Action::state(cloudState(kCloudConnecting)),
                                   Action::state(cloudState(cloudServer(root).empty() ? kCloudDisconnected
                                                                                      : kCloudConnected))};
    });
    fake.handle("cloud", "stop",
                [](const Request&) { return std::vector<Action>{Action::state(cloudState(kCloudDisconnected))}; });
}

}  // namespace sysfake
}  // namespace zel
