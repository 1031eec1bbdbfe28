#pragma once
// A platform that records every request as "request|argument" and answers
// `answer` (0: done) without acting: the hardware facade's requests
// ("backlight|80", "beep|50", "volume|...") through the platform hook, and the
// device platform's ("reboot|", "datetime|2024-07-05 08:09:10",
// "timezone|-5"); the network is the host's on every build, read as it is
// and never changed.
// Requests come on the thread that makes them (a reboot on a thread of its
// own: join the reboot requests first); read `requests` once they are made.
#include <cstdio>
#include <string>
#include <vector>

#include "base/internal/NetworkPlatform.h"
#include "misc/internal/EthBackend.h"
#include "util/internal/PlatformHook.h"

namespace zel_test {

class RecordingPlatformHook final : public zel::util::internal::PlatformHook,
                                    public zel::base::internal::NetworkPlatform {
public:
    RecordingPlatformHook() : NetworkPlatform(zel::misc::internal::hostEthBackend()) {}
    int perform(const std::string& request, const std::string& argument) override {
        requests.push_back(request + "|" + argument);
        return answer;
    }
    int reboot() override { return perform("reboot", ""); }
    int setDateTime(int year, int month, int day, int hour, int minute, int second) override {
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
        return perform("datetime", text);
    }
    int setTimezone(int hoursEast) override { return perform("timezone", std::to_string(hoursEast)); }

    std::vector<std::string> requests;
    int answer = 0;
};

}  // namespace zel_test
