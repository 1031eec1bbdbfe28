#pragma once
// Every side effect of the hardware facade goes through this one table, so a
// device build binds the board's functions and tests record instead of
// sounding. The table is static and never destroyed: detached beep threads
// may still call through it while the process exits.
namespace zel {
namespace misc {
namespace internal {

struct HardwareHooks {
    // Sounds the beeper for `ms` milliseconds and returns when done; the
    // desktop default hands the request to the platform hook, which logs it.
    int (*sound)(int ms);
    // Sound-file playback; the desktop defaults are the board library's.
    int (*playWave)(const char* path, int mode, int volume);
    int (*pauseWave)();
    int (*resumeWave)();
    // Installs (or with null removes) the on-screen keyboard's key-beep
    // callback; the default is the graphics layer's.
    int (*installKeyBeep)(void (*handler)(void));
    // Sets the system output volume to a wave-output value (the level
    // 0-65535 in the low 16 bits); the desktop default hands the request to
    // the platform hook, which logs it.
    int (*systemVolume)(unsigned value);
};

// The desktop table.
HardwareHooks defaultHardwareHooks();
// The table in force; every field set.
HardwareHooks hardwareHooks();
// Installs `hooks` (a null field selects that field's default) and returns
// the table installed before. Functions installed must stay callable for the
// rest of the process.
HardwareHooks installHardwareHooks(const HardwareHooks& hooks);

}  // namespace internal
}  // namespace misc
}  // namespace zel
