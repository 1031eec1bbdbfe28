/*
 * Wraps the C environment store in std::string calls. Reads and writes first route the store's
 * messages to the core's log; a single write is a batch of one pair.
 */
#include "misc/EnvVar.h"

#include <stdlib.h>

#include <mutex>

#include "misc/internal/EnvVarStore.h"
#include "util/Debug.h"
#include "zel_envstore.h"

namespace zel {
namespace misc {

namespace {

// The store is shared with the board library; its messages join the core's log.
void storeLog(int level, const char* text) { ZLOG(level, "%s", text); }

void useCoreLog() {
    static std::once_flag once;
    std::call_once(once, [] { zel_env_set_logger(&storeLog); });
}

}  // namespace

namespace internal {

std::string envVarPath() {
    // The call without a buffer gives the length without the terminator; the second call passes n
    // + 1, so the terminator lands on the string's own closing null.
    const size_t n = zel_env_get_path(nullptr, 0);
    std::string path(n, '\0');
    zel_env_get_path(&path[0], n + 1);
    return path;
}

bool writeEnvVars(const std::vector<std::pair<std::string, std::string>>& pairs) {
    useCoreLog();
    // These arrays only point into `pairs`, which must stay unchanged until the store call
    // returns.
    std::vector<const char*> keys, values;
    std::vector<size_t> lens;
    for (const auto& p : pairs) {
        keys.push_back(p.first.c_str());
        values.push_back(p.second.data());
        lens.push_back(p.second.size());
    }
    return !pairs.empty() && zel_env_write_all(pairs.size(), keys.data(), values.data(), lens.data()) == 0;
}

std::string setEnvVarPath(const std::string& path) {
    std::string before = envVarPath();
    zel_env_set_path(path.c_str());
    return before;
}

}  // namespace internal

bool EnvVar::readVar(std::string const& key, std::string& value) {
    useCoreLog();
    char* text = nullptr;
    size_t len = 0;
    if (zel_env_read_len(key.c_str(), &text, &len) != 0) return false;
    // Copying by length keeps null bytes inside the value; the buffer is the caller's to free
    // afterwards.
    value.assign(text, len);
    free(text);
    return true;
}

bool EnvVar::writeVar(std::string const& key, std::string const& value) {
    return internal::writeEnvVars({{key, value}});
}

}  // namespace misc
}  // namespace zel
