#include "op/DSTaskTriHandler.h"

#include "base/IVariable.h"
#include "core/ZelSignal.h"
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
    if (triVar) triVar->changed.disconnect(this, &DSTaskTriHandler::onDataChanged);
}

void DSTaskTriHandler::start(int delayS) {
    const bool starting = startAfter(delayS, [this] {
        state_.store(kRunning);
        if (triVar) {
            lastTriValue = static_cast<uint8_t>(StringUtil::safeStoi(triVar->toStr(0)));
            triVar->changed.connect(this, &DSTaskTriHandler::onDataChanged, CONNECT_QUEUED);
        }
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

void DSTaskTriHandler::onDataChanged(ZelObject* sender, IVariable* var) {
    if (!var || sender == static_cast<ZelObject*>(this) || state() == kCreated) return;
    std::lock_guard<std::mutex> lk(mtxTrigger);
    const int v = StringUtil::safeStoi(var->toStr(0));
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
    if (invert) {
        // Comes back with this task as the sender and is ignored above.
        var->setWith(this, v <= 0 ? "1" : "0");
        lastTriValue = v <= 0 ? 1 : 0;
    }
    takeRow(util::DateUtil::getMsTimeStamp2(), var->getName(), var->toStr(0));
    if (unsavedRows() >= kEarlySaveRows) shared().saverWait.wake();
}

}  // namespace op
}  // namespace zel
