#pragma once
// The views the operations managers cache for the life of the process keep
// their database connection. Tests that drop the registry's connections
// between cases drop these views first, so no cached view outlives its
// connection.
namespace zel {
namespace op {
namespace internal {

// Deletes every view the sampling manager cached (none may be bound).
void forgetSampleViews();

}  // namespace internal
}  // namespace op
}  // namespace zel
