#include "util/internal/DevicePath.h"

#include <mutex>

namespace zel {
namespace util {
namespace internal {

namespace {

// Never destroyed: port and ticker threads may map paths while the process exits.
std::mutex& rootMutex() {
    static auto* m = new std::mutex();
    return *m;
}
std::string& rootText() {
    static auto* s = new std::string();
    return *s;
}

bool underDeviceFolder(const std::string& path) {
    static const char* const kFolders[] = {"/vendor", "/customer", "/misc", "/sys", "/dev"};
    for (const char* folder : kFolders) {
        const std::string f(folder);
        if (path.compare(0, f.size(), f) != 0) continue;
        // "/vendor" and "/vendor/..." map, "/vendorx" does not.
        if (path.size() == f.size() || path[f.size()] == '/') return true;
    }
    return false;
}

}  // namespace

std::string devicePath(const std::string& path) {
    if (!underDeviceFolder(path)) return path;
    std::lock_guard<std::mutex> lk(rootMutex());
    return rootText() + path;
}

std::string setDeviceRoot(const std::string& root) {
    std::string r = root;
    if (r.size() > 1 && r.back() == '/') r.pop_back();
    if (r == "/") r.clear();
    std::lock_guard<std::mutex> lk(rootMutex());
    std::string old = rootText();
    rootText() = r;
    return old;
}

std::string deviceRoot() {
    std::lock_guard<std::mutex> lk(rootMutex());
    return rootText();
}

}  // namespace internal
}  // namespace util
}  // namespace zel
