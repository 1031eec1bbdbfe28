#include "widgets/ZELAsyncWorker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "base/AppRuntime.h"
#include "base/AsynWorker.h"
#include "base/internal/WorkerCompletions.h"
#include "base/HmiAppBase.h"
#include "core/ZelDispatch.h"
#include "core/ZelHandlers.h"
#include "util/Debug.h"
#include "widgets/ZELWidget.h"

namespace zel {

// What the loop on the worker thread shares with the object; it outlives the
// object when the loop is just ending.
struct ZELAsyncWorkerLoop {
    static constexpr uint16_t kCode = 31;

    ZELAsyncWorkerLoop(std::string workerName, const ZelObject* self) : name(std::move(workerName)), key(self) {}

    const std::string name;
    // The worker, by address only: once its page (or whatever it lies
    // under) is retired, its dispatch has ended and the loop stops.
    const ZelObject* const key;
    std::atomic<int16_t> state{0};
    // Set by stop(): an action not yet under way then never starts (asked
    // together with the page's state, see act()).
    std::atomic<bool> halted{false};
    std::atomic<int> period{10};
    std::atomic<AsynWorker*> worker{nullptr};
    // User-interface thread only: the object, null once destroyed.
    ZELAsyncWorker* owner = nullptr;

    std::mutex mtx;
    std::condition_variable wake;
    bool dying = false;  // under mtx
    // One handler each; a receiver that is destroyed loses it.
    ZelHandlers action;
    ZelHandlers finish;

    // The action, on the worker thread; not once its page is closed or the
    // worker stopped. A page being closed stops the worker and then waits
    // for an action under way: ZelDispatch asks both in one step with
    // listing the action, so the action either is waited for or never runs.
    void act(uint16_t value, bool fromLoop) {
        LvEvent ev;
        ev.code = value;
        action.callAt(0, kCode, ev, fromLoop ? &halted : nullptr);
    }

    // The worker's job: an action every period until stopped. An action
    // that throws ends the loop as a stop would (said once): the worker is
    // idle again and can be started again.
    void run() {
        while (state.load() != 0) {
            const int p = period.load();
            {
                std::unique_lock<std::mutex> lk(mtx);
                wake.wait_for(lk, std::chrono::milliseconds(p > 0 ? p : 10), [this] { return dying; });
                if (dying) break;
            }
            // Stopped while it waited out its period: no further action.
            if (state.load() == 0) break;
            if (state.load() == 2) continue;
            // Its page was closed: the worker stops as by stop(). An action
            // already under way keeps the page from being freed until it
            // returns (ZelDispatch lists it).
            if (!ZelDispatch::mayRun(key)) break;
            try {
                act(kCode, true);
            } catch (const std::exception& e) {
                ZLOG(3, "async worker [%s]: the action failed, the worker stopped: %s", name.c_str(), e.what());
                break;
            } catch (...) {
                ZLOG(3, "async worker [%s]: the action failed with an exception of unknown type, the worker stopped",
                     name.c_str());
                break;
            }
        }
        state.store(0);
        worker.store(nullptr);
    }
};

ZELAsyncWorker::ZELAsyncWorker(IRuntime*, ZELWidget* parent, const std::string& name)
    : ZelObject(parent), loop_(std::make_shared<ZELAsyncWorkerLoop>(name, this)) {
    loop_->owner = this;
}

ZELAsyncWorker::~ZELAsyncWorker() {
    loop_->owner = nullptr;
    // Whoever clears the pointer first owns the ending: a loop that ended on
    // its own before (its finish hook then finds no owner), or this
    // destructor, which takes the hook back and waits for the thread. Taken
    // before the loop is woken, so a loop woken here never leaves its thread
    // to an application that may no longer be running.
    AsynWorker* w = loop_->worker.exchange(nullptr);
    {
        std::lock_guard<std::mutex> lk(loop_->mtx);
        loop_->dying = true;
    }
    loop_->wake.notify_all();
    loop_->state.store(0);
    delete w;
}

void ZELAsyncWorker::setPeriod(int ms) {
    if (ms > 1) loop_->period.store(ms);
}

bool ZELAsyncWorker::start() {
    if (loop_->state.load() != 0 || loop_->worker.load() != nullptr) return false;
    IRuntime* rt = getRuntime();
    HmiAppBase* app = rt ? rt->getAppInstance(std::this_thread::get_id()) : nullptr;
    if (!app) return false;
    loop_->halted.store(false);
    loop_->state.store(1);
    auto* w = base::internal::libraryWorker(app);
    loop_->worker.store(w);
    std::shared_ptr<ZELAsyncWorkerLoop> loop = loop_;
    w->invoke([loop] { loop->run(); })
        ->onFinished([loop] {
            if (ZELAsyncWorker* self = loop->owner) self->onFinish(self, ZELAsyncWorkerLoop::kCode);
        })
        ->start();
    return true;
}

bool ZELAsyncWorker::pause() {
    int16_t expected = 1;
    return loop_->state.compare_exchange_strong(expected, 2);
}

bool ZELAsyncWorker::resume() {
    int16_t expected = 2;
    return loop_->state.compare_exchange_strong(expected, 1);
}

bool ZELAsyncWorker::stop() {
    loop_->halted.store(true);
    int16_t s = loop_->state.load();
    while (s == 1 || s == 2) {
        if (loop_->state.compare_exchange_weak(s, 0)) return true;
    }
    return false;
}

int16_t ZELAsyncWorker::status() const { return loop_->state.load(); }

void ZELAsyncWorker::onActionHandler(ZelObject* receiver, LvEventHandler handler) {
    loop_->action.set(ZELAsyncWorkerLoop::kCode, receiver, handler);
}

void ZELAsyncWorker::onFinishHandler(ZelObject* receiver, LvEventHandler handler) {
    loop_->finish.set(ZELAsyncWorkerLoop::kCode, receiver, handler);
}

void ZELAsyncWorker::onAct(ZelObject*, uint16_t value) { loop_->act(value, false); }

void ZELAsyncWorker::onFinish(ZelObject*, uint16_t value) {
    LvEvent ev;
    ev.code = value;
    const EHandlerEntry h = loop_->finish.at(0);
    ZelDispatch::call(this, h.receiver, h.handler, ZELAsyncWorkerLoop::kCode, ev);
}

}  // namespace zel
