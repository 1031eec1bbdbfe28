#pragma once
// General-purpose pins, offered to the project application. The device
// build drives them through the board library (sysfs GPIO, under the
// device-path root): 0 done, -1 refused or failed. The desktop build has no
// pins and touches neither /sys nor /dev: every call returns 0.
#include <cstdint>
#include <string>

namespace zel {
namespace misc {

class GPIO {
public:
    // Export and unexport the line (exporting one already exported fails).
    static int setup(uint8_t pin);
    static int close(uint8_t pin);
    // "in" or "out".
    static int setDirection(uint8_t pin, std::string const& direction);
    // Any value but 0 drives the line high.
    static int setValue(uint8_t pin, int value);
    // 0 or 1 as read; -1 failure.
    static int getValue(uint8_t pin);
};

}  // namespace misc
}  // namespace zel
