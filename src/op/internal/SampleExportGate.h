#pragma once
// Runs at the start of the sample export's job, after it marked itself
// running; tests install a gate that holds the job there. None by default.
#include <functional>

namespace zel {
namespace op {
namespace internal {

// Returns the gate installed before (empty: none).
std::function<void()> installSampleExportGate(std::function<void()> gate);

}  // namespace internal
}  // namespace op
}  // namespace zel
