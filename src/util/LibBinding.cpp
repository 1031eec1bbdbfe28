/*
 * Loads a shared library at run time and fills the caller's function pointers, all of them or
 * none. load(), loadAgain(), replaceFiles() and release() change state under one mutex, while
 * available() reads an atomic flag without it. doLoad() and fail() take no lock themselves and
 * count on their caller holding it.
 */
#include "util/LibBinding.h"

#include <dlfcn.h>

#include "util/Debug.h"
#include "util/Util.h"

namespace zel {
namespace util {

LibBinding::LibBinding(std::string label, std::vector<std::string> files, std::vector<Symbol> symbols)
    : label_(std::move(label)), files_(std::move(files)), symbols_(std::move(symbols)) {}

bool LibBinding::load() {
    // Fast path without the lock: the acquire read pairs with the release store in doLoad(), so a
    // thread that sees true also sees the filled slots.
    if (available()) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!tried_) {
        tried_ = true;
        doLoad();
    }
    return available();
}

bool LibBinding::loadAgain() {
    if (available()) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    // Asked again under the lock, as another thread may have finished loading while this one
    // waited.
    if (!available()) {
        tried_ = true;
        doLoad();
    }
    return available();
}

bool LibBinding::replaceFiles(std::vector<std::string> files) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (available()) return false;
    files_ = std::move(files);
    tried_ = false;
    return true;
}

void LibBinding::release() {
    std::lock_guard<std::mutex> lock(mutex_);
    tried_ = false;
    lastFailure_.clear();
    // The flag falls before the slots are cleared, so later callers of available() are turned away
    // first.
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
        // RTLD_NOW resolves the library's undefined functions here, so an unmet dependency fails
        // the open and not a later call.
        h = Util::dllopen(f.c_str(), RTLD_NOW);
        if (h) break;
        const char* e = Util::dllerror();
        lastErr = e ? e : "";
    }
    if (!h) {
        fail("missing (" + lastErr + ")");
        return;
    }
    // Addresses are gathered apart from the slots, so a library lacking one symbol leaves the
    // caller's pointers untouched and the log can name every missing symbol.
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
        fail("lacks " + missing);
        Util::dllclose(h);
        return;
    }
    for (size_t i = 0; i < symbols_.size(); ++i) *symbols_[i].slot = found[i];
    handle_.store(h, std::memory_order_release);
    // Must stay the last of the three stores: it publishes the slots and the handle to threads
    // that don't lock.
    available_.store(true, std::memory_order_release);
    lastFailure_.clear();
}

void LibBinding::fail(const std::string& what) {
    // A library looked for again and again (loadAgain) warns once per cause.
    if (what == lastFailure_) return;
    lastFailure_ = what;
    ZLOG(2, "library %s %s, feature off", label_.c_str(), what.c_str());
}

}  // namespace util
}  // namespace zel
