#pragma once
// Support for tests of the runtime and the application. The runtime can be
// built once per process (its tickers never restart), so every lifecycle
// runs in a child process of its own: runInChild() re-runs the test in a
// fresh process and expects it to exit 0; inside it CHILD_CHECK collects
// failures, which the child prints to standard error before exiting 1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "base/HmiAppBase.h"
#include "base/internal/Wiring.h"

namespace zel_test {

class ChildChecks {
public:
    static ChildChecks& get() {
        static ChildChecks* c = new ChildChecks();
        return *c;
    }
    void fail(const std::string& what, const char* file, int line) {
        std::lock_guard<std::mutex> lk(mtx_);
        std::ostringstream os;
        os << file << ":" << line << ": " << what;
        fails_.push_back(os.str());
    }
    [[noreturn]] void finish() {
        std::fflush(stdout);
        {
            std::lock_guard<std::mutex> lk(mtx_);
            for (const std::string& f : fails_) std::fprintf(stderr, "CHECK FAILED %s\n", f.c_str());
            std::fflush(stderr);
            // _exit: threads of the runtime may still run; no static
            // destructors under them.
            ::_exit(fails_.empty() ? 0 : 1);
        }
    }

private:
    std::mutex mtx_;
    std::vector<std::string> fails_;
};

#define CHILD_CHECK(cond)                                                                \
    do {                                                                                 \
        if (!(cond)) ::zel_test::ChildChecks::get().fail(#cond, __FILE__, __LINE__);     \
    } while (0)

#define CHILD_CHECK_EQ(a, b)                                                             \
    do {                                                                                 \
        const auto& va_ = (a);                                                           \
        const auto& vb_ = (b);                                                           \
        if (!(va_ == vb_)) {                                                             \
            std::ostringstream os_;                                                      \
            os_ << #a " == " #b " (" << va_ << " vs " << vb_ << ")";                     \
            ::zel_test::ChildChecks::get().fail(os_.str(), __FILE__, __LINE__);          \
        }                                                                                \
    } while (0)

// Runs `body` in a child process of its own; the test fails unless the
// child's checks all held.
inline void runInChild(const std::function<void()>& body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            ::zel_test::ChildChecks::get().finish();
        },
        ::testing::ExitedWithCode(0), "");
}

// Events of the fakes in the order they happened. Any thread.
class Recorder {
public:
    static void rec(const std::string& e) {
        std::lock_guard<std::mutex> lk(mtx());
        list().push_back(e);
    }
    static std::vector<std::string> events() {
        std::lock_guard<std::mutex> lk(mtx());
        return list();
    }
    static std::string joined() {
        std::string out;
        for (const std::string& e : events()) out += e + "\n";
        return out;
    }

private:
    static std::mutex& mtx() {
        static std::mutex* m = new std::mutex();
        return *m;
    }
    static std::vector<std::string>& list() {
        static auto* l = new std::vector<std::string>();
        return *l;
    }
};

// The graphics pump of the tests: calls pumpFn() when set.
inline std::function<void()>& pumpFn() {
    static auto* f = new std::function<void()>();
    return *f;
}
inline void testPump() {
    if (pumpFn()) pumpFn()();
}
inline void installTestPump(std::function<void()> fn) {
    pumpFn() = std::move(fn);
    zel::base::internal::Wiring::installGraphicsPump(&testPump);
}

// A project application whose hooks are functions the test sets.
class TestApp : public zel::HmiAppBase {
public:
    TestApp() = default;
    ~TestApp() override {
        if (onDtor) onDtor();
    }
    void construct() override {
        if (onConstruct) onConstruct();
    }
    void onInit() override {
        if (onInitFn) onInitFn();
    }
    void onReady() override {
        if (onReadyFn) onReadyFn();
    }
    void onQuit() override {
        if (onQuitFn) onQuitFn();
    }
    zel::IPage* buildPage(const std::string&, int, zel::ZELWidget*) override { return nullptr; }

    std::function<void()> onConstruct, onInitFn, onReadyFn, onQuitFn, onDtor;
};

// Ends the application's loop from the pump once `done` holds, or after
// `bound` with a failure, so a broken test cannot hang.
inline void quitWhen(TestApp* app, std::function<bool()> done,
                     std::chrono::milliseconds bound = std::chrono::milliseconds(10000)) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    installTestPump([app, done, deadline] {
        if (done()) {
            app->quit();
        } else if (std::chrono::steady_clock::now() > deadline) {
            ::zel_test::ChildChecks::get().fail("timed out waiting for the test's condition", __FILE__, __LINE__);
            app->quit();
        }
    });
}

}  // namespace zel_test
