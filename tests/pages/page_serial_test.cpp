// test-labels: threads
// The serial test page over a pseudo-terminal linked as the first on-board
// line under the test's device root: the settings text of the lists (and
// that the line takes it), opening, a port that does not open, closing,
// sending and its refusals, the received line (pinned clock) as hex or as
// text, every block of one notification shown and echoed in order, and the
// port closed by the back button and when the page goes any other way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "PageTestSupport.h"
#include "base/PortTestSupport.h"
#include "base/UARTBase.h"
#include "pages/PageSerial.h"
#include "util/internal/ClockSource.h"
#include "widgets/ZELCom.h"
#include "widgets/ZELDropdown.h"
#include "widgets/ZELSwitch.h"
#include "widgets/ZELTextArea.h"

using namespace zel_test;
using zel::util::internal::ClockSource;

namespace {

const char* const kDefaults = R"({"p":"COM1","b":"9600","s":"8","o":"1","r":"0","d":"0","f":"1024","m":"0","e":"1"})";

class SerialPage : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        char name[128] = {};
        ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        const std::string dev = folder().path() + "/dev";
        ASSERT_TRUE(mkdir(dev.c_str(), 0755) == 0 || errno == EEXIST);
        ASSERT_EQ(symlink(name, (dev + "/ttyS0").c_str()), 0);
        ticker_ = stoppedTicker();
    }
    void TearDown() override {
        ClockSource::unpin();
        PageTest::TearDown();  // the pages go, and their ports with them
        ticker_.reset();
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }

    // The page, its port ticked by the test.
    PageSerial* openPage() {
        auto* p = open<PageSerial>("$PageSerial");
        if (p) p->wMCom2->port()->setTicker(ticker_.get());
        return p;
    }
    void tick(PageSerial* p) { p->wMCom2->port()->sendTick(0); }
    // The messages shown since the last call, which dismisses them.
    std::vector<std::string> takeMessages() {
        std::vector<std::string> texts = messages();
        for (zel::MsgBox* box : onScreen<zel::MsgBox>()) box->dismiss();
        pump();
        return texts;
    }
    void openPort(PageSerial* p) {
        click(p->wMSwitch1);
        ASSERT_EQ(takeMessages(), std::vector<std::string>{"打开成功"});
    }
    void fromDevice(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Ticks until the port has read every byte the device sent.
    void tickUntilRead(PageSerial* p) {
        ASSERT_TRUE(waitFor([&] {
            tick(p);
            int waiting = -1;
            ioctl(slave_, FIONREAD, &waiting);
            return waiting == 0;
        }));
    }
    // Ticks until the device has `n` bytes from the port, and returns them.
    std::vector<uint8_t> toDevice(PageSerial* p, size_t n) {
        std::vector<uint8_t> got;
        EXPECT_TRUE(waitFor([&] {
            tick(p);
            uint8_t buf[256];
            const ssize_t r = read(master_, buf, sizeof buf);
            if (r > 0) got.insert(got.end(), buf, buf + r);
            return got.size() >= n;
        }));
        return got;
    }
    // Whether no one holds the line's device side open any more.
    bool deviceSideClosed() {
        pollfd pfd{master_, POLLIN, 0};
        return poll(&pfd, 1, 0) == 1 && (pfd.revents & POLLHUP) != 0;
    }
    // The clock at 2024-05-06 07:08:09.005 local time.
    static void pinClock() {
        struct tm t {};
        t.tm_year = 2024 - 1900;
        t.tm_mon = 4;
        t.tm_mday = 6;
        t.tm_hour = 7;
        t.tm_min = 8;
        t.tm_sec = 9;
        t.tm_isdst = -1;
        const time_t secs = ClockSource::makeTime(&t);
        ClockSource::pin(static_cast<int64_t>(secs) * 1000000000LL + 5000000LL, ClockSource::monoNowNs());
    }

    int master_ = -1, slave_ = -1;
    std::unique_ptr<zel::op::_RTThread_VarOpHelper> ticker_;
};

std::string withMember(const std::string& key, const std::string& value) {
    std::string text = kDefaults;
    const std::string k = "\"" + key + "\":\"";
    const size_t at = text.find(k) + k.size();
    text.replace(at, text.find('"', at) - at, value);
    return text;
}

TEST_F(SerialPage, TheListsGiveTheSettingsTextAndTheLineTakesIt) {
    PageSerial* p = openPage();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->portSettings(), kDefaults);
    EXPECT_TRUE(p->wMSwitch2->isOn());  // hex
    EXPECT_FALSE(p->wMSwitch3->isOn());  // auto reply
    EXPECT_FALSE(p->wMSwitch1->isOn());

    struct Row {
        zel::ZELDropdown* list;
        int index;
        const char* key;
        const char* value;
    };
    const std::vector<Row> rows = {{p->wMDropdown5, 2, "r", "2"},
                                   {p->wMDropdown2, 7, "b", "115200"},
                                   {p->wMDropdown3, 0, "s", "5"},
                                   {p->wMDropdown4, 1, "o", "2"},
                                   {p->wMDropdown1, 2, "p", "COM3"}};
    for (const Row& r : rows) {
        const int keep = r.list->getSelectedIndex();
        r.list->setSelected(r.index, false);
        EXPECT_EQ(p->portSettings(), withMember(r.key, r.value));
        r.list->setSelected(keep, false);
    }

    // 115200 baud, 2 stop bits and odd parity on the line itself (a
    // pseudo-terminal keeps 8 data bits and clears the parity enable, but
    // keeps which parity was asked for).
    p->wMDropdown2->setSelected(7, false);
    p->wMDropdown3->setSelected(2, false);
    p->wMDropdown4->setSelected(1, false);
    p->wMDropdown5->setSelected(2, false);
    openPort(p);
    termios t{};
    ASSERT_EQ(tcgetattr(slave_, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
    EXPECT_NE(t.c_cflag & PARODD, 0u);
}

TEST_F(SerialPage, TheSwitchOpensAndClosesAndFallsBackWhenThePortDoesNotOpen) {
    PageSerial* p = openPage();
    ASSERT_NE(p, nullptr);
    openPort(p);
    EXPECT_TRUE(p->wMSwitch1->isOn());
    click(p->wMSwitch1);
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"关闭成功"});
    EXPECT_FALSE(p->wMSwitch1->isOn());
    EXPECT_TRUE(deviceSideClosed() == false);  // the test still holds it

    // COM3 has no device: the switch shows the port as it is, off.
    p->wMDropdown1->setSelected(2, false);
    click(p->wMSwitch1);
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"打开失败"});
    EXPECT_FALSE(p->wMSwitch1->isOn());
    // The next tap tries to open again (not a close of a port never open).
    p->wMDropdown1->setSelected(0, false);
    openPort(p);
    EXPECT_TRUE(p->wMSwitch1->isOn());
}

TEST_F(SerialPage, SendWritesTheBytesOrSaysWhyNot) {
    PageSerial* p = openPage();
    ASSERT_NE(p, nullptr);
    click(p->wMButton1);
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"发送数据为空"});

    p->wMText1->setText("AT\r");
    click(p->wMButton1);
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"发送失败"});  // closed

    openPort(p);
    click(p->wMButton1);
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"发送成功"});
    EXPECT_EQ(toDevice(p, 3), (std::vector<uint8_t>{'A', 'T', '\r'}));
    tick(p);
    uint8_t extra;
    EXPECT_EQ(read(master_, &extra, 1), -1);  // nothing more: no terminator, no line end

    // The line's device side goes: Send says so at once, from the write
    // itself, before any tick found it out; the port takes nothing more.
    close(master_);
    master_ = -1;
    click(p->wMButton1);
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"发送失败"});
    EXPECT_EQ(p->wMCom2->port()->status(), 3);
    tick(p);
    click(p->wMButton1);
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"发送失败"});
}

TEST_F(SerialPage, AReceivedBlockShowsWithItsTime) {
    struct Row {
        bool hex;
        std::vector<uint8_t> bytes;
        std::string payload;
    };
    const std::vector<Row> rows = {
        {true, {0x0A, 0xFF, 0x00}, "0A FF 00\n"},
        {true, {0x0D, 0x0A}, "0D 0A\n"},
        {false, {0x0D, 0x0A}, "\r\n\n"},
        {false, {'a', 'b', 0x00, 'c'}, "ab"},  // the field's text ends at a zero byte
    };
    PageSerial* p = openPage();
    ASSERT_NE(p, nullptr);
    openPort(p);
    pinClock();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.payload);
        if (r.hex)
            p->wMSwitch2->on();
        else
            p->wMSwitch2->off();
        fromDevice(r.bytes);
        tickUntilRead(p);
        pump();
        EXPECT_EQ(p->wMText2->getText(), "2024-05-06 07:08:09.005: " + r.payload);
    }
}

TEST_F(SerialPage, EveryWaitingBlockIsShownAndEchoedInOrder) {
    for (bool hex : {true, false}) {
        SCOPED_TRACE(hex ? "hex" : "text");
        PageSerial* p = openPage();
        ASSERT_NE(p, nullptr);
        openPort(p);
        pinClock();
        if (!hex) p->wMSwitch2->off();
        p->wMSwitch3->on();
        // Two blocks, each read by a tick of its own before the page runs
        // its queue; one notification handles both.
        fromDevice({'o', 'n', 'e'});
        tickUntilRead(p);
        fromDevice({0x02, 0x00, 0xFE});
        tickUntilRead(p);
        p->wMCom2_vch_cb(31, zel::LvEvent{});
        EXPECT_EQ(p->wMText2->getText(),
                  std::string("2024-05-06 07:08:09.005: ") + (hex ? "02 00 FE\n" : std::string("\x02")));
        EXPECT_EQ(toDevice(p, 6), (std::vector<uint8_t>{'o', 'n', 'e', 0x02, 0x00, 0xFE}));
        // The notifications of the two reads find nothing left.
        pump();
        EXPECT_EQ(p->wMText2->getText().substr(25, 2), hex ? "02" : "\x02");

        // Blocks announced one by one: the last stays shown.
        fromDevice({'a'});
        tickUntilRead(p);
        fromDevice({'b'});
        tickUntilRead(p);
        pump();
        EXPECT_EQ(p->wMText2->getText(), std::string("2024-05-06 07:08:09.005: ") + (hex ? "62\n" : "b\n"));
        EXPECT_EQ(toDevice(p, 2), (std::vector<uint8_t>{'a', 'b'}));
        manager().close("$PageSerial");
        pump();
        ClockSource::unpin();
    }
}

TEST_F(SerialPage, ThePortIsClosedWhenThePageGoes) {
    // The test lets go of the line's device side: only the port holds it.
    close(slave_);
    slave_ = -1;
    for (bool back : {true, false}) {
        SCOPED_TRACE(back ? "back" : "closed by the manager");
        PageSerial* p = openPage();
        ASSERT_NE(p, nullptr);
        openPort(p);
        EXPECT_FALSE(deviceSideClosed());
        if (back)
            click(p->wMButton2);
        else
            manager().close("$PageSerial");
        pump();
        EXPECT_EQ(currentId(), "Home");
        EXPECT_TRUE(deviceSideClosed());
    }
}

}  // namespace
