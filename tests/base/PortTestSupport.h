#pragma once
// Helpers for the byte-port tests: a ticker that never ticks by itself, so a
// test drives the port's ticks with sendTick(), and a recorder of status
// notifications.
#include <memory>
#include <mutex>
#include <vector>

#include "core/RTThreadVarOpHelper.h"
#include "core/ZelObject.h"
#include "core/ZelSignal.h"
#include "base/IVariable.h"
#include "type/TInt.h"

namespace zel_test {

// A private ticker, stopped at once: the port registers with it on open()
// and leaves it on close(), and the test ticks the port itself.
inline std::unique_ptr<zel::op::_RTThread_VarOpHelper> stoppedTicker() {
    auto t = std::make_unique<zel::op::_RTThread_VarOpHelper>("port-test", 20);
    t->stop();
    return t;
}

// Records the status value at every change notification, on the emitting
// thread.
class StatusRecorder : public zel::ZelObject {
public:
    explicit StatusRecorder(zel::data::TInt& status) : status_(status) {
        status_.changed.connect(this, &StatusRecorder::onChange, zel::CONNECT_DIRECT);
    }
    ~StatusRecorder() override { status_.changed.disconnect(this, &StatusRecorder::onChange); }
    void onChange(zel::ZelObject*, zel::IVariable*) {
        std::lock_guard<std::mutex> lk(m_);
        seen_.push_back(status_.get());
    }
    std::vector<int> seen() {
        std::lock_guard<std::mutex> lk(m_);
        return seen_;
    }

private:
    zel::data::TInt& status_;
    std::mutex m_;
    std::vector<int> seen_;
};

}  // namespace zel_test
