/*
 * Keeps one loadable client library behind a mutex, with one binding kept per requested file name.
 * A successful load publishes its handle through the back end's variable, and a later init()
 * returns that handle whatever file it names, until deinit() clears it.
 */
#include "db/internal/ClientLibrary.h"

namespace zel {
namespace db {

ClientLibrary::ClientLibrary(std::string label, std::vector<std::string> defaults, void** handle,
                             std::vector<util::LibBinding::Symbol> symbols, void (*afterLoad)(),
                             bool refusedFileStays)
    : label_(std::move(label)),
      defaults_(std::move(defaults)),
      handle_(handle),
      symbols_(std::move(symbols)),
      file_(defaults_.empty() ? std::string() : defaults_.front()),
      afterLoad_(afterLoad),
      refusedFileStays_(refusedFileStays) {}

void* ClientLibrary::init(const std::string& file) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (*handle_) return *handle_;
    std::unique_ptr<util::LibBinding>& binding = bindings_[file];
    if (!binding) {
        // Asking for the usual file also accepts its known replacements.
        std::vector<std::string> files{file};
        if (!defaults_.empty() && file == defaults_.front()) files = defaults_;
        binding.reset(new util::LibBinding(label_ + " " + file, files, symbols_));
    }
    // Stored before the load, so file() also names a refused file; without the flag, file_ changes
    // on success alone.
    if (refusedFileStays_) file_ = file;
    if (!binding->load()) return nullptr;
    file_ = file;
    *handle_ = binding->handle();
    // Runs with mutex_ held, so it must not call back into this object.
    if (afterLoad_) afterLoad_();
    return *handle_;
}

void ClientLibrary::deinit(void (*beforeUnload)(void* handle)) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (*handle_ && beforeUnload) beforeUnload(*handle_);
    // Released bindings stay in the map for the next init() of their file.
    for (auto& entry : bindings_) entry.second->release();
    *handle_ = nullptr;
}

std::string ClientLibrary::file() {
    std::lock_guard<std::mutex> lock(mutex_);
    return file_;
}

}  // namespace db
}  // namespace zel
