// The fake's default answers for the "4G" area: the mobile network comes up
// at once with a fixed address and network name, and goes down at once.
#include "PageAnswers.h"

namespace zel {
namespace sysfake {

const char* const kFake4GAddress = "10.64.0.2";
const char* const kFake4GNetwork = "ZEL-4G";

void addFourGAnswers(FakeService& fake) {
    fake.handle("4G", "up", [](const Request&) {
        return std::vector<Action>{
            Action::reply("4G", "up", "success"),
            Action::state(std::string(R"({"$fgip":")") + kFake4GAddress + R"(","$fgssid":")" + kFake4GNetwork + "\"}"),
        };
    });
    fake.handle("4G", "down", [](const Request&) {
        return std::vector<Action>{Action::reply("4G", "down", "success"),
                                   Action::state(R"({"$fgip":"","$fgssid":""})")};
    });
}

}  // namespace sysfake
}  // namespace zel
