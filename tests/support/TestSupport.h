#pragma once
// Small helpers shared by the tests.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/ZelLooper.h"
#include "core/ZelThread.h"

namespace zel_test {

// Folders and files through the C library only: on the device build it
// takes the tree's 64-bit times and sizes, which the C++ library's file
// calls of a 32-bit target may not. Makes `path` and the folders above it
// (true when it is a folder then); removes `path` with everything in it,
// links not followed; whether anything is at `path` (links not followed).
bool makeFolders(const std::string& path);
void removeTree(const std::string& path);
bool pathExists(const std::string& path);
// The plain files under `dir`, at any depth, sorted (links not followed).
std::vector<std::string> filesUnder(const std::string& dir);

// A fresh temporary folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Runs with a temporary folder as the working directory; restores the old one.
class TempCwd {
public:
    TempCwd();
    ~TempCwd();
    const std::string& path() const { return dir_.path(); }

private:
    TempDir dir_;
    std::string old_;
};

// Captures what the process writes to standard output (file descriptor 1,
// or the descriptor given: 2 for standard error) between construction and
// take().
class StdoutCapture {
public:
    explicit StdoutCapture(int fd = 1);
    ~StdoutCapture();
    std::string take();
    // What was captured so far; capturing goes on.
    std::string peek();

private:
    int fd_ = 1;
    int saved_ = -1;
    std::string file_;
    bool done_ = false;
};

// Polls `cond` until it holds or `timeout` passes; true when it held.
bool waitFor(const std::function<bool()>& cond,
             std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// How often `what` occurs in `text` (overlapping occurrences count).
int occurrences(const std::string& text, const std::string& what);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);

// Sets TZ for its lifetime and restores it afterwards, under the library's
// time-zone mutex so ticker threads converting local time never race it.
class ScopedTz {
public:
    explicit ScopedTz(const char* tz);
    ~ScopedTz();
    ScopedTz(const ScopedTz&) = delete;
    ScopedTz& operator=(const ScopedTz&) = delete;

private:
    bool had_ = false;
    std::string old_;
};

// Absolute path of a built library or program in the build tree.
std::string builtLib(const std::string& fileName);

// Posts `fn` as a task owned by `owner` (null: nobody purges it).
void post(zel::ZelLooper* looper, std::function<void()> fn, void* owner = nullptr);

// A thread that runs its looper with exec(5) until stopped. Move objects to it
// after start(); call() runs code on it and waits for the result.
class LooperThread : public zel::ZelThread {
public:
    LooperThread() : zel::ZelThread(5) {}
    ~LooperThread() override { stop(); }
    bool threadRun() override;
    // Runs `fn` on the thread and returns once it ran (false: not within
    // `timeout`, or the thread is not running).
    bool call(const std::function<void()>& fn,
              std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
};

// Runs the calling thread's looper until `pred` holds or `timeout` passes;
// true when it held.
bool runUntil(const std::function<bool()>& pred,
              std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

}  // namespace zel_test
