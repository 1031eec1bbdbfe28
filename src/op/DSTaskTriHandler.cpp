#include "op/DSTaskTriHandler.h"

#include "base/IVariable.h"
#include "core/ZelLooper.h"
#include "core/ZelSignal.h"
#include "core/ZelTask.h"
#include "op/internal/Console.h"
#include "op/internal/SampleTaskState.h"
#include "util/DateUtil.h"
#include "util/StringUtil.h"

namespace zel {
namespace op {

using util::StringUtil;

std::mutex DSTaskTriHandler::mtxTrigger;

DSTaskTriHandler::DSTaskTriHandler(IRuntime* runtime) : DSTaskBaseHandler(runtime) {}

DSTaskTriHandler::~DSTaskTriHandler() {
    shutdown();
    // Also drops the captured changes still queued.
    if (triVar) triVar->changed.disconnect(this, &DSTaskTriHandler::captureChange);
}

void DSTaskTriHandler::start(int delayS) {
    const bool starting = startAfter(delayS, [this] {
        // Watched before the task shows as running: a change made by whoever
        // saw it running is an edge, not missed. Changes captured meanwhile
        // are evaluated on this thread after this returns.
        if (triVar) {
            lastTriValue = static_cast<uint8_t>(StringUtil::safeStoi(triVar->toStr(0)));
            triVar->changed.connect(this, &DSTaskTriHandler::captureChange, CONNECT_DIRECT);
        }
        state_.store(kRunning);
        connectPauseAndClear(true);
    });
    if (!starting) return;
    std::shared_ptr<internal::SampleTaskState> state = sharedPtr();
    internal::SampleTaskState::spawn(state, [state, this] {
        for (;;) {
            if (state->saverWait.wait(std::chrono::seconds(60)) == internal::StopWaiter::kStopped) return;
            bool ok = true;
            if (!state->whileAlive([&] { ok = saveToDB(); })) return;
            if (!ok) internal::consoleLine("[zel sample]saveToDB fail in Trigger Sample.");
        }
    });
}

void DSTaskTriHandler::captureChange(ZelObject* sender, IVariable* var) {
    // The task's own write-back is no change to evaluate.
    if (!var || sender == static_cast<ZelObject*>(this)) return;
    const std::string text = var->toStr(0);
    const uint64_t at = util::DateUtil::getMsTimeStamp2();
    eventLooper()->enqueue(makeZelTask(zelOwnerOf(this), [this, sender, text, at] { evaluate(sender, text, at); }));
}

void DSTaskTriHandler::onDataChanged(ZelObject* sender, IVariable* var) {
    if (!var) return;
    evaluate(sender, var->toStr(0), util::DateUtil::getMsTimeStamp2());
}

void DSTaskTriHandler::evaluate(ZelObject* sender, const std::string& text, uint64_t at) {
    if (!triVar || sender == static_cast<ZelObject*>(this) || state() == kCreated) return;
    std::lock_guard<std::mutex> lk(mtxTrigger);
    const int v = StringUtil::safeStoi(text);
    const uint8_t last = lastTriValue;
    // Paused: no row, but the last value follows, so a resume invents no edge.
    bool edge = false;
    if (state() == kRunning) {
        switch (triMode) {
        case 0:
            edge = last == 0 && v == 1;
            break;
        case 1:
            edge = last == 1 && v == 0;
            break;
        case 2:
            edge = (last == 0 && v == 1) || (last == 1 && v == 0);
            break;
        default:
            break;
        }
    }
    lastTriValue = static_cast<uint8_t>(v);
    if (!edge) return;
    std::string shown = text;
    if (invert) {
        // Comes back with this task as the sender and is ignored. An
        // internal variable shows the written value at once, and the row
        // shows it too; a device variable keeps the value that triggered
        // until the device reports back.
        triVar->setWith(this, v <= 0 ? "1" : "0");
        lastTriValue = v <= 0 ? 1 : 0;
        shown = triVar->toStr(0);
    }
    takeRow(at, triVar->getName(), shown);
    if (unsavedRows() >= kEarlySaveRows) shared().saverWait.wake();
}

}  // namespace op
}  // namespace zel
