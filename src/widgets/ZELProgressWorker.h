#pragma once
// A background job behind a progress box. Page code gives it the job and,
// optionally, a completion callback, then starts it: the worker opens the
// page manager's progress box and closes it when a background job reports
// completion through "$resvint0" (any job's completion closes it). The job
// reports progress with updateProgress, which writes "$prgressrat" and
// "$prgressmsg".
//
//     auto* w = new ZELProgressWorker(app, page, "", 0);
//     w->invoke(job)->onFinished(done);
//     w->start();
//     ...
//     delete w;   // the page code deletes it, also from inside `done`
//
// Ownership of the job: with an application, a started job always has a
// completion hook, so the application deletes it after the hook has run;
// the worker deletes only a job that never started, or one without an
// application. The box never outlives the worker, and a box that closes
// itself (Cancel, its countdown ending) is never touched again.
// User-interface thread, except updateProgress (any thread).
#include <functional>
#include <memory>
#include <string>

#include "base/IAsynWorker.h"
#include "core/ZelObject.h"

namespace zel {

class AsynWorker;
class HmiAppBase;
class IDialog;
class IVariable;
class ZELWidget;

struct ZELProgressWorkerPrivate {
    HmiAppBase* application = nullptr;
    AsynWorker* job = nullptr;
    int32_t mode = 0;
    IDialog* dialog = nullptr;
    // Handed to the job at start(): a hook registered earlier would stay
    // keyed by a job deleted unstarted.
    std::function<void()> finished;
    // Cleared by the destructor; the box's dispose callback holds a copy.
    std::shared_ptr<bool> alive;
    bool started = false;
};

class ZELProgressWorker : public ZelObject, public IAsynWorker {
public:
    // `parent` and `id` are not used; a negative mode gives 5.
    ZELProgressWorker(HmiAppBase* application, ZELWidget* parent, const std::string& id, int mode);
    // Dismisses a box still open, stops listening for completions, and
    // deletes the job unless the application owns it.
    ~ZELProgressWorker() override;

    // A non-empty job goes to the background job.
    IAsynWorker* invoke(std::function<void()> job) override;
    // Kept until start(); a later non-empty callback replaces it.
    IAsynWorker* onFinished(std::function<void()> callback) override;
    // Opens the box, listens for completions, then starts the job: 1. A
    // second call does nothing (the job is one-shot) and returns 1.
    int start() override;
    // "$prgressrat" for 1..100, "$prgressmsg" for a non-empty message. Any
    // thread.
    virtual void updateProgress(int percent, const std::string& message);
    // A completion: the open box is forgotten and dismissed.
    virtual void onDataChanged(ZelObject* sender, IVariable* variable);

private:
    // The completion variable, or null without a runtime.
    IVariable* completionVar() const;
    ZELProgressWorkerPrivate* d_;
};

}  // namespace zel
