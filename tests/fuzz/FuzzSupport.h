#pragma once
// Shared by the fuzz targets: splitting one input into several fields, a
// check that stops the run (libFuzzer then keeps the input that broke it),
// a scratch folder that goes with the run, and a search for a secret that
// the fuzzer cannot learn from the search itself.
#include <dirent.h>
#include <fcntl.h>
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
// left behind: one killed together with the process that removes its folder
// (a SIGKILL to the whole group), whose folder may hold a secret of the run.
// Folders of runs still going (their process exists) stay.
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
// Removes `path` once this process has ended, however it ends. libFuzzer
// ends a run on SIGINT, SIGTERM and its time-out with _Exit, which runs no
// exit handler, and a crash runs none either: a process of its own waits
// for the end of a pipe that only this process holds, then removes the
// folder with rm. After the fork it only makes system calls (the run may
// have threads by then).
inline void removeWhenGone(const std::string& path) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;  // the next run's sweep removes it
    const std::string target = path;
    char* const argv[] = {const_cast<char*>("rm"), const_cast<char*>("-rf"), const_cast<char*>("--"),
                          const_cast<char*>(target.c_str()), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Ctrl-C and a TERM for the run's process group reach this process
        // too: it must see the run out. It keeps no descriptor of the run
        // (nor the pipe a caller may read the run's output from).
        ::signal(SIGINT, SIG_IGN);
        ::signal(SIGTERM, SIG_IGN);
        ::signal(SIGHUP, SIG_IGN);
        ::close(fds[1]);
        if (::dup2(fds[0], 3) < 0) ::_exit(1);
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
        ::close_range(4, ~0U, 0);
        char c;
        while (::read(3, &c, 1) < 0 && errno == EINTR) {
        }
        ::execv("/bin/rm", argv);
        ::_exit(1);
    }
    ::close(fds[0]);
    if (pid < 0) ::close(fds[1]);
    // Otherwise the write end stays open, unused, until the process ends.
}
}  // namespace detail

// A folder of the run's own under $TMPDIR (else /tmp), made at the first
// call and removed with everything in it when the run ends, however it
// ends; folders that earlier runs of the same target left go first.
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
        detail::removeWhenGone(path);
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
