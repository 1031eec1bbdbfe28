#include "widgets/ZELProgressWorker.h"

#include "base/AppRuntime.h"
#include "base/AsynWorker.h"
#include "base/Constants.h"
#include "base/HmiAppBase.h"
#include "base/IDialog.h"
#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"

namespace zel {

namespace {
IRuntime* progressWorkerRuntime(HmiAppBase* app) { return app ? app->getRuntime() : getRuntime(); }

IVariable* progressWorkerVar(HmiAppBase* app, const std::string& name) {
    IRuntime* rt = progressWorkerRuntime(app);
    IVarManager* vars = rt ? rt->getIVarMgr() : nullptr;
    return vars ? vars->get(name) : nullptr;
}
}  // namespace

ZELProgressWorker::ZELProgressWorker(HmiAppBase* application, ZELWidget*, const std::string&, int mode)
    : ZelObject(nullptr), d_(new ZELProgressWorkerPrivate()) {
    d_->application = application;
    d_->job = new AsynWorker(application);
    d_->mode = mode < 0 ? 5 : mode;
    d_->alive = std::make_shared<bool>(true);
}

ZELProgressWorker::~ZELProgressWorker() {
    // Nobody else would close the box (a page deleting the worker from its
    // completion callback drops this worker's own completion delivery).
    if (IDialog* box = d_->dialog) {
        d_->dialog = nullptr;
        box->dismiss();
    }
    if (IVariable* done = completionVar()) done->changed.disconnect(this, &ZELProgressWorker::onDataChanged);
    *d_->alive = false;
    // A started job with an application is the application's: it deletes
    // it after the hook. AsynWorker's destructor waits for a running thread.
    if (!d_->started || !d_->application) delete d_->job;
    d_->job = nullptr;
    delete d_;
    d_ = nullptr;
}

IVariable* ZELProgressWorker::completionVar() const {
    return progressWorkerVar(d_->application, constant::SysVar::ResvInt0);
}

IAsynWorker* ZELProgressWorker::invoke(std::function<void()> job) {
    if (job && d_->job) d_->job->invoke(job);
    return this;
}

IAsynWorker* ZELProgressWorker::onFinished(std::function<void()> callback) {
    if (callback) d_->finished = std::move(callback);
    return this;
}

int ZELProgressWorker::start() {
    if (d_->started) return 1;
    d_->started = true;
    IRuntime* rt = progressWorkerRuntime(d_->application);
    IPageManager* pages = rt ? rt->getIPageMgr() : nullptr;
    if (IDialog* box = pages ? pages->getProgressBox("", d_->mode, "") : nullptr) {
        d_->dialog = box;
        // A box closing itself (Cancel, the countdown's end) is forgotten;
        // once the worker is gone the callback touches nothing.
        std::shared_ptr<bool> alive = d_->alive;
        ZELProgressWorkerPrivate* d = d_;
        box->onDispose([alive, d, box] {
            if (*alive && d->dialog == box) d->dialog = nullptr;
        });
        box->show();
    }
    // Listening before the job starts: a job that ends at once must still
    // close the box.
    if (IVariable* done = completionVar()) done->changed.connect(this, &ZELProgressWorker::onDataChanged, CONNECT_QUEUED);
    if (d_->application) {
        // Always a hook: the application then owns the job.
        std::function<void()> hook = d_->finished ? d_->finished : std::function<void()>([] {});
        d_->job->onFinished(std::move(hook));
    } else if (d_->finished) {
        d_->job->onFinished(d_->finished);  // refused with a WARN: no application
    }
    d_->job->start();
    return 1;
}

void ZELProgressWorker::updateProgress(int percent, const std::string& message) {
    if (percent >= 1 && percent <= 100)
        if (IVariable* rat = progressWorkerVar(d_->application, constant::SysVar::PrgressRat))
            rat->set(std::to_string(percent));
    if (!message.empty())
        if (IVariable* msg = progressWorkerVar(d_->application, constant::SysVar::PrgressMsg)) msg->set(message);
}

void ZELProgressWorker::onDataChanged(ZelObject*, IVariable*) {
    IDialog* box = d_->dialog;
    if (!box) return;
    d_->dialog = nullptr;
    box->dismiss();
}

}  // namespace zel
