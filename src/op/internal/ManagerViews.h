#pragma once
// The views the operations managers cache for the life of the process keep
// their database connection. Tests that drop the registry's connections
// between cases drop these views first, so no cached view outlives its
// connection; a sample file about to be removed has its views pointed away
// first.
#include <string>

namespace zel {
namespace db {
class IDatabase;
}
namespace op {
namespace internal {

// Deletes every view the sampling manager cached (none may be bound).
void forgetSampleViews();
// Points the sampling manager's cached views of the file `path` at
// `fallback` (they then show no rows instead of creating the file again)
// and forgets their path. Nothing when `fallback` is null.
void detachSampleViews(const std::string& path, db::IDatabase* fallback);

}  // namespace internal
}  // namespace op
}  // namespace zel
