#pragma once
// What the hardware facade drives, and the side effects tests record.
//
// The target: the device build drives the board library (libzel_assets:
// backlight and beeper PWM, GPIO, I2C, PWM channels, audio out), whose device
// paths follow the device-path root; the desktop build simulates (the
// backlight, the beep and the volume are logged through the platform hook,
// the pins and channels answer 0, nothing is touched). Tests of either build
// choose the target they describe.
//
// The hooks: the operations tests replace with recorders. Their defaults
// follow the target. The table is static and never destroyed: detached beep
// threads may still call through it while the process exits.
namespace zel {
namespace misc {
namespace internal {

enum class HardwareTarget { Simulator, Board };

// The target in force: the build's own until one is chosen.
HardwareTarget hardwareTarget();
inline bool onBoard() { return hardwareTarget() == HardwareTarget::Board; }
// Chooses the target and returns the one in force before. Any thread; a
// call already under way finishes on the target it started with.
HardwareTarget selectHardwareTarget(HardwareTarget target);

struct HardwareHooks {
    // Starts a beep of `ms` milliseconds (100-5000) and returns at once: 0
    // when it sounds, -1 when not. The simulator hands the request to the
    // platform hook on a detached thread of its own; the board times the
    // beep itself and refuses one while another sounds.
    int (*sound)(int ms);
    // Sound-file playback, `volume` 0..128; the simulator's are the desktop
    // board library's (nothing plays). On the board `mode` is the run time
    // in seconds (0 plays the file once), and pause and resume answer -1
    // when the player's state did not change.
    int (*playWave)(const char* path, int mode, int volume);
    int (*pauseWave)();
    int (*resumeWave)();
    // Installs (or with null removes) the on-screen keyboard's key-beep
    // callback; the graphics layer's on both targets.
    int (*installKeyBeep)(void (*handler)(void));
    // Sets the system output volume to a wave-output value (the level
    // 0-65535 in the low 16 bits): 0 applied, -1 not.
    int (*systemVolume)(unsigned value);
};

// The table the target in force defaults to.
HardwareHooks defaultHardwareHooks();
// The table in force; every field set.
HardwareHooks hardwareHooks();
// Installs `hooks` (a null field selects that field's default, which follows
// the target) and returns the table installed before, null fields included,
// so that installing it again restores exactly what was. Functions installed
// must stay callable for the rest of the process.
HardwareHooks installHardwareHooks(const HardwareHooks& hooks);

}  // namespace internal
}  // namespace misc
}  // namespace zel
