/*
 * Checks a receipt printer class at both of its ends: the command bytes its builder methods put
 * into a queue, and the blocks a byte port receives when that queue is sent. The builder rows run
 * without a port and take the queue straight from the printer's state. The settings tests pass
 * JSON to set() and look at which port class it makes, while the sending tests install a fake port
 * that records blocks and can refuse one. Sending needs a port in a state that allows it, so the
 * helper that installs the fake also opens it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/NetComBase.h"
#include "base/UARTBase.h"
#include "misc/IBarcodePrinter.h"
#include "misc/ILabelPrinter.h"
#include "misc/PrinterTestSupport.h"
#include "misc/internal/EscPrinter.h"
#include "util/Debug.h"

using namespace zel;
using zel::misc::EscPrinter;
using zel_test::FakePort;
using zel_test::hexBytes;

namespace {

using Bytes = std::vector<uint8_t>;

// The cast wraps the count at 256, so seq(300) runs 0 to 255 and then 0 to 43.
Bytes seq(std::size_t n, uint8_t first = 0) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
    return b;
}

// The first vector is taken by value, so a braced header can be passed in, extended and returned
// while the payload stays as it was.
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// GoogleTest builds a new fixture for every test, so neither queued commands nor an installed port
// carry over from one test to the next.
class EscPrinterTest : public ::testing::Test {
protected:
    // The debug setting is global and the overflow test raises it, so it is put back before each
    // test rather than trusted to be as expected.
    void SetUp() override { util::DEBUG::set(0, false); }
    // The commands queued since the last call, each as one vector.
    std::vector<Bytes> queued() {
        // The flag is dropped here; a test that cares about lost commands looks at the answer of
        // print() instead, as the overflow test does.
        bool truncated = false;
        return printer_.state().takeQueue(truncated);
    }
    // A fake port installed and running; `log` sees what it is given.
    FakePort* fakePort() {
        // The printer's state owns the port once it is installed and deletes it on replacement or
        // destruction, so the returned pointer is only borrowed.
        auto* port = new FakePort();
        printer_.state().setTransport(port);
        port->open();
        return port;
    }
    EscPrinter printer_;
};

TEST_F(EscPrinterTest, FactoriesAndInterfaceDefaults) {
    // The factory hands over ownership, hence the unique_ptr. Without a port the printer answers
    // -1 for its status, 0 for open() and false for print().
    std::unique_ptr<misc::IBarcodePrinter> esc(misc::IBarcodePrinter::getPrinter());
    EXPECT_NE(dynamic_cast<EscPrinter*>(esc.get()), nullptr);
    EXPECT_EQ(esc->status(), -1);
    EXPECT_EQ(esc->open(), 0);
    EXPECT_FALSE(esc->print());

    // The interfaces' own bodies, as a widget's stand-in printer sees them.
    misc::IBarcodePrinter receipt;
    // The two base classes differ in set(): the barcode one accepts any call here, the label one
    // refuses it.
    misc::ILabelPrinter label;
    EXPECT_TRUE(receipt.set("{}"));
    EXPECT_FALSE(label.set("{}"));
    EXPECT_EQ(receipt.status(), -1);
    EXPECT_EQ(label.status(), -1);
    EXPECT_TRUE(receipt.print());
    EXPECT_TRUE(label.sendCmd());
    EXPECT_TRUE(label.drawBitmap(0, 0, 0, "x"));
}

// One row of the builder table: a call on the printer and the single command it must queue.
struct BuilderCase {
    const char* name;
    std::function<void(EscPrinter&)> build;
    Bytes expected;  // empty: nothing is queued
};

TEST_F(EscPrinterTest, BuildersAppendOneCommandEach) {
    // The sizes sit on the length limits. A barcode has one length byte, so 255 bytes fit and 256
    // do not. The QR length has two bytes and counts two parameter bytes as well: 300 + 2 = 302 =
    // 0x012E is sent as 2E 01, 65533 + 2 = 65535 just fits, and 65534 is refused.
    Bytes d300 = seq(300), d255 = seq(255), d256 = seq(256), d3{0x41, 0x42, 0x43};
    Bytes q65533(65533, 0x51), q65534(65534, 0x51);
    // Sixteen-bit values go out low byte first, so an edge of 300 = 0x012C becomes 2C 01, and
    // higher bits are cut: 0x12345 becomes 45 23. The barcode height keeps one byte, 0x1A2 giving
    // A2. Font size packs each argument less one into a nibble, the first one high, so (2, 3)
    // gives 0x12; arguments outside 1 to 8 queue nothing. Text is preceded by its indent in spaces
    // and then 1C 26, and a negative indent adds no spaces.
    const std::vector<BuilderCase> cases = {
        {"init", [](EscPrinter& p) { p.initPrinter(); }, {0x1B, 0x40}},
        {"edge", [](EscPrinter& p) { p.setEdgeSize(300, 512); },
         {0x1D, 0x4C, 0x2C, 0x01, 0x1D, 0x57, 0x00, 0x02}},
        {"edge 16 bits", [](EscPrinter& p) { p.setEdgeSize(0x12345, 0xFFFF); },
         {0x1D, 0x4C, 0x45, 0x23, 0x1D, 0x57, 0xFF, 0xFF}},
        {"chinese on", [](EscPrinter& p) { p.setChineseMode(3); }, {0x1D, 0x26}},
        {"chinese off", [](EscPrinter& p) { p.setChineseMode(0); }, {0x1D, 0x49}},
        {"weight", [](EscPrinter& p) { p.setFontWeight(1); }, {0x1B, 0x45, 0x01}},
        {"size 1x1", [](EscPrinter& p) { p.setFontSize(1, 1); }, {0x1D, 0x21, 0x00}},
        {"size 8x8", [](EscPrinter& p) { p.setFontSize(8, 8); }, {0x1D, 0x21, 0x77}},
        {"size 2x3", [](EscPrinter& p) { p.setFontSize(2, 3); }, {0x1D, 0x21, 0x12}},
        {"size 0x1", [](EscPrinter& p) { p.setFontSize(0, 1); }, {}},
        {"size 9x1", [](EscPrinter& p) { p.setFontSize(9, 1); }, {}},
        {"size 1x0", [](EscPrinter& p) { p.setFontSize(1, 0); }, {}},
        {"size 1x9", [](EscPrinter& p) { p.setFontSize(1, 9); }, {}},
        {"underline", [](EscPrinter& p) { p.setUnderline(2); }, {0x1B, 0x2D, 0x02}},
        {"rotate", [](EscPrinter& p) { p.setCharRotatPrint(1); }, {0x1C, 0x49, 0x01}},
        {"reverse 0", [](EscPrinter& p) { p.setReversePrintMode(0); }, {0x1B, 0x63, 0x01}},
        {"reverse 5", [](EscPrinter& p) { p.setReversePrintMode(5); }, {0x1B, 0x63, 0x00}},
        {"line spacing", [](EscPrinter& p) { p.setLineSpacing(30); }, {0x1B, 0x33, 0x1E}},
        {"right spacing", [](EscPrinter& p) { p.setCharRightSpacing(4); }, {0x1B, 0x20, 0x04}},
        {"alignment", [](EscPrinter& p) { p.setTextAlignment(1); }, {0x1B, 0x61, 0x01}},
        {"density", [](EscPrinter& p) { p.setPrintDensity(7); }, {0x1B, 0x6D, 0x07}},
        {"font", [](EscPrinter& p) { p.selectFont(1); }, {0x1B, 0x4D, 0x01}},
        {"charset on", [](EscPrinter& p) { p.selectCharacterSet(2); }, {0x1B, 0x37}},
        {"charset off", [](EscPrinter& p) { p.selectCharacterSet(0); }, {0x1B, 0x36}},
        {"tabs", [](EscPrinter& p) { p.setHorizontalTabPositions({8, 16}); }, {0x1B, 0x44, 0x08, 0x10, 0x00}},
        {"no tabs", [](EscPrinter& p) { p.setHorizontalTabPositions({}); }, {0x1B, 0x44, 0x00}},
        {"tab", [](EscPrinter& p) { p.printTab(); }, {0x09}},
        {"feed", [](EscPrinter& p) { p.printAndFeed(3); }, {0x1B, 0x4A, 0x03}},
        {"text", [](EscPrinter& p) { p.PrinterString("AB", 2); }, {0x20, 0x20, 0x1C, 0x26, 0x41, 0x42}},
        {"text negative indent", [](EscPrinter& p) { p.PrinterString("AB", -3); }, {0x1C, 0x26, 0x41, 0x42}},
        {"text empty", [](EscPrinter& p) { p.PrinterString("", 0); }, {0x1C, 0x26}},
        {"text GBK", [](EscPrinter& p) { p.PrinterString("\xD6\xD0\xCE\xC4", 0); },
         {0x1C, 0x26, 0xD6, 0xD0, 0xCE, 0xC4}},
        // ESC @, GS V, FS . and DLE EOT in variable text must not reach the
        // printer as commands; HT, LF and CR are layout and stay.
        {"text injection", [](EscPrinter& p) { p.PrinterString("A\x1B@\x1DV\x01\x1C.\x10\x04\tB\r\n", 1); },
         {0x20, 0x1C, 0x26, 0x41, 0x40, 0x56, 0x2E, 0x09, 0x42, 0x0D, 0x0A}},
        {"text null", [](EscPrinter& p) { p.PrinterString(nullptr, 0); }, {}},
        {"new line", [](EscPrinter& p) { p.PrinterNewLine(); }, {0x0A}},
        {"barcode height", [](EscPrinter& p) { p.setBarcodeHight(0x1A2); }, {0x1D, 0x68, 0xA2}},
        {"barcode width", [](EscPrinter& p) { p.setBarcodeWidth(3); }, {0x1D, 0x77, 0x03}},
        {"barcode", [&](EscPrinter& p) { p.printBarcode(d3, 73, 2); }, {0x1D, 0x6B, 73, 2, 3, 0x41, 0x42, 0x43}},
        {"barcode 255", [&](EscPrinter& p) { p.printBarcode(d255, 73, 0xFF); },
         cat({0x1D, 0x6B, 73, 0xFF, 0xFF}, d255)},
        {"barcode 256", [&](EscPrinter& p) { p.printBarcode(d256, 73, 2); }, {}},
        {"barcode 300", [&](EscPrinter& p) { p.printBarcode(d300, 73, 2); }, {}},
        {"qr", [&](EscPrinter& p) { p.printQRCode(d3, 0x51, 0x30); },
         {0x1D, 0x28, 0x31, 0x05, 0x00, 0x51, 0x30, 0x41, 0x42, 0x43}},
        {"qr 300", [&](EscPrinter& p) { p.printQRCode(d300, 1, 2); }, cat({0x1D, 0x28, 0x31, 0x2E, 0x01, 1, 2}, d300)},
        {"qr 65533", [&](EscPrinter& p) { p.printQRCode(q65533, 1, 2); },
         cat({0x1D, 0x28, 0x31, 0xFF, 0xFF, 1, 2}, q65533)},
        {"qr 65534", [&](EscPrinter& p) { p.printQRCode(q65534, 1, 2); }, {}},
        {"cutter", [](EscPrinter& p) { p.controlCutter(66); }, {0x1B, 0x6B}},
        {"status", [](EscPrinter& p) { p.queryStatus(); }, {0x1C, 0x76}},
        {"raw", [](EscPrinter& p) { p.addCmd({0x1B, 0x00, 0x10}); }, {0x1B, 0x00, 0x10}},
    };
    // All rows share one printer. queued() empties the queue after each build, which is what lets
    // a row expect exactly one command.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.build(printer_);
        const auto q = queued();
        if (c.expected.empty()) {
            EXPECT_TRUE(q.empty());
        } else {
            // Fatal on purpose: with an empty queue, reading q[0] below would be out of bounds.
            ASSERT_EQ(q.size(), 1u);
            EXPECT_EQ(q[0], c.expected);
        }
    }
}

// ---- settings and the byte port ----

struct SetCase {
    const char* settings;
    bool accepted;
    // Pointers to type_info objects may be kept, since those objects live until the program ends.
    const std::type_info* port;  // null: no port
};

TEST_F(EscPrinterTest, SettingsChooseThePort) {
    // "pm" picks the port class and may be a string or a number, but its text must match exactly:
    // "01" is refused although it reads as 1. A missing or empty "p" and JSON that is cut short
    // are refused too.
    const std::vector<SetCase> cases = {
        {R"({"pm":"0","p":"USB1"})", true, &typeid(USBPrinterBase)},
        {R"({"pm":"1","p":"127.0.0.1","b":"9100"})", true, &typeid(NetComBase)},
        {R"({"pm":"2","p":"/dev/ttyS1","b":"9600","s":"8","r":"0","o":"1"})", true, &typeid(UARTBase)},
        {R"({"pm":1,"p":"127.0.0.1","b":"9100"})", true, &typeid(NetComBase)},
        {R"({"pm":"3","p":"USB1"})", false, nullptr},
        {R"({"pm":"01","p":"USB1"})", false, nullptr},
        {R"({"pm":"-1","p":"USB1"})", false, nullptr},
        {R"({"pm":"x","p":"USB1"})", false, nullptr},
        {R"({"pm":"","p":"USB1"})", false, nullptr},
        {R"({"p":"USB1"})", false, nullptr},
        {R"({"pm":"1"})", false, nullptr},
        {R"({"pm":"1","p":""})", false, nullptr},
        {R"({"pm":"1","p")", false, nullptr},
        {"", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        // A new printer for each row, because a refused set() leaves an earlier port in place and
        // the null check below would then see the previous row's.
        EscPrinter p;
        EXPECT_EQ(p.set(c.settings), c.accepted);
        IMISCDevice* port = p.state().transport();
        if (!c.port) {
            // A refused set() on a new printer leaves it as if it had not been called: no port,
            // and the settings text not kept.
            EXPECT_EQ(port, nullptr);
            EXPECT_EQ(p.status(), -1);
            EXPECT_EQ(p.open(), 0);
            EXPECT_EQ(p.state().settings(), "");
            continue;
        }
        ASSERT_NE(port, nullptr);
        // typeid compares the exact dynamic type, so a class derived from the expected one would
        // fail. The null check above comes first because typeid on a dereferenced null pointer
        // throws.
        EXPECT_EQ(typeid(*port), *c.port);
        EXPECT_EQ(p.state().settings(), c.settings);
        EXPECT_EQ(p.status(), 0);  // configured, not opened
    }
}

TEST_F(EscPrinterTest, PortGetsItsKeysWithAnUnframedReadWindow) {
    // The caller's "m" of 2 and "d" of 5 are chosen to differ from the printer's own values, so
    // the last two checks can tell which side won.
    ASSERT_TRUE(printer_.set(R"({"pm":"1","p":"10.1.2.3","b":"9100","e":"1","m":"2","d":"5","pw":"60"})"));
    EXPECT_EQ(printer_.state().kind(), 1);
    auto* port = dynamic_cast<NetComBase*>(printer_.state().transport());
    ASSERT_NE(port, nullptr);
    const auto s = port->settings();
    EXPECT_EQ(s.path, "10.1.2.3");
    EXPECT_EQ(s.baud, 9100);
    EXPECT_TRUE(s.sendEnable);
    // The printer's own "m" and "d" win over the caller's.
    EXPECT_EQ(s.format.mode, 0);
    EXPECT_EQ(s.readWindowMs, 100);
}

TEST_F(EscPrinterTest, FailedSetKeepsThePortAndANewOneReplacesIt) {
    // The log is shared with the port, so it can still be read after the port has been deleted.
    auto log = std::make_shared<FakePort::Log>();
    printer_.state().setTransport(new FakePort(log));
    EXPECT_FALSE(printer_.set(R"({"pm":"2","p":""})"));
    // The kind therefore follows the last valid "pm", even when the rest of the settings is
    // refused and the old port stays.
    EXPECT_EQ(printer_.state().kind(), 2);  // stored before "p" was checked
    EXPECT_FALSE(log->destroyed);
    EXPECT_FALSE(printer_.set(R"({"pm":"7","p":"USB1"})"));
    // An unknown "pm" is turned down before the kind is stored, so the 2 from the call before
    // remains.
    EXPECT_EQ(printer_.state().kind(), 2);
    EXPECT_FALSE(log->destroyed);

    ASSERT_TRUE(printer_.set(R"({"pm":"0","p":"USB1"})"));
    // Replacing a port closes it exactly once and then deletes it.
    EXPECT_EQ(log->closes, 1);
    EXPECT_TRUE(log->destroyed);
    auto* const transport = printer_.state().transport();
    EXPECT_EQ(typeid(*transport), typeid(USBPrinterBase));
}

TEST_F(EscPrinterTest, DestructionClosesThePort) {
    auto log = std::make_shared<FakePort::Log>();
    {
        // The inner scope ends the printer's life before the log is checked.
        EscPrinter p;
        p.state().setTransport(new FakePort(log));
    }
    EXPECT_EQ(log->closes, 1);
    EXPECT_TRUE(log->destroyed);
}

TEST_F(EscPrinterTest, ForwardingToThePort) {
    FakePort* port = fakePort();
    // The helper has already opened the port; status 0 puts it back to closed so that open() has
    // something to change. From here the status goes 1 when running, 2 when paused, 1 again after
    // resume and 0 when closed.
    port->setStatus(0);
    EXPECT_EQ(printer_.open(), 1);
    EXPECT_EQ(printer_.status(), 1);
    EXPECT_EQ(printer_.pause(), 1);
    EXPECT_EQ(printer_.status(), 2);
    EXPECT_EQ(printer_.resume(), 1);
    EXPECT_EQ(printer_.close(), 1);
    EXPECT_EQ(printer_.status(), 0);
}

// ---- sending ----

TEST_F(EscPrinterTest, PortStatesThatSendAndThatDoNot) {
    FakePort* port = fakePort();
    // Statuses 1, 10 and 11 let both print() and sendCmd() send; the other four make both refuse.
    const struct {
        int status;
        bool sends;
    } cases[] = {{1, true}, {10, true}, {11, true}, {0, false}, {-1, false}, {2, false}, {3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        port->log()->blocks.clear();
        port->setStatus(c.status);
        printer_.PrinterNewLine();
        EXPECT_EQ(printer_.print(), c.sends);
        // A port that is not ready leaves the command queued instead of losing it.
        EXPECT_EQ(printer_.state().queue().size(), c.sends ? 0u : 1u);
        printer_.PrinterNewLine();
        EXPECT_EQ(printer_.sendCmd(), c.sends);
        EXPECT_EQ(port->log()->blocks.size(), c.sends ? 2u : 0u);
        // A refusing row leaves two commands behind, which would spoil the next row's counts.
        queued();
    }
}

TEST_F(EscPrinterTest, PrintSendsTheQueueAsOneBlock) {
    FakePort* port = fakePort();
    EXPECT_FALSE(printer_.print());  // nothing queued
    printer_.initPrinter();
    printer_.PrinterString("Hi", 0);
    printer_.PrinterNewLine();
    printer_.controlCutter(0);
    ASSERT_TRUE(printer_.print());
    ASSERT_EQ(port->log()->blocks.size(), 1u);
    // print() joins the four queued commands, in order, into a single write; sendCmd() writes them
    // one by one.
    EXPECT_EQ(port->log()->blocks[0], hexBytes("1B 40  1C 26 48 69  0A  1B 6B"));
    EXPECT_TRUE(printer_.state().queue().empty());

    // A refused block loses the job.
    printer_.PrinterNewLine();
    // The count starts at this call, so the very next write fails although one block has gone out
    // already.
    port->failWrite(1, -1);
    EXPECT_FALSE(printer_.print());
    EXPECT_TRUE(printer_.state().queue().empty());
}

TEST_F(EscPrinterTest, PausedPortKeepsTheJobUntilResumed) {
    FakePort* port = fakePort();
    printer_.PrinterString("X", 0);
    ASSERT_EQ(printer_.pause(), 1);
    // The port's state is checked before the queue is taken, which is why a paused port keeps the
    // job while a failed write loses it.
    EXPECT_FALSE(printer_.print());
    EXPECT_EQ(printer_.state().queue().size(), 1u);
    ASSERT_EQ(printer_.resume(), 1);
    EXPECT_TRUE(printer_.print());
    ASSERT_EQ(port->log()->blocks.size(), 1u);
    EXPECT_EQ(port->log()->blocks[0], hexBytes("1C 26 58"));
}

TEST_F(EscPrinterTest, SendCmdResumesAfterAFailedWrite) {
    FakePort* port = fakePort();
    EXPECT_FALSE(printer_.sendCmd());  // ready, but nothing queued
    for (uint8_t n = 1; n <= 5; ++n) printer_.printAndFeed(n);
    // The third write from here answers 0, which counts as a failure just as -1 does.
    port->failWrite(3, 0);
    EXPECT_FALSE(printer_.sendCmd());
    ASSERT_EQ(port->log()->blocks.size(), 2u);
    ASSERT_EQ(printer_.state().queue().size(), 3u);
    // A command leaves the queue only after its own write succeeded, so the refused third one is
    // still in front and the next call starts with it.
    EXPECT_EQ(printer_.state().queue().front(), hexBytes("1B 4A 03"));

    EXPECT_TRUE(printer_.sendCmd());
    const auto& b = port->log()->blocks;
    ASSERT_EQ(b.size(), 5u);
    // Block n - 1 holds command n: nothing was sent twice and nothing was skipped across the
    // failure.
    for (uint8_t n = 1; n <= 5; ++n) EXPECT_EQ(b[n - 1], (Bytes{0x1B, 0x4A, n}));
    EXPECT_TRUE(printer_.state().queue().empty());
}

TEST_F(EscPrinterTest, QueueOverflowIsLoggedOnceAndReported) {
    FakePort* port = fakePort();
    util::DEBUG::set(2, false);
    zel_test::StdoutCapture out;
    // The queue holds 128 commands, so bytes 0 to 127 are kept and the last two, 128 and 129, are
    // dropped.
    for (int i = 0; i < 130; ++i) printer_.addCmd({static_cast<uint8_t>(i)});
    const std::string log = out.take();
    util::DEBUG::set(0, false);
    EXPECT_EQ(printer_.state().queue().size(), 128u);
    std::size_t lines = 0;
    // Searching on from p + 1 counts every occurrence; two commands were dropped but only one line
    // may appear.
    for (std::size_t p = log.find("queue full"); p != std::string::npos; p = log.find("queue full", p + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << log;

    // The first 128 go out in order, and the caller learns of the loss.
    EXPECT_FALSE(printer_.print());
    ASSERT_EQ(port->log()->blocks.size(), 1u);
    EXPECT_EQ(port->log()->blocks[0], seq(128));
    // The next job is whole again.
    printer_.PrinterNewLine();
    // Sending the shortened job also cleared the mark of the loss, otherwise this call would
    // answer false too.
    EXPECT_TRUE(printer_.print());
}

}  // namespace
