// test-labels: threads
// Asynchronous workers inside a running application: where jobs and hooks
// run, who deletes the worker, that every finished worker's hook runs once,
// in completion order, however many finish together, and that a job that
// throws ends as failed instead of ending the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/AppRuntime.h"
#include "base/AppTestSupport.h"
#include "base/AsynWorker.h"
#include "base/Constants.h"
#include "base/IVarManager.h"
#include "core/RTThreadVarOpHelper.h"
#include "support/TestSupport.h"
#include "util/Debug.h"

using namespace zel_test;

// The single-worker cases: hook after the job on the user-interface thread
// and the worker deleted after it; an empty job; a second onFinished, which
// replaces the first; a worker deleted before it started; no hook; no
// application; a worker made on a ticker thread.
TEST(AsynWorker, SingleWorkerCases) {
    runInChild([] {
        TempCwd cwd;
        auto* app = new TestApp();
        const std::thread::id ui = std::this_thread::get_id();

        std::atomic<bool> jobDone{false};
        std::thread::id jobThread, hookThread;
        bool hookSawJob = false;
        std::weak_ptr<int> sentinel;
        int hooks = 0, emptyHooks = 0, firstHook = 0, secondHook = 0, tickerHooks = 0;
        int deletedHooks = 0, replacementHooks = 0;
        std::atomic<bool> noHookJob{false}, noAppJob{false}, probeDone{false};
        zel::AsynWorker* noHook = nullptr;
        zel::AsynWorker* noApp = nullptr;
        std::thread::id tickerHookThread;

        app->onReadyFn = [&] {
            auto owned = std::make_shared<int>(7);
            sentinel = owned;
            (new zel::AsynWorker(app))
                ->invoke([&, owned] {
                    jobThread = std::this_thread::get_id();
                    jobDone = true;
                })
                ->onFinished([&] {
                    ++hooks;
                    hookThread = std::this_thread::get_id();
                    hookSawJob = jobDone.load();
                })
                ->start();

            auto* empty = new zel::AsynWorker(app);
            empty->invoke(std::function<void()>())->onFinished([&] { ++emptyHooks; });
            CHILD_CHECK_EQ(empty->start(), 1);

            (new zel::AsynWorker(app))
                ->onFinished([&] { ++firstHook; })
                ->onFinished([&] { ++secondHook; })
                ->start();

            // Given a hook, never started and deleted by its creator: its hook
            // never runs, and the next worker (often at the same address)
            // runs its own.
            delete (new zel::AsynWorker(app))->onFinished([&] { ++deletedHooks; });
            (new zel::AsynWorker(app))->onFinished([&] { ++replacementHooks; })->start();

            noHook = new zel::AsynWorker(app);
            noHook->invoke([&] { noHookJob = true; })->start();
            CHILD_CHECK_EQ(noHook->start(), 0);  // already started

            noApp = new zel::AsynWorker(nullptr);
            noApp->invoke([&] { noAppJob = true; })->onFinished([] { CHILD_CHECK(!"hook of a worker without application"); });
            noApp->start();

            // Made on the "varop" ticker, as its clients do.
            post(zel::op::_RTThread_VarOpHelper::VarOpHelperThreadInstance().looper(), [&] {
                zel::HmiAppBase* owner = zel::getRuntime()->getAppInstance(std::this_thread::get_id());
                CHILD_CHECK(owner == app);
                (new zel::AsynWorker(owner))
                    ->onFinished([&] {
                        ++tickerHooks;
                        tickerHookThread = std::this_thread::get_id();
                    })
                    ->start();
            });
        };
        bool probeStarted = false;
        quitWhen(app, [&] {
            // Once the hook-less workers have finished, a probe worker's hook
            // shows their completions have been handled too.
            if (!probeStarted && noHookJob && noAppJob) {
                probeStarted = true;
                (new zel::AsynWorker(app))->onFinished([&] { probeDone = true; })->start();
            }
            return hooks == 1 && sentinel.expired() && emptyHooks == 1 && secondHook == 1 && tickerHooks == 1 &&
                   probeDone && replacementHooks == 1;
        });
        app->init();

        CHILD_CHECK(jobThread != ui && jobThread != std::thread::id());
        CHILD_CHECK(hookThread == ui);
        CHILD_CHECK(hookSawJob);
        CHILD_CHECK(sentinel.expired());  // the job went with its worker
        CHILD_CHECK_EQ(firstHook, 0);  // replaced by the second
        CHILD_CHECK_EQ(deletedHooks, 0);
        CHILD_CHECK(tickerHookThread == ui);
        // Never deleted by the application: their creator still owns them.
        CHILD_CHECK(noHook->flag() > 0 && noApp->flag() > 0);
        delete noHook;
        delete noApp;
    });
}

// Twenty workers finish, in an order the test chooses, while the
// user-interface thread is busy; afterwards every hook runs once, in
// completion order.
TEST(AsynWorker, WorkersFinishingTogetherEachRunTheirHookInOrder) {
    runInChild([] {
        TempCwd cwd;
        constexpr int kWorkers = 20;
        auto* app = new TestApp();
        std::atomic<int> turn{-1};
        std::vector<int> releaseOrder, hookOrder;
        std::vector<int> ids(kWorkers);
        for (int i = 0; i < kWorkers; ++i) releaseOrder.push_back((i * 7) % kWorkers);  // a permutation
        app->onReadyFn = [&] {
            for (int i = 0; i < kWorkers; ++i) {
                auto* w = new zel::AsynWorker(app);
                ids[i] = w->flag();
                w->invoke([&turn, i] { CHILD_CHECK(waitFor([&] { return turn.load() == i; })); })
                    ->onFinished([&hookOrder, i] { hookOrder.push_back(i); })
                    ->start();
            }
        };
        bool released = false;
        quitWhen(app, [&] {
            if (!released) {
                released = true;
                // Blocks the loop: each worker finishes and announces itself
                // before the next is let go, and no hook can run meanwhile.
                zel::IVarManager* vars = app->getRuntime()->getIVarMgr();
                for (int i : releaseOrder) {
                    turn = i;
                    CHILD_CHECK(waitFor([&] {
                        int v = 0;
                        vars->getInt(zel::constant::SysVar::ResvInt0, v, false);
                        return v == ids[i];
                    }));
                }
            }
            return hookOrder.size() >= static_cast<size_t>(kWorkers);
        });
        app->init();
        CHILD_CHECK(hookOrder == releaseOrder);
    });
}

// Jobs that throw: each ends as failed with one ERR line naming its worker,
// its hook still runs and the worker is deleted (LSan), and the process
// lives on.
TEST(AsynWorker, AJobThatThrowsEndsAsFailed) {
    runInChild([] {
        TempCwd cwd;
        zel::util::DEBUG::set(3, true);
        auto* app = new TestApp();
        std::vector<std::string> hooks;
        std::vector<int> ids;
        StdoutCapture* out = nullptr;
        app->onReadyFn = [&] {
            out = new StdoutCapture();
            const std::vector<std::pair<std::string, std::function<void()>>> jobs = {
                {"bad_alloc", [] { throw std::bad_alloc(); }},
                {"runtime_error", [] { throw std::runtime_error("disk gone"); }},
                {"int", [] { throw 42; }},
            };
            for (const auto& j : jobs) {
                auto* w = new zel::AsynWorker(app);
                ids.push_back(w->flag());
                const std::string name = j.first;
                w->invoke(j.second)->onFinished([&hooks, name] { hooks.push_back(name); })->start();
            }
        };
        quitWhen(app, [&] { return hooks.size() == 3; });
        app->init();
        const std::string log = out ? out->take() : std::string();
        delete out;
        CHILD_CHECK_EQ(hooks.size(), 3u);
        CHILD_CHECK_EQ(occurrences(log, "ERR:"), 3);
        for (int id : ids) CHILD_CHECK_EQ(occurrences(log, "worker " + std::to_string(id) + ": job failed"), 1);
        CHILD_CHECK(log.find("disk gone") != std::string::npos);
        CHILD_CHECK(log.find("unknown type") != std::string::npos);
    });
}
