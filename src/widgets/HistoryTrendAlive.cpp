/*
 * Keeps the names of living trends in one set and runs callbacks under the mutex that guards it. A
 * thread removing a name therefore waits until a running callback has ended, and no callback for
 * that name starts afterwards unless it is registered again.
 */
#include "widgets/HistoryTrendAlive.h"

#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "base/internal/VarMgrBase.h"
#include "core/AnyMessage.h"

namespace zel {

namespace {

// Never freed: workers may ask while the process exits.
std::mutex& mtxHistoryTrendAlive() {
    static auto* m = new std::mutex();
    return *m;
}

// Use the returned set only with the mutex held.
std::set<std::string>& historyTrendAlive() {
    static auto* s = new std::set<std::string>();
    return *s;
}

}  // namespace

void setHistoryTrendAlive(const std::string& name, bool alive) {
    std::lock_guard<std::mutex> lk(mtxHistoryTrendAlive());
    if (alive)
        historyTrendAlive().insert(name);
    else
        historyTrendAlive().erase(name);
}

bool runHistoryTrendIfAlive(const std::string& name, const std::function<void()>& fn) {
    std::lock_guard<std::mutex> lk(mtxHistoryTrendAlive());
    if (!fn || historyTrendAlive().count(name) == 0) return false;
    fn();
    return true;
}

bool postHistoryTrendDataIfAlive(IRuntime*, const std::string& name, HistoryTrendResult& result) {
    VarMgrBase* vm = VarMgrBase::getInstance();
    if (!vm) return false;
    return runHistoryTrendIfAlive(name, [&] {
        // The move happens only for a registered name; otherwise the caller's result stays
        // untouched.
        vm->messageSignals(name).emit(std::make_shared<AnyMessage>(std::move(result)));
    });
}

}  // namespace zel
