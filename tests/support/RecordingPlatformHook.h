#pragma once
// A platform hook that records every request as "request|argument" and
// answers 0 (done) without acting. Requests come on the thread that makes
// them; read `requests` once they are made.
#include <string>
#include <vector>

#include "util/internal/PlatformHook.h"

namespace zel_test {

class RecordingPlatformHook final : public zel::util::internal::PlatformHook {
public:
    int perform(const std::string& request, const std::string& argument) override {
        requests.push_back(request + "|" + argument);
        return 0;
    }
    std::vector<std::string> requests;
};

}  // namespace zel_test
