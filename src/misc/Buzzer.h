#pragma once
// The panel's beeper and the on-screen keyboard's key beep.
namespace zel {
namespace misc {

class Buzzer {
public:
    // Prepare and release the beeper; 0.
    static int setup();
    static int close();
    // One beep of `ms` milliseconds for 100 <= ms <= 5000, sounded on a
    // detached thread of its own; returns at once. Other durations are
    // ignored. 0 when a beep was started, -1 otherwise.
    static int beep(int ms);
    // A beep pattern; this build sounds nothing and returns 0.
    static int beeps(int onTime, int totalTime);
    // Installs (on) or removes (off) the key-beep callback, which calls
    // beep(100); returns the installer's result.
    static int enableIMEBeep(bool on);
};

}  // namespace misc
}  // namespace zel
