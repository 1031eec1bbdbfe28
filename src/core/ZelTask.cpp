#include "core/ZelTask.h"

namespace zel {

ZelDelayTaskPolicy::ZelDelayTaskPolicy() : due_(std::chrono::steady_clock::now()) {}

int64_t ZelDelayTaskPolicy::ttl() {
    auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(due_ - std::chrono::steady_clock::now());
    if (left.count() < 1000000) return 0;
    return static_cast<int64_t>(left.count() / 1000000);
}

void ZelDelayTaskPolicy::setTtl(std::chrono::milliseconds ms) { due_ = std::chrono::steady_clock::now() + ms; }

}  // namespace zel
