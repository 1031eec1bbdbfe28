#pragma once
// Binds an optional client library once per process: loads the first of its
// candidate files that opens, resolves every required symbol into the caller's
// function pointer, and reports the library missing (one WARN line, feature
// off) when the file or any required symbol is absent. load() looks for a
// missing library only once (until release()); loadAgain() looks again each
// time it finds none loaded. The library stays loaded until release(), which
// only an owner that knows no thread is inside one of its entry points may
// call.
#include <atomic>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace zel {
namespace util {

class LibBinding {
public:
    struct Symbol {
        const char* name;
        void** slot;  // receives the entry point, or null when the library is missing
    };

    LibBinding(std::string label, std::vector<std::string> files, std::vector<Symbol> symbols);

    template <size_t N>
    LibBinding(std::string label, const char* const (&files)[N], std::vector<Symbol> symbols)
        : LibBinding(std::move(label), std::vector<std::string>(files, files + N), std::move(symbols)) {}

    // Loads on the first call (from any thread; concurrent callers wait for
    // the one that loads). True when every required symbol was found.
    bool load();
    // Like load(), but a library found missing earlier is looked for again.
    // A loaded library is never unloaded or loaded a second time, so this is
    // safe while other threads use it; concurrent callers load it once.
    bool loadAgain();
    // Replaces the candidate files; refused (false) while a library is loaded.
    bool replaceFiles(std::vector<std::string> files);
    // Unloads the library, clears every bound pointer and forgets an earlier
    // failure, so that the next load() looks for the library again.
    void release();
    bool available() const { return available_.load(std::memory_order_acquire); }
    void* handle() const { return handle_.load(std::memory_order_acquire); }
    // How many times the load step actually ran (once through load(), once
    // more after each release() and for each loadAgain() that found none).
    int loadAttempts() const { return attempts_.load(); }
    const std::string& label() const { return label_; }

    template <typename F>
    static Symbol sym(const char* name, F*& slot) {
        return Symbol{name, reinterpret_cast<void**>(&slot)};
    }

private:
    void doLoad();
    void fail(const std::string& what);

    std::string label_;
    std::vector<std::string> files_;
    std::vector<Symbol> symbols_;
    std::mutex mutex_;
    bool tried_ = false;  // under mutex_
    std::string lastFailure_;  // under mutex_: the failure logged last
    std::atomic<bool> available_{false};
    std::atomic<int> attempts_{0};
    std::atomic<void*> handle_{nullptr};
};

}  // namespace util
}  // namespace zel
