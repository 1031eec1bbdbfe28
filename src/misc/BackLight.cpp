/*
 * Checks, applies and stores the display brightness and the two holding times. Each brightness
 * call asks onBoard() first: a board drives its backlight library and keeps the level under its
 * own key, while the desktop hands the level as text to the platform hook. Numbers travel through
 * EnvVar as decimal text, and nothing is cached here, so a read goes back to the store or the
 * board.
 */
#include "misc/BackLight.h"

#include <string>

#include "misc/EnvVar.h"
#include "misc/internal/HardwareHooks.h"
#include "util/Debug.h"
#include "util/StringUtil.h"
#include "util/internal/PlatformHook.h"
#include "zel_board_pwm.h"

namespace zel {
namespace misc {

namespace {

const char* const kLevelKey = "backlight_level";
// Where the board's start-up reads the level it applies.
const char* const kBoardLevelKey = "backlight";
const char* const kHoldTimeKey = "backlight_hold_time";
const char* const kHoldLevelKey = "backlight_hold_level";
const char* const kSaverTimeKey = "screensaver_hold_time";

bool validLevel(const char* what, int level) {
    if (level >= 0 && level <= 100) return true;
    ZLOG(2, "backlight: %s level %d outside 0..100 ignored", what, level);
    return false;
}

// A non-zero answer of the board becomes -1 here; on the desktop the hook's own result is passed
// on unchanged.
int apply(bool board, int level) {
    if (board) {
        if (setBackLight(level) == 0) return 0;
        ZLOG(2, "backlight: the board did not take level %d (channel not set up, or the write refused)", level);
        return -1;
    }
    using util::internal::PlatformHook;
    return util::internal::platformHook().perform(PlatformHook::kBacklight, std::to_string(level));
}

bool store(const char* key, int value) { return EnvVar::writeVar(key, std::to_string(value)); }

// Leaves `out` untouched unless the key holds a number.
bool fetch(const char* key, int& out) {
    std::string text;
    if (!EnvVar::readVar(key, text)) return false;
    int v = 0;
    if (!util::StringUtil::safeStoi(text, v)) return false;
    out = v;
    return true;
}

}  // namespace

int BackLight::setup() { return internal::onBoard() ? backlight_setup() : 0; }

int BackLight::close() { return internal::onBoard() ? backlight_close() : 0; }

int BackLight::set(int level) {
    if (!validLevel("set", level)) return -1;
    if (internal::onBoard()) {
        // A level the board refused is not stored: the next start would
        // apply a brightness nobody saw.
        if (apply(true, level) != 0) return -1;
        return store(kBoardLevelKey, level) ? 0 : -1;
    }
    // The desktop stores before it applies, so a failed write leaves the brightness as it was.
    if (!store(kLevelKey, level)) return -1;
    return apply(false, level);
}

int BackLight::get() {
    if (internal::onBoard()) return getBackLight();
    int level = 0;
    // A missing or non-numeric entry leaves the preset 0 in place.
    fetch(kLevelKey, level);
    return level;
}

int BackLight::change(int level) {
    if (!validLevel("change", level)) return -1;
    return apply(internal::onBoard(), level);
}

int BackLight::setBackLightHoldingTime(int time, int level) {
    return store(kHoldTimeKey, time) && store(kHoldLevelKey, level) ? 0 : -1;
}

int BackLight::getBackLightHoldingTime(int& time, int& level) {
    // Both keys are read into copies first. With a time of 60 stored but no level, the result is
    // -1 and the caller keeps both of its presets, not the new time beside its own level.
    int t = time, l = level;
    if (!fetch(kHoldTimeKey, t) || !fetch(kHoldLevelKey, l)) return -1;
    time = t;
    level = l;
    return 0;
}

int BackLight::setScreenSaverHoldingTime(int time) { return store(kSaverTimeKey, time) ? 0 : -1; }

int BackLight::getScreenSaverHoldingTime(int& time) { return fetch(kSaverTimeKey, time) ? 0 : -1; }

}  // namespace misc
}  // namespace zel
