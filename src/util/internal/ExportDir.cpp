/*
 * Keeps one process-wide export directory override and tests whether a name is a bare file name.
 * Setting, clearing and asking lock the same mutex, so a caller never sees the flag of one setting
 * with the path of another.
 */
#include "util/internal/ExportDir.h"

#include <mutex>

namespace zel {
namespace util {
namespace internal {

namespace {

struct ExportDirSetting {
    std::mutex mtx;
    // Separate from dir because an empty dir is itself a setting.
    bool set = false;
    std::string dir;
};

ExportDirSetting& exportDirSetting() {
    // Never destroyed: an export on a worker may ask while the process ends.
    static auto* s = new ExportDirSetting();
    return *s;
}

}  // namespace

void setExportDir(const std::string& dir) {
    ExportDirSetting& s = exportDirSetting();
    std::lock_guard<std::mutex> lk(s.mtx);
    s.set = true;
    s.dir = dir;
}

void clearExportDir() {
    ExportDirSetting& s = exportDirSetting();
    std::lock_guard<std::mutex> lk(s.mtx);
    s.set = false;
    s.dir.clear();
}

bool exportDirSet(std::string& dir) {
    ExportDirSetting& s = exportDirSetting();
    std::lock_guard<std::mutex> lk(s.mtx);
    if (!s.set) return false;
    dir = s.dir;
    return true;
}

bool isPlainFileName(const std::string& name) {
    // The ".." search matches anywhere, so "a..b" is refused too, while "a.b" passes.
    return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace internal
}  // namespace util
}  // namespace zel
