#pragma once
// General-purpose pins, offered to the project application. The board
// library drives them on the panel; this build has no pins and touches
// neither /sys nor /dev: every call returns 0.
#include <cstdint>
#include <string>

namespace zel {
namespace misc {

class GPIO {
public:
    static int setup(uint8_t pin);
    static int close(uint8_t pin);
    static int setDirection(uint8_t pin, std::string const& direction);
    static int setValue(uint8_t pin, int value);
    static int getValue(uint8_t pin);
};

}  // namespace misc
}  // namespace zel
