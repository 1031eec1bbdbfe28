/*
 * Feeds JSON settings texts to set() of a serial, a network and a printer port, and checks the
 * return value, status() and the parsed settings; no port is opened. The two tables work alike:
 * each SetCase row goes to a fresh port, which must answer 1 with status 0, or 0 with status -1.
 * Further tests cover the gap derived from the baud rate, what a refused text leaves in place, and
 * the keys that have no effect on the printer port.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/NetComBase.h"
#include "base/UARTBase.h"
#include "util/Debug.h"

using namespace zel;

namespace {

class PortSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { util::DEBUG::set(0, false); }
};

// Members without the enclosing braces, so that a row can append its own keys and then close the
// object.
const std::string kSerial = R"("p":"com3","b":"9600","s":"8","r":"0","o":"1")";

struct SetCase {
    const char* name;
    std::string json;
    int result;
    // Runs on the settings after set(); nullptr leaves the function empty, which tests false, so
    // refused rows skip it.
    std::function<void(const UARTBase::Settings&)> check;
};

TEST_F(PortSettingsTest, SerialTable) {
    // The large numbers are 2^32 plus a value that would pass: 4294976896 is 4294967296 + 9600, so
    // a conversion that dropped the high bits would accept the row. An out-of-range gap falls back
    // to the value for the baud rate, while an out-of-range baud rate, length, buffer or read
    // window refuses the whole text.
    const std::vector<SetCase> cases = {
        {"COM name, mode 0", "{" + kSerial + R"(,"m":"0","d":"100"})", 1,
         [](const UARTBase::Settings& s) {
             // COM numbers start at 1 and ttyS numbers at 0, so com3 becomes ttyS2; the prefix is
             // accepted in lower case.
             EXPECT_EQ(s.path, "/dev/ttyS2");
             EXPECT_EQ(s.baud, 9600);
             EXPECT_EQ(s.dataBits, 8);
             EXPECT_EQ(s.stopBits, 1);
             // The text has no g, so the gap comes from the baud rate: 9600 gives 1000, as in
             // SerialGapFollowsBaudRate.
             EXPECT_EQ(s.gapMs, 1000);
             EXPECT_EQ(s.readWindowMs, 100);
             EXPECT_EQ(s.format.mode, 0);
         }},
        {"absolute path kept as written", R"({"p":"/dev/pts/Ab","b":"9600","s":"8","r":"2","o":"2","d":"5"})", 1,
         [](const UARTBase::Settings& s) {
             EXPECT_EQ(s.path, "/dev/pts/Ab");
             EXPECT_EQ(s.parity, 2);
         }},
        {"leading zero refused", R"({"p":"com3","b":"09600","s":"8","r":"0","o":"1","d":"100"})", 0, nullptr},
        {"missing stop bits", R"({"p":"com3","b":"9600","s":"8","r":"0","d":"100"})", 0, nullptr},
        {"no port name", R"({"p":"","b":"9600","s":"8","r":"0","o":"1","d":"100"})", 0, nullptr},
        {"name neither COMn nor a path", R"({"p":"ttyUSB0","b":"9600","s":"8","r":"0","o":"1","d":"100"})", 0, nullptr},
        {"COM0 is no port", R"({"p":"COM0","b":"9600","s":"8","r":"0","o":"1","d":"100"})", 0, nullptr},
        {"mode 4", "{" + kSerial + R"(,"m":"4","d":"100"})", 0, nullptr},
        {"mode missing: 0, so d is required", "{" + kSerial + "}", 0, nullptr},
        {"length byte head, upper-cased before {LEN} is sought", "{" + kSerial + R"(,"m":"1","h":"aa55{len}"})", 1,
         [](const UARTBase::Settings& s) {
             // aa55{len} becomes AA55{LEN}; the marker is taken off and sets lengthByte, and the
             // four digits left give the two bytes.
             EXPECT_EQ(s.format.head, (std::vector<uint8_t>{0xAA, 0x55}));
             EXPECT_TRUE(s.format.lengthByte);
         }},
        {"mode 1 head not hex", "{" + kSerial + R"(,"m":"1","h":"AZ"})", 0, nullptr},
        {"mode 1 without head", "{" + kSerial + R"(,"m":"1"})", 0, nullptr},
        {"mode 2 without tail", "{" + kSerial + R"(,"m":"2","h":"02"})", 0, nullptr},
        {"mode 2", "{" + kSerial + R"(,"m":"2","h":"02","t":"0d0a"})", 1,
         [](const UARTBase::Settings& s) { EXPECT_EQ(s.format.tail, (std::vector<uint8_t>{0x0D, 0x0A})); }},
        {"mode 3 length 4", "{" + kSerial + R"(,"m":"3","l":"4"})", 1,
         [](const UARTBase::Settings& s) { EXPECT_EQ(s.format.fixedLength, 4); }},
        {"mode 3 length 0", "{" + kSerial + R"(,"m":"3","l":"0"})", 0, nullptr},
        {"mode 3 negative length", "{" + kSerial + R"(,"m":"3","l":"-2"})", 0, nullptr},
        {"mode 3 without length", "{" + kSerial + R"(,"m":"3"})", 0, nullptr},
        {"mode 3 length beyond the buffer", "{" + kSerial + R"(,"m":"3","l":"900","f":"1024"})", 0, nullptr},
        {"buffer under 1024", "{" + kSerial + R"(,"d":"1","f":"1000"})", 0, nullptr},
        {"buffer of 0", "{" + kSerial + R"(,"d":"1","f":"0"})", 0, nullptr},
        {"buffer beyond 16 bits", "{" + kSerial + R"(,"d":"1","f":"70000"})", 0, nullptr},
        {"buffer 1024", "{" + kSerial + R"(,"d":"1","f":"1024","c":"1"})", 1,
         [](const UARTBase::Settings& s) {
             EXPECT_EQ(s.bufferSize, 1024);
             EXPECT_TRUE(s.flagC);
         }},
        {"buffer not a number: the default", "{" + kSerial + R"(,"d":"1","f":"big"})", 1,
         [](const UARTBase::Settings& s) { EXPECT_EQ(s.bufferSize, 0); }},
        {"gap given", "{" + kSerial + R"(,"d":"1","g":"300"})", 1,
         [](const UARTBase::Settings& s) { EXPECT_EQ(s.gapMs, 300); }},
        // Numbers beyond their type's range are refused, not cut to their low bits.
        {"baud beyond int", R"({"p":"com3","b":"4294976896","s":"8","r":"0","o":"1","d":"100"})", 0, nullptr},
        {"read window beyond 16 bits", "{" + kSerial + R"(,"d":"40000"})", 0, nullptr},
        {"read window of 64 bits", "{" + kSerial + R"(,"d":"4294967346"})", 0, nullptr},
        {"read window at 16 bits", "{" + kSerial + R"(,"d":"32767"})", 1,
         [](const UARTBase::Settings& s) { EXPECT_EQ(s.readWindowMs, 32767); }},
        {"buffer whose low 32 bits are 1024", "{" + kSerial + R"(,"d":"1","f":"4294968320"})", 0, nullptr},
        {"mode 3 length whose low 32 bits are 4", "{" + kSerial + R"(,"m":"3","l":"4294967300"})", 0, nullptr},
        {"gap beyond int: the default", "{" + kSerial + R"(,"d":"1","g":"4294967596"})", 1,
         [](const UARTBase::Settings& s) { EXPECT_EQ(s.gapMs, 1000); }},
        {"not JSON", "{p:", 0, nullptr},
    };
    // A new port per row, so that a refused text meets no earlier settings;
    // EmptyTextChangesNothing covers a port that already has some.
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        UARTBase port;
        EXPECT_EQ(port.set(c.json), c.result);
        EXPECT_EQ(port.status(), c.result ? 0 : -1);
        if (c.check) c.check(port.settings());
    }
}

TEST_F(PortSettingsTest, SerialGapFollowsBaudRate) {
    // Baud rate times gap is not constant, so no single product reproduces the table: 9600 x 1000
    // is 9600000, 38400 x 400 is 15360000, 115200 x 100 is 11520000.
    const std::vector<std::pair<int, int>> rates = {
        {4800, 1000}, {9600, 1000}, {19200, 800}, {38400, 400}, {57600, 200}, {115200, 100}, {230400, 50}};
    for (const auto& [baud, gap] : rates) {
        UARTBase port;
        // The first literal ends with the quote that opens the value of b and the next begins with
        // the one that closes it.
        ASSERT_EQ(port.set(R"({"p":"COM1","b":")" + std::to_string(baud) +
                           R"(","s":"8","r":"0","o":"1","d":"10"})"),
                  1);
        EXPECT_EQ(port.settings().gapMs, gap) << baud;
    }
}

TEST_F(PortSettingsTest, EmptyTextChangesNothing) {
    UARTBase port;
    ASSERT_EQ(port.set("{" + kSerial + R"(,"d":"7"})"), 1);
    EXPECT_EQ(port.set(""), 0);
    EXPECT_EQ(port.settings().readWindowMs, 7);
    // A refused text keeps the settings that were complete.
    EXPECT_EQ(port.set("{" + kSerial + R"(,"m":"3","l":"0"})"), 0);
    // The refused text asked for mode 3 and failed on its length; mode 0 here shows that nothing
    // of it was applied in part.
    EXPECT_EQ(port.settings().format.mode, 0);
    // Status stays 0, where the same refusal on a port without settings gives -1.
    EXPECT_EQ(port.status(), 0);
}

TEST_F(PortSettingsTest, NetworkTable) {
    const std::string base = R"("p":"192.168.1.100","b":"9100")";
    const std::vector<SetCase> cases = {
        {"send enabled", "{" + base + R"(,"m":"0","d":"100","e":"1"})", 1,
         [](const UARTBase::Settings& s) {
             EXPECT_EQ(s.path, "192.168.1.100");
             // For a network port the field named baud carries the TCP port.
             EXPECT_EQ(s.baud, 9100);
             EXPECT_TRUE(s.sendEnable);
         }},
        {"without e", "{" + base + R"(,"m":"0","d":"100"})", 1,
         [](const UARTBase::Settings& s) { EXPECT_FALSE(s.sendEnable); }},
        {"e as a JSON boolean", "{" + base + R"(,"d":"100","e":true})", 1,
         [](const UARTBase::Settings& s) { EXPECT_TRUE(s.sendEnable); }},
        {"e false", "{" + base + R"(,"d":"100","e":false})", 1,
         [](const UARTBase::Settings& s) { EXPECT_FALSE(s.sendEnable); }},
        {"e neither 1 nor true", "{" + base + R"(,"d":"100","e":"yes"})", 1,
         [](const UARTBase::Settings& s) { EXPECT_FALSE(s.sendEnable); }},
        {"no length-byte framing over TCP", "{" + base + R"(,"m":"1","h":"aa55{LEN}"})", 0, nullptr},
        {"head of either case", "{" + base + R"(,"m":"1","h":"aa55"})", 1,
         [](const UARTBase::Settings& s) {
             EXPECT_EQ(s.format.head, (std::vector<uint8_t>{0xAA, 0x55}));
             // A head without the marker is plain bytes; with {LEN} the network port refuses the
             // text, although the serial port accepts it.
             EXPECT_FALSE(s.format.lengthByte);
         }},
        {"serial keys not needed", R"({"p":"10.0.0.1","b":"80","d":"0"})", 1, nullptr},
        {"port not a number", R"({"p":"10.0.0.1","b":"80x","d":"0"})", 0, nullptr},
        {"no address", R"({"b":"80","d":"0"})", 0, nullptr},
        {"mode 3 length 0", "{" + base + R"(,"m":"3","l":"0"})", 0, nullptr},
        // Its low 32 bits are 9100: once a connection to the printer port.
        {"port beyond int", R"({"p":"10.0.0.1","b":"4294976396","d":"0"})", 0, nullptr},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        NetComBase port;
        EXPECT_EQ(port.set(c.json), c.result);
        EXPECT_EQ(port.status(), c.result ? 0 : -1);
        if (c.check) c.check(port.settings());
    }
}

TEST_F(PortSettingsTest, PrinterPort) {
    USBPrinterBase port;
    std::vector<uint8_t> frame;
    EXPECT_EQ(port.rd(frame), 0);  // before anything, as always
    EXPECT_EQ(port.set(R"({"p":""})"), 0);
    EXPECT_EQ(port.status(), -1);
    // The serial port refuses mode 2 without a tail. Here m and d have no effect: the settings
    // below show mode 0 instead of 2 and a window of 100 instead of 5.
    ASSERT_EQ(port.set(R"({"p":"USB1","m":"2","d":"5","e":"1"})"), 1);
    EXPECT_EQ(port.settings().path, "USB1");
    EXPECT_EQ(port.settings().format.mode, 0);
    EXPECT_EQ(port.settings().readWindowMs, 100);
    EXPECT_EQ(port.status(), 0);
    EXPECT_EQ(port.rd(frame), 0);
}

}  // namespace
