#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "util/LibBinding.h"

// One entry of a back end's symbol list (an X-macro of names), bound to the
// back end's dl_ pointer of that name:
// {ZEL_BACKEND_SYMBOLS(ZEL_CLIENT_SYMBOL)}.
#define ZEL_CLIENT_SYMBOL(name) ::zel::util::LibBinding::sym(#name, dl_##name),

namespace zel {
namespace db {

// The client library of one database back end: loaded once, from the file
// last asked for, with every symbol of the back end bound or none.
class ClientLibrary {
public:
    // `label` names the library in log lines; `defaults` are the files tried
    // in order when the first of them is asked for; `handle` is the back
    // end's exported handle variable. `afterLoad` (when given) runs once per
    // load, before any connection can use the library. `refusedFileStays`:
    // a file that was refused still becomes the file connections (re)open
    // from, so the kind stays off until deinit(); otherwise they keep the
    // last file that loaded.
    ClientLibrary(std::string label, std::vector<std::string> defaults, void** handle,
                  std::vector<util::LibBinding::Symbol> symbols, void (*afterLoad)() = nullptr,
                  bool refusedFileStays = true);
    // The same with the default files as an array of names.
    template <size_t N>
    ClientLibrary(std::string label, const char* const (&defaults)[N], void** handle,
                  std::vector<util::LibBinding::Symbol> symbols, void (*afterLoad)() = nullptr,
                  bool refusedFileStays = true)
        : ClientLibrary(std::move(label), std::vector<std::string>(defaults, defaults + N), handle,
                        std::move(symbols), afterLoad, refusedFileStays) {}

    // Loads `file` unless a library is loaded already; null when the file or
    // one of the symbols is missing (one WARN line, library unloaded). A file
    // that failed is not tried again until deinit().
    void* init(const std::string& file);
    // Unloads the library and clears the handle and every bound pointer;
    // `beforeUnload` (when given) runs first with the loaded handle, for a
    // library that must free its own global state. Connections must be
    // closed first.
    void deinit(void (*beforeUnload)(void* handle) = nullptr);
    // The file connections load the library from when they (re)open: the
    // file of the latest init(), at first the default.
    std::string file();

private:
    std::mutex mutex_;
    std::string label_;
    std::vector<std::string> defaults_;
    void** handle_;
    std::vector<util::LibBinding::Symbol> symbols_;
    std::map<std::string, std::unique_ptr<util::LibBinding>> bindings_;
    std::string file_;
    void (*afterLoad_)();
    bool refusedFileStays_;
};

}  // namespace db
}  // namespace zel
