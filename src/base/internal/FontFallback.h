#pragma once
// Where the desktop build finds the default family's font when the
// project's own file is missing, and the once-per-process warnings about it.
#include <string>

namespace zel {
namespace base {
namespace internal {

class FontFallback {
public:
    // The stand-in file for the default family; "" on builds without one.
    static std::string path();
    // Points the stand-in elsewhere (tests) and lets both warnings be
    // logged again. Returns the previous path.
    static std::string setPath(const std::string& path);
    // True the first time each is asked (since the last setPath).
    static bool firstFallbackWarning();
    static bool firstBuiltinWarning();
};

}  // namespace internal
}  // namespace base
}  // namespace zel
