#pragma once
// Serial port names as projects write them ("COM1", "com2") and the device
// files they stand for on this system.
#include <string>

namespace zel {
namespace util {
namespace internal {

// An absolute path is the device path as given. "COMn" (any case, n from 1
// to 256) is the n-th on-board serial line, /dev/ttyS<n-1>, under the device
// root (devicePath). Any other name gives "".
std::string serialDevicePath(const std::string& name);

}  // namespace internal
}  // namespace util
}  // namespace zel
