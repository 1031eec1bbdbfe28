#include "misc/internal/HardwareHooks.h"

#include <atomic>
#include <string>

#include "util/internal/PlatformHook.h"
#include "zel_assets.h"
#include "zel_lvgl_ext.h"

namespace zel {
namespace misc {
namespace internal {

namespace {

int platformSound(int ms) {
    using util::internal::PlatformHook;
    return util::internal::platformHook().perform(PlatformHook::kBeep, std::to_string(ms));
}

int platformSystemVolume(unsigned value) {
    using util::internal::PlatformHook;
    return util::internal::platformHook().perform(PlatformHook::kSystemVolume, std::to_string(value));
}

int boardPause() { return pauseWaveSDL(); }
int boardResume() { return resumeWaveSDL(); }

// One atomic per field: a beep thread reads the sound hook while a test
// installs another table.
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

HardwareHooks defaultHardwareHooks() {
    return HardwareHooks{&platformSound, &playWaveSDL, &boardPause, &boardResume, &init_beep_handler,
                         &platformSystemVolume};
}

HardwareHooks hardwareHooks() {
    const HardwareHooks d = defaultHardwareHooks();
    return HardwareHooks{pick(g_sound, d.sound), pick(g_playWave, d.playWave), pick(g_pauseWave, d.pauseWave),
                         pick(g_resumeWave, d.resumeWave), pick(g_installKeyBeep, d.installKeyBeep),
                         pick(g_systemVolume, d.systemVolume)};
}

HardwareHooks installHardwareHooks(const HardwareHooks& hooks) {
    const HardwareHooks before = hardwareHooks();
    g_sound.store(hooks.sound, std::memory_order_release);
    g_playWave.store(hooks.playWave, std::memory_order_release);
    g_pauseWave.store(hooks.pauseWave, std::memory_order_release);
    g_resumeWave.store(hooks.resumeWave, std::memory_order_release);
    g_installKeyBeep.store(hooks.installKeyBeep, std::memory_order_release);
    g_systemVolume.store(hooks.systemVolume, std::memory_order_release);
    return before;
}

}  // namespace internal
}  // namespace misc
}  // namespace zel
