// test-labels: threads
// The network test page: which targets start a run, which are refused and
// which are looked up (off the user-interface thread, with a replaced
// resolver), the reply lines (each one shown once, in order, newest first,
// at most 33), real ping runs against loopback where raw sockets are
// permitted, a worker that cannot start, and the page going away during a
// run or a lookup.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PageTestSupport.h"
#include "base/internal/Wiring.h"
#include "misc/PingHelperThread.h"
#include "pages/PageNetTest.h"
#include "pages/internal/HostLookup.h"
#include "pages/internal/SettingsGate.h"
#include "type/TVchar.h"
#include "widgets/ZELTextArea.h"

using namespace zel_test;
namespace kit = zel::pages::internal;
using zel::base::internal::Wiring;

namespace {

// Tries the socket instead of checking the user, since the right can come from root or from
// CAP_NET_RAW alone. A failure of any other kind also counts as not permitted, and the tests then
// skip or expect the idle page.
bool rawIcmpPermitted() {
    const int s = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (s < 0) return false;
    close(s);
    return true;
}

// What the page under test saw; it is the page the manager builds for the
// name in these tests.
struct Seen {
    std::vector<std::string> lines;
    bool deleted = false;
    bool idleAtDelete = false;
};
// Global because the page's destructor writes to it: the record must still be there once the page
// is gone.
Seen g_seen;

class RecordingNetTest : public PageNetTest {
public:
    using PageNetTest::PageNetTest;
    // A derived destructor runs before its base's, so this sees the page's fields as they were
    // when deletion began. idleAtDelete is therefore true only if the worker had been finished
    // before that, not by PageNetTest's own destructor.
    ~RecordingNetTest() override {
        g_seen.deleted = true;
        g_seen.idleAtDelete = pingHelper == nullptr && !pingRunning;
    }
    // Records the line and then hands it on, so the page behaves as usual. Unlike echoLines, the
    // record is not cut at 33.
    void onEchoMsg(const std::string& line) override {
        g_seen.lines.push_back(line);
        PageNetTest::onEchoMsg(line);
    }
};

PageSet* makeRecording(zel::IRuntime* runtime, const std::string& name) {
    return new RecordingNetTest(runtime, nullptr, name);
}
zel::IPage* openRecording(zel::IRuntime* runtime, zel::ZELWidget*, const std::string& name) {
    return kit::SettingsGate::open(runtime, name, &makeRecording);
}

// The replaced resolver: "ok.test" is 127.0.0.1, every other name fails;
// every name asked is recorded. While `hold` is set it waits until released.
struct Resolver {
    // Guards the other fields, which the lookup's thread and the test's thread both use. The one
    // condition variable serves both directions: entered tells the test, hold tells the resolver.
    std::mutex mtx;
    std::condition_variable cv;
    std::vector<std::string> asked;
    bool hold = false;
    bool entered = false;
};
Resolver g_resolver;

bool fakeResolve(const std::string& name, std::string& address) {
    std::unique_lock<std::mutex> lk(g_resolver.mtx);
    g_resolver.asked.push_back(name);
    g_resolver.entered = true;
    g_resolver.cv.notify_all();
    // The wait gives the mutex up, so the test can read asked() and call release() meanwhile.
    // After ten seconds it goes on as if released, so a test that forgot to release cannot hang
    // the join for ever.
    g_resolver.cv.wait_for(lk, std::chrono::seconds(10), [] { return !g_resolver.hold; });
    // On failure the address is left as the caller passed it.
    if (name != "ok.test") return false;
    address = "127.0.0.1";
    return true;
}

class NetTestPage : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        g_seen = Seen();
        {
            std::lock_guard<std::mutex> lk(g_resolver.mtx);
            g_resolver.asked.clear();
            g_resolver.hold = false;
            g_resolver.entered = false;
        }
        // The base is set up first and the substitutes follow, before a test opens the page. The
        // returned former values are kept for TearDown.
        oldFactory_ = Wiring::installBuiltinPage("$PageNetTest", &openRecording);
        oldResolver_ = kit::installHostResolver(&fakeResolve);
    }
    void TearDown() override {
        // The release comes first, as the join would otherwise wait out a held resolver. Lookups
        // are joined before the page manager goes down, and the former resolver and factory return
        // last, when no lookup can still be using the replaced ones.
        release();
        kit::joinHostLookups();
        PageTest::TearDown();
        kit::installHostResolver(oldResolver_);
        Wiring::installBuiltinPage("$PageNetTest", oldFactory_);
    }
    PageNetTest* openPage() { return open<PageNetTest>("$PageNetTest"); }
    // Presses start for `name` with the resolver held until release().
    void startHeldLookup(PageNetTest* page, const char* name) {
        {
            // hold is set before the press, or the lookup could run through at once. The lock ends
            // with its block, because the resolver needs the same mutex.
            std::lock_guard<std::mutex> lk(g_resolver.mtx);
            g_resolver.hold = true;
        }
        page->wMText1->setTextValue(name);
        click(page->wMButton2);
    }
    static void release() {
        std::lock_guard<std::mutex> lk(g_resolver.mtx);
        g_resolver.hold = false;
        g_resolver.cv.notify_all();
    }
    // Returns a copy made under the lock, so the caller can go through it while a lookup adds to
    // the original.
    static std::vector<std::string> asked() {
        std::lock_guard<std::mutex> lk(g_resolver.mtx);
        return g_resolver.asked;
    }
    // Start or stop, pressed; a lookup it starts is waited for and its
    // answer delivered.
    void press(PageNetTest* page) {
        click(page->wMButton2);
        // The join only ends the lookup's thread; its answer is still queued for the screen's
        // thread, and the pump delivers it. Without both steps the page would still be waiting
        // with its button disabled.
        kit::joinHostLookups();
        pump();
    }
    void dismissMessages() {
        for (zel::MsgBox* box : onScreen<zel::MsgBox>()) box->dismiss();
        pump();
    }
    static std::string shownTitle(PageNetTest* page) { return lv_label_get_text(page->wMButton2->getObj()); }
    static bool disabled(zel::ZELWidget* w) { return lv_obj_has_state(w->getObj(), LV_STATE_DISABLED); }

    Wiring::BuiltinPageFactory oldFactory_ = nullptr;
    kit::HostResolver oldResolver_ = nullptr;
};

TEST_F(NetTestPage, OpensWithThePresetTargetAndIdle) {
    PageNetTest* page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->wMLabel1->getText(), "网络测试");
    EXPECT_EQ(page->wMText1->getText(), "example.com");
    EXPECT_EQ(shownTitle(page), "开始");
    EXPECT_EQ(page->wMText2->getText(), "");
    EXPECT_FALSE(page->wMText2->getOneLine());
    lv_obj_update_layout(page->getObj());
    const lv_area_t area = coordsOf(page->wMText2);
    // LVGL areas include both edges, hence the + 1. The width expected is 631 and the height 321.
    EXPECT_EQ(area.x2 - area.x1 + 1, 800 - 169);
    EXPECT_EQ(area.y2 - area.y1 + 1, 480 - 159) << "the result area is as high as the screen allows";
    EXPECT_FALSE(page->pingRunning);
    EXPECT_EQ(page->pingHelper, nullptr);
    ASSERT_NE(page->echoVariable, nullptr);
    EXPECT_EQ(page->echoVariable->getName(), "");
}

TEST_F(NetTestPage, TargetsAreCheckedLookedUpOffTheScreenThreadAndHandedOverAsAddresses) {
    const bool raw = rawIcmpPermitted();
    struct Case {
        const char* target;
        const char* message;  // "" when it starts (or tries to)
        const char* lookup;   // the name looked up, "" for none
        const char* handed;   // the worker's address
    } const cases[] = {
        {"", "IP地址为空", "", ""},
        {"10.0.0.1", "", "", "10.0.0.1"},
        {"010.000.000.001", "", "", "10.0.0.1"},
        {"127.000.000.001", "", "", "127.0.0.1"},
        {"localhost", "IP地址格式有误", "", ""},
        {"1.2.3.256", "IP地址格式有误", "", ""},
        {"a b.cd", "IP地址格式有误", "", ""},
        {"ok.test", "", "ok.test", "127.0.0.1"},
        {"no.test", "IP地址格式有误", "no.test", ""},
    };
    PageNetTest* page = openPage();
    ASSERT_NE(page, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("target \"") + c.target + "\"");
        // The resolver's list grows over the whole test, so only the names added since this point
        // belong to the case.
        const size_t askedBefore = asked().size();
        page->wMText1->setTextValue(c.target);
        press(page);
        const std::vector<std::string> now = asked();
        EXPECT_EQ(std::vector<std::string>(now.begin() + askedBefore, now.end()),
                  *c.lookup ? std::vector<std::string>{c.lookup} : std::vector<std::string>{});
        EXPECT_FALSE(disabled(page->wMButton2));
        if (*c.message) {
            EXPECT_EQ(messages(), std::vector<std::string>{c.message});
            // The focus returns to the address field, ready for the entry to be corrected.
            EXPECT_EQ(page->getLastFocused(), page->wMText1);
            EXPECT_EQ(page->pingHelper, nullptr) << "no worker is made";
            EXPECT_FALSE(page->pingRunning);
            dismissMessages();
            continue;
        }
        EXPECT_TRUE(messages().empty());
        if (!raw) {
            // The worker could not open its socket: deleted, the page idle.
            EXPECT_EQ(page->pingHelper, nullptr);
            EXPECT_FALSE(page->pingRunning);
            EXPECT_EQ(shownTitle(page), "开始");
            continue;
        }
        ASSERT_NE(page->pingHelper, nullptr);
        EXPECT_TRUE(page->pingRunning);
        EXPECT_EQ(page->pingHelper->host(), c.handed);
        EXPECT_EQ(shownTitle(page), "结束");
        // The same button stops a run, so each case ends idle and the next press starts again.
        press(page);  // stop
        EXPECT_EQ(page->pingHelper, nullptr);
        EXPECT_FALSE(page->pingRunning);
        EXPECT_EQ(shownTitle(page), "开始");
    }
}

TEST_F(NetTestPage, StartWaitsDisabledForTheLookup) {
    PageNetTest* page = openPage();
    ASSERT_NE(page, nullptr);
    startHeldLookup(page, "no.test");
    {
        // Waits until the lookup is inside the resolver, so the checks that follow really run
        // during a lookup and not before it. The predicate also covers a resolver that got there
        // first.
        std::unique_lock<std::mutex> lk(g_resolver.mtx);
        ASSERT_TRUE(g_resolver.cv.wait_for(lk, std::chrono::seconds(5), [] { return g_resolver.entered; }));
    }
    // The screen goes on while the resolver waits; start and the name
    // looked up are disabled.
    pump();
    EXPECT_TRUE(disabled(page->wMButton2));
    EXPECT_TRUE(disabled(page->wMText1));
    click(page->wMText1);
    // A click on the disabled field must not bring up the keyboard, or the name could be changed
    // while its answer is on the way.
    EXPECT_TRUE(lv_obj_has_flag(zel_ime_get_def(), LV_OBJ_FLAG_HIDDEN)) << "no keys for the name looked up";
    EXPECT_EQ(page->wMText1->getText(), "no.test");
    click(page->wMButton2);
    EXPECT_EQ(asked().size(), 1u) << "a second press starts no second lookup";
    EXPECT_TRUE(messages().empty());
    release();
    kit::joinHostLookups();
    pump();
    EXPECT_FALSE(disabled(page->wMButton2));
    EXPECT_FALSE(disabled(page->wMText1));
    EXPECT_EQ(messages(), std::vector<std::string>{"IP地址格式有误"});
    EXPECT_EQ(page->pingHelper, nullptr);
}

// Reports that no thread could be started and drops the job without running it, so the resolver is
// not reached.
bool noThread(std::function<void()>) { return false; }

TEST_F(NetTestPage, ALookupThatCannotStartSaysTheLookupFailed) {
    PageNetTest* page = openPage();
    ASSERT_NE(page, nullptr);
    const kit::LookupStarter before = kit::installLookupStarter(&noThread);
    page->wMText1->setTextValue("ok.test");
    click(page->wMButton2);
    // Put back directly after the click and before the checks, so a failing one cannot leave the
    // refusing starter installed.
    kit::installLookupStarter(before);
    // A message of its own: a name the resolver could not find is reported as badly formed, but
    // here it was not even asked.
    EXPECT_EQ(messages(), std::vector<std::string>{"域名解析失败"}) << "the name is well formed";
    EXPECT_EQ(page->getLastFocused(), page->wMText1);
    EXPECT_FALSE(disabled(page->wMButton2));
    EXPECT_FALSE(disabled(page->wMText1));
    EXPECT_TRUE(asked().empty());
    EXPECT_EQ(page->pingHelper, nullptr);
}

TEST_F(NetTestPage, EveryLineOfABusyWorkerArrivesOnceInOrderAndTheNewest33Show) {
    PageNetTest* page = openPage();
    ASSERT_NE(page, nullptr);
    std::vector<std::string> written;
    for (int i = 0; i < 40; ++i) written.push_back("ping 127.0.0.1 seq=" + std::to_string(i) + "\n");
    // Written as fast as it goes while the screen's thread does not run
    // its queue: a later read of the variable would see only the last.
    std::thread writer([&] {
        for (const std::string& line : written) page->echoVariable->set(line);
    });
    // Joined before the pump, so all 40 lines are waiting when the screen's thread first runs its
    // queue.
    writer.join();
    pump();
    EXPECT_EQ(g_seen.lines, written);
    ASSERT_EQ(page->echoLines.size(), PageNetTest::kMaxLines);
    std::string shown;
    // Counts from 39 down to 40 - 33 = 7, which makes 33 lines with the newest first. The cast
    // keeps the arithmetic signed, in step with i. The lines carry a newline of their own and are
    // joined by another.
    for (int i = 39; i >= 40 - static_cast<int>(PageNetTest::kMaxLines); --i)
        shown += (shown.empty() ? "" : "\n") + written[static_cast<size_t>(i)];
    EXPECT_EQ(page->wMText2->getText(), shown);
    EXPECT_EQ(page->echoLines.front(), written.back());
    EXPECT_EQ(page->echoLines.back(), written[40 - PageNetTest::kMaxLines]);

    // The same line twice is two replies.
    page->echoVariable->set(written.back());
    pump();
    EXPECT_EQ(g_seen.lines.size(), 41u);
    EXPECT_EQ(page->echoLines[0], page->echoLines[1]);
    EXPECT_EQ(page->echoLines.size(), PageNetTest::kMaxLines);
}

int seqOf(const std::string& line) {
    const size_t at = line.find("seq=");
    return at == std::string::npos ? -1 : std::stoi(line.substr(at + 4));
}

TEST_F(NetTestPage, LoopbackRunShowsNewestFirstStopKeepsTheLinesStartEmptiesThem) {
    if (!rawIcmpPermitted()) GTEST_SKIP() << "no permission for raw ICMP sockets (CAP_NET_RAW)";
    PageNetTest* page = openPage();
    ASSERT_NE(page, nullptr);
    page->wMText1->setTextValue("127.0.0.1");
    press(page);
    ASSERT_TRUE(page->pingRunning);
    // At least two replies are needed to compare their order. The queue has to be run while
    // waiting, as the lines reach echoLines only when delivered on this thread.
    ASSERT_TRUE(runUntil([&] { return page->echoLines.size() >= 2; }, std::chrono::seconds(10)));
    // rfind with position 0 looks at the start only, so this is a test for the prefix.
    EXPECT_EQ(page->echoLines[0].rfind("ping 127.0.0.1 seq=", 0), 0u) << page->echoLines[0];
    EXPECT_GT(seqOf(page->echoLines[0]), seqOf(page->echoLines[1]));
    EXPECT_NE(page->wMText2->getText().find(page->echoLines[1]), std::string::npos);

    press(page);  // stop
    EXPECT_FALSE(page->pingRunning);
    EXPECT_EQ(page->pingHelper, nullptr);
    // Taken as a copy, since the page's own list is what the pump below could change if a late
    // reply still got through.
    const std::deque<std::string> kept = page->echoLines;
    const std::string keptText = page->wMText2->getText();
    EXPECT_GE(kept.size(), 2u);
    pump();
    EXPECT_EQ(page->echoLines, kept);
    EXPECT_EQ(page->wMText2->getText(), keptText);

    // Started through the handler itself, so no reply of the new run is
    // delivered before the check.
    page->wMButton2_clk_cb(LV_EVENT_CLICKED, zel::LvEvent());
    ASSERT_TRUE(page->pingRunning);
    EXPECT_TRUE(page->echoLines.empty());
    EXPECT_EQ(page->wMText2->getText(), "");
    ASSERT_TRUE(runUntil([&] { return !page->echoLines.empty(); }, std::chrono::seconds(10)));
    press(page);
}

TEST_F(NetTestPage, AWorkerThatCannotStartIsDeletedAndThePageStaysIdle) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
    PageNetTest* page = openPage();
    ASSERT_NE(page, nullptr);
    page->wMText1->setTextValue("127.0.0.1");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Without root the raw socket is refused, so open() fails.
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(2);
        // The handler is called directly in the child, because fork copies only the calling thread
        // and nothing else is running there to deliver a click.
        page->wMButton2_clk_cb(LV_EVENT_CLICKED, zel::LvEvent());
        const bool idle = page->pingHelper == nullptr && !page->pingRunning &&
                          shownTitle(page) == "开始" && onScreen<zel::MsgBox>().empty();
        // _exit leaves without running the parent's exit handlers or flushing its copied output a
        // second time. The child's findings reach the parent only as this code: 0 for idle, 1 for
        // anything else.
        _exit(idle ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the child could not become uid 65534";
}

TEST_F(NetTestPage, BackDuringARunFinishesTheWorkerBeforeThePageGoes) {
    if (!rawIcmpPermitted()) GTEST_SKIP() << "no permission for raw ICMP sockets (CAP_NET_RAW)";
    PageNetTest* page = openPage();
    ASSERT_NE(page, nullptr);
    page->wMText1->setTextValue("127.0.0.1");
    press(page);
    ASSERT_TRUE(runUntil([&] { return !page->echoLines.empty(); }, std::chrono::seconds(10)));
    // Back has to end the run itself. idleAtDelete, taken at the start of the page's destruction,
    // shows that the worker was gone by then and not merely cleaned up by the destructor.
    click(page->wMButton1);
    EXPECT_TRUE(g_seen.deleted);
    EXPECT_TRUE(g_seen.idleAtDelete);
    EXPECT_EQ(currentId(), "Home");
}

TEST_F(NetTestPage, NoLineReachesAPageClosedDuringARun) {
    PageNetTest* page = openPage();
    ASSERT_NE(page, nullptr);
    // Lines of a worker, queued for the page and not yet delivered.
    std::thread writer([&] {
        for (int i = 0; i < 5; ++i) page->echoVariable->set("line " + std::to_string(i));
    });
    // With the writer finished and nothing pumped, all five lines are queued when the page is
    // closed. The pump after that must drop them and not call into the deleted page.
    writer.join();
    ASSERT_TRUE(manager().close("$PageNetTest"));
    pump();
    EXPECT_TRUE(g_seen.deleted);
    EXPECT_TRUE(g_seen.lines.empty());

    // Placed in the middle so that the first half is checked on hosts without the permission too.
    if (!rawIcmpPermitted()) GTEST_SKIP() << "no permission for raw ICMP sockets (CAP_NET_RAW)";
    // A real run, closed by the manager and not through back: the
    // destructor finishes the worker before its variable goes.
    page = openPage();
    ASSERT_NE(page, nullptr);
    page->wMText1->setTextValue("127.0.0.1");
    press(page);
    ASSERT_TRUE(page->pingRunning);
    zel::ZelLooper* looper = zel::ZelLooper::currentLooper();
    // Waits until something is queued on this thread, so the page is closed with a delivery still
    // outstanding.
    ASSERT_TRUE(waitFor([&] { return looper->pending() > 0; }, std::chrono::seconds(10)));
    // Replies may have been delivered already by the pump in press(), so the count is compared
    // with this value and not with zero.
    const size_t seen = g_seen.lines.size();
    ASSERT_TRUE(manager().close("$PageNetTest"));
    pump();
    EXPECT_EQ(g_seen.lines.size(), seen);
}

TEST_F(NetTestPage, NoAnswerReachesAPageClosedDuringALookup) {
    PageNetTest* page = openPage();
    ASSERT_NE(page, nullptr);
    startHeldLookup(page, "no.test");
    // Closed before the release, so the answer can come only after the page has gone. The join and
    // the pump then give it the chance to be delivered.
    ASSERT_TRUE(manager().close("$PageNetTest"));
    release();
    kit::joinHostLookups();
    pump();
    EXPECT_EQ(asked(), std::vector<std::string>{"no.test"});
    EXPECT_TRUE(messages().empty()) << "the failed lookup's message would show";
    EXPECT_EQ(currentId(), "Home");
}

}  // namespace
