// test-labels: threads arm
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/IVarOperate.h"
#include "core/RTThreadVarOpHelper.h"
#include "core/ZelObject.h"
#include "support/TestSupport.h"

using namespace zel;
using zel::op::_RTThread_VarOpHelper;
using zel_test::post;
using zel_test::waitFor;

namespace {

// A shared record of what happened on a ticker, in order.
class Journal {
public:
    void add(std::string what, uint64_t now = 0) {
        std::lock_guard<std::mutex> lk(m_);
        entries_.push_back({std::move(what), now});
    }
    struct Entry {
        std::string what;
        uint64_t now;
    };
    std::vector<Entry> entries() {
        std::lock_guard<std::mutex> lk(m_);
        return entries_;
    }
    size_t count(const std::string& what) {
        std::lock_guard<std::mutex> lk(m_);
        size_t n = 0;
        for (auto& e : entries_) n += e.what == what;
        return n;
    }

private:
    std::mutex m_;
    std::vector<Entry> entries_;
};

class TickClient : public ZelObject, public IVarOperate {
public:
    TickClient(std::string name, Journal* j) : name_(std::move(name)), journal_(j) {}
    void sendEvent(uint8_t, void*) override {}
    void sendTick(uint64_t nowMs) override {
        if (journal_) journal_->add(name_, nowMs);
        if (onTick) onTick();
        ++ticks;
    }
    int type() override { return 102; }
    int event() override { return 102; }

    std::function<void()> onTick;
    std::atomic<int> ticks{0};

private:
    std::string name_;
    Journal* journal_;
};

}  // namespace

TEST(TickerTest, PutAndRemoveResults) {
    _RTThread_VarOpHelper ticker("t-putremove", 300);
    TickClient a("a", nullptr), b("b", nullptr);
    EXPECT_EQ(ticker.name(), "t-putremove");
    struct Step {
        const char* what;
        std::function<int()> call;
        int expected;
    } steps[] = {
        {"remove unregistered", [&] { return ticker.remove(&a); }, 0},
        {"put", [&] { return ticker.put(&a); }, 1},
        {"put again: still one registration", [&] { return ticker.put(&a); }, 1},
        {"put null", [&] { return ticker.put(nullptr); }, 0},
        {"remove the one registration", [&] { return ticker.remove(&a); }, 1},
        {"remove once more", [&] { return ticker.remove(&a); }, 0},
        {"remove never put", [&] { return ticker.remove(&b); }, 0},
    };
    for (auto& s : steps) EXPECT_EQ(s.call(), s.expected) << s.what;
}

TEST(TickerTest, OnePassGivesEveryClientTheSameTimeInRegistrationOrder) {
    Journal j;
    TickClient a("a", &j), b("b", &j), c("c", &j);
    _RTThread_VarOpHelper ticker("t-order", 200);
    ticker.put(&b);
    ticker.put(&a);
    ticker.put(&c);
    ASSERT_TRUE(waitFor([&] { return j.count("c") >= 3; }));
    ticker.remove(&a);
    ticker.remove(&b);
    ticker.remove(&c);
    auto e = j.entries();
    // The ticker runs while clients are put and removed, so the first and
    // last passes may hold only some of them; every pass (one `now`) must
    // still follow registration order, and the passes while all three were
    // registered must hold exactly b, a, c.
    int passes = 0;
    for (size_t i = 0; i < e.size();) {
        size_t k = i;
        std::string order;
        while (k < e.size() && e[k].now == e[i].now) order += e[k++].what;
        // Registered b, a, c; removed a, b, c.
        static const std::set<std::string> allowed = {"b", "ba", "bac", "bc", "c"};
        EXPECT_TRUE(allowed.count(order)) << "pass " << order;
        if (order.size() == 3) {
            EXPECT_EQ(order, "bac");
            ++passes;
        }
        i = k;
    }
    EXPECT_GE(passes, 2);
}

TEST(TickerTest, WithoutClientsQueuedTasksStillRun) {
    _RTThread_VarOpHelper ticker("t-idle", 500);
    std::atomic<int> ran{0};
    for (int i = 0; i < 3; ++i) post(ticker.looper(), [&] { ++ran; });
    EXPECT_TRUE(waitFor([&] { return ran.load() == 3; }));
}

TEST(TickerTest, EachTaskPostedToTheTickerIsPrecededByOneExtraTick) {
    Journal j;
    TickClient client("T", &j);
    _RTThread_VarOpHelper ticker("t-extra", 500);
    ticker.put(&client);
    ASSERT_TRUE(waitFor([&] { return j.count("T") >= 1; }));
    constexpr int k = 3;
    post(ticker.looper(), [&] {
        j.add("P");
        for (int i = 0; i < k; ++i) post(ticker.looper(), [&] { j.add("t"); });
    });
    ASSERT_TRUE(waitFor([&] {
        auto e = j.entries();
        size_t p = 0;
        while (p < e.size() && e[p].what != "P") ++p;
        return e.size() >= p + 2 * k + 2;
    }));
    ticker.remove(&client);
    auto e = j.entries();
    size_t p = 0;
    while (p < e.size() && e[p].what != "P") ++p;
    ASSERT_GT(p, 0u);
    std::string seq;
    for (size_t i = p - 1; i < p + 2 * k + 2; ++i) seq += e[i].what;
    // The post ends the wait, a pass ticks, the task runs; each task it posts
    // is again preceded by a tick, and one more tick follows the last.
    EXPECT_EQ(seq, "TPTtTtTtT");
}

TEST(TickerTest, RemoveOrStopDuringASlowTickReturnsAfterThatPassAndNoTickFollows) {
    enum class How { Remove, Stop };
    for (How how : {How::Remove, How::Stop}) {
        SCOPED_TRACE(how == How::Remove ? "remove" : "stop");
        _RTThread_VarOpHelper ticker("t-slow", 200);
        TickClient slow("slow", nullptr), witness("witness", nullptr);
        std::atomic<bool> inside{false};
        std::atomic<bool> slowNow{false};
        slow.onTick = [&] {
            if (!slowNow.load()) return;
            inside = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the slow client's own work
            inside = false;
        };
        ticker.put(&slow);
        ticker.put(&witness);
        slowNow = true;
        ASSERT_TRUE(waitFor([&] { return inside.load(); }));
        if (how == How::Remove) {
            EXPECT_EQ(ticker.remove(&slow), 1);
        } else {
            ticker.stop();
        }
        EXPECT_FALSE(inside.load()) << "returned in the middle of the pass";
        int after = slow.ticks.load();
        if (how == How::Remove) {
            // Further passes happen, without the removed client.
            int w = witness.ticks.load();
            ASSERT_TRUE(waitFor([&] { return witness.ticks.load() >= w + 2; }));
            ticker.remove(&witness);
        } else {
            EXPECT_TRUE(ticker.looper()->dead());
        }
        EXPECT_EQ(slow.ticks.load(), after);
    }
}

// A client that leaves from inside a tick (a port closed by a subscriber of
// its own status) is not ticked again: the rest of the pass skips it and the
// pass erases it. A put from inside a tick stays refused.
TEST(TickerTest, RemoveFromATickIsHonouredWhenThePassEndsPutIsRefused) {
    _RTThread_VarOpHelper ticker("t-reenter", 200);
    TickClient first("first", nullptr), later("later", nullptr), other("other", nullptr);
    std::atomic<bool> armed{false};
    std::atomic<int> putResult{-1}, removeLater{-1}, removeSelf{-1}, removeAgain{-1};
    std::atomic<int> laterTicks{-1}, firstTicks{-1};
    first.onTick = [&] {
        if (!armed.load() || putResult.load() != -1) return;
        putResult = ticker.put(&other);
        removeLater = ticker.remove(&later);  // after this one in the list
        laterTicks = later.ticks.load();
        removeSelf = ticker.remove(&first);
        removeAgain = ticker.remove(&first);
        firstTicks = first.ticks.load() + 1;  // this tick counts when it returns
    };
    ticker.put(&first);
    ticker.put(&later);
    armed = true;
    ASSERT_TRUE(waitFor([&] { return firstTicks.load() != -1; }));
    EXPECT_EQ(putResult.load(), 0);
    EXPECT_EQ(removeLater.load(), 1);
    EXPECT_EQ(removeSelf.load(), 1);
    EXPECT_EQ(removeAgain.load(), 0);
    // A remove from outside waits for the pass: both are gone by then.
    EXPECT_EQ(ticker.remove(&first), 0);
    EXPECT_EQ(ticker.remove(&later), 0);
    EXPECT_EQ(ticker.remove(&other), 0);
    TickClient witness("witness", nullptr);
    ticker.put(&witness);
    ASSERT_TRUE(waitFor([&] { return witness.ticks.load() >= 2; }));
    ticker.remove(&witness);
    EXPECT_EQ(first.ticks.load(), firstTicks.load());
    EXPECT_EQ(later.ticks.load(), laterTicks.load()) << "ticked after its removal";
}

TEST(TickerTest, ClientsMovedToTheTickerGetTheirQueuedCallsBetweenTicks) {
    _RTThread_VarOpHelper ticker("t-client", 300);
    TickClient client("c", nullptr);
    client.moveToThread(&ticker);
    ticker.put(&client);
    std::atomic<bool> onTicker{false};
    post(client.eventLooper(), [&] { onTicker = std::this_thread::get_id() == ticker.getId(); }, &client);
    EXPECT_TRUE(waitFor([&] { return onTicker.load(); }));
    ticker.remove(&client);
}

TEST(TickerTest, TheThreeClassWideTickersRunFromLibraryLoad) {
    struct Case {
        _RTThread_VarOpHelper& t;
        const char* name;
        int period;
    } cases[] = {
        {_RTThread_VarOpHelper::SampleThreadInstance(), "sample", 99},
        {_RTThread_VarOpHelper::VarOpHelperThreadInstance(), "varop", 20},
        {_RTThread_VarOpHelper::ExportSampeAndEventInstance(), "ExportSampeAndEvent", 1000},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.t.name(), c.name);
        EXPECT_EQ(c.t.period(), c.period);
        EXPECT_TRUE(c.t.isRunning());
        EXPECT_NE(c.t.getId(), std::thread::id());
    }
    auto& varop = _RTThread_VarOpHelper::VarOpHelperThreadInstance();
    TickClient client("c", nullptr);
    client.moveToThread(&varop);
    ASSERT_EQ(varop.put(&client), 1);
    EXPECT_TRUE(waitFor([&] { return client.ticks.load() > 0; }, std::chrono::seconds(10)));
    EXPECT_EQ(varop.remove(&client), 1);
}
