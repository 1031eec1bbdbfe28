/*
 * Checks a port name character by character before turning its number into a zero-based device
 * path; absolute paths skip these checks.
 */
#include "util/internal/SerialPortName.h"

#include <cctype>

#include "util/internal/DevicePath.h"

namespace zel {
namespace util {
namespace internal {

std::string serialDevicePath(const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    // "COM" plus one to three digits, so n below cannot pass 999 or overflow.
    if (name.size() < 4 || name.size() > 6) return std::string();
    for (int i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return std::string();
    }
    // Refuses leading zeros, so "COM01" is no second spelling of "COM1".
    if (name[3] == '0') return std::string();
    int n = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return std::string();
        n = n * 10 + (name[i] - '0');
    }
    if (n < 1 || n > 256) return std::string();
    return devicePath("/dev/ttyS" + std::to_string(n - 1));
}

}  // namespace internal
}  // namespace util
}  // namespace zel
