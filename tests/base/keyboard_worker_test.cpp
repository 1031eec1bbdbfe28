// test-labels: threads
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/UKeyboardWorker.h"
#include "base/internal/Wiring.h"
#include "support/TestSupport.h"
#include "type/TVchar.h"

using namespace zel;
using zel::base::internal::Wiring;
using zel_test::runUntil;
using zel_test::waitFor;

namespace {

// Reader scripted by the test: reports "123" on the next `pending` calls,
// then nothing; counts every call.
std::atomic<int> g_pending{0};
std::atomic<int> g_calls{0};
// Runs on the ticker's thread while the tests set and read the counters from their own, hence the
// atomics. The result is 0 with or without text, so only the buffer tells the two apart.
int scriptedReader(char* buf) {
    g_calls.fetch_add(1);
    int left = g_pending.load();
    // Claims one pending report. A failed exchange reloads left, so the loop ends either with a
    // report claimed or with left at 0. With g_pending at 2, left stays 2 while the counter drops
    // to 1, and the text is copied; at 0 the buffer is left untouched.
    while (left > 0 && !g_pending.compare_exchange_weak(left, left - 1)) {
    }
    // Three characters and no terminating zero: the text ends correctly only if the caller's
    // buffer is already zero behind them.
    if (left > 0) memcpy(buf, "123", 3);
    return 0;
}

std::atomic<int> g_activity{0};
void countActivity(bool) { g_activity.fetch_add(1); }

// Receives keyText's notifications on the test's thread.
struct RecorderKeyboardWorker : ZelObject {
    // Stores the text as it is at delivery, not the variable, so a later change cannot alter what
    // was recorded.
    void onChange(ZelObject*, IVariable* v) {
        std::lock_guard<std::mutex> lk(mtx);
        texts.push_back(v->toStr(0));
    }
    // Returns a copy taken under the lock, so callers can compare it without holding mtx.
    std::vector<std::string> seen() {
        std::lock_guard<std::mutex> lk(mtx);
        return texts;
    }
    std::mutex mtx;
    std::vector<std::string> texts;
};

class KeyboardWorkerTest : public ::testing::Test {
protected:
    // The counters are globals shared by the tests, so each test starts them again from zero.
    void SetUp() override {
        g_pending = 0;
        g_calls = 0;
        g_activity = 0;
        previous_ = Wiring::installEvdevInputHandler(&countActivity);
    }
    // Both shared pointers must be null here: a test has to release as many times as it got a
    // worker, or its count would carry over into the next test.
    void TearDown() override {
        Wiring::installEvdevInputHandler(previous_);
        EXPECT_EQ(gl_UKeyboardWorker, nullptr);
        EXPECT_EQ(gl_UScannerWorker, nullptr);
    }
    Wiring::EvdevInputHandler previous_ = nullptr;
};

TEST_F(KeyboardWorkerTest, SharedWorkersAreCountedPerKind) {
    UKeyboardWorker* k1 = UKeyboardWorker::getUKeyboardWorker(nullptr, 0);
    UKeyboardWorker* k2 = UKeyboardWorker::getUKeyboardWorker(nullptr, 0);
    ASSERT_NE(k1, nullptr);
    EXPECT_EQ(k1, k2);
    EXPECT_EQ(gl_UKeyboardWorker_num, 2);
    EXPECT_EQ(k1->type(), 101);
    EXPECT_EQ(k1->event(), 101);

    // Kinds 1 and 7 share one worker, apart from kind 0's, and each call adds to that worker's own
    // count.
    UKeyboardWorker* s1 = UKeyboardWorker::getUKeyboardWorker(nullptr, 1);
    UKeyboardWorker* s7 = UKeyboardWorker::getUKeyboardWorker(nullptr, 7);
    EXPECT_EQ(s1, s7);
    EXPECT_NE(s1, k1);
    EXPECT_EQ(gl_UScannerWorker_num, 2);

    // A pointer that is neither shared worker is ignored.
    int other = 0;
    // The address is that of a plain int, so release may only compare the pointer, not follow it.
    EXPECT_TRUE(UKeyboardWorker::releaseUKeyboardWorker(reinterpret_cast<UKeyboardWorker*>(&other)));
    EXPECT_TRUE(UKeyboardWorker::releaseUKeyboardWorker(nullptr));

    // The count goes from 2 to 1 and the worker stays; the second release takes it to 0 and clears
    // the global pointer, after which k1 must not be used.
    EXPECT_TRUE(UKeyboardWorker::releaseUKeyboardWorker(k1));
    EXPECT_EQ(gl_UKeyboardWorker, k1);
    EXPECT_EQ(gl_UKeyboardWorker_num, 1);
    EXPECT_TRUE(UKeyboardWorker::releaseUKeyboardWorker(k1));
    EXPECT_EQ(gl_UKeyboardWorker, nullptr);
    EXPECT_EQ(gl_UKeyboardWorker_num, 0);

    // The scanner keeps reading after the keyboard worker went.
    RecorderKeyboardWorker rec;
    ASSERT_TRUE(s1->keyText->changed.connect(&rec, &RecorderKeyboardWorker::onChange));
    // Replaces the reader bound when the worker was obtained, so it has to come after that call.
    // The recorder is connected first and g_pending raised last, so the single report cannot be
    // missed.
    dl_sdl_keyboard_read_driver_handle.store(&scriptedReader);
    g_pending = 1;
    EXPECT_TRUE(runUntil([&] { return rec.seen().size() == 1; }));

    UKeyboardWorker* k3 = UKeyboardWorker::getUKeyboardWorker(nullptr, 0);
    // Only checked against null, not against k1: a new worker may well get the old one's address.
    EXPECT_NE(k3, nullptr);
    EXPECT_EQ(gl_UKeyboardWorker_num, 1);
    UKeyboardWorker::releaseUKeyboardWorker(k3);

    // Disconnected while rec and the worker both still exist; the two releases below bring the
    // scanner's count from 2 to 0.
    s1->keyText->changed.disconnect(&rec, &RecorderKeyboardWorker::onChange);
    UKeyboardWorker::releaseUKeyboardWorker(s1);
    UKeyboardWorker::releaseUKeyboardWorker(s7);
    EXPECT_EQ(gl_UScannerWorker, nullptr);
    // With no worker left the reader is let go.
    EXPECT_EQ(dl_sdl_keyboard_read_driver_handle.load(), nullptr);
}

// Obtaining the first worker is enough to load the library and bind a reader, with no further
// call; the last release unbinds it.
TEST_F(KeyboardWorkerTest, TheBoardLibrarysReaderIsBound) {
    UKeyboardWorker* k = UKeyboardWorker::getUKeyboardWorker(nullptr, 0);
    EXPECT_NE(dl_lib_assets, nullptr);
    EXPECT_NE(dl_sdl_keyboard_read_driver_handle.load(), nullptr);
    UKeyboardWorker::releaseUKeyboardWorker(k);
    EXPECT_EQ(dl_sdl_keyboard_read_driver_handle.load(), nullptr);
}

TEST_F(KeyboardWorkerTest, RepeatedTextNotifiesEachTimeAndReportsActivity) {
    UKeyboardWorker* k = UKeyboardWorker::getUKeyboardWorker(nullptr, 0);
    RecorderKeyboardWorker rec;
    ASSERT_TRUE(k->keyText->changed.connect(&rec, &RecorderKeyboardWorker::onChange));
    dl_sdl_keyboard_read_driver_handle.store(&scriptedReader);
    // Two ticks each deliver the same "123". If setting an equal text were not announced, the
    // recorder would stop at one entry and the wait below would fail.
    g_pending = 2;
    // The activity is reported on the ticker's thread after the text is set,
    // so the second change may be seen here before the second report.
    ASSERT_TRUE(runUntil([&] { return rec.seen().size() == 2 && g_activity.load() == 2; }));
    EXPECT_EQ(rec.seen(), (std::vector<std::string>{"123", "123"}));
    EXPECT_EQ(g_activity.load(), 2);
    k->keyText->changed.disconnect(&rec, &RecorderKeyboardWorker::onChange);
    UKeyboardWorker::releaseUKeyboardWorker(k);
}

TEST_F(KeyboardWorkerTest, SilentReaderChangesNothing) {
    UKeyboardWorker* k = UKeyboardWorker::getUKeyboardWorker(nullptr, 0);
    RecorderKeyboardWorker rec;
    ASSERT_TRUE(k->keyText->changed.connect(&rec, &RecorderKeyboardWorker::onChange));
    dl_sdl_keyboard_read_driver_handle.store(&scriptedReader);
    // Ticks may already have called the reader since the store, so the wait counts from here: with
    // from at 2 it ends at 7 calls. A call is counted on entry, so the fifth may still be in
    // progress, but the ticks before it are finished.
    const int from = g_calls.load();
    ASSERT_TRUE(waitFor([&] { return g_calls.load() >= from + 5; }));
    // Anything the ticks queued for this thread would have run by now.
    runUntil([] { return false; }, std::chrono::milliseconds(0));
    EXPECT_TRUE(rec.seen().empty());
    EXPECT_EQ(k->keyText->toStr(0), "");
    EXPECT_EQ(g_activity.load(), 0);
    k->keyText->changed.disconnect(&rec, &RecorderKeyboardWorker::onChange);
    UKeyboardWorker::releaseUKeyboardWorker(k);
}

}  // namespace
