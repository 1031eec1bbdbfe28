// test-labels: threads
// The printers end to end, through real byte ports: a loopback TCP server, the
// print spooler's recording fake, and a pseudo-terminal.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "base/FakeSpooler.h"
#include "base/NetComBase.h"
#include "base/PortTestSupport.h"
#include "base/UARTBase.h"
#include "base/internal/PrintSpooler.h"
#include "misc/PrinterTestSupport.h"
#include "misc/internal/EscPrinter.h"
#include "misc/internal/TscPrinter.h"
#include "util/Debug.h"

using namespace zel;
using zel::misc::EscPrinter;
using zel::misc::TscPrinter;
using zel_test::fixtureBytes;
using zel_test::waitFor;

namespace {

using Bytes = std::vector<uint8_t>;

// Accepts connections on loopback and keeps every byte received, in order.
class CaptureServer {
public:
    // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname reads back.
    // The socket already listens when the thread starts, so a client may connect as soon as the
    // constructor returns.
    CaptureServer() {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(listen_, 4);
        thread_ = std::thread([this] { loop(); });
    }
    // The order matters: the loop sees stop_ after at most one 10 ms poll, the join ends its use
    // of the sockets, and only then are they closed. Closing first would leave the thread polling
    // descriptors that may have been reused.
    ~CaptureServer() {
        stop_ = true;
        thread_.join();
        for (int fd : conns_) ::close(fd);
        ::close(listen_);
    }
    int port() const { return port_; }
    Bytes received() {
        std::lock_guard<std::mutex> lk(m_);
        return data_;
    }

private:
    void loop() {
        while (!stop_) {
            // Rebuilt each round: the listening socket at index 0, then one entry per connection.
            // A socket accepted below is not in this round's set; its bytes wait in the kernel
            // until the next poll.
            std::vector<pollfd> fds{{listen_, POLLIN, 0}};
            for (int fd : conns_) fds.push_back({fd, POLLIN, 0});
            // The bound only lets the loop notice stop_.
            if (poll(fds.data(), fds.size(), 10) <= 0) continue;
            if (fds[0].revents & POLLIN) conns_.push_back(accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC));
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN)) continue;
                uint8_t buf[4096];
                const ssize_t n = recv(fds[i].fd, buf, sizeof buf, 0);
                // Locked only after recv, so a caller of received() waits for no more than the
                // append. A result of 0 (peer closed) or -1 adds nothing.
                std::lock_guard<std::mutex> lk(m_);
                if (n > 0) data_.insert(data_.end(), buf, buf + n);
            }
        }
    }
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<int> conns_;  // the server thread's own
    std::mutex m_;
    Bytes data_;
    std::thread thread_;
};

// Gives each test a temporary folder, a one-pixel image and a stopped ticker; the tests call
// sendTick themselves to move data on. Printers are locals of the tests, so they are gone before
// ticker_ and dir_ are destroyed.
class PrinterPortsTest : public ::testing::Test {
protected:
    void SetUp() override {
        util::DEBUG::set(0, false);
        ticker_ = zel_test::stoppedTicker();
        image_ = dir_.file("dot.png");
        const uint8_t dot[4] = {0, 0, 0, 255};
        ASSERT_NE(stbi_write_png(image_.c_str(), 1, 1, 4, dot, 4), 0);
    }
    // The printer's port ticks with the test's ticker; then it is opened.
    template <class Printer>
    void configure(Printer& p, const std::string& settings) {
        ASSERT_TRUE(p.set(settings));
        // The transport is there once set() has accepted the settings. The ticker goes in before
        // open(), so the port does not open with another one. A failed ASSERT returns from this
        // helper only, and the test body goes on.
        auto* port = dynamic_cast<UARTBase*>(p.state().transport());
        ASSERT_NE(port, nullptr);
        port->setTicker(ticker_.get());
        ASSERT_EQ(p.open(), 1);
        ASSERT_EQ(p.status(), 1);
    }
    UARTBase* port(EscPrinter& p) { return dynamic_cast<UARTBase*>(p.state().transport()); }
    // The receipt of fixtures/receipt.hex.
    void receipt(EscPrinter& p) {
        // Call order and arguments decide the byte stream, so a change here needs the fixture
        // changed with it.
        p.initPrinter();
        p.setChineseMode(1);
        p.setTextAlignment(1);
        p.setFontSize(2, 2);
        p.PrinterString("SHOP", 0);
        p.PrinterNewLine();
        p.setFontSize(1, 1);
        p.setTextAlignment(0);
        p.PrinterString("Tea\t3.50", 2);
        p.PrinterNewLine();
        p.setBarcodeHight(80);
        Bytes code{'1', '2', '3', '4'}, qr{'h', 'i'};
        p.printBarcode(code, 73, 4);
        p.printQRCode(qr, 0x51, 0x30);
        p.printImage(image_.c_str(), 8, 2);
        p.printAndFeed(3);
        p.controlCutter(0);
    }
    // The label of fixtures/label<n>.hex, without its settings lines.
    void label(TscPrinter& p, int n) {
        // The number goes into both the text and the barcode, which keeps two jobs apart: 1 gives
        // "Item 1" and "0001".
        p.drawText(10, 10, "TSS24.BF2", 0, 1, 1, "Item " + std::to_string(n));
        p.drawBarcode(10, 60, "128", 48, 1, 0, 2, 2, "000" + std::to_string(n));
    }

    zel_test::TempDir dir_;
    std::string image_;
    std::unique_ptr<op::_RTThread_VarOpHelper> ticker_;
};

TEST_F(PrinterPortsTest, ReceiptOverTcp) {
    CaptureServer server;
    EscPrinter printer;
    // For a network port "p" holds the host and "b" the TCP port; "e" set to "1" turns sending on,
    // without which print() refuses.
    configure(printer, R"({"pm":"1","p":"127.0.0.1","b":")" + std::to_string(server.port()) + R"(","e":"1"})");
    const Bytes one = fixtureBytes("receipt.hex");

    receipt(printer);
    ASSERT_TRUE(printer.print());
    port(printer)->sendTick(0);
    ASSERT_TRUE(waitFor([&] { return server.received().size() >= one.size(); }));
    EXPECT_EQ(server.received(), one);

    // After a send the port shows 10, which still counts as ready.
    ASSERT_EQ(printer.status(), 10);
    receipt(printer);
    ASSERT_TRUE(printer.print());
    port(printer)->sendTick(0);
    // The server keeps everything, so after the second print it must hold the receipt twice. That
    // also catches surplus bytes of the first send that arrived after the earlier comparison.
    Bytes two = one;
    two.insert(two.end(), one.begin(), one.end());
    ASSERT_TRUE(waitFor([&] { return server.received().size() >= two.size(); }));
    EXPECT_EQ(server.received(), two);
}

// A network printer whose sending is off would take the job and never send
// it: print() says so (false, one WARN line) and the commands stay queued.
TEST_F(PrinterPortsTest, NetworkPrinterWithSendingOffRefusesToPrint) {
    CaptureServer server;
    const std::string where = R"("pm":"1","p":"127.0.0.1","b":")" + std::to_string(server.port()) + R"(")";
    EscPrinter receipt;
    // Sending is off when "e" is absent, as here, and when it is "0", as for the labels below.
    configure(receipt, "{" + where + "}");
    TscPrinter labels;
    configure(labels, "{" + where + R"(,"e":"0"})");
    util::DEBUG::set(2, true);  // with locations, so the tag shows
    zel_test::StdoutCapture out;
    receipt.initPrinter();
    EXPECT_FALSE(receipt.print());
    EXPECT_EQ(receipt.state().queue().size(), 1u);
    label(labels, 1);
    EXPECT_FALSE(labels.print());
    const std::string log = out.take();
    util::DEBUG::set(0, false);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_NE(log.find("WARN:"), std::string::npos) << log;
    EXPECT_NE(log.find("sending is off"), std::string::npos) << log;
}

TEST_F(PrinterPortsTest, ReceiptOverASerialLine) {
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    // Non-blocking, so that read returns -1 while nothing is there and waitFor can try again
    // instead of hanging in the call.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    {
        EscPrinter printer;
        configure(printer, R"({"pm":"2","p":")" + std::string(name) + R"(","b":"9600","s":"8","r":"0","o":"1"})");
        receipt(printer);
        ASSERT_TRUE(printer.print());
        port(printer)->sendTick(0);
        const Bytes want = fixtureBytes("receipt.hex");
        Bytes got;
        EXPECT_TRUE(waitFor([&] {
            uint8_t buf[512];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) got.insert(got.end(), buf, buf + n);
            return got.size() >= want.size();
        }));
        EXPECT_EQ(got, want);
    }
    ::close(master);
    ::close(slave);
}

TEST_F(PrinterPortsTest, LabelsThroughTheSpoolerOneJobEach) {
    auto fake = std::make_shared<zel_test::FakeSpooler>();
    // With two printers, the check on the job's printer shows that the name in the settings picks
    // the target.
    fake->setPrinters({"Office", "Label 2"}, "Office");
    // The previous spooler is kept and put back at the end, after the printer is gone, so that
    // later tests do not meet the fake.
    auto old = base::internal::setPrintSpooler(fake);
    {
        TscPrinter printer;
        // print() turns these settings into the lines label() leaves out: 60 and 40 give SIZE 60
        // mm,40 mm with CLS, "pg" gives GAP 2 mm, "pe" SPEED 4.000000 and the two counts PRINT
        // 1,1.
        configure(printer, R"({"pm":"0","p":"Label 2","pw":"60","ph":"40","pg":"2","pe":"4","n1":"1","n2":"1"})");
        auto* p = dynamic_cast<UARTBase*>(printer.state().transport());
        label(printer, 1);
        ASSERT_TRUE(printer.print());
        label(printer, 2);
        ASSERT_TRUE(printer.print());
        p->sendTick(0);
        p->sendTick(0);
        // One tick more than there are jobs: the count below must still be 2.
        p->sendTick(0);
        const auto jobs = fake->jobs();
        ASSERT_EQ(jobs.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(jobs[i].printer, "Label 2");
            EXPECT_EQ(jobs[i].data, fixtureBytes("label" + std::to_string(i + 1) + ".hex"));
        }
        EXPECT_EQ(printer.status(), 1);
    }
    base::internal::setPrintSpooler(old);
}

}  // namespace
