/*
 * Builds a black page of screen size with one clock label bound to the time variable, so the text
 * follows the clock without a timer here. Page and label share one click handler, which does
 * nothing.
 */
#include "base/ScreenSaverDefault.h"

#include "base/Constants.h"
#include "base/IVarManager.h"
#include "util/Util.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELStyle.h"

namespace zel {

ScreenSaverDefault::ScreenSaverDefault(IRuntime* runtime, ZELWidget* parent)
    : ZELPage(runtime, parent, "screenmask", "") {}

ScreenSaverDefault::~ScreenSaverDefault() {
    delete clock_;
    clock_ = nullptr;
}

void ScreenSaverDefault::createParts() {
    // One number carries both sizes: the width in the low 32 bits, the height in the high 32.
    const uint64_t size = util::Util::getScrSize();
    const int w = static_cast<int>(static_cast<uint32_t>(size));
    const int h = static_cast<int>(size >> 32);
    setSize(w, h);
    ZELStyleHelper::attach(this, 0)->bg->setColor(0x000000, 0)->setOpa(255, 0);
    // A repeated call keeps the existing label instead of leaking it.
    if (!clock_) {
        clock_ = new ZELLabel(mRuntime, this, "");
        // On an 800 by 480 screen the label starts at 265, 143.
        clock_->setMainArg((w - 270) / 2, (h - 50) / 3, 270, 50, "", 2, 4, 30);
        clock_->setFonts(0xffffff, 20, "文泉驿微米黑", 0);
        clock_->setMainStyle(0, 0xffffff, 0xffffff, 0, 0, 0, 0);
        clock_->setFormatDate("-", ":", true, true, true, true, true, true, true);
        if (mVarMgr) clock_->bindData(mVarMgr->get(constant::SysVar::Now));
        clock_->onEventHandler(7, this, static_cast<LvEventHandler>(&ScreenSaverDefault::onScreenClicked));
    }
    onEventHandler(7, this, static_cast<LvEventHandler>(&ScreenSaverDefault::onScreenClicked));
}

void ScreenSaverDefault::onScreenClicked(uint16_t, LvEvent) {}

}  // namespace zel
