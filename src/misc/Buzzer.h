#pragma once
// The panel's beeper and the on-screen keyboard's key beep. The device build
// drives the board library's beeper (PWM channel 1); the desktop build logs
// each beep through the platform hook and has no patterns.
namespace zel {
namespace misc {

class Buzzer {
public:
    // Prepare and release the beeper: the board's answer (0 done, -1 not);
    // 0 on the desktop.
    static int setup();
    static int close();
    // One beep of `ms` milliseconds for 100 <= ms <= 5000; returns at once.
    // Other durations are ignored. 0 when the beep sounds, -1 otherwise (on
    // the device also while another beep sounds or before setup()).
    static int beep(int ms);
    // A beep pattern: total / cycle cycles, each half on and half off (cycle
    // 100-5000, total at least cycle). The board's answer: -1 refused or
    // not set up, 0 started (or dropped while another beep sounds); the
    // desktop sounds nothing and returns 0.
    static int beeps(int onTime, int totalTime);
    // Installs (on) or removes (off) the key-beep callback, which calls
    // beep(100); returns the installer's result.
    static int enableIMEBeep(bool on);
};

}  // namespace misc
}  // namespace zel
