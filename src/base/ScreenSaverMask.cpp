/*
 * Lays a click-catching page over the whole screen, see-through until setBacklight() darkens it; a
 * click is handed to the page manager.
 */
#include "base/ScreenSaverMask.h"

#include "base/PageMgrBase.h"
#include "util/Util.h"
#include "widgets/ZELStyle.h"

namespace zel {

ScreenSaverMask::ScreenSaverMask(IRuntime* runtime, ZELWidget*) : ZELPage(runtime, 0, "sm", "") {}

void ScreenSaverMask::createParts() {
    const uint64_t size = util::Util::getScrSize();
    setSize(static_cast<int>(static_cast<uint32_t>(size)), static_cast<int>(size >> 32));
    ZELStyleHelper::attach(this, 0)->bg->setOpa(0, 0);
    onEventHandler(7, this, static_cast<LvEventHandler>(&ScreenSaverMask::onScreenClicked));
}

void ScreenSaverMask::setBacklight(int level) {
    // Level 0 is ignored too, so a veil cannot be cleared through this method.
    if (level < 1 || level > 100) return;
    ZELStyleHelper::attach(this, 0)->bg->setColor(0x000000, 0)->setOpa(level, 0);
}

void ScreenSaverMask::onScreenClicked(uint16_t, LvEvent) {
    // Keep this the last statement: the call deletes this page.
    if (auto* pm = dynamic_cast<PageMgrBase*>(mPageMgr)) pm->closeMaskScreen();
}

}  // namespace zel
