#pragma once
// Shared by the fuzz targets: splitting one input into several fields, a
// check that stops the run (libFuzzer then keeps the input that broke it),
// a scratch folder that goes with the run, and a search for a secret that
// the fuzzer cannot learn from the search itself.
#include <dirent.h>
#include <ftw.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zel_fuzz {

// The input as fields separated by zero bytes; missing fields are empty.
inline std::vector<std::string> fields(const uint8_t* data, size_t size, size_t count) {
    std::vector<std::string> out(count);
    size_t f = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && f + 1 < count) {
            ++f;
            continue;
        }
        out[f].push_back(static_cast<char>(data[i]));
    }
    return out;
}

// A property of the code under test that failed: report and end the run.
#define ZEL_FUZZ_CHECK(cond)                                                          \
    do {                                                                              \
        if (!(cond)) {                                                                \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                             \
        }                                                                             \
    } while (0)

namespace detail {
inline std::string& scratchPath() {
    static std::string path;
    return path;
}
inline int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }
inline void removeScratch() {
    if (!scratchPath().empty()) ::nftw(scratchPath().c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Removes the folders `prefix`<pid>.* under `tmp` of this user that a run
// left behind: one ended by a crash, a time-out or a kill never reaches its
// exit handlers, and its folder may hold a secret of the run. Folders of
// runs still going (their process exists) stay.
inline void removeLeftScratch(const std::string& tmp, const std::string& prefix) {
    DIR* dir = ::opendir(tmp.c_str());
    if (!dir) return;
    while (const struct dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        if (entry.compare(0, prefix.size(), prefix) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(entry.c_str() + prefix.size(), &end, 10);
        if (pid <= 0 || *end != '.' || pid == ::getpid()) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        const std::string path = tmp + "/" + entry;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
        ::nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    ::closedir(dir);
}
}  // namespace detail

// A folder of the run's own under $TMPDIR (else /tmp), made at the first
// call and removed with everything in it when the run ends; folders that
// earlier runs of the same target left go first.
inline const std::string& scratchFolder(const char* name) {
    std::string& path = detail::scratchPath();
    if (path.empty()) {
        const char* env = std::getenv("TMPDIR");
        const std::string tmp = env && *env ? env : "/tmp";
        const std::string prefix = std::string("zel-fuzz-") + name + "-";
        detail::removeLeftScratch(tmp, prefix);
        std::string pattern = tmp + "/" + prefix + std::to_string(::getpid()) + ".XXXXXX";
        const char* made = ::mkdtemp(&pattern[0]);
        ZEL_FUZZ_CHECK(made != nullptr);
        path = made;
        std::atexit(detail::removeScratch);
    }
    return path;
}

// A hash of a text, and whether `text` holds a stretch of `length` bytes
// with the hash `hash` (a rolling hash over every stretch). A check that
// compares the output with a secret directly shows the fuzzer the secret at
// every near match (libFuzzer records what memcmp and string searches
// compare), and the fuzzer soon types it into an input that merely echoes
// it; a hash it may record is no text to echo.
constexpr uint64_t kHashBase = 1099511628211ULL;
inline uint64_t textHash(const std::string& text) {
    uint64_t h = 0;
    for (unsigned char c : text) h = h * kHashBase + c + 1;
    return h;
}
inline bool holdsHash(const std::string& text, size_t length, uint64_t hash) {
    if (length == 0 || text.size() < length) return false;
    uint64_t top = 1;  // kHashBase^(length-1): what the byte leaving the stretch weighs
    for (size_t i = 1; i < length; ++i) top *= kHashBase;
    uint64_t h = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i >= length) h -= (static_cast<unsigned char>(text[i - length]) + 1ULL) * top;
        h = h * kHashBase + static_cast<unsigned char>(text[i]) + 1;
        if (i + 1 >= length && h == hash) return true;
    }
    return false;
}

}  // namespace zel_fuzz
