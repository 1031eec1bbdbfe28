#pragma once
// A periodic background action for project code: once started, the action
// handler is called every period (default 10 ms) on a worker thread until
// stop(); pause() and resume() hold and release it. After the loop has
// ended, the finish handler is called once on the user-interface thread.
// Both handlers get code 31 and an event whose `code` field is 31.
//
//   auto* w = new ZELAsyncWorker(rt, page, "poller");
//   w->onActionHandler(page, (LvEventHandler)&MyPage::poll);   // worker thread
//   w->onFinishHandler(page, (LvEventHandler)&MyPage::polled); // UI thread
//   w->setPeriod(500);
//   w->start();
//
// The action runs on the worker thread: it must not call the graphics layer
// (hand such work to the user-interface looper). A worker stops when the
// page it lies in is closed; an action under way when that happens finishes,
// and the page is freed only after it has returned. An action that throws ends
// the loop as stop() would: one ERR line with the worker's name, the finish
// handler as after any end, and the worker can be started again. The
// control operations are called on the user-interface thread.
#include <cstdint>
#include <memory>
#include <string>

#include "core/LvEvent.h"
#include "core/ZelObject.h"

namespace zel {

class IRuntime;
class ZELWidget;
struct ZELAsyncWorkerLoop;

class ZELAsyncWorker : public ZelObject {
public:
    // `name` names the worker in its log lines.
    ZELAsyncWorker(IRuntime* runtime, ZELWidget* parent, const std::string& name);
    // Safe in every state. A running loop is stopped and waited for (at
    // most the action in progress); the finish handler is not called.
    ~ZELAsyncWorker() override;

    // Milliseconds between actions; values below 2 are ignored.
    void setPeriod(int ms);
    // False when already running or paused, or when the calling thread has
    // no application.
    bool start();
    // Running -> paused.
    bool pause();
    // Paused -> running.
    bool resume();
    // Running or paused -> stopped: no action starts after it (one under
    // way finishes).
    bool stop();
    // 0 stopped, 1 running, 2 paused.
    int16_t status() const;

    void onActionHandler(ZelObject* receiver, LvEventHandler handler);
    void onFinishHandler(ZelObject* receiver, LvEventHandler handler);
    // Call the handler, when set, with code 31 and `value` in the event's code.
    void onAct(ZelObject* sender, uint16_t value);
    void onFinish(ZelObject* sender, uint16_t value);

private:
    std::shared_ptr<ZELAsyncWorkerLoop> loop_;
};

}  // namespace zel
