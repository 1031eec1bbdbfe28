#pragma once
// The "C" locale object, for the parsers that must read "." as the decimal
// point whatever locale the process has selected. Created once, never freed
// (threads may still parse while the process exits).
#include <locale.h>

namespace zel {
namespace util {
namespace internal {

inline locale_t cLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

}  // namespace internal
}  // namespace util
}  // namespace zel
