/*
 * Pins the command text a label printer produces and the way it reaches a port. Builder calls put
 * commands into the queue in the printer's state; sendCmd() writes that queue command by command,
 * while print() joins it with lines made from the settings into one block. The tests either drain
 * the queue and compare text, or put a fake port under the printer and read the blocks it logged.
 * For drawBitmap(), a small builder makes BMP files, valid or spoilt. Settings go in before the
 * fake port, which must be running before print().
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "misc/ILabelPrinter.h"
#include "misc/PrinterTestSupport.h"
#include "misc/internal/PrinterState.h"
#include "misc/internal/TscPrinter.h"
#include "util/Debug.h"

using namespace zel;
using zel::misc::TscPrinter;
using zel_test::FakePort;
using zel_test::bytesOf;
using zel_test::textOf;

namespace {

using Bytes = std::vector<uint8_t>;

class TscPrinterTest : public ::testing::Test {
protected:
    void SetUp() override { util::DEBUG::set(0, false); }
    // Takes the queue rather than looking at it, so the printer is empty again for the next table
    // row. The call needs the truncated flag, but it is not examined here.
    std::vector<std::string> queued() {
        bool truncated = false;
        std::vector<std::string> out;
        for (const auto& c : printer_.state().takeQueue(truncated)) out.push_back(textOf(c));
        return out;
    }
    // Applies the settings first, then puts the fake in place of the transport and opens it, so
    // that print() finds a running port. EXPECT is used because ASSERT cannot stand in a function
    // that returns a value.
    FakePort* fakePort(const std::string& settings) {
        if (!settings.empty()) {
            EXPECT_TRUE(printer_.set(settings));
        }
        auto* port = new FakePort();
        printer_.state().setTransport(port);
        port->open();
        return port;
    }
    zel_test::TempDir dir_;
    TscPrinter printer_;
};

TEST_F(TscPrinterTest, Factory) {
    std::unique_ptr<misc::ILabelPrinter> p(misc::ILabelPrinter::getPrinter());
    EXPECT_NE(dynamic_cast<TscPrinter*>(p.get()), nullptr);
    // Status is -1 with no settings and, below, 0 with settings whose port is not open yet.
    EXPECT_EQ(p->status(), -1);
    EXPECT_FALSE(p->set(R"({"pm":"4","p":"x"})"));
    EXPECT_TRUE(p->set(R"({"pm":"0","p":"Label"})"));
    EXPECT_EQ(p->status(), 0);
}

// A row must add exactly one queue entry, even where that holds two lines, as SIZE with CLS does.
// Speeds are printed with six decimals (2.5 gives 2.500000). Control characters vanish from text
// arguments while quotes stay: "128\n" gives 128, and a '\n' passed as a QR parameter leaves its
// field empty. addCmd differs: its line ends are kept.
TEST_F(TscPrinterTest, BuildersAppendOneLineEach) {
    const struct {
        const char* name;
        std::function<void(TscPrinter&)> build;
        std::string expected;
    } cases[] = {
        {"size", [](TscPrinter& p) { p.setSize(60, 40); }, "SIZE 60 mm,40 mm\r\nCLS \r\n"},
        {"gap", [](TscPrinter& p) { p.setGap(-2); }, "GAP -2 mm\r\n"},
        {"bline", [](TscPrinter& p) { p.setBline(3, 0); }, "BLINE 3 mm,0 mm\r\n"},
        {"offset", [](TscPrinter& p) { p.setOffset(-1); }, "OFFSET -1 mm\r\n"},
        {"direction", [](TscPrinter& p) { p.setDirection(1); }, "DIRECTION 1\r\n"},
        {"speed", [](TscPrinter& p) { p.setSpeed(4); }, "SPEED 4.000000\r\n"},
        {"speed fraction", [](TscPrinter& p) { p.setSpeed(2.5f); }, "SPEED 2.500000\r\n"},
        {"density", [](TscPrinter& p) { p.setDensity(8); }, "DENSITY 8\r\n"},
        {"reverse", [](TscPrinter& p) { p.setReverse(1, 2, 30, 40); }, "REVERSE 1,2,30,40\r\n"},
        {"cutter", [](TscPrinter& p) { p.setCutter("BATCH"); }, "SET CUTTER \"BATCH\r\n"},
        {"tear", [](TscPrinter& p) { p.setTear("ON"); }, "SET TEAR \"ON\r\n"},
        {"printnum", [](TscPrinter& p) { p.setPrintnum(2, 3); }, "PRINT 2,3\r\n"},
        {"reference", [](TscPrinter& p) { p.setReference(0, -5); }, "REFERENCE 0,-5\r\n"},
        {"feed", [](TscPrinter& p) { p.feed(10); }, "FEED 10\r\n"},
        {"backfeed", [](TscPrinter& p) { p.backFeed(10, 5); }, "BACKFEED 10 BACKUP 5\r\n"},
        {"bar", [](TscPrinter& p) { p.drawBar(1, 2, 300, 4); }, "BAR 1,2,300,4\r\n"},
        {"text", [](TscPrinter& p) { p.drawText(10, 20, "3", 0, 1, 1, "ABC"); },
         "TEXT 10,20,\"3\",0,1,1,\"ABC\r\n"},
        {"text closed by caller", [](TscPrinter& p) { p.drawText(0, 0, "TSS24.BF2", 90, 2, 2, "A\"B\""); },
         "TEXT 0,0,\"TSS24.BF2\",90,2,2,\"A\"B\"\r\n"},
        {"text GBK", [](TscPrinter& p) { p.drawText(0, 0, "TSS24.BF2", 0, 1, 1, "\xD6\xD0\xCE\xC4"); },
         "TEXT 0,0,\"TSS24.BF2\",0,1,1,\"\xD6\xD0\xCE\xC4\r\n"},
        {"qrcode", [](TscPrinter& p) { p.drawQRcode(10, 10, 'L', 4, 'A', 0, "123"); },
         "QRCODE 10,10,L,4,A,0,\"123\"\r\n"},
        {"barcode", [](TscPrinter& p) { p.drawBarcode(10, 20, "128", 50, 1, 0, 2, 4, "ABC-1"); },
         "BARCODE 10,20,\"128\",50,1,0,2,4,\"ABC-1\"\r\n"},
        {"box", [](TscPrinter& p) { p.drawBox(0, 0, 100, 50, 2); }, "BOX 0,0,100,50,2\r\n"},
        {"putbmp", [](TscPrinter& p) { p.putBmp(5, 6, "LOGO.BMP"); }, "PUTBMP 5,6,\"LOGO.BMP\r\n"},
        {"putpcx", [](TscPrinter& p) { p.putPcx(5, 6, "LOGO.PCX"); }, "PUTPCX 5,6,\"LOGO.PCX\r\n"},
        {"raw", [](TscPrinter& p) { p.addCmd("CLS\r\nSOUND 1,2\r\n"); }, "CLS\r\nSOUND 1,2\r\n"},
        // A text argument cannot end its line and start another command.
        {"text injection", [](TscPrinter& p) { p.drawText(1, 2, "3\r\nCLS", 0, 1, 1, "X\"\r\nPRINT 100,1\r\n\x1b"); },
         "TEXT 1,2,\"3CLS\",0,1,1,\"X\"PRINT 100,1\r\n"},
        {"qrcode injection", [](TscPrinter& p) { p.drawQRcode(0, 0, '\n', 4, '\r', 0, "1\"\r\nFEED 9\r\n"); },
         "QRCODE 0,0,,4,,0,\"1\"FEED 9\"\r\n"},
        {"barcode injection", [](TscPrinter& p) { p.drawBarcode(0, 0, "128\n", 50, 1, 0, 2, 4, "9\r\nCLS"); },
         "BARCODE 0,0,\"128\",50,1,0,2,4,\"9CLS\"\r\n"},
        {"file injection", [](TscPrinter& p) { p.putBmp(0, 0, "A.BMP\r\nKILL \"*\""); },
         "PUTBMP 0,0,\"A.BMPKILL \"*\"\r\n"},
        {"cutter injection", [](TscPrinter& p) { p.setCutter("OFF\r\nPRINT 1"); }, "SET CUTTER \"OFFPRINT 1\r\n"},
        {"tear injection", [](TscPrinter& p) { p.setTear("ON\x0b\x1f"); }, "SET TEAR \"ON\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.build(printer_);
        EXPECT_EQ(queued(), std::vector<std::string>{c.expected});
    }
}

// ---- print(): the label job ----

TEST_F(TscPrinterTest, PrintFramesTheQueueWithTheLabelSettings) {
    // print() writes in a fixed order: SIZE with CLS, GAP, OFFSET, SPEED, DENSITY, the queue,
    // PRINT. A line is left out when its setting is absent or unusable: SIZE needs width and
    // height, PRINT both counts, and a gap of -1 or a density of 0 gives none, although an offset
    // of -1 is sent. Text that is no number is unusable too, so "pw":"x" beside "ph":"40" gives no
    // SIZE.
    const struct {
        const char* name;
        const char* settings;
        int texts;  // TEXT lines queued
        bool sent;
        std::string job;
    } cases[] = {
        {"full label", R"({"pm":"0","p":"L","pw":"60","ph":"40","pg":"2","n1":"1","n2":"1"})", 2, true,
         "SIZE 60 mm,40 mm\r\nCLS \r\nGAP 2 mm\r\nTEXT 0,0,\"1\",0,1,1,\"T0\r\nTEXT 0,0,\"1\",0,1,1,\"T1\r\n"
         "PRINT 1,1\r\n"},
        {"every setting in order",
         R"({"pm":"0","p":"L","pw":"60","ph":"40","pg":"3","pf":"-1","pe":"4","pd":"8","n1":"2","n2":"3"})", 1,
         true,
         "SIZE 60 mm,40 mm\r\nCLS \r\nGAP 3 mm\r\nOFFSET -1 mm\r\nSPEED 4.000000\r\nDENSITY 8\r\n"
         "TEXT 0,0,\"1\",0,1,1,\"T0\r\nPRINT 2,3\r\n"},
        {"numbers in JSON", R"({"pm":0,"p":"L","pw":50,"ph":30,"pe":1.5,"n1":1,"n2":1})", 0, true,
         "SIZE 50 mm,30 mm\r\nCLS \r\nSPEED 1.500000\r\nPRINT 1,1\r\n"},
        {"nothing to send", R"({"pm":"0","p":"L"})", 0, false, ""},
        {"counts only", R"({"pm":"0","p":"L","n1":"1","n2":"1"})", 0, true, "PRINT 1,1\r\n"},
        {"width without height, negative gap, one count",
         R"({"pm":"0","p":"L","pw":"60","pg":"-1","pd":"0","n1":"1"})", 1, true,
         "TEXT 0,0,\"1\",0,1,1,\"T0\r\n"},
        {"unparsable numbers", R"({"pm":"0","p":"L","pw":"x","ph":"40","pe":"fast","n1":"1","n2":"z"})", 1,
         true, "TEXT 0,0,\"1\",0,1,1,\"T0\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new printer per row, because settings of an earlier row could otherwise carry over.
        TscPrinter p;
        ASSERT_TRUE(p.set(c.settings));
        auto* port = new FakePort();
        p.state().setTransport(port);
        port->open();
        for (int i = 0; i < c.texts; ++i) p.drawText(0, 0, "1", 0, 1, 1, "T" + std::to_string(i));
        EXPECT_EQ(p.print(), c.sent);
        EXPECT_TRUE(p.state().queue().empty());
        if (!c.sent) {
            EXPECT_TRUE(port->log()->blocks.empty());
            continue;
        }
        // One label, one block.
        ASSERT_EQ(port->log()->blocks.size(), 1u);
        EXPECT_EQ(textOf(port->log()->blocks[0]), c.job);
    }
}

TEST_F(TscPrinterTest, PrintWaitsForARunningPort) {
    FakePort* port = fakePort(R"({"pm":"0","p":"L","n1":"1","n2":"1"})");
    printer_.feed(1);
    for (int s : {0, 2, 3, -1}) {
        port->setStatus(s);
        EXPECT_FALSE(printer_.print());
        EXPECT_EQ(printer_.state().queue().size(), 1u);
    }
    // 10 counts as running too. The FEED queued before the four refusals goes out once, followed
    // by the PRINT made from the counts.
    port->setStatus(10);
    EXPECT_TRUE(printer_.print());
    ASSERT_EQ(port->log()->blocks.size(), 1u);
    EXPECT_EQ(textOf(port->log()->blocks[0]), "FEED 1\r\nPRINT 1,1\r\n");
}

TEST_F(TscPrinterTest, SendCmdSendsOnlyTheQueueOneCommandAtATime) {
    FakePort* port = fakePort(R"({"pm":"0","p":"L","pw":"60","ph":"40","n1":"1","n2":"1"})");
    printer_.setSize(30, 20);
    printer_.feed(1);
    printer_.feed(2);
    // The second write fails. SIZE has then gone out and left the queue, so FEED 1 and FEED 2
    // remain, and the next sendCmd() resumes with FEED 1 without repeating SIZE. The 60 x 40 of
    // the settings must not show up, since sendCmd() adds no frame.
    port->failWrite(2, -1);
    EXPECT_FALSE(printer_.sendCmd());
    EXPECT_EQ(printer_.state().queue().size(), 2u);
    EXPECT_TRUE(printer_.sendCmd());
    std::vector<std::string> sent;
    for (const auto& b : port->log()->blocks) sent.push_back(textOf(b));
    EXPECT_EQ(sent, (std::vector<std::string>{"SIZE 30 mm,20 mm\r\nCLS \r\n", "FEED 1\r\n", "FEED 2\r\n"}));
}

TEST_F(TscPrinterTest, FullQueueStillGetsItsFrame) {
    FakePort* port = fakePort(R"({"pm":"0","p":"L","pw":"60","ph":"40","n1":"1","n2":"1"})");
    // Feeds 0 to 128 are 129 commands for a queue of 128, so the last one, FEED 128, is dropped.
    // The frame is added outside that limit.
    for (int i = 0; i < 129; ++i) printer_.feed(i);
    EXPECT_EQ(printer_.state().queue().size(), 128u);
    EXPECT_FALSE(printer_.print());  // truncated, but sent
    ASSERT_EQ(port->log()->blocks.size(), 1u);
    const std::string job = textOf(port->log()->blocks[0]);
    EXPECT_EQ(job.rfind("SIZE 60 mm,40 mm\r\nCLS \r\nFEED 0\r\n", 0), 0u);
    EXPECT_NE(job.find("FEED 127\r\nPRINT 1,1\r\n"), std::string::npos);
    EXPECT_EQ(job.find("FEED 128"), std::string::npos);
}

// ---- drawBitmap ----

struct Bmp {
    // The defaults describe a valid 1 x 2 monochrome image once pixels holds 8 bytes. The
    // signature must stay 2 bytes long, or the replace in bytes() would move the pixels away from
    // offset 62.
    std::string signature = "BM";
    int32_t width = 1, height = 2;
    uint16_t planes = 1, bits = 1;
    uint32_t compression = 0;
    std::string pixels;
    std::size_t cut = 0;  // bytes removed from the end

    std::string bytes() const {
        // 62 is 14 bytes of file header, 40 of info header and two palette entries of 4 bytes
        // each. Bytes not written below stay 0.
        std::string f(62, '\0');  // headers and a two-colour palette
        // BMP numbers are little-endian; shifting out single bytes makes the host's byte order
        // irrelevant. 62 becomes 3E 00 00 00.
        auto put32 = [&](std::size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>(v >> (8 * i));
        };
        auto put16 = [&](std::size_t at, uint16_t v) {
            f[at] = static_cast<char>(v);
            f[at + 1] = static_cast<char>(v >> 8);
        };
        f.replace(0, 2, signature);
        // The size field counts the whole file before the cut, so a cut file claims more than it
        // has.
        put32(2, static_cast<uint32_t>(62 + pixels.size()));
        put32(10, 62);
        put32(14, 40);
        put32(18, static_cast<uint32_t>(width));
        put32(22, static_cast<uint32_t>(height));
        put16(26, planes);
        put16(28, bits);
        put32(30, compression);
        // Entry 0, at offset 54, stays 0 and so is black; a set bit therefore means white.
        put32(58, 0x00FFFFFF);  // palette entry 1: white
        f += pixels;
        return f.substr(0, f.size() - std::min(cut, f.size()));
    }
};

TEST_F(TscPrinterTest, BitmapRowsAreEmbeddedAsStored) {
    Bmp one;  // 1 x 2: row bytes 4, bottom row first in the file
    // The length is given because the data holds zero bytes, at which a plain C string would end:
    // this one after 4 bytes instead of 8.
    one.pixels = std::string("\x80\x11\x22\x33\x00\x44\x55\x66", 8);
    Bmp wide;
    // BMP rows are padded to a multiple of 4 bytes: 33 pixels need 5 bytes and so take 8. The
    // command gives that stored width, 8 here and 4 for the 1-pixel image, and the padding is sent
    // along unchanged.
    wide.width = 33;
    wide.height = 1;
    wide.pixels = std::string("\xFF\xFF\xFF\xFF\x80\x00\x00\x00", 8);
    const struct {
        const char* name;
        Bmp bmp;
        std::string command;
    } cases[] = {
        {"1x2", one, "BITMAP 12,34,4,2,0," + one.pixels + "\r\n"},
        {"33x1", wide, "BITMAP 12,34,8,1,0," + wide.pixels + "\r\n"},
    };
    // The row order of the BITMAP data is pinned with the raster's.
    ASSERT_TRUE(misc::internal::kRasterBottomRowFirst);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.file(std::string(c.name) + ".bmp");
        zel_test::writeFile(path, c.bmp.bytes());
        EXPECT_TRUE(printer_.drawBitmap(12, 34, 0, path));
        EXPECT_EQ(queued(), std::vector<std::string>{c.command});
    }
}

TEST_F(TscPrinterTest, BitmapsThatCannotBeEmbedded) {
    // Starts from the valid 1 x 2 image of 62 + 8 = 70 bytes and lets each row spoil only what it
    // tests, so the logged reason belongs to that change. A cut of 1 leaves 7 of 8 pixel bytes, a
    // cut of 30 leaves 40 bytes, less than the headers, and a height of 100000 asks for 400000
    // pixel bytes.
    auto with = [](std::function<void(Bmp&)> change) {
        Bmp b;
        b.pixels = std::string(8, '\x55');
        change(b);
        return b;
    };
    const char* notBmp = "not a BMP file";
    const char* notMono = "only 1-bit uncompressed bitmaps";
    const char* size = "width and height must be above 0";
    const struct {
        const char* name;
        Bmp bmp;
        const char* reason;
    } cases[] = {
        {"signature", with([](Bmp& b) { b.signature = "BN"; }), notBmp},
        {"planes", with([](Bmp& b) { b.planes = 2; }), notBmp},
        {"24-bit", with([](Bmp& b) { b.bits = 24; }), notMono},
        {"compressed", with([](Bmp& b) { b.compression = 1; }), notMono},
        {"top-down", with([](Bmp& b) { b.height = -2; }), size},
        {"height 0", with([](Bmp& b) { b.height = 0; }), size},
        {"width 0", with([](Bmp& b) { b.width = 0; }), size},
        {"short pixel data", with([](Bmp& b) { b.cut = 1; }), "too short for its pixel data"},
        {"short header", with([](Bmp& b) { b.cut = 30; }), "too short for a BMP header"},
        {"huge", with([](Bmp& b) {
             // A row of 0x7FFFFFFF pixels takes 2^28 bytes, and that many rows nearly 2^59, so the
             // size must be worked out in more than 32 bits for this reason to be found.
             b.width = 0x7FFFFFFF;
             b.height = 0x7FFFFFFF;
         }), "pixel data beyond 2 GiB"},
        {"larger than the file", with([](Bmp& b) { b.height = 100000; }), "too short for its pixel data"},
    };
    // Without locations a log line begins with the message itself, which the prefix check below
    // relies on.
    util::DEBUG::set(2, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.file("bad.bmp");
        zel_test::writeFile(path, c.bmp.bytes());
        zel_test::StdoutCapture out;
        EXPECT_FALSE(printer_.drawBitmap(0, 0, 0, path));
        EXPECT_EQ(out.take().rfind("drawBitmap " + path + ": " + c.reason, 0), 0u);
        EXPECT_TRUE(queued().empty());
    }

    // A file that cannot be opened has its own message, which level 1 is enough to show.
    util::DEBUG::set(1, false);
    zel_test::StdoutCapture out;
    EXPECT_FALSE(printer_.drawBitmap(0, 0, 0, dir_.file("none.bmp")));
    EXPECT_EQ(out.take().rfind("无法打开文件：" + dir_.file("none.bmp") + "\n", 0), 0u);
    EXPECT_TRUE(queued().empty());
    util::DEBUG::set(0, false);
}

}  // namespace
