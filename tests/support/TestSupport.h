#pragma once
// Small helpers shared by the tests.
#include <chrono>
#include <functional>
#include <string>

namespace zel_test {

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

// Captures what the process writes to standard output (file descriptor 1)
// between construction and take().
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    std::string take();

private:
    int saved_ = -1;
    std::string file_;
    bool done_ = false;
};

// Polls `cond` until it holds or `timeout` passes; true when it held.
bool waitFor(const std::function<bool()>& cond,
             std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);

// Absolute path of a built library or program in the build tree.
std::string builtLib(const std::string& fileName);

}  // namespace zel_test
