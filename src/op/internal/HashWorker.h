#pragma once
// The thread the slow password hashes run on (user logins, password
// changes, the settings code), so that the user-interface thread keeps
// running while a check takes its time. One thread for the process, jobs in
// the order posted; at exit the job running is finished and the rest
// dropped (their answers would have nobody to go to).
#include <functional>
#include <memory>

#include "base/internal/PageLife.h"
#include "op/AuthMgr.h"

namespace zel {

class ZelLooper;

namespace op {
namespace internal {

// Runs `work` on the hash worker, then `apply` as a task on `home`; each is
// skipped once `ticket` is cancelled. `apply` runs as code of `asker`
// (WatchedObject::caller(): the page or box whose code asks; nobody for
// the library's own checks): not once that is closed or gone, as if the
// ticket had been cancelled.
void offThread(ZelLooper* home, const std::shared_ptr<AuthMgr::Ticket>& ticket, std::function<void()> work,
               std::function<void()> apply, const base::internal::WatchedObject& asker);

}  // namespace internal
}  // namespace op
}  // namespace zel
