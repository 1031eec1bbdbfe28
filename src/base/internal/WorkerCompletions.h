#pragma once
// The ids of finished asynchronous workers, in the order they finished.
// A worker appends its id here before it announces completion through
// "$resvint0"; the application drains the list on the user-interface thread.
// Several workers may finish before that thread runs, and one variable can
// only hold the last id, so the list is what makes every hook run.
// Process-wide and never freed: worker threads may finish after the
// application is gone.
#include <vector>

namespace zel {
namespace base {
namespace internal {

class WorkerCompletions {
public:
    static void push(int id);
    // Every id pushed so far and not yet taken, oldest first.
    static std::vector<int> takeAll();
};

}  // namespace internal
}  // namespace base
}  // namespace zel
