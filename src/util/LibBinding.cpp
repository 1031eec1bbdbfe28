#include "util/LibBinding.h"

#include <dlfcn.h>

#include "util/Debug.h"
#include "util/Util.h"

namespace zel {
namespace util {

LibBinding::LibBinding(std::string label, std::vector<std::string> files, std::vector<Symbol> symbols)
    : label_(std::move(label)), files_(std::move(files)), symbols_(std::move(symbols)) {}

bool LibBinding::load() {
    if (available()) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!tried_) {
        tried_ = true;
        doLoad();
    }
    return available();
}

void LibBinding::release() {
    std::lock_guard<std::mutex> lock(mutex_);
    tried_ = false;
    available_.store(false, std::memory_order_release);
    void* h = handle_.exchange(nullptr, std::memory_order_acq_rel);
    if (!h) return;
    for (const Symbol& s : symbols_) *s.slot = nullptr;
    Util::dllclose(h);
}

void LibBinding::doLoad() {
    attempts_.fetch_add(1);
    void* h = nullptr;
    std::string lastErr;
    for (const std::string& f : files_) {
        h = Util::dllopen(f.c_str(), RTLD_NOW);
        if (h) break;
        const char* e = Util::dllerror();
        lastErr = e ? e : "";
    }
    if (!h) {
        ZLOG(2, "library %s missing (%s), feature off", label_.c_str(), lastErr.c_str());
        return;
    }
    std::vector<void*> found(symbols_.size(), nullptr);
    std::string missing;
    for (size_t i = 0; i < symbols_.size(); ++i) {
        found[i] = Util::dllsym(h, symbols_[i].name);
        if (!found[i]) {
            if (!missing.empty()) missing += ",";
            missing += symbols_[i].name;
        }
    }
    if (!missing.empty()) {
        ZLOG(2, "library %s lacks %s, feature off", label_.c_str(), missing.c_str());
        Util::dllclose(h);
        return;
    }
    for (size_t i = 0; i < symbols_.size(); ++i) *symbols_[i].slot = found[i];
    handle_.store(h, std::memory_order_release);
    available_.store(true, std::memory_order_release);
}

}  // namespace util
}  // namespace zel
