#pragma once
// Display brightness and the backlight and screen-saver holding times, kept
// in the environment store so they survive a restart.
//
// The device build drives the board library's backlight (PWM channel 0) and
// keeps the level where the board's start-up applies it from (key
// "backlight"); each call answers what the board did. The desktop build
// keeps the level under "backlight_level" and hands the brightness to the
// platform hook, which logs it.
namespace zel {
namespace misc {

class BackLight {
public:
    // Prepare and release the backlight channel: the board's answer (0 done,
    // -1 not); 0 on the desktop.
    static int setup();
    static int close();
    // Applies and stores a level of 0..100; -1 outside it, when the board
    // does not take it (nothing is stored then) or when the store cannot be
    // written.
    static int set(int level);
    // The stored level: on the device the board applies it again (50, then
    // stored, when none is); on the desktop 0 when none is stored.
    static int get();
    // Applies a level of 0..100 at once without storing it (the screen saver
    // dims and restores with it); -1 outside the range or when the board
    // does not take it.
    static int change(int level);
    // The pair the backlight page edits. The getters leave their outputs
    // untouched when nothing is stored, so callers can preset a fallback.
    static int setBackLightHoldingTime(int time, int level);
    static int getBackLightHoldingTime(int& time, int& level);
    static int setScreenSaverHoldingTime(int time);
    static int getScreenSaverHoldingTime(int& time);
};

}  // namespace misc
}  // namespace zel
