/*
 * Gives tests scoped changes that undo themselves (a temporary folder, the working folder, a
 * captured descriptor, the time zone), small file helpers, and ways to wait for work on other
 * threads. The scoped changes, the folder itself aside, alter the whole process, so nested ones
 * must end in reverse order. waitFor only sleeps between checks, while runUntil runs the calling
 * thread's looper, so a condition that depends on that looper's tasks needs runUntil.
 * LooperThread::call combines post with waitFor to run a function on another thread.
 */
#include "support/TestSupport.h"
#include "support/TestPaths.h"

#include "util/internal/ClockSource.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "core/ZelTask.h"

namespace zel_test {

namespace {
int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }
}  // namespace

bool makeFolders(const std::string& path) {
    // For "/a/b/c" this makes "/a" and "/a/b", and the call after the loop makes the last one. The
    // search starts at 1 to pass over the root slash.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        ::mkdir(path.substr(0, at).c_str(), 0777);
    ::mkdir(path.c_str(), 0777);
    // The mkdir results are ignored because a folder may already exist; only what stands at the
    // path in the end decides.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// FTW_DEPTH visits a folder after its contents, since remove fails on a folder that isn't empty.
// FTW_PHYS keeps links from being followed, so their targets survive.
void removeTree(const std::string& path) { ::nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); }

namespace {
// nftw passes no argument of the caller's to its callback, so the result list is reached through
// this pointer, guarded by the mutex in filesUnder.
std::vector<std::string>* g_found = nullptr;
int noteFile(const char* path, const struct stat* st, int kind, struct FTW*) {
    if (kind == FTW_F && S_ISREG(st->st_mode)) g_found->push_back(path);
    return 0;
}
}  // namespace

std::vector<std::string> filesUnder(const std::string& dir) {
    static std::mutex walking;
    std::lock_guard<std::mutex> lock(walking);
    std::vector<std::string> found;
    g_found = &found;
    ::nftw(dir.c_str(), noteFile, 16, FTW_PHYS);
    g_found = nullptr;
    // nftw promises no order among entries; sorting makes results comparable.
    std::sort(found.begin(), found.end());
    return found;
}

bool pathExists(const std::string& path) {
    struct stat st;
    // lstat looks at the link itself, so a dangling link counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

TempDir::TempDir() {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp writes the final name over the X's in
    // place.
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/zeltest.XXXXXX";
    if (!mkdtemp(&tmpl[0])) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() { removeTree(path_); }

TempCwd::TempCwd() {
    char here[PATH_MAX];
    if (!::getcwd(here, sizeof here)) throw std::runtime_error("getcwd failed");
    old_ = here;
    if (::chdir(dir_.path().c_str()) != 0) throw std::runtime_error("chdir failed");
}

// Runs before the dir_ member is destroyed, so the process has left the folder when it is removed.
TempCwd::~TempCwd() { (void)::chdir(old_.c_str()); }

StdoutCapture::StdoutCapture(int fd) : fd_(fd) {
    // Text buffered earlier must reach the old target before the descriptor is switched.
    std::fflush(stdout);
    std::fflush(stderr);
    char tmpl[] = "/tmp/zelcap.XXXXXX";
    int tmp = mkstemp(tmpl);
    if (tmp < 0) throw std::runtime_error("mkstemp failed");
    file_ = tmpl;
    saved_ = dup(fd_);
    dup2(tmp, fd_);
    close(tmp);
}

std::string StdoutCapture::take() {
    // Restores the descriptor once only; later calls, the destructor's included, just read the
    // file again.
    if (!done_) {
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(saved_, fd_);
        close(saved_);
        done_ = true;
    }
    std::string s = readFile(file_);
    return s;
}

std::string StdoutCapture::peek() {
    std::fflush(stdout);
    std::fflush(stderr);
    return readFile(file_);
}

StdoutCapture::~StdoutCapture() {
    take();
    std::remove(file_.c_str());
}

bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        // A last check at the deadline catches a condition that came true during the final sleep.
        if (std::chrono::steady_clock::now() >= end) return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    // Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A file that can't be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

ScopedTz::ScopedTz(const char* tz) {
    // The lock covers only the change of TZ, not the lifetime of the object.
    std::lock_guard<std::mutex> lk(zel::util::internal::ClockSource::tzMutex());
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
}

ScopedTz::~ScopedTz() {
    std::lock_guard<std::mutex> lk(zel::util::internal::ClockSource::tzMutex());
    if (had_)
        setenv("TZ", old_.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

std::string builtLib(const std::string& fileName) {
    return std::string(ZEL_TEST_BIN_DIR) + "/lib/" + fileName;
}

void post(zel::ZelLooper* looper, std::function<void()> fn, void* owner) {
    looper->enqueue(zel::makeZelTask(owner, [f = std::move(fn)] { f(); }));
}

bool LooperThread::threadRun() {
    zel::ZelLooper::currentLooper()->exec(5);
    return true;
}

// Must not be called from the looper's own thread, which would sleep here instead of running the
// task. After a timeout the task may still run, so whatever fn refers to must outlive it; the flag
// is shared for that reason.
bool LooperThread::call(const std::function<void()>& fn, std::chrono::milliseconds timeout) {
    zel::ZelLooper* l = looper();
    if (!l || !isRunning()) return false;
    auto done = std::make_shared<std::atomic<bool>>(false);
    post(l, [fn, done] {
        fn();
        done->store(true);
    });
    return waitFor([&] { return done->load(); }, timeout);
}

bool runUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    zel::ZelLooper* l = zel::ZelLooper::currentLooper();
    for (;;) {
        // The looper runs before the first check, so even a zero timeout gives queued tasks one
        // pass.
        l->exec(5);
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
    }
}

}  // namespace zel_test
