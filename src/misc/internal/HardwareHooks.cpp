#include "misc/internal/HardwareHooks.h"

#include <atomic>
#include <string>
#include <system_error>
#include <thread>

#include "base/IDevicePlatform.h"
#include "util/Debug.h"
#include "util/internal/PlatformHook.h"
#include "zel_assets.h"
#include "zel_board_ao.h"
#include "zel_board_pwm.h"
#include "zel_lvgl_ext.h"

namespace zel {
namespace misc {
namespace internal {

namespace {

// ---- the simulator

int platformSound(int ms) {
    // The hook an application installs may sound the host's beeper, which
    // blocks for the whole beep: each beep gets a thread of its own.
    try {
        std::thread([ms] {
            using util::internal::PlatformHook;
            util::internal::platformHook().perform(PlatformHook::kBeep, std::to_string(ms));
        }).detach();
    } catch (const std::system_error& e) {
        ZLOG(3, "beep: cannot start the beep thread: %s", e.what());
        return -1;
    }
    return 0;
}

int platformSystemVolume(unsigned value) {
    using util::internal::PlatformHook;
    return util::internal::platformHook().perform(PlatformHook::kSystemVolume, std::to_string(value));
}

int simulatedPause() { return pauseWaveSDL(); }
int simulatedResume() { return resumeWaveSDL(); }

// ---- the board

// `value` of `full` in whole percent, rounded: the board's volume scale.
int percentOf(unsigned value, unsigned full) { return static_cast<int>((value * 100u + full / 2u) / full); }

constexpr unsigned kPlayerFull = 128;
// The board's lowest level: the file starts at it and gets its own volume as
// soon as the output is up, on the board's 0-100 scale.
constexpr int kStartDb = -60;

int boardSound(int ms) { return set_beepsound(ms); }

int boardPlayWave(const char* path, int mode, int volume) {
    const int rc = zel_ao_init(path, mode > 0 ? static_cast<uint32_t>(mode) : 0u, kStartDb);
    if (rc != 0) {
        ZLOG(2, "wave player: %s not played (board answered %d)", path ? path : "(null)", rc);
        return rc;
    }
    if (volume < 0) volume = 0;
    if (zel_ao_set_volume2(percentOf(static_cast<unsigned>(volume), kPlayerFull)) != 0) {
        ZLOG(2, "wave player: %s plays, but its volume was not applied", path);
        return -1;
    }
    return 0;
}

// The board changes the player's state only when the device accepted.
int boardPause() {
    zel_ao_Pause();
    return zel_ao_getSta() == 2 ? 0 : -1;
}

int boardResume() {
    zel_ao_Resume();
    return zel_ao_getSta() == 1 ? 0 : -1;
}

int boardSystemVolume(unsigned value) { return zel_ao_set_volume2(percentOf(value & 0xFFFFu, 0xFFFFu)); }

// ---- the table in force

// -1: the build's own target.
std::atomic<int> g_target{-1};

// One atomic per field: a beep reads the sound hook while a test installs
// another table.
std::atomic<int (*)(int)> g_sound{nullptr};
std::atomic<int (*)(const char*, int, int)> g_playWave{nullptr};
std::atomic<int (*)()> g_pauseWave{nullptr};
std::atomic<int (*)()> g_resumeWave{nullptr};
std::atomic<int (*)(void (*)(void))> g_installKeyBeep{nullptr};
std::atomic<int (*)(unsigned)> g_systemVolume{nullptr};

template <class F>
F pick(const std::atomic<F>& slot, F fallback) {
    F f = slot.load(std::memory_order_acquire);
    return f ? f : fallback;
}

}  // namespace

HardwareTarget hardwareTarget() {
    const int t = g_target.load(std::memory_order_acquire);
    if (t < 0) return isDeviceBuild() ? HardwareTarget::Board : HardwareTarget::Simulator;
    return static_cast<HardwareTarget>(t);
}

HardwareTarget selectHardwareTarget(HardwareTarget target) {
    const HardwareTarget before = hardwareTarget();
    g_target.store(static_cast<int>(target), std::memory_order_release);
    return before;
}

HardwareHooks defaultHardwareHooks() {
    if (onBoard())
        return HardwareHooks{&boardSound,  &boardPlayWave,     &boardPause,
                             &boardResume, &init_beep_handler, &boardSystemVolume};
    return HardwareHooks{&platformSound,   &playWaveSDL,       &simulatedPause,
                         &simulatedResume, &init_beep_handler, &platformSystemVolume};
}

HardwareHooks hardwareHooks() {
    const HardwareHooks d = defaultHardwareHooks();
    return HardwareHooks{pick(g_sound, d.sound), pick(g_playWave, d.playWave), pick(g_pauseWave, d.pauseWave),
                         pick(g_resumeWave, d.resumeWave), pick(g_installKeyBeep, d.installKeyBeep),
                         pick(g_systemVolume, d.systemVolume)};
}

HardwareHooks installHardwareHooks(const HardwareHooks& hooks) {
    HardwareHooks before{};
    before.sound = g_sound.exchange(hooks.sound, std::memory_order_acq_rel);
    before.playWave = g_playWave.exchange(hooks.playWave, std::memory_order_acq_rel);
    before.pauseWave = g_pauseWave.exchange(hooks.pauseWave, std::memory_order_acq_rel);
    before.resumeWave = g_resumeWave.exchange(hooks.resumeWave, std::memory_order_acq_rel);
    before.installKeyBeep = g_installKeyBeep.exchange(hooks.installKeyBeep, std::memory_order_acq_rel);
    before.systemVolume = g_systemVolume.exchange(hooks.systemVolume, std::memory_order_acq_rel);
    return before;
}

}  // namespace internal
}  // namespace misc
}  // namespace zel
