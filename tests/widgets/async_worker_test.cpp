// test-labels: threads
// The periodic worker when its action throws, and deleted in each of its
// states, inside a headless application (the loop's end reaches the
// finish handler through it). Each lifecycle runs in a child process: the
// runtime is process-wide.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/AppTestSupport.h"
#include "base/AsynWorker.h"
#include "support/TestSupport.h"
#include "util/Debug.h"
#include "widgets/ZELAsyncWorker.h"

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
