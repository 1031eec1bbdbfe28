#pragma once
// An operation that a ticker thread ticks or a widget drives.
#include <cstdint>

namespace zel {

class IVarOperate {
public:
    virtual ~IVarOperate() = default;
    virtual void sendEvent(uint8_t event, void* param) = 0;
    // Called on the ticker thread with the ticker's list mutex held; `nowMs`
    // is local calendar time in ms and may jump back when the clock is set.
    virtual void sendTick(uint64_t nowMs) = 0;
    virtual int type() = 0;
    virtual int event() = 0;
};

}  // namespace zel
