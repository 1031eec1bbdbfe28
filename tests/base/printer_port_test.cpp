// test-labels: threads
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/FakeSpooler.h"
#include "base/NetComBase.h"
#include "base/PortTestSupport.h"
#include "base/internal/PrintSpooler.h"
#include "support/TestSupport.h"
#include "util/Debug.h"

using namespace zel;
using zel::base::internal::LpSpooler;
using zel::base::internal::runTool;
using zel::base::internal::setPrintSpooler;
using zel_test::FakeSpooler;

namespace {

std::vector<uint8_t> bytesPrinterPort(const std::string& s) { return {s.begin(), s.end()}; }

// Puts a fake in place of the process-wide spooler and gives ports a stopped ticker, so a job
// leaves only when the test calls sendTick. The self-closing test instead uses a running ticker of
// its own.
class PrinterPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        util::DEBUG::set(1, false);
        fake_ = std::make_shared<FakeSpooler>();
        fake_->setPrinters({"Office", "Label 2"}, "Label 2");
        // setPrintSpooler hands back the spooler it replaces; TearDown must install that one
        // again, or later tests would print into this fake.
        old_ = setPrintSpooler(fake_);
        ticker_ = zel_test::stoppedTicker();
    }
    void TearDown() override {
        setPrintSpooler(old_);
        util::DEBUG::set(0, false);
    }
    // A failed ASSERT here leaves only this helper, and the calling test runs on. The name goes
    // into the JSON unescaped, so it must not contain quotes or backslashes.
    void openPort(USBPrinterBase& port, const std::string& name) {
        port.setTicker(ticker_.get());
        ASSERT_EQ(port.set(R"({"p":")" + name + R"("})"), 1);
        ASSERT_EQ(port.open(), 1);
    }
    std::shared_ptr<FakeSpooler> fake_;
    std::shared_ptr<base::internal::PrintSpooler> old_;
    // A member, so it outlives the ports, which are locals of the test bodies and are given its
    // raw pointer.
    std::unique_ptr<op::_RTThread_VarOpHelper> ticker_;
};

TEST_F(PrinterPortTest, EachBlockIsOneJob) {
    USBPrinterBase port;
    openPort(port, "USB1");
    // wr returns how many blocks wait, here 1 and then 2, because no tick has run yet.
    ASSERT_EQ(port.wr(bytesPrinterPort("first")), 1);
    ASSERT_EQ(port.wr(bytesPrinterPort("second")), 2);
    port.sendTick(0);
    port.sendTick(0);
    port.sendTick(0);
    const auto jobs = fake_->jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].printer, "Label 2");  // USB1: the default printer
    EXPECT_EQ(jobs[0].title, "Test Document");
    EXPECT_EQ(jobs[0].data, bytesPrinterPort("first"));
    EXPECT_EQ(jobs[1].data, bytesPrinterPort("second"));
    EXPECT_EQ(port.status(), 1);
    std::vector<uint8_t> frame;
    EXPECT_EQ(port.rd(frame), 0);
}

TEST_F(PrinterPortTest, NamedPrinter) {
    USBPrinterBase port;
    openPort(port, "Office");
    ASSERT_EQ(port.wr(bytesPrinterPort("x")), 1);
    port.sendTick(0);
    ASSERT_EQ(fake_->jobs().size(), 1u);
    EXPECT_EQ(fake_->jobs()[0].printer, "Office");
}

// Every failure: its line, status 3, and the port takes no more blocks.
TEST_F(PrinterPortTest, FailuresGiveStatus3) {
    struct Case {
        const char* name;
        std::string printer;
        std::function<void(FakeSpooler&)> arrange;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"no default printer", "USB1", [](FakeSpooler& f) { f.setPrinters({"Office"}, ""); },
         "获取默认失败.\n"},
        {"unknown printer", "Basement", [](FakeSpooler&) {}, "Failed to Found printer.\n"},
        {"names are exact", "office", [](FakeSpooler&) {}, "Failed to Found printer.\n"},
        {"no printers listed", "Office", [](FakeSpooler& f) { f.setPrinters({}, ""); },
         "Failed to Found printer.\n"},
        {"listing fails", "Office", [](FakeSpooler& f) { f.setListOk(false); },
         "Failed to enumerate printers.\n"},
        {"job refused", "Office", [](FakeSpooler& f) { f.setPrintOk(false); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake per row, so no row inherits the changes of the one before. old_ is left
        // alone, as it must keep the spooler from before SetUp.
        fake_ = std::make_shared<FakeSpooler>();
        fake_->setPrinters({"Office", "Label 2"}, "Label 2");
        c.arrange(*fake_);
        setPrintSpooler(fake_);
        USBPrinterBase port;
        openPort(port, c.printer);
        ASSERT_EQ(port.wr(bytesPrinterPort("job")), 1);
        // A second block must be waiting when the first fails: new blocks are refused after that,
        // and this one is what the later tick tries.
        ASSERT_EQ(port.wr(bytesPrinterPort("job2")), 2);
        zel_test::StdoutCapture out;
        port.sendTick(0);
        const std::string text = out.take();
        EXPECT_EQ(port.status(), 3);
        if (!c.line.empty()) {
            EXPECT_EQ(text, c.line);
        }
        EXPECT_EQ(port.wr(bytesPrinterPort("more")), -10);
        EXPECT_TRUE(fake_->jobs().empty());
        // The block already waiting is still tried; 3 stays until close.
        fake_->setPrinters({"Office", "Label 2"}, "Label 2");
        fake_->setListOk(true);
        fake_->setPrintOk(true);
        // The fake would now accept the job, yet status stays 3, so a later success does not hide
        // the failure; close and open bring it back to 1.
        port.sendTick(0);
        EXPECT_EQ(port.status(), 3);
        EXPECT_EQ(port.close(), 1);
        EXPECT_EQ(port.open(), 1);
        EXPECT_EQ(port.status(), 1);
    }
}

// A subscriber connected directly to the status closes the port inside the
// tick whose job failed: no tick follows, deleting the port is safe.
TEST_F(PrinterPortTest, CloseFromASubscriberInsideTheTick) {
    fake_->setPrintOk(false);
    op::_RTThread_VarOpHelper ticker("printer-self-close", 5);
    // 3 is the status that a failed job gives. The port is on the heap so that the delete at the
    // end happens at a chosen point, while the ticker still exists.
    auto* port = new zel_test::SelfClosingPort<USBPrinterBase>(3);
    port->setTicker(&ticker);
    ASSERT_EQ(port->set(R"({"p":"Office"})"), 1);
    ASSERT_EQ(port->open(), 1);
    ASSERT_EQ(port->wr(bytesPrinterPort("job")), 1);
    ASSERT_TRUE(zel_test::waitFor([&] { return port->closedFromTick(); }));
    EXPECT_EQ(port->closeResult(), 1);
    EXPECT_EQ(port->status(), 0);
    // Three ticks of the witness prove that the ticker still runs after the close; without them,
    // zero ticks on the port could mean a ticker that had stopped.
    zel_test::TickCounter witness;
    ticker.put(&witness);
    EXPECT_TRUE(zel_test::waitFor([&] { return witness.ticks.load() >= 3; }));
    ticker.remove(&witness);
    EXPECT_EQ(port->ticksAfterClose.load(), 0);
    EXPECT_EQ(ticker.remove(port), 0) << "the closed port is still registered";
    delete port;
}

// ---- the spooler on the CUPS tools, with stand-in scripts first on PATH ----

class LpSpoolerTest : public ::testing::Test {
protected:
    void SetUp() override {
        util::DEBUG::set(0, false);
        for (const char* tool : {"lp", "lpstat"}) {
            const std::string dst = bin_.file(tool);
            zel_test::writeFile(dst, zel_test::readFile(std::string(ZEL_TEST_SOURCE_DIR) +
                                                        "/tests/base/fixtures/" + tool));
            ASSERT_EQ(chmod(dst.c_str(), 0755), 0);
        }
        const char* path = std::getenv("PATH");
        // getenv gives null for an unset variable, which std::string must not be built from; the
        // copy is taken before setenv, which may invalidate the pointer.
        oldPath_ = path ? path : "";
        setenv("PATH", (bin_.path() + ":" + oldPath_).c_str(), 1);
        setenv("ZEL_STUB_DIR", out_.path().c_str(), 1);
        // A locale other than C, so the C that lpstat records must come from the spooler.
        setenv("LC_ALL", "de_DE.UTF-8", 1);
    }
    void TearDown() override {
        setenv("PATH", oldPath_.c_str(), 1);
        unsetenv("ZEL_STUB_DIR");
        unsetenv("ZEL_STUB_LP_EXIT");
        unsetenv("LC_ALL");
    }
    // Each argument ends with a zero byte, because a name may itself contain spaces or quotes:
    // "-d", zero, "Front Desk", zero gives two entries.
    std::vector<std::string> lpArgs() {
        const std::string raw = zel_test::readFile(out_.file("lp.args"));
        std::vector<std::string> args;
        std::string cur;
        for (char ch : raw) {
            if (ch == '\0') {
                args.push_back(cur);
                cur.clear();
            } else {
                cur += ch;
            }
        }
        return args;
    }
    zel_test::TempDir bin_, out_;
    std::string oldPath_;
};

TEST_F(LpSpoolerTest, ListsPrintersAndDefaultInTheCLocale) {
    LpSpooler sp;
    std::vector<std::string> names;
    std::string def;
    EXPECT_FALSE(sp.defaultPrinter(def));  // "no system default destination"
    zel_test::writeFile(out_.file("printers"), "Office\nLabel_2\n");
    zel_test::writeFile(out_.file("default"), "Label_2");
    ASSERT_TRUE(sp.listPrinters(names));
    EXPECT_EQ(names, (std::vector<std::string>{"Office", "Label_2"}));
    ASSERT_TRUE(sp.defaultPrinter(def));
    EXPECT_EQ(def, "Label_2");
    EXPECT_EQ(zel_test::readFile(out_.file("lpstat.locale")), "C");
}

TEST_F(LpSpoolerTest, ArgumentsAndJobBytesArriveExactly) {
    LpSpooler sp;
    // A shell would act on the quotes, the semicolon, $(...), the backticks and the *, and the
    // leading dash looks like an option; the name must arrive as the one argument after -d.
    const std::string name = "-x \"odd\" name's; $(touch pwned) `id` *";
    std::vector<uint8_t> job;
    // 300 x 256 = 76800 bytes with every byte value, zero included; that is more than the 65536 a
    // Linux pipe holds by default, so the job does not fit into the pipe at once.
    for (int round = 0; round < 300; ++round)
        for (int b = 0; b < 256; ++b) job.push_back(static_cast<uint8_t>(b));
    ASSERT_TRUE(sp.printRaw(name, "Test Document", job));
    EXPECT_EQ(lpArgs(), (std::vector<std::string>{"-d", name, "-o", "raw", "-t", "Test Document"}));
    const std::string got = zel_test::readFile(out_.file("lp.job"));
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), job);
    struct stat st;
    EXPECT_NE(stat(out_.file("pwned").c_str(), &st), 0);
    EXPECT_NE(stat("pwned", &st), 0);

    setenv("ZEL_STUB_LP_EXIT", "1", 1);
    EXPECT_FALSE(sp.printRaw("Office", "Test Document", job));
}

TEST_F(LpSpoolerTest, MissingOrStuckToolsFail) {
    std::string out;
    EXPECT_EQ(runTool({"zel-no-such-tool"}, {}, out, 1000), -1);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(runTool({"sleep", "30"}, {}, out, 100), -1);
    // The tool would sleep 30 s against a limit of 100 ms; the bound of 20 s shows that it was cut
    // short and leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
    setenv("ZEL_STUB_LPSTAT_EXIT", "1", 1);
    std::vector<std::string> names;
    EXPECT_FALSE(LpSpooler().listPrinters(names));
    // TearDown does not unset this one, so it is done here; the EXPECT above cannot leave the test
    // early.
    unsetenv("ZEL_STUB_LPSTAT_EXIT");
}

// The port end to end on the tools: the default printer gets the job.
TEST_F(LpSpoolerTest, PortPrintsThroughTheTools) {
    zel_test::writeFile(out_.file("printers"), "Front Desk\n");
    zel_test::writeFile(out_.file("default"), "Front Desk");
    auto old = setPrintSpooler(std::make_shared<LpSpooler>());
    auto ticker = zel_test::stoppedTicker();
    {
        // The inner scope ends the port before the spooler is put back and before the ticker goes.
        USBPrinterBase port;
        port.setTicker(ticker.get());
        ASSERT_EQ(port.set(R"({"p":"USB1"})"), 1);
        ASSERT_EQ(port.open(), 1);
        ASSERT_EQ(port.wr(bytesPrinterPort("\x1b@hello\n")), 1);
        port.sendTick(0);
        EXPECT_EQ(port.status(), 1);
    }
    setPrintSpooler(old);
    EXPECT_EQ(lpArgs(), (std::vector<std::string>{"-d", "Front Desk", "-o", "raw", "-t", "Test Document"}));
    EXPECT_EQ(zel_test::readFile(out_.file("lp.job")), "\x1b@hello\n");
}

}  // namespace
