#pragma once
// A one-shot background job. The job runs on the worker's own thread; when
// it has returned, the worker's completion hook runs on the application's
// user-interface thread and the application then deletes the worker. A job
// that throws ends there: one ERR line with the worker's id, and the
// completion follows as for any other job.
//
//     (new AsynWorker(app))->invoke(job)->onFinished(hook)->start();
//
// A worker started without a hook (or without an application) is never
// deleted by the application: its creator owns it and deletes it once the
// job has ended (the destructor waits for the thread). Workers may be
// created on any thread (the user-interface thread, a ticker); `app` is
// normally getRuntime()->getAppInstance(std::this_thread::get_id()).
#include <functional>
#include <memory>

#include "base/IAsynWorker.h"
#include "core/ZelObject.h"
#include "core/ZelThread.h"

namespace zel {

class AsynWorker;
class HmiAppBase;

class AsynWorkerThread : public ZelThread {
public:
    explicit AsynWorkerThread(AsynWorker* worker);
    ~AsynWorkerThread() override;
    // Runs the job, reports completion and returns false: one pass only.
    bool threadRun() override;

private:
    AsynWorker* const worker_;
};

class AsynWorker : public ZelObject, public IAsynWorker {
public:
    // Takes a fresh id. With a null `app` no hook can be registered.
    explicit AsynWorker(HmiAppBase* app);
    // Takes back its hook if it never ran, waits until the worker's thread
    // has ended, then frees the job.
    ~AsynWorker() override;

    // Sets the job (an empty function keeps the current one). Refused with
    // a WARN once the worker has started.
    IAsynWorker* invoke(std::function<void()> job) override;
    // Registers the hook with the application, replacing an earlier one.
    // Empty functions are ignored; refused with a WARN without an
    // application or once the worker has started (the job might already
    // have finished).
    IAsynWorker* onFinished(std::function<void()> hook) override;
    // Starts the job's thread: 1; 0 with a WARN when already started.
    int start() override;
    // The worker's id: 1 for the first worker of the process, then counting up.
    int flag() override;

private:
    friend class AsynWorkerThread;
    void runJob();

    struct Record;
    std::unique_ptr<Record> d_;
};

}  // namespace zel
