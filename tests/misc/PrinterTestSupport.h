#pragma once
// Helpers for the printer tests: a byte port whose answers the test sets,
// byte-text conversions, golden fixtures in hex, and a capture of standard
// error.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/IMISCDevice.h"
#include "support/TestSupport.h"

namespace zel_test {

inline std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }
inline std::string textOf(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

// "1B 40 0A" -> bytes. Everything from '#' to the line end is a comment.
inline std::vector<uint8_t> hexBytes(const std::string& text) {
    std::vector<uint8_t> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string w;
        while (words >> w) out.push_back(static_cast<uint8_t>(std::stoul(w, nullptr, 16)));
    }
    return out;
}

inline std::vector<uint8_t> fixtureBytes(const std::string& name) {
    return hexBytes(readFile(std::string(ZEL_TEST_SOURCE_DIR) + "/tests/misc/fixtures/" + name));
}

// What the byte ports need to be to a printer. The test sets the status and
// the answers of wr(); the port records every block and whether it was
// closed and destroyed.
class FakePort : public zel::IMISCDevice {
public:
    struct Log {
        std::vector<std::vector<uint8_t>> blocks;
        int closes = 0;
        bool destroyed = false;
    };
    explicit FakePort(std::shared_ptr<Log> log = std::make_shared<Log>()) : log_(std::move(log)) {}
    ~FakePort() override { log_->destroyed = true; }

    int set(const std::string&) override { return 1; }
    int open() override {
        status_ = 1;
        return 1;
    }
    int close() override {
        ++log_->closes;
        status_ = 0;
        return 1;
    }
    int pause() override {
        if (status_ != 1) return 0;
        status_ = 2;
        return 1;
    }
    int resume() override {
        if (status_ != 2) return 0;
        status_ = 1;
        return 1;
    }
    int status() override { return status_; }
    int wr(const std::vector<uint8_t>& block) override {
        ++writes_;
        if (writes_ == failAt_) return failWith_;
        log_->blocks.push_back(block);
        return static_cast<int>(log_->blocks.size());
    }
    int rd(std::vector<uint8_t>&) override { return 0; }

    void setStatus(int s) { status_ = s; }
    // The n-th call of wr() from now returns `result` and records nothing.
    void failWrite(int n, int result) {
        failAt_ = writes_ + n;
        failWith_ = result;
    }
    const std::shared_ptr<Log>& log() const { return log_; }

private:
    std::shared_ptr<Log> log_;
    int status_ = 0;
    int writes_ = 0;
    int failAt_ = -1;
    int failWith_ = 0;
};

// Captures what the process writes to standard error between construction
// and take().
class StderrCapture {
public:
    StderrCapture() : file_(dir_.file("stderr")) {
        std::fflush(stderr);
        saved_ = dup(2);
        const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        ::close(fd);
    }
    ~StderrCapture() { restore(); }
    std::string take() {
        restore();
        return readFile(file_);
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    TempDir dir_;
    std::string file_;
    int saved_ = -1;
};

}  // namespace zel_test
