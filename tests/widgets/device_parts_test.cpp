// test-labels: threads
// The page's device parts: a serial port over a pseudo-terminal pair (status
// changes reach the page handler with the status of each change; the
// blocking read keeps the looper running, ends after long time-outs and
// survives its part being deleted meanwhile), keyboards and scanners through
// a scripted reader, and the printers chosen by name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/PortTestSupport.h"
#include "base/UARTBase.h"
#include "base/UKeyboardWorker.h"
#include "core/ZelLooper.h"
#include "core/ZelTask.h"
#include "misc/ILabelPrinter.h"
#include "support/TestSupport.h"
#include "util/internal/ClockSource.h"
#include "widgets/BUTTONER.h"
#include "widgets/ENCODER.h"
#include "widgets/ZELBarcodePrinter.h"
#include "widgets/ZELCom.h"
#include "widgets/ZELKeyboard.h"
#include "zel_assets.h"

using namespace zel_test;
using zel::LvEvent;
using zel::ZELBarcodePrinter;
using zel::ZELBarcodeScanner;
using zel::ZELCom;
using zel::ZELKeyboard;
using zel::util::internal::ClockSource;

namespace {

// The page handler: (code, event code, text) of each call.
struct Sink : zel::ZelObject {
    struct Call {
        uint16_t code;
        uint16_t eventCode;
        std::string text;
        bool operator==(const Call& o) const { return code == o.code && eventCode == o.eventCode && text == o.text; }
    };
    void on(uint16_t code, LvEvent ev) {
        calls.push_back(Call{code, ev.code, ev.userData ? static_cast<const char*>(ev.userData) : ""});
        if (then) then();
    }
    void other(uint16_t, LvEvent) { ++others; }
    std::vector<uint16_t> eventCodes() const {
        std::vector<uint16_t> out;
        for (const Call& c : calls) out.push_back(c.eventCode);
        return out;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Call& c : calls) out.push_back(c.text);
        return out;
    }
    std::vector<Call> calls;
    int others = 0;
    std::function<void()> then;
};

zel::LvEventHandler H(void (Sink::*fn)(uint16_t, LvEvent)) { return static_cast<zel::LvEventHandler>(fn); }

void drain() { zel::ZelLooper::currentLooper()->exec(0); }

void post(std::function<void()> fn) {
    zel::ZelLooper::currentLooper()->enqueue(zel::makeZelTask(nullptr, std::move(fn)));
}

// ------------------------------------------------------------------ the port

class ComTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        char name[128] = {};
        ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        path_ = name;
        ticker_ = stoppedTicker();
    }
    void TearDown() override {
        close(master_);
        close(slave_);
        WidgetTest::TearDown();
    }
    // The port on the slave side, framed by 0x02 ... 0x03, ticked by the test.
    void configure(ZELCom& com) {
        com.port()->setTicker(ticker_.get());
        ASSERT_EQ(com.set(R"({"p":")" + path_ + R"(","b":"115200","s":"8","r":"0","o":"1","m":"2","h":"02","t":"03"})"),
                  1);
    }
    void fromDevice(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Ticks until every byte the device sent has been read.
    void tickUntilRead(ZELCom& com) {
        ASSERT_TRUE(waitFor([&] {
            com.port()->sendTick(0);
            int waiting = -1;
            ioctl(slave_, FIONREAD, &waiting);
            return waiting == 0;
        }));
    }
    int master_ = -1, slave_ = -1;
    std::string path_;
    std::unique_ptr<zel::op::_RTThread_VarOpHelper> ticker_;
};

TEST_F(ComTest, EachStatusChangeReachesTheHandlerWithItsOwnStatus) {
    Sink sink, first;
    ZELCom com(nullptr, nullptr, "com", true);
    configure(com);
    drain();
    com.onEventHandler(3, &first, H(&Sink::other));
    com.onEventHandler(7, &sink, H(&Sink::on));  // replaces; called with 31 all the same
    ASSERT_EQ(com.open(), 1);
    drain();
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0], (Sink::Call{31, 1, ""}));

    // Two frames in one read: one call, with 11, though the port re-armed to
    // 1 at its next tick before this thread ran its queue.
    fromDevice({0x02, 'a', 0x03, 0x02, 'b', 'c', 0x03});
    tickUntilRead(com);
    com.port()->sendTick(0);
    EXPECT_EQ(com.port()->status(), 1);
    drain();
    EXPECT_EQ(sink.eventCodes(), (std::vector<uint16_t>{1, 11}));
    std::vector<uint8_t> out;
    ASSERT_TRUE(com.readData(out, 0));
    EXPECT_EQ(out, (std::vector<uint8_t>{0x02, 'a', 0x03}));
    ASSERT_TRUE(com.readData(out, 0));
    EXPECT_EQ(out, (std::vector<uint8_t>{0x02, 'b', 'c', 0x03}));
    EXPECT_FALSE(com.readData(out, 0));  // nothing waiting: at once

    // A frame of a later tick: one more call.
    fromDevice({0x02, 'd', 0x03});
    tickUntilRead(com);
    com.port()->sendTick(0);
    drain();
    EXPECT_EQ(sink.eventCodes(), (std::vector<uint16_t>{1, 11, 11}));  // the quiet re-arms call nothing
    EXPECT_EQ(first.others, 0);
    for (const auto& c : sink.calls) EXPECT_EQ(c.code, 31);

    EXPECT_TRUE(com.writeData({'x'}));
    ASSERT_EQ(com.close(), 1);
    EXPECT_FALSE(com.writeData({'x'}));
}

TEST_F(ComTest, ReadingWaitsWhileTheLooperRuns) {
    ZELCom com(nullptr, nullptr, "com", false);
    configure(com);
    ASSERT_EQ(com.open(), 1);
    drain();
    bool ran = false;
    post([&ran] { ran = true; });
    std::vector<uint8_t> out;
    EXPECT_FALSE(com.readData(out, 300));  // a silent port
    EXPECT_TRUE(ran);

    // A frame that arrives during the wait is returned.
    post([&] {
        fromDevice({0x02, 'z', 0x03});
        tickUntilRead(com);
    });
    EXPECT_TRUE(com.readData(out, 5000));
    EXPECT_EQ(out, (std::vector<uint8_t>{0x02, 'z', 0x03}));

    // Not open and no time-out: at once.
    ZELCom closed(nullptr, nullptr, "c", false);
    EXPECT_FALSE(closed.readData(out, 0));
    EXPECT_FALSE(closed.writeData({'x'}));
}

TEST_F(ComTest, LongTimeOutsEndAfterTheirFullTime) {
    ZELCom com(nullptr, nullptr, "com", false);  // not open: only the time-out ends the read
    const int64_t wall = ClockSource::wallNowNs();
    const int64_t mono = ClockSource::monoNowNs();
    ClockSource::pin(wall, mono);
    bool at33 = false, at40 = false;
    post([&] {
        at33 = true;
        ClockSource::pin(wall, mono + 33000LL * 1000000LL);
        post([&] {
            at40 = true;
            ClockSource::pin(wall, mono + 40000LL * 1000000LL);
        });
    });
    std::vector<uint8_t> out;
    const bool got = com.readData(out, 40000);
    ClockSource::unpin();
    EXPECT_FALSE(got);
    EXPECT_TRUE(at33);
    EXPECT_TRUE(at40);
}

TEST_F(ComTest, APartDeletedDuringTheWaitEndsTheRead) {
    auto* com = new ZELCom(nullptr, nullptr, "com", false);
    configure(*com);
    ASSERT_EQ(com->open(), 1);
    drain();
    post([com] { delete com; });
    std::vector<uint8_t> out;
    EXPECT_FALSE(com->readData(out, 2000));  // ASan: nothing of it touched afterwards
}

TEST_F(ComTest, DeletedWithItsPageAndPendingDeliveriesDropped) {
    Sink sink;
    auto* page = new TestWidget(nullptr, "page");
    auto* com = new ZELCom(nullptr, page, "com", false);
    configure(*com);
    com->onEventHandler(31, &sink, H(&Sink::on));
    ASSERT_EQ(com->open(), 1);  // a delivery queued
    delete page;
    drain();
    EXPECT_TRUE(sink.calls.empty());
}

// ------------------------------------------------------------------ keyboards

// The board library's reader, scripted: one text per call from a queue.
std::mutex g_readerMutex;
std::deque<std::string> g_texts;
std::atomic<int> g_readerCalls{0};
int scriptedKeys(char* buf) {
    g_readerCalls.fetch_add(1);
    std::lock_guard<std::mutex> lk(g_readerMutex);
    if (g_texts.empty()) return 0;
    const std::string t = g_texts.front();
    g_texts.pop_front();
    std::memcpy(buf, t.data(), t.size());
    return 0;
}

class KeyboardTest : public WidgetTest {
protected:
    explicit KeyboardTest(lv_coord_t w = 800, lv_coord_t h = 480) : WidgetTest(w, h) {}
    void TearDown() override {
        drain();
        EXPECT_EQ(zel::gl_UKeyboardWorker, nullptr);
        EXPECT_EQ(zel::gl_UScannerWorker, nullptr);
        WidgetTest::TearDown();
    }
    // Feeds the texts, one per reader call, and waits (without running this
    // thread's looper) until they were read and the reader was asked once more.
    void type(std::initializer_list<const char*> texts) {
        zel::dl_sdl_keyboard_read_driver_handle.store(&scriptedKeys);
        {
            std::lock_guard<std::mutex> lk(g_readerMutex);
            for (const char* t : texts) g_texts.push_back(t);
        }
        int seen = -1;
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard<std::mutex> lk(g_readerMutex);
            if (!g_texts.empty()) return false;
            if (seen < 0) seen = g_readerCalls.load();
            return g_readerCalls.load() > seen + 1;
        }));
    }
};

TEST_F(KeyboardTest, TwoKeyboardsShareOneReader) {
    auto* page = new TestWidget(nullptr, "page");
    Sink s1, s2;
    auto* k1 = new ZELKeyboard(nullptr, page, "k1", 0);
    auto* k2 = new ZELKeyboard(nullptr, page, "k2", 0);
    k1->onEventHandler(31, &s1, H(&Sink::on));
    k2->onEventHandler(5, &s2, H(&Sink::on));
    EXPECT_EQ(k1->reader(), k2->reader());
    EXPECT_EQ(zel::gl_UKeyboardWorker, k1->reader());
    EXPECT_EQ(zel::gl_UKeyboardWorker_num, 2);
    type({"hello"});
    drain();
    EXPECT_EQ(s1.texts(), (std::vector<std::string>{"hello"}));
    EXPECT_EQ(s2.calls, (std::vector<Sink::Call>{{31, 31, "hello"}}));

    delete k1;
    EXPECT_NE(zel::gl_UKeyboardWorker, nullptr);
    type({"again"});
    drain();
    EXPECT_EQ(s1.texts().size(), 1u);
    EXPECT_EQ(s2.texts(), (std::vector<std::string>{"hello", "again"}));

    ZELBarcodeScanner* scanner = new ZELBarcodeScanner(nullptr, page, "sc");
    EXPECT_EQ(scanner->reader(), zel::gl_UScannerWorker);
    EXPECT_NE(scanner->reader(), k2->reader());
    delete page;  // the keyboard and the scanner go with it, and the readers with them
    EXPECT_EQ(zel::gl_UKeyboardWorker, nullptr);
    EXPECT_EQ(zel::gl_UScannerWorker, nullptr);
}

TEST_F(KeyboardTest, EveryTextOnceInOrderAndNoneWhilePaused) {
    TestWidget page(nullptr, "page");
    Sink sink;
    ZELKeyboard k(nullptr, &page, "k", 0);
    type({"lost"});  // no handler yet
    drain();
    k.onEventHandler(31, &sink, H(&Sink::on));

    // Two texts read in successive ticks before this thread runs its queue.
    type({"first", "second"});
    drain();
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{"first", "second"}));

    type({"same", "same"});
    drain();
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{"first", "second", "same", "same"}));

    EXPECT_TRUE(k.pause());
    EXPECT_FALSE(k.pause());
    type({"paused"});
    EXPECT_TRUE(k.resume());
    EXPECT_FALSE(k.resume());
    drain();
    EXPECT_EQ(sink.texts().size(), 4u);  // dropped, not kept for the resume
    type({"back"});
    drain();
    EXPECT_EQ(sink.texts().back(), "back");

    // A handler that deletes its part.
    auto* gone = new ZELKeyboard(nullptr, &page, "g", 0);
    Sink closer;
    closer.then = [&gone] {
        delete gone;
        gone = nullptr;
    };
    gone->onEventHandler(31, &closer, H(&Sink::on));
    type({"bye", "late"});
    drain();
    EXPECT_EQ(closer.texts(), (std::vector<std::string>{"bye"}));
    EXPECT_EQ(gone, nullptr);
}

// With hardware-button navigation on, the first byte of a text is a key code.
class KeyboardButtonsTest : public KeyboardTest {
protected:
    KeyboardButtonsTest() : KeyboardTest(0, 0) {}  // the board makes the display
    void SetUp() override {
        KeyboardTest::SetUp();
        zel_simboard_init(800, 480, 0);
    }
    void TearDown() override {
        zel::util::BUTTONER::enableButtoner(false);
        zel::util::ENCODER::enableEncoder(false);
        kit().dropDevices();
        zel_simboard_deinit();
        KeyboardTest::TearDown();
    }
    void poll() { advance(zel::lvkit::kReadPeriod); }
};

TEST_F(KeyboardButtonsTest, AScannedKeyCodeClicksItsWidgetAndIsDelivered) {
    TestWidget page(nullptr, "page");
    page.setMainArg(0, 0, 800, 480);
    TestWidget start(&page, "start");
    start.setMainArg(100, 100, 120, 50);
    start.setButtonerCode('S');
    TestWidget stop(&page, "stop");
    stop.setMainArg(300, 100, 120, 50);
    stop.setButtonerCode('T');
    Sink clicks;
    start.onEventHandler(LV_EVENT_CLICKED, &clicks, H(&Sink::other));
    Sink stopClicks;
    stop.onEventHandler(LV_EVENT_CLICKED, &stopClicks, H(&Sink::other));
    zel::util::ENCODER::enableEncoder(true);
    zel::util::ENCODER::addObjects(std::vector<zel::ZELWidget*>{&start, &stop});

    Sink sink;
    ZELKeyboard k(nullptr, &page, "k", 1);
    k.onEventHandler(31, &sink, H(&Sink::on));

    // Buttons off: delivered only.
    type({"S-01"});
    drain();
    poll();
    poll();
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{"S-01"}));
    EXPECT_EQ(clicks.others + stopClicks.others, 0);

    zel::util::BUTTONER::enableButtoner(true);
    poll();  // the button device reports id 0 once after it is switched on
    poll();
    clicks.others = 0;
    type({"T-02"});
    drain();
    poll();
    poll();
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{"S-01", "T-02"}));
    EXPECT_EQ(stopClicks.others, 1);
    EXPECT_EQ(clicks.others, 0);

    // A text whose first byte no widget carries: delivered, nothing pressed.
    type({"x"});
    drain();
    poll();
    poll();
    EXPECT_EQ(sink.texts().back(), "x");
    EXPECT_EQ(stopClicks.others + clicks.others, 1);
}

// ------------------------------------------------------------------ printers

TEST_F(KeyboardTest, PrintersByName) {
    TestWidget page(nullptr, "page");
    ZELBarcodePrinter pos(nullptr, &page, "POS");
    EXPECT_EQ(pos.getLabelPrinter(), nullptr);
    EXPECT_NE(pos.getBarcodePrinter(), nullptr);

    ZELBarcodePrinter none(nullptr, &page, "XYZ");
    EXPECT_EQ(none.getLabelPrinter(), nullptr);
    EXPECT_EQ(none.getBarcodePrinter(), nullptr);
    EXPECT_EQ(none.set("{}"), 0);
    EXPECT_EQ(none.open(), 0);
    EXPECT_EQ(none.pause(), 0);
    EXPECT_EQ(none.resume(), 0);
    EXPECT_EQ(none.close(), 0);
    none.onEventHandler(31, &page, nullptr);
    none.onDataReceiveHandler(nullptr, nullptr);

    ZELBarcodePrinter tsc(nullptr, &page, "TSC");
    ASSERT_NE(tsc.getLabelPrinter(), nullptr);
    EXPECT_EQ(tsc.getBarcodePrinter(), nullptr);
    std::unique_ptr<zel::misc::ILabelPrinter> direct(zel::misc::ILabelPrinter::getPrinter());
    for (const std::string& settings : {std::string("{}"), std::string(R"({"type":"net","ip":"127.0.0.1","port":"1"})")}) {
        EXPECT_EQ(tsc.set(settings), direct->set(settings) ? 1 : 0) << settings;
        EXPECT_EQ(tsc.open(), direct->open()) << settings;
        EXPECT_EQ(tsc.close(), direct->close());
    }
}

}  // namespace
