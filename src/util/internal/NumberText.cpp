#include "util/internal/NumberText.h"

#include <locale.h>

#include <cstdio>

#include "util/internal/CLocale.h"

namespace zel {
namespace util {
namespace internal {

namespace {
std::string formatC(const char* fmt, double value) {
    const locale_t old = uselocale(cLocale());
    // 17 significant digits, sign, point and a three-digit exponent fit.
    char buf[40];
    const int n = std::snprintf(buf, sizeof buf, fmt, value);
    uselocale(old);
    return n > 0 ? std::string(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1)
                 : std::string();
}
}  // namespace

std::string floatText(float value) { return formatC("%.9g", static_cast<double>(value)); }

std::string doubleText(double value) { return formatC("%.17g", value); }

}  // namespace internal
}  // namespace util
}  // namespace zel
