// The page manager's screen saver as the user sees it: the codes of the
// screen-saver timing acted on, the saver page shown, the mask over it and
// the wake. Apart from the page life cycle in PageMgrBase.cpp, beside the
// mask page it drives.
#include "base/Constants.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/PageMgrBase.h"
#include "base/ScreenSaverDefault.h"
#include "base/ScreenSaverMask.h"
#include "base/internal/PageLife.h"
#include "misc/BackLight.h"
#include "util/Debug.h"

namespace zel {

void PageMgrBase::onSSndBLChanged(int code) {
    switch (code) {
    // The codes come queued from the ticker: a saver or a dimming switched
    // off since it was sent is not started.
    case 1:
        if (ssStatus_ != 0 || ssTimeout_.load() <= 0) return;
        ssStatus_ = 1;
        showScreenSaver();
        openMaskScreen();
        return;
    case 2:
        if (blStatus_ != 0 || holdTime_.load() <= 0) return;
        blStatus_ = 1;
        openMaskScreen();
        if (mask_) mask_->setBacklight(dimLevel_);
        return;
    case 3: {
        IVarManager* vars = runtime_ ? runtime_->getIVarMgr() : nullptr;
        if (vars) {
            long long now = 0;
            vars->getLong(constant::SysVar::Now, now, false);
            vars->setLong(constant::SysVar::LAST_TOUCH, now, false);
        }
        closeMaskScreen();
        return;
    }
    default:
        return;
    }
}

void PageMgrBase::showScreenSaver() {
    if (saverPage_) return;
    if (ssType_ == 0) {
        auto* page = new ScreenSaverDefault(runtime_, nullptr);
        page->createParts();
        page->refreshAll();
        saverPage_ = page;
        return;
    }
    if (ssPageName_.empty()) return;
    // Already open (the user's own page, or one below it): it stays the
    // user's. Nothing is opened, and the wake has nothing to close.
    if (firstStacked(ssPageName_)) return;
    saverPage_ = open(ssPageName_, 1, nullptr);
    if (!saverPage_) ZLOG(2, "Not found screen saver page %s", ssPageName_.c_str());
}

void PageMgrBase::openMaskScreen() {
    if (mask_) return;
    mask_ = new ScreenSaverMask(runtime_, nullptr);
    mask_->createParts();
}

void PageMgrBase::closeMaskScreen() {
    if (mask_) {
        // Its own click usually wakes the screen: retired, not deleted.
        ScreenSaverMask* mask = mask_;
        mask_ = nullptr;
        base::internal::PageLife::retireWithoutDispose(static_cast<ZELWidget*>(mask));
        if (blStatus_ == 1) {
            blStatus_ = 0;
            const int level = misc::BackLight::get();
            misc::BackLight::change(level >= 2 && level <= 100 ? level : 50);
        }
    }
    if (saverPage_) {
        IPage* page = saverPage_;
        saverPage_ = nullptr;
        if (ssType_ == 0) {
            base::internal::PageLife::retireWithoutDispose(page);
        } else if (!ssPageName_.empty() && firstStacked(ssPageName_) == page) {
            // Only the page the saver opened, while it is still the first of
            // its name on the stack: close() goes by name.
            close(ssPageName_);
        }
    }
    // Also after a project saver page that did not open: the next idle
    // period tries again.
    ssStatus_ = 0;
}

// ---- screen saver and backlight settings ------------------------------------

void PageMgrBase::setScreenSaver(const std::string& page, int type, int timeout) {
    if (type < 0 || (type != 0 && page.empty())) return;
    ssPageName_ = page;
    ssTimeout_ = static_cast<int16_t>(timeout);
    ssType_ = type != 0 ? 1 : 0;
}

void PageMgrBase::setBackLightHoldingTime(int seconds, int level) {
    holdTime_ = static_cast<int16_t>(seconds);
    dimLevel_ = static_cast<uint8_t>(level);
}

void PageMgrBase::notifyEvdevInput(bool flag) { inputSeen_.store(flag ? 0 : 1); }

bool PageMgrBase::getEvdevInput() const { return inputSeen_.load() != 0; }

uint8_t PageMgrBase::getScreenSaverStatus() { return ssStatus_; }

uint8_t PageMgrBase::getScreenSaverType() { return ssType_; }

void PageMgrBase::updateBackLightHoldingTime(int seconds, int level) {
    holdTime_ = static_cast<int16_t>(seconds < 0 ? 0 : seconds);
    dimLevel_ = static_cast<uint8_t>(level >= 1 && level <= 99 ? level : 50);
}

void PageMgrBase::updateScreenSaverTime(int seconds) { ssTimeout_ = static_cast<int16_t>(seconds); }

int PageMgrBase::getScreenSaverTimeout() const { return ssTimeout_.load(); }

int PageMgrBase::getBackLightHoldingTime() const { return holdTime_.load(); }

void PageMgrBase::setScreenSaverStatus(uint8_t status) { ssStatus_ = status; }

uint8_t PageMgrBase::getBackligthStatus() const { return blStatus_.load(); }

void PageMgrBase::setBackligthStatus(uint8_t status) { blStatus_ = status; }

void PageMgrBase::sendScreenSaverCode(int code) { ssSignal_.emit(code); }

}  // namespace zel
