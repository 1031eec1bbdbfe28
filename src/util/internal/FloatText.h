#pragma once
// Round-trip text of a 32-bit float ("%.9g"), with "." as the decimal point
// whatever the process locale.
#include <cstdio>
#include <string>

#include "util/internal/CLocale.h"

namespace zel {
namespace util {
namespace internal {

inline std::string floatText(float value) {
    const locale_t old = uselocale(cLocale());
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
    uselocale(old);
    return buf;
}

}  // namespace internal
}  // namespace util
}  // namespace zel
