#pragma once
// PWM channels 0-3, offered to the project application. The device build
// drives them through the board library (sysfs PWM, under the device-path
// root; a channel is exported on first use): setters answer 0 done, -1
// refused or failed; getters the value read, -1 failure. The desktop build
// touches neither /sys nor /dev: every call returns 0.
#include <cstdint>

namespace zel {
namespace misc {

class PWM {
public:
    // Export and unexport the channel (exporting one already exported fails).
    static int setup(uint8_t ch);
    static int close(uint8_t ch);
    // Nanoseconds, at most 2147483647.
    static int setPeriod(uint8_t ch, unsigned period);
    static int getPeriod(uint8_t ch);
    static int setDuty(uint8_t ch, unsigned duty);
    static int getDuty(uint8_t ch);
    static int setEnable(uint8_t ch, uint8_t on);
    static int getEnable(uint8_t ch);
    // 0 normal, any other value inversed; the getter 0 or 1.
    static int setPolarity(uint8_t ch, uint8_t polarity);
    static int getPolarity(uint8_t ch);
};

}  // namespace misc
}  // namespace zel
