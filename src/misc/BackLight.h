#pragma once
// Display brightness and the backlight and screen-saver holding times. The
// level and the holding times are kept in the environment store, so they
// survive a restart; the brightness itself is applied through the platform
// hook (a desktop build only logs it).
namespace zel {
namespace misc {

class BackLight {
public:
    static int setup();
    static int close();
    // Stores and applies a level of 0..100; -1 (nothing changed) outside it
    // or when the store cannot be written.
    static int set(int level);
    // The stored level, 0 when none is stored.
    static int get();
    // Applies a level of 0..100 at once without storing it (the screen saver
    // dims and restores with it); -1 outside the range.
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
