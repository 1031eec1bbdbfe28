#include "base/internal/RuntimeSink.h"

#include <map>
#include <mutex>

#include "base/Constants.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/SysMsg.h"
#include "base/internal/AwaitedCalls.h"
#include "base/internal/Wiring.h"
#include "core/ZelLooper.h"
#include "core/ZelTask.h"

namespace zel {
namespace base {
namespace internal {

using StateValue = std::variant<int, std::string>;

struct RuntimeSink::Shared : std::enable_shared_from_this<RuntimeSink::Shared> {
    std::mutex m;
    IRuntime* runtime = nullptr;
    ZelLooper* looper = nullptr;
    // Changes made since the user-interface thread last ran a check.
    size_t unseen = 0;
    bool checkQueued = false;
    // The user-interface thread sets what was held back.
    bool draining = false;
    bool closed = false;
    // Held back: the newest value of each variable.
    std::map<std::string, StateValue> newest;

    IVarManager* vars() const {
        IVarManager* v = runtime ? runtime->getIVarMgr() : nullptr;
        return v ? v : Wiring::varManager();
    }
    void apply(const std::string& name, const StateValue& value) const {
        if (const int* n = std::get_if<int>(&value))
            vars()->setInt(name, *n, false);
        else
            vars()->setChar(name, std::get<std::string>(value), false);
    }
    // Under `m`. The check keeps the shared part alive while it is queued.
    void queueCheck() {
        checkQueued = true;
        looper->enqueue(makeZelTask<ZelCommonTaskPolicy>(nullptr, [self = shared_from_this()] { self->caughtUp(); }));
    }
    // On the user-interface thread, so everything queued before the check
    // has run: what was held back is set now.
    void caughtUp() {
        std::map<std::string, StateValue> held;
        {
            std::lock_guard<std::mutex> lk(m);
            checkQueued = false;
            unseen = 0;
            if (closed || newest.empty()) return;
            held.swap(newest);
            draining = true;
        }
        // Outside the lock: a subscriber run at once may stop the link.
        for (const auto& entry : held) apply(entry.first, entry.second);
        std::lock_guard<std::mutex> lk(m);
        draining = false;
        unseen = held.size();
        queueCheck();
    }
};

RuntimeSink::RuntimeSink(IRuntime* runtime, ZelLooper* looper) : shared_(std::make_shared<Shared>()) {
    shared_->runtime = runtime;
    shared_->looper = looper;
}

RuntimeSink::~RuntimeSink() {
    std::lock_guard<std::mutex> lk(shared_->m);
    shared_->closed = true;
    shared_->newest.clear();
}

void RuntimeSink::set(const std::string& name, StateValue value) {
    Shared& s = *shared_;
    {
        std::lock_guard<std::mutex> lk(s.m);
        if (!s.checkQueued) s.queueCheck();
        // Held back while others are, so that a variable's changes keep
        // their order.
        if (!s.newest.empty() || s.draining || s.unseen >= kMaxUnseen) {
            s.newest[name] = std::move(value);
            return;
        }
        ++s.unseen;
    }
    // Only this thread sets at once, and only while nothing is held back.
    s.apply(name, value);
}

void RuntimeSink::setText(const std::string& name, const std::string& value) { set(name, value); }

void RuntimeSink::setInt(const std::string& name, int value) { set(name, value); }

void RuntimeSink::reply(const std::string& text) {
    set(constant::SysVar::RcvMsg, text);
    SysMsg::replies().emit(text);
    // Every mailbox has it, kept as an answer where one was awaited.
    AwaitedCalls::answered(text);
}

}  // namespace internal
}  // namespace base
}  // namespace zel
