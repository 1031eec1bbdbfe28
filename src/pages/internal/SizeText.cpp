#include "pages/internal/SizeText.h"

#include <cmath>

#include "util/internal/FloatText.h"

namespace zel {
namespace pages {
namespace internal {

std::string sizeText(double bytes) {
    if (!std::isfinite(bytes) || bytes < 0) return "-";
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024) return util::internal::formatInCLocale("%.0f", std::floor(bytes)) + "B";
    double value = bytes / 1024;
    size_t unit = 0;
    // The unit of the rounded number: 1023.96 KB shows as 1.0 MB.
    while (unit + 1 < sizeof kUnits / sizeof kUnits[0] && std::round(value * 10) >= 1024 * 10) {
        value /= 1024;
        ++unit;
    }
    return util::internal::formatInCLocale("%.1f", value) + kUnits[unit];
}

}  // namespace internal
}  // namespace pages
}  // namespace zel
