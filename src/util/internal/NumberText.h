#pragma once
// Texts of floating values that read back as the same value: "%.9g" for
// 32-bit and "%.17g" for 64-bit values, with "." as the decimal point
// whatever locale the process has selected. For values that are stored or
// copied; display formats are the variables' own.
#include <string>

namespace zel {
namespace util {
namespace internal {

std::string floatText(float value);
std::string doubleText(double value);

}  // namespace internal
}  // namespace util
}  // namespace zel
