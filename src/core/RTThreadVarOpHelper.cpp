#include "core/RTThreadVarOpHelper.h"

#include <algorithm>
#include <climits>

#include "util/Debug.h"
#include "util/Util.h"

namespace zel {
namespace op {

namespace {
uint16_t clampPeriod(const std::string& name, int period) {
    if (period >= 1 && period <= 65535) return static_cast<uint16_t>(period);
    ZLOG(2, "ticker %s: period %d out of range 1..65535, clamped", name.c_str(), period);
    return static_cast<uint16_t>(period < 1 ? 1 : 65535);
}
}  // namespace

_RTThread_VarOpHelper::_RTThread_VarOpHelper(std::string name, int period) : ZelThread(30), name_(std::move(name)) {
    setPeriod(clampPeriod(name_, period));
    start();
}

_RTThread_VarOpHelper::~_RTThread_VarOpHelper() {
    // The loop calls threadRun(), which uses this class's members.
    stop();
}

bool _RTThread_VarOpHelper::calledFromPass(const char* what) const {
    if (passThread_.load() != std::this_thread::get_id()) return false;
    ZLOG(3, "ticker %s: %s from a tick of the same ticker refused", name_.c_str(), what);
    return true;
}

int _RTThread_VarOpHelper::put(IVarOperate* op) {
    if (!op) {
        ZLOG(3, "ticker %s: put of a null operation refused", name_.c_str());
        return 0;
    }
    if (calledFromPass("put")) return 0;
    std::lock_guard<std::mutex> lk(listMtx_);
    // One registration per client: a second one would be ticked twice and
    // survive the client's single remove().
    if (std::find(ops_.begin(), ops_.end(), op) == ops_.end()) ops_.push_back(op);
    return 1;
}

int _RTThread_VarOpHelper::remove(IVarOperate* op) {
    if (calledFromPass("remove")) return 0;
    std::lock_guard<std::mutex> lk(listMtx_);
    auto it = std::find(ops_.begin(), ops_.end(), op);
    if (it == ops_.end()) return 0;
    ops_.erase(it);
    return 1;
}

bool _RTThread_VarOpHelper::threadRun() {
    std::lock_guard<std::mutex> lk(listMtx_);
    struct PassMark {
        std::atomic<std::thread::id>& mark;
        explicit PassMark(std::atomic<std::thread::id>& m) : mark(m) { mark.store(std::this_thread::get_id()); }
        ~PassMark() { mark.store(std::thread::id()); }
    } pass(passThread_);
    uint64_t now = static_cast<uint64_t>(util::Util::getCurrentTimerMS(nullptr));
    for (IVarOperate* op : ops_) op->sendTick(now);
    return true;
}

// Created on first use and never destroyed: clients use them until the
// process exits, after static destructors have run.
_RTThread_VarOpHelper& _RTThread_VarOpHelper::SampleThreadInstance() {
    static auto* t = new _RTThread_VarOpHelper("sample", 99);
    return *t;
}

_RTThread_VarOpHelper& _RTThread_VarOpHelper::VarOpHelperThreadInstance() {
    static auto* t = new _RTThread_VarOpHelper("varop", 20);
    return *t;
}

_RTThread_VarOpHelper& _RTThread_VarOpHelper::ExportSampeAndEventInstance() {
    static auto* t = new _RTThread_VarOpHelper("ExportSampeAndEvent", 1000);
    return *t;
}

namespace {
// Started while the library loads, in this order.
struct StartTickers {
    StartTickers() {
        // Loads the time zone once before any ticker runs, so the C library's
        // one-time set-up does not happen on several threads at once.
        util::Util::getCurrentTimerMS(nullptr);
        _RTThread_VarOpHelper::SampleThreadInstance();
        _RTThread_VarOpHelper::VarOpHelperThreadInstance();
        _RTThread_VarOpHelper::ExportSampeAndEventInstance();
    }
} g_startTickers;
}  // namespace

}  // namespace op
}  // namespace zel
