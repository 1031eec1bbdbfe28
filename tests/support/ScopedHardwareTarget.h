#pragma once
// Runs with the hardware facade driving the target a test describes (the
// simulator or the board library) on either build; puts back the one before.
#include "misc/internal/HardwareHooks.h"

namespace zel_test {

class ScopedHardwareTarget {
public:
    explicit ScopedHardwareTarget(zel::misc::internal::HardwareTarget target)
        : before_(zel::misc::internal::selectHardwareTarget(target)) {}
    ~ScopedHardwareTarget() { zel::misc::internal::selectHardwareTarget(before_); }
    ScopedHardwareTarget(const ScopedHardwareTarget&) = delete;
    ScopedHardwareTarget& operator=(const ScopedHardwareTarget&) = delete;

private:
    zel::misc::internal::HardwareTarget before_;
};

}  // namespace zel_test
