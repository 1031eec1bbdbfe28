#pragma once
// Helpers for the byte-port tests: a ticker that never ticks by itself, so a
// test drives the port's ticks with sendTick(), and a recorder of status
// notifications.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "core/IVarOperate.h"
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

// A ticker client that only counts its ticks: proof that a ticker went on.
class TickCounter : public zel::IVarOperate {
public:
    void sendEvent(uint8_t, void*) override {}
    void sendTick(uint64_t) override { ticks.fetch_add(1); }
    int type() override { return 0; }
    int event() override { return 0; }
    std::atomic<int> ticks{0};
};

// A port closed by a subscriber of its own status, connected directly, so
// that close() runs inside the port's tick when the status turns `closeAt`.
// Counts the ticks that begin after that close returned.
template <class Port>
class SelfClosingPort : public Port {
public:
    explicit SelfClosingPort(int closeAt) : closer_(*this, closeAt) {}
    ~SelfClosingPort() override { closer_.detach(); }
    void sendTick(uint64_t now) override {
        if (closer_.closed.load()) ticksAfterClose.fetch_add(1);
        Port::sendTick(now);
    }
    bool closedFromTick() const { return closer_.closed.load(); }
    int closeResult() const { return closer_.result.load(); }
    std::atomic<int> ticksAfterClose{0};

private:
    struct Closer : zel::ZelObject {
        Closer(Port& p, int at) : port(p), closeAt(at) {
            port.statusVar.changed.connect(this, &Closer::on, zel::CONNECT_DIRECT);
        }
        void detach() { port.statusVar.changed.disconnect(this, &Closer::on); }
        void on(zel::ZelObject*, zel::IVariable*) {
            // close() announces 0 through this slot again.
            if (port.statusVar.get() != closeAt || done.exchange(true)) return;
            result = port.close();
            closed = true;
        }
        Port& port;
        const int closeAt;
        std::atomic<bool> done{false};
        std::atomic<bool> closed{false};
        std::atomic<int> result{-1};
    } closer_;
};

}  // namespace zel_test
