#include "util/internal/DevicePath.h"

#include "zel_board_path.h"

namespace zel {
namespace util {
namespace internal {

namespace {

// Fills `out` through a snprintf-shaped call, growing it until the text fits
// (the root may change between two calls).
template <typename Fill>
std::string filled(Fill fill) {
    std::string out(256, '\0');
    for (;;) {
        const size_t n = fill(&out[0], out.size() + 1);
        if (n <= out.size()) {
            out.resize(n);
            return out;
        }
        out.assign(n, '\0');
    }
}

}  // namespace

// The root lives in the board library, the lowest one, so that the core and
// the board map device paths alike.
std::string devicePath(const std::string& path) {
    return filled([&](char* buf, size_t size) { return zel_board_path(path.c_str(), buf, size); });
}

std::string setDeviceRoot(const std::string& root) {
    std::string old = deviceRoot();
    zel_board_set_root(root.c_str());
    return old;
}

std::string deviceRoot() {
    return filled([](char* buf, size_t size) { return zel_board_get_root(buf, size); });
}

}  // namespace internal
}  // namespace util
}  // namespace zel
