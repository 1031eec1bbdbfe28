#pragma once
// The thread of the system-service link: runs passes of its SysLink (which
// outlives it) until stopped. Every pass returns within about a second, so
// a stop is joined within ZelThread's bound.
#include "base/internal/SysLink.h"
#include "core/ZelThread.h"

namespace zel {
namespace base {
namespace internal {

class UbusHelperThread : public ZelThread {
public:
    // `link` must outlive the thread object.
    explicit UbusHelperThread(SysLink& link) : ZelThread(0), link_(link) {}

    bool threadRun() override {
        if (isRunning()) link_.pass();
        return isRunning();
    }

private:
    SysLink& link_;
};

}  // namespace internal
}  // namespace base
}  // namespace zel
