// The access tests and the demo have inside the page manager, and the
// ticker choice behind it; apart from the manager's files, which hold only
// what the product runs.
#include "base/internal/PageMgrAccess.h"

#include <mutex>

#include "base/PageMgrBase.h"
#include "base/ScreenSaverCalHelper.h"
#include "base/internal/PageMgrPrivate.h"

namespace zel {
namespace base {
namespace internal {

namespace {

// Where page managers register their screen-saver timing; tests choose
// none and tick it themselves.
struct SaverTicker {
    std::mutex mtx;
    bool chosen = false;
    op::_RTThread_VarOpHelper* ticker = nullptr;
};
SaverTicker& saverTicker() {
    static auto* t = new SaverTicker();
    return *t;
}

}  // namespace

ScreenSaverCalHelper* newScreenSaverTiming(PageMgrBase* manager) {
    SaverTicker& t = saverTicker();
    std::lock_guard<std::mutex> lk(t.mtx);
    return t.chosen ? new ScreenSaverCalHelper(manager, t.ticker) : new ScreenSaverCalHelper(manager, 1000);
}

op::_RTThread_VarOpHelper* PageMgrAccess::setScreenSaverTicker(bool chosen, op::_RTThread_VarOpHelper* ticker) {
    SaverTicker& t = saverTicker();
    std::lock_guard<std::mutex> lk(t.mtx);
    op::_RTThread_VarOpHelper* old = t.ticker;
    t.chosen = chosen;
    t.ticker = ticker;
    return old;
}

ScreenSaverCalHelper* PageMgrAccess::screenSaverHelper(PageMgrBase* manager) {
    return manager ? manager->ssHelper_ : nullptr;
}

ScreenSaverMask* PageMgrAccess::mask(PageMgrBase* manager) { return manager ? manager->mask_ : nullptr; }

IPage* PageMgrAccess::saverPage(PageMgrBase* manager) { return manager ? manager->saverPage_ : nullptr; }

uint8_t PageMgrAccess::dimLevel(PageMgrBase* manager) { return manager ? manager->dimLevel_ : 0; }

NullPageManager* standInDialogs(PageMgrBase* manager) { return manager ? manager->d_->nullDialogs.get() : nullptr; }

}  // namespace internal
}  // namespace base
}  // namespace zel
