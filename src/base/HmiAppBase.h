#pragma once
// Base of the project application. The project derives from it, overrides
// the start-up hooks and buildPage, registers its command windows, creates
// the object with `new` on the thread that is to run the user interface and
// calls init() there:
//
//     int main() {
//         auto* app = new MyApp();   // registers command windows in its constructor
//         app->init();               // returns after quit(); app is deleted by then
//         return 0;
//     }
//
// init() brings the system up and runs the user-interface loop: the due
// tasks of the thread's looper (at most 20 ms of them and of waiting, so a
// task due later never holds the loop), then one pass of the graphics pump,
// until quit(). The application deletes itself when the loop ends (or at once
// when quit() is called while init() is not running); the caller must not
// use it after quit().
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/IApplication.h"
#include "core/ZelObject.h"

namespace zel {

class HmiAppBase;

namespace base {
namespace internal {
class WorkerHooks;
// How many completion hooks `app` holds that have not run yet.
std::size_t pendingWorkerHooks(const HmiAppBase& app);
}  // namespace internal
}  // namespace base

class IAsynWorker;
class IDeviceManager;
class IFontManager;
class IPageManager;
class IVarManager;
class IVariable;
class ZELPage;

class HmiAppBase : public ZelObject, public IApplication {
public:
    // Opens the default database and creates the missing system tables,
    // takes `runtime` (null: getRuntime()), makes the page manager and hands
    // it to the runtime, registers itself as the calling thread's
    // application and subscribes to worker completions ("$resvint0").
    explicit HmiAppBase(IRuntime* runtime = nullptr);

    void init() override;
    // Calls onSuspend() / onResume(); nothing else.
    void suspend() override;
    void resume() override;
    // Calls onQuit() and clears the run flag; the loop ends after its
    // current pass. A second call does nothing. Called on another thread it
    // is handed to the user-interface thread and runs there within a pass.
    void quit() override;
    IRuntime* getRuntime() override { return runtime_; }

    // Start-up and state hooks; the bodies do nothing.
    virtual void construct() {}
    virtual void onInit() {}
    virtual void onReady() {}
    virtual void onSuspend() {}
    virtual void onResume() {}
    virtual void onQuit() {}

    // Registers the completion hook of `worker`, replacing the one it
    // registered before. The hook is code of the page (or other object)
    // whose code registers it: it does not run once that one is closed or
    // gone. Any thread.
    virtual void fucHook(IAsynWorker* worker, std::function<void()> hook);
    // Completion slot of "$resvint0": runs the hook of every finished worker
    // in the order they finished and deletes those workers; finished workers
    // without a hook are left to their creators.
    virtual void onDataChanged(ZelObject* sender, IVariable* var);

    // Gives every registered, typed, savable variable named in S_CFG the
    // value stored there. Without a default database nothing changes.
    void loadValue();
    // Stores `page` into `slot` and appends it to the command windows, which
    // this application's init() builds in registration order (a window
    // deleted meanwhile is left out). A null page changes nothing.
    void regCmdWindow(ZELPage*& slot, ZELPage* page);
    // The page that text areas open as their number pad.
    void regNumPadPage(const std::string& id);
    // One round of the calling thread's looper (at most 20 ms of waiting),
    // for a host that drives the loop itself; 1.
    int onThreadRun();

protected:
    // Delete through quit() or by the end of init(), never directly.
    ~HmiAppBase() override;

    IPageManager* mPageMgr = nullptr;
    IDeviceManager* mDvcMgr = nullptr;
    IVarManager* mVarMgr = nullptr;
    IFontManager* mFntMgr = nullptr;

private:
    IRuntime* runtime_ = nullptr;
    std::atomic<bool> running_{true};
    bool inInit_ = false;
    // Set while onDataChanged runs hooks: a quit() from a hook outside
    // init() leaves the deletion to onDataChanged.
    bool dispatching_ = false;
    bool deletePending_ = false;
    const std::thread::id uiThread_;
    // Shared with the workers that registered a hook (see WorkerHooks).
    friend class AsynWorker;
    friend std::size_t base::internal::pendingWorkerHooks(const HmiAppBase& app);
    std::shared_ptr<base::internal::WorkerHooks> hooks_;
    // The command windows registered with this application.
    std::vector<ZELPage*> cmdWins_;
};

class HmiAppBaseHelper {
public:
    // The registered command windows of the applications alive, in
    // registration order. A window leaves it when it is destroyed, the
    // windows of an application when the application goes. Read it on a
    // user-interface thread while no other application registers.
    static std::vector<ZELPage*> mCmdWins;
    // Takes a destroyed window out of the list.
    static void forget(ZELPage* page);
};

}  // namespace zel
