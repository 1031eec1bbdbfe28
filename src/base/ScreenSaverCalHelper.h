#pragma once
// The idle timing of the screen saver and the dimmed backlight, and the
// clock system variables ($time, $hour, $hour12, $minute, $second,
// $powerontime, $worktime), ticked by the "varop" ticker. It never touches
// the screen: it sends small codes to the page manager, which acts on them
// on the user-interface thread (1 start the screen saver, 2 dim, 3 wake).
#include <cstdint>

#include "core/IVarOperate.h"
#include "core/ZelObject.h"

namespace zel {

class PageMgrBase;

namespace op {
class _RTThread_VarOpHelper;
}

class ScreenSaverCalHelper : public ZelObject, public IVarOperate {
public:
    // Registers with the "varop" ticker and moves to its thread. The period
    // is not used: the ticker's own period drives it.
    ScreenSaverCalHelper(PageMgrBase* manager, int period);
    // Internal: registers with `ticker` instead (null: with none, so the
    // caller drives sendTick itself).
    ScreenSaverCalHelper(PageMgrBase* manager, op::_RTThread_VarOpHelper* ticker);
    // Leaves the ticker first: no tick runs after it returns.
    ~ScreenSaverCalHelper() override;

    void sendEvent(uint8_t event, void* param) override;
    // `nowMs`: the ticker's local calendar milliseconds.
    void sendTick(uint64_t nowMs) override;
    int type() override { return 101; }
    int event() override { return 101; }

private:
    void updateClock();

    PageMgrBase* manager_;
    op::_RTThread_VarOpHelper* ticker_;
    uint64_t idleStamp_ = 0;
    uint64_t clockStamp_ = 0;
};

}  // namespace zel
