// test-labels: threads
// The periodic worker when its action throws, and deleted in each of its
// states, inside a headless application (the loop's end reaches the
// finish handler through it). Each lifecycle runs in a child process: the
// runtime is process-wide.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/AppTestSupport.h"
#include "base/AsynWorker.h"
#include "base/HmiAppBase.h"
#include "base/IPageManager.h"
#include "base/AppRuntime.h"
#include "support/TestSupport.h"
#include "util/Debug.h"
#include "widgets/ZELAsyncWorker.h"
#include "widgets/ZELPage.h"
#include "zel_board_input.h"

using namespace zel_test;

namespace {

// An action that throws at the calls it is told (a standard exception, or
// one of another type), counting every call, and a finish handler that
// counts and then runs `then`.
class Thrower : public zel::ZelObject {
public:
    void onAction(uint16_t, zel::LvEvent) {
        const int n = ++calls;
        if (n == throwStd) throw std::runtime_error("valve jammed");
        if (n == throwOther) throw 42;
    }
    void onFinished(uint16_t, zel::LvEvent) {
        ++finishes;
        if (then) then();
    }
    void wire(zel::ZELAsyncWorker& w) {
        w.onActionHandler(this, static_cast<zel::LvEventHandler>(&Thrower::onAction));
        w.onFinishHandler(this, static_cast<zel::LvEventHandler>(&Thrower::onFinished));
        w.setPeriod(2);
    }
    std::atomic<int> calls{0};
    int finishes = 0;  // user-interface thread
    int throwStd = -1;
    int throwOther = -1;
    std::function<void()> then;
};

}  // namespace

// A throwing action ends the loop as a stop would: one ERR line naming the
// worker, the finish handler, and start() works again; also for an
// exception of another type.
TEST(ZELAsyncWorker, AThrowingActionEndsTheLoopAndTheWorkerStartsAgain) {
    runInChild([] {
        TempCwd cwd;
        zel::util::DEBUG::set(3, false);
        StdoutCapture out;
        auto* app = new TestApp();
        Thrower t;
        t.throwStd = 3;
        t.throwOther = 6;
        zel::ZELAsyncWorker* w = nullptr;
        std::vector<int> callsAtFinish;
        bool done = false;
        t.then = [&] {
            callsAtFinish.push_back(t.calls.load());
            CHILD_CHECK_EQ(w->status(), 0);
            if (t.finishes < 3) {
                CHILD_CHECK(w->start());
                CHILD_CHECK_EQ(w->status(), 1);
            }
            if (t.finishes == 3) done = true;
        };
        app->onReadyFn = [&] {
            w = new zel::ZELAsyncWorker(nullptr, nullptr, "valve");
            t.wire(*w);
            CHILD_CHECK(w->start());
        };
        // The third round runs on until the test stops it.
        quitWhen(app, [&] {
            if (t.finishes == 2 && t.calls.load() >= 8 && w->status() == 1) w->stop();
            return done;
        });
        app->init();
        CHILD_CHECK_EQ(callsAtFinish.size(), 3u);
        if (callsAtFinish.size() == 3) {
            CHILD_CHECK_EQ(callsAtFinish[0], 3);
            CHILD_CHECK_EQ(callsAtFinish[1], 6);
            CHILD_CHECK(callsAtFinish[2] >= 8);
        }
        const std::string log = out.take();
        CHILD_CHECK_EQ(occurrences(log, "async worker [valve]: the action failed, the worker stopped: valve jammed"),
                       1);
        CHILD_CHECK_EQ(occurrences(log, "async worker [valve]: the action failed with an exception of unknown type"),
                       1);
        CHILD_CHECK_EQ(occurrences(log, "async worker"), 2);
        delete w;
    });
}

// Deleting a worker is safe whatever it is doing: never started, running,
// paused, just stopped, ended by a throw with its finish still queued, and
// from inside its own finish handler. Only the last one's finish handler
// runs (nothing reaches a deleted worker).
TEST(ZELAsyncWorker, DeletedInEveryState) {
    runInChild([] {
        TempCwd cwd;
        zel::util::DEBUG::set(3, false);
        auto* app = new TestApp();
        Thrower idle, running, paused, stopped, thrown, self;
        bool begun = false;
        app->onReadyFn = [&] {
            auto make = [](Thrower& t) {
                auto* w = new zel::ZELAsyncWorker(nullptr, nullptr, "w");
                t.wire(*w);
                return w;
            };
            delete make(idle);

            zel::ZELAsyncWorker* w = make(running);
            CHILD_CHECK(w->start());
            CHILD_CHECK(waitFor([&] { return running.calls.load() > 0; }));
            delete w;

            w = make(paused);
            CHILD_CHECK(w->start());
            CHILD_CHECK(waitFor([&] { return paused.calls.load() > 0; }));
            CHILD_CHECK(w->pause());
            delete w;

            w = make(stopped);
            CHILD_CHECK(w->start());
            CHILD_CHECK(waitFor([&] { return stopped.calls.load() > 0; }));
            CHILD_CHECK(w->stop());
            delete w;

            thrown.throwStd = 1;
            w = make(thrown);
            CHILD_CHECK(w->start());
            CHILD_CHECK(waitFor([&] { return w->status() == 0; }));
            delete w;  // its finish is still queued to this thread

            self.throwStd = 2;
            w = make(self);
            self.then = [w] { delete w; };
            CHILD_CHECK(w->start());
            begun = true;
        };
        // Once the last worker has finished, a probe worker's hook shows
        // the completions queued before it have been handled.
        bool probe = false, probed = false;
        quitWhen(app, [&] {
            if (begun && self.finishes == 1 && !probe) {
                probe = true;
                (new zel::AsynWorker(app))->onFinished([&] { probed = true; })->start();
            }
            return probed;
        });
        app->init();
        for (Thrower* t : {&idle, &running, &paused, &stopped, &thrown}) CHILD_CHECK_EQ(t->finishes, 0);
        CHILD_CHECK_EQ(idle.calls.load(), 0);
        CHILD_CHECK_EQ(thrown.calls.load(), 1);
        CHILD_CHECK_EQ(self.finishes, 1);
        CHILD_CHECK_EQ(self.calls.load(), 2);
    });
}

namespace {

// What the polling page and the test share across the worker's thread.
struct PollBook {
    std::mutex m;
    std::condition_variable changed;
    std::set<const void*> live;  // the polling pages that exist
    bool inAction = false;       // an action waits for `release`
    bool release = false;
    bool closed = false;  // close() has returned
    int actions = 0;
    int lateActions = 0;  // began after close() returned
    int onFreedPage = 0;  // ran on a page that was gone
};
PollBook& pollBook() {
    static auto* b = new PollBook();
    return *b;
}

// A page that polls with a worker, as the worker's own header shows, and
// frees a member in onDispose; it never stops its worker itself.
class PollPage : public zel::ZELPage {
public:
    PollPage() : zel::ZELPage(zel::getRuntime(), -1, "poll", "") {
        std::lock_guard<std::mutex> lk(pollBook().m);
        pollBook().live.insert(this);
    }
    ~PollPage() override {
        std::lock_guard<std::mutex> lk(pollBook().m);
        pollBook().live.erase(this);
    }
    void createParts() override {
        auto* w = new zel::ZELAsyncWorker(mRuntime, this, "poller");
        w->onActionHandler(this, static_cast<zel::LvEventHandler>(&PollPage::poll));
        w->setPeriod(2);
        CHILD_CHECK(w->start());
    }
    void onDispose() override { delete[] samples_; }

    // On the worker's thread: the first action waits until the test lets
    // it go, then writes to the page.
    void poll(uint16_t, zel::LvEvent) {
        PollBook& b = pollBook();
        std::unique_lock<std::mutex> lk(b.m);
        ++b.actions;
        if (b.closed) ++b.lateActions;
        if (b.actions == 1) {
            b.inAction = true;
            b.changed.notify_all();
            if (!b.changed.wait_for(lk, std::chrono::seconds(20), [&] { return b.release; }))
                ChildChecks::get().fail("the action was never released", __FILE__, __LINE__);
            b.inAction = false;
        }
        if (b.live.count(this) == 0) ++b.onFreedPage;
        ++polls_;
    }

private:
    int* samples_ = new int[16]();
    int polls_ = 0;
};

class PollApp : public TestApp {
public:
    zel::IPage* buildPage(const std::string& name, int, zel::ZELWidget*) override {
        if (name == "poll") return new PollPage();
        return new zel::ZELPage(zel::getRuntime(), -1, "Home", "");
    }
};

}  // namespace

// A page is closed while an action of its worker is under way (the guide's
// own form of page code: a worker on the page, its action a member of the
// page). The action returns on a page that is still there: the page's
// memory goes only after it, however many passes of the loop come between;
// no action starts after the close; then the page is freed.
TEST(ZELAsyncWorker, APageClosedDuringItsWorkersActionIsFreedOnlyAfterTheActionReturned) {
    runInChild([] {
        TempCwd cwd;
        zel::util::DEBUG::set(3, false);
        StdoutCapture out;
        zel_simboard_init(800, 480, 0);
        auto* app = new PollApp();
        PollBook& b = pollBook();
        int step = 0, passes = 0;
        bool done = false;
        quitWhen(app, [&] {
            zel::IPageManager* pm = zel::getRuntime()->getIPageMgr();
            std::unique_lock<std::mutex> lk(b.m);
            switch (step) {
            case 0:
                lk.unlock();
                if (pm->open("poll", 1, nullptr)) step = 1;
                break;
            case 1:
                if (!b.inAction) break;
                lk.unlock();
                // Closed from outside the page: the action cannot end before
                // the test lets it go, whatever the close waits for.
                pm->close("poll");
                lk.lock();
                b.closed = true;
                step = 2;
                break;
            case 2:
                // Several passes, each ending with the sweep: the page stays.
                if (++passes < 5) break;
                CHILD_CHECK_EQ(b.live.size(), 1u);
                b.release = true;
                b.changed.notify_all();
                step = 3;
                break;
            case 3:
                done = !b.inAction && b.live.empty();
                break;
            }
            return done;
        });
        app->init();
        const std::string log = out.take();
        CHILD_CHECK(done);
        CHILD_CHECK_EQ(b.onFreedPage, 0);
        CHILD_CHECK_EQ(b.lateActions, 0);
        CHILD_CHECK_EQ(occurrences(log, "page poll: code of it still runs on another thread"), 1);
    });
}

namespace {

// What the page with a one-shot job and the test share across the job's
// thread.
struct JobBook {
    std::mutex m;
    std::condition_variable changed;
    std::set<const void*> live;  // the job pages that exist
    bool inJob = false;          // the job waits for `release`
    bool release = false;
    int jobs = 0;
    int hooks = 0;
    int onFreedPage = 0;  // the job or its hook ran on a page that was gone
    bool closeFirst = false;  // the page closes itself, then starts its job
    // The page hands its hook to the application itself (fucHook), not
    // through the worker.
    bool directHook = false;
};
JobBook& jobBook() {
    static auto* b = new JobBook();
    return *b;
}

// A page that loads with a one-shot background job, as the guide shows one
// (a job and a completion hook, both capturing the page), and frees a
// member in onDispose. It keeps nothing of the worker.
class JobPage : public zel::ZELPage {
public:
    JobPage() : zel::ZELPage(zel::getRuntime(), -1, "job", "") {
        std::lock_guard<std::mutex> lk(jobBook().m);
        jobBook().live.insert(this);
    }
    ~JobPage() override {
        std::lock_guard<std::mutex> lk(jobBook().m);
        jobBook().live.erase(this);
        delete[] rows_;
    }
    void createParts() override {
        zel::HmiAppBase* app = mRuntime->getAppInstance(std::this_thread::get_id());
        CHILD_CHECK(app != nullptr);
        if (jobBook().closeFirst) mRuntime->getIPageMgr()->close("job");
        auto* worker = new zel::AsynWorker(app);
        worker->invoke([this] { load(); });
        if (jobBook().directHook)
            app->fucHook(worker, [this] { show(); });
        else
            worker->onFinished([this] { show(); });
        worker->start();
    }
    void onDispose() override {
        delete[] rows_;
        rows_ = nullptr;
    }

    // On the job's thread: waits until the test lets it go, then fills the
    // page's rows.
    void load() {
        JobBook& b = jobBook();
        std::unique_lock<std::mutex> lk(b.m);
        ++b.jobs;
        b.inJob = true;
        b.changed.notify_all();
        if (!b.changed.wait_for(lk, std::chrono::seconds(20), [&] { return b.release; }))
            ChildChecks::get().fail("the job was never released", __FILE__, __LINE__);
        b.inJob = false;
        if (b.live.count(this) == 0) ++b.onFreedPage;
        loaded_ = 16;
    }
    // On the user-interface thread, once the job has returned.
    void show() {
        JobBook& b = jobBook();
        std::lock_guard<std::mutex> lk(b.m);
        ++b.hooks;
        if (b.live.count(this) == 0) ++b.onFreedPage;
        if (rows_) rows_[0] = loaded_;
    }

private:
    int* rows_ = new int[16]();
    int loaded_ = 0;
};

class JobApp : public TestApp {
public:
    zel::IPage* buildPage(const std::string& name, int, zel::ZELWidget*) override {
        if (name == "job") return new JobPage();
        return new zel::ZELPage(zel::getRuntime(), -1, "Home", "");
    }
};

}  // namespace

// A page with a one-shot job that captures it is closed while the job is
// under way, or closes itself before it starts the job (a "save" after
// close() in the same handler). The job runs, on a page that is still
// there: the page's memory goes only once it has returned, however many
// passes of the loop come between. The completion hook, code of the closed
// page, does not run, whether the page gave it to the worker or to the
// application itself; the application still deletes the worker.
TEST(AsynWorkerOfAPage, AClosedPageIsFreedOnlyOnceNoJobOfItRunsAndItsHooksDoNotRun) {
    struct Row {
        const char* what;
        bool closeFirst;
        bool directHook;
    };
    const Row rows[] = {
        {"closed while its job is under way", false, false},
        {"closes itself, then starts its job", true, false},
        {"hands its hook to the application itself, closed while its job is under way", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        runInChild([row] {
            TempCwd cwd;
            zel::util::DEBUG::set(3, false);
            StdoutCapture out;
            zel_simboard_init(800, 480, 0);
            auto* app = new JobApp();
            JobBook& b = jobBook();
            b.closeFirst = row.closeFirst;
            b.directHook = row.directHook;
            int step = 0, passes = 0;
            bool done = false;
            quitWhen(app, [&] {
                zel::IPageManager* pm = zel::getRuntime()->getIPageMgr();
                std::unique_lock<std::mutex> lk(b.m);
                switch (step) {
                case 0:
                    lk.unlock();
                    if (pm->open("job", 1, nullptr) || row.closeFirst) step = 1;
                    break;
                case 1:
                    if (!b.inJob) break;
                    lk.unlock();
                    pm->close("job");
                    step = 2;
                    break;
                case 2:
                    // Several passes, each ending with the sweep.
                    if (++passes < 5) break;
                    CHILD_CHECK_EQ(b.live.size(), 1u);
                    b.release = true;
                    b.changed.notify_all();
                    step = 3;
                    break;
                case 3:
                    done = !b.inJob && b.live.empty() && zel::base::internal::pendingWorkerHooks(*app) == 0;
                    break;
                }
                return done;
            });
            app->init();
            out.take();
            CHILD_CHECK(done);
            CHILD_CHECK_EQ(b.jobs, 1);
            CHILD_CHECK_EQ(b.hooks, 0);
            CHILD_CHECK_EQ(b.onFreedPage, 0);
        });
    }
}
