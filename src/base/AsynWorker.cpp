#include "base/AsynWorker.h"

#include <atomic>
#include <exception>

#include "base/Constants.h"
#include "base/GlobalStatic.h"
#include "base/HmiAppBase.h"
#include "base/IVarManager.h"
#include "base/internal/PageLife.h"
#include "base/internal/WorkerCompletions.h"
#include "base/internal/Wiring.h"
#include "core/ZelDispatch.h"
#include "util/Debug.h"

namespace zel {

struct AsynWorker::Record {
    std::function<void()> job;
    HmiAppBase* app = nullptr;
    // Taken at construction and never deleted, so the job can report even
    // when the application has gone meanwhile.
    IVarManager* vars = nullptr;
    int id = 0;
    // The application's hook table, once a hook is registered there.
    std::weak_ptr<base::internal::WorkerHooks> hooks;
    std::atomic<bool> started{false};
    std::unique_ptr<AsynWorkerThread> thread;
    // The page (or other object) whose code made the worker: the job and
    // the hook are its code.
    base::internal::WatchedObject opener;
    // From start() until the job has returned (on the job's thread): the
    // opener's memory waits for the job.
    std::unique_ptr<ZelDispatch::Hold> hold;
    bool skipJob = false;
};

AsynWorkerThread::AsynWorkerThread(AsynWorker* worker) : ZelThread(30), worker_(worker) {}

AsynWorkerThread::~AsynWorkerThread() { stop(); }

bool AsynWorkerThread::threadRun() {
    worker_->runJob();
    return false;
}

AsynWorker::AsynWorker(HmiAppBase* app) : ZelObject(nullptr), d_(std::make_unique<Record>()) {
    d_->app = app;
    d_->vars = base::internal::Wiring::varManager();
    d_->id = static_cast<int>(GlobalStatic::mRnd());
    d_->thread = std::make_unique<AsynWorkerThread>(this);
    d_->opener = base::internal::WatchedObject::caller();
}

AsynWorker::~AsynWorker() {
    // A hook that never ran goes with its worker: a later worker at this
    // address must not run it, nor the application call into this one.
    if (auto hooks = d_->hooks.lock()) hooks->drop(this);
    // The thread object waits for the loop to end: the job may still be
    // returning when its creator deletes the worker.
    d_->thread.reset();
    d_->job = nullptr;
}

IAsynWorker* AsynWorker::invoke(std::function<void()> job) {
    if (d_->started.load()) {
        ZLOG(2, "worker %d: invoke after start refused", d_->id);
        return this;
    }
    if (job) d_->job = std::move(job);
    return this;
}

IAsynWorker* AsynWorker::onFinished(std::function<void()> hook) {
    if (!hook) return this;
    if (!d_->app) {
        ZLOG(2, "worker %d: no application, completion hook not registered", d_->id);
        return this;
    }
    if (d_->started.load()) {
        ZLOG(2, "worker %d: onFinished after start refused", d_->id);
        return this;
    }
    // Code of the opener, run on the user-interface thread: not once the
    // opener's dispatch has ended (a page closed meanwhile) or it is gone.
    // Registered as code of nobody: the opener alone decides, so that the
    // hook of a library worker runs whatever page's code asked for it.
    const ZelDispatch::Frame nobody(nullptr);
    d_->app->fucHook(this, [opener = d_->opener, hook = std::move(hook)] { opener.run(hook); });
    d_->hooks = d_->app->hooks_;
    return this;
}

int AsynWorker::start() {
    if (d_->started.exchange(true)) {
        ZLOG(2, "worker %d: already started", d_->id);
        return 0;
    }
    if (d_->opener.object()) {
        d_->hold = std::make_unique<ZelDispatch::Hold>(d_->opener.object(), d_->opener.life());
        if (!*d_->hold) {
            // Started after the object whose code made it was destroyed.
            d_->hold.reset();
            d_->skipJob = true;
            ZLOG(2, "worker %d: the object whose code made it is gone; its job does not run", d_->id);
        }
    }
    d_->thread->start();
    return 1;
}

int AsynWorker::flag() { return d_->id; }

void AsynWorker::runJob() {
    const int id = d_->id;
    // Nothing a job throws may leave the worker's thread (it would end the
    // process): the job ends as failed, and its completion still comes.
    try {
        if (d_->job && !d_->skipJob) d_->job();
    } catch (const std::exception& e) {
        ZLOG(3, "worker %d: job failed: %s", id, e.what());
    } catch (...) {
        ZLOG(3, "worker %d: job failed with an exception of unknown type", id);
    }
    // The opener may go once the job has returned.
    d_->hold.reset();
    IVarManager* vars = d_->vars;
    // Listed before the announcement, so the application finds the id when
    // the change notification runs. After setInt the worker may be deleted
    // at any moment: only locals are used from here.
    base::internal::WorkerCompletions::push(id);
    vars->setInt(constant::SysVar::ResvInt0, id, false);
}

}  // namespace zel
