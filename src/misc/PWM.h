#pragma once
// PWM channels, offered to the project application. The board library
// drives them on the panel; this build touches neither /sys nor /dev: every
// call returns 0.
#include <cstdint>

namespace zel {
namespace misc {

class PWM {
public:
    static int setup(uint8_t ch);
    static int close(uint8_t ch);
    static int setPeriod(uint8_t ch, unsigned period);
    static int getPeriod(uint8_t ch);
    static int setDuty(uint8_t ch, unsigned duty);
    static int getDuty(uint8_t ch);
    static int setEnable(uint8_t ch, uint8_t on);
    static int getEnable(uint8_t ch);
    static int setPolarity(uint8_t ch, uint8_t polarity);
    static int getPolarity(uint8_t ch);
};

}  // namespace misc
}  // namespace zel
