#pragma once
// What a thread reads under a sampling task's live-table lock: the table of
// the very task it locked, even when a load replaced the tasks meanwhile.
#include <functional>
#include <string>

namespace zel {
namespace data {
class TTable;
}
namespace op {
namespace internal {

// The live table of the periodic task whose live-table lock the newest
// SampleMgr::lock(id) not yet released took (the lock belongs to the id, not
// to a thread); null when there is none or that lock found no periodic task
// (or no table yet).
data::TTable* heldLiveTable(const std::string& id);

// Runs `read` on the live table of the triggered task `id` under its
// live-table mutex (SampleMgr::lock covers periodic tasks only); false, not
// running it, when no triggered task has the id or it has no table yet.
bool readTriggeredLiveTable(const std::string& id, const std::function<void(data::TTable&)>& read);

}  // namespace internal
}  // namespace op
}  // namespace zel
