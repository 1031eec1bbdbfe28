#pragma once
// Where browse mode's background steps run. In use: one short-lived thread
// per step, kept so that the controller's release can join them. Tests
// install a factory that hands out a step-by-step executor instead.
#include <chrono>
#include <functional>
#include <memory>

namespace zel {
namespace widgets {
namespace internal {

class BrowseLauncher {
public:
    virtual ~BrowseLauncher() = default;
    // Runs `job` in the background.
    virtual void start(std::function<void()> job) = 0;
    // In the background: checks every 10 ms until `stop` or `ready` holds;
    // then, unless stopped, `then`.
    virtual void startWait(std::function<bool()> stop, std::function<bool()> ready, std::function<void()> then) = 0;
    // Waits for every step started so far, `bound` at most in all; false
    // when some are still running (they go on alone).
    virtual bool joinAll(std::chrono::milliseconds bound) = 0;
};

// One short-lived thread per step.
std::unique_ptr<BrowseLauncher> makeThreadLauncher();
// Threads of every thread launcher that have not ended yet.
int runningBrowseThreads();

using BrowseLauncherFactory = std::function<std::unique_ptr<BrowseLauncher>()>;
// Each new controller takes its launcher from `factory` (empty: threads).
// Returns the previous factory. User-interface thread.
BrowseLauncherFactory setBrowseLauncherFactory(BrowseLauncherFactory factory);
std::unique_ptr<BrowseLauncher> makeBrowseLauncher();

}  // namespace internal
}  // namespace widgets
}  // namespace zel
