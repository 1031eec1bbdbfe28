// test-labels: threads
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "base/IVariable.h"
#include "support/TestSupport.h"
#include "type/TInt.h"
#include "type/TVchar.h"

using namespace zel;
using zel::data::TInt;
using zel::data::TVchar;
using zel_test::LooperThread;
using zel_test::waitFor;

namespace {

// Acts as receiver in one test and, through the plain object w, as sender too, which is why it
// derives from ZelObject. The slot runs on the looper thread while the test polls from its own, so
// each access to a receiver's fields takes mtx.
struct Recorder : ZelObject {
    void onChange(ZelObject* s, IVariable* v) {
        std::lock_guard<std::mutex> lk(mtx);
        sender = s;
        variable = v;
        thread = std::this_thread::get_id();
        ++count;
    }
    std::mutex mtx;
    ZelObject* sender = nullptr;
    IVariable* variable = nullptr;
    std::thread::id thread;
    int count = 0;
};

TEST(ValueTypesThreads, QueuedReceiverGetsSenderOnItsOwnThread) {
    LooperThread lt;
    ASSERT_TRUE(lt.start());
    Recorder* r = nullptr;
    ASSERT_TRUE(lt.call([&] { r = new Recorder; }));
    TInt v("v");
    ASSERT_TRUE(v.changed.connect(r, &Recorder::onChange, CONNECT_QUEUED));

    Recorder w;  // any object can be the sender
    v.setWith(&w, "7");
    // Delivery is queued, so setWith may return before the slot has run; checking the fields
    // without waiting could still see count at 0.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lk(r->mtx);
        return r->count == 1;
    }));
    {
        std::lock_guard<std::mutex> lk(r->mtx);
        EXPECT_EQ(r->sender, &w);
        EXPECT_EQ(r->variable, &v);
        EXPECT_EQ(r->thread, lt.getId());
    }
    v.set(8);
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lk(r->mtx);
        return r->count == 2;
    }));
    {
        std::lock_guard<std::mutex> lk(r->mtx);
        // A plain set names no sender, so null has to replace the &w left by the first delivery.
        EXPECT_EQ(r->sender, nullptr);
    }
    v.changed.disconnect(r, &Recorder::onChange);
    // Disconnected first, then deleted on the looper thread, so the delete cannot overlap a slot
    // running there.
    ASSERT_TRUE(lt.call([&] { delete r; }));
}

// A reader never sees a text other than one that was written.
TEST(ValueTypesThreads, TextReplacedWhileRead) {
    const std::string shortText = "ab";
    const std::string longText(300, 'x');
    TVchar t("t", "");
    t.set(shortText);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i) t.set(i % 2 ? longText : shortText);
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    long reads = 0;
    bool ok = true;
    while (ok && std::chrono::steady_clock::now() < end) {
        const std::string s = t.toStr(0);
        ok = s == shortText || s == longText;
        // A second, separate read: the writer may have swapped the text since toStr, so n is
        // checked against both lengths and not against s.
        const size_t n = t.get().size();
        ok = ok && (n == shortText.size() || n == longText.size());
        ++reads;
    }
    stop.store(true);
    writer.join();
    EXPECT_TRUE(ok);
    EXPECT_GT(reads, 0);
}

}  // namespace
