/*
 * Keeps the clock variables current and measures how long the device has been idle, both from
 * sendTick(). A tick first refreshes the clock when a second has passed, then compares the idle
 * time with the page manager's two limits and sends it a code when one is exceeded. The two
 * stamps, one for the clock and one for the last input, are the only state kept between ticks.
 */
#include "base/ScreenSaverCalHelper.h"

#include <ctime>

#include "base/Constants.h"
#include "base/IVarManager.h"
#include "base/PageMgrBase.h"
#include "base/internal/Wiring.h"
#include "core/RTThreadVarOpHelper.h"
#include "util/internal/ClockSource.h"

namespace zel {

using constant::SysVar;

ScreenSaverCalHelper::ScreenSaverCalHelper(PageMgrBase* manager, int)
    : ScreenSaverCalHelper(manager, &op::_RTThread_VarOpHelper::VarOpHelperThreadInstance()) {}

ScreenSaverCalHelper::ScreenSaverCalHelper(PageMgrBase* manager, op::_RTThread_VarOpHelper* ticker)
    : ZelObject(nullptr), manager_(manager), ticker_(ticker) {
    if (!ticker_) return;
    ticker_->put(this);
    moveToThread(ticker_);
}

ScreenSaverCalHelper::~ScreenSaverCalHelper() {
    if (ticker_) ticker_->remove(this);
}

void ScreenSaverCalHelper::sendEvent(uint8_t, void*) {}

void ScreenSaverCalHelper::updateClock() {
    IVarManager* vars = base::internal::Wiring::varManager();
    // One reading serves all the variables, so they describe the same second.
    const int64_t secs = util::internal::ClockSource::wallNowSeconds();
    vars->setLong(SysVar::Now, secs, false);
    struct tm local {};
    if (util::internal::ClockSource::localTime(secs, &local)) {
        vars->setInt(SysVar::Hour, local.tm_hour, false);
        // Gives 0 to 11: hour 11 stays 11, 12 becomes 0 and 23 becomes 11.
        vars->setInt(SysVar::Hour12, local.tm_hour <= 11 ? local.tm_hour : local.tm_hour - 12, false);
        vars->setInt(SysVar::Minute, local.tm_min, false);
        vars->setInt(SysVar::Second, local.tm_sec, false);
    }
    long long powerOn = 0;
    vars->getLong(SysVar::PoweronTime, powerOn, false);
    // Zero means not recorded yet: the first update stores the start, and later ones write the
    // seconds since then. A start of 1000 and a time of 1060 give 60.
    if (powerOn == 0) {
        vars->setLong(SysVar::PoweronTime, secs, false);
    } else {
        vars->setInt(SysVar::WorkTime, static_cast<int32_t>(secs - powerOn), false);
    }
}

void ScreenSaverCalHelper::sendTick(uint64_t now) {
    // The subtraction is unsigned: a clock set back from 6000 to 5000 wraps to a huge difference,
    // so the variables are refreshed at once instead of waiting for the old time to return.
    if (now - clockStamp_ > 999) {
        updateClock();
        clockStamp_ = now;
    }
    if (!manager_) return;
    const int timeout = manager_->getScreenSaverTimeout();
    const int holding = manager_->getBackLightHoldingTime();
    if (timeout <= 0 && holding <= 0) return;
    if (idleStamp_ == 0) {
        idleStamp_ = now;
        manager_->sendScreenSaverCode(3);
        return;
    }
    // Signed 32-bit arithmetic gives the right distance across a wrap of the low word (4294967000
    // to 704 is 1000) and a negative one when the clock goes back.
    const int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(idleStamp_));
    if (elapsed > 999) {
        if (manager_->getEvdevInput()) {
            idleStamp_ = now;
            manager_->sendScreenSaverCode(3);
        } else {
            // Limits are in seconds, the idle time in milliseconds: a timeout of 60 sends the code
            // at 60001, not at 60000. The product is 64-bit so that a large timeout cannot
            // overflow.
            if (manager_->getScreenSaverStatus() == 0 && timeout > 0 && int64_t(timeout) * 1000 < elapsed)
                manager_->sendScreenSaverCode(1);
            if (manager_->getBackligthStatus() == 0 && holding > 0 && int64_t(holding) * 1000 < elapsed)
                manager_->sendScreenSaverCode(2);
        }
        manager_->notifyEvdevInput(true);
    } else if (elapsed < 0) {
        // The clock went back: the idle time starts again from here.
        idleStamp_ = now;
    }
}

}  // namespace zel
