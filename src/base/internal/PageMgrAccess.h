#pragma once
// What tests and the demo reach inside the page manager: where its
// screen-saver timing ticks, and the pages the timing shows. Kept out of the
// manager's own files: nothing of the product uses it but the choice of
// ticker the constructor reads.
#include <cstdint>

namespace zel {

class IPage;
class PageMgrBase;
class ScreenSaverCalHelper;
class ScreenSaverMask;

namespace op {
class _RTThread_VarOpHelper;
}

namespace base {
namespace internal {

struct PageMgrAccess {
    // Page managers made from now on register their screen-saver timing
    // with `ticker` (null: with none, so the caller ticks it) when `chosen`,
    // else with the "varop" ticker. Returns the ticker chosen before.
    static op::_RTThread_VarOpHelper* setScreenSaverTicker(bool chosen, op::_RTThread_VarOpHelper* ticker);
    static ScreenSaverCalHelper* screenSaverHelper(PageMgrBase* manager);
    static ScreenSaverMask* mask(PageMgrBase* manager);
    static IPage* saverPage(PageMgrBase* manager);
    static uint8_t dimLevel(PageMgrBase* manager);
};

// For the page manager's constructor: its screen-saver timing, registered
// with the ticker setScreenSaverTicker chose (else the "varop" ticker, once a
// second).
ScreenSaverCalHelper* newScreenSaverTiming(PageMgrBase* manager);

}  // namespace internal
}  // namespace base
}  // namespace zel
