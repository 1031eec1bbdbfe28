// test-labels: threads arm
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/IDvcVariable.h"
#include "core/ZelLooper.h"
#include "core/ZelObject.h"
#include "support/FakeDevice.h"
#include "support/TestSupport.h"
#include "type/DFloat.h"
#include "type/DInt.h"
#include "type/DLong.h"
#include "type/DVchar.h"
#include "type/TVchar.h"
#include "util/Debug.h"

using namespace zel;
using namespace zel::data;
using zel_test::FakeDevice;
using zel_test::LooperThread;
using zel_test::WriteSink;
using Bytes = std::vector<uint8_t>;

namespace {

// Counts change signals, connected directly: deliveries in these tests run
// on the test thread.
class ChangeCounter : public ZelObject {
public:
    void onChange(ZelObject* sender, IVariable*) {
        ++count;
        if (sender) ++withSender;
    }
    std::atomic<int> count{0};
    std::atomic<int> withSender{0};
};

// A device whose write signal reaches a receiver living on its own thread,
// as the device's handler does on the user-interface thread.
class DvcValueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(devThread.start());
        sink.moveToThread(&devThread);
        ASSERT_TRUE(dev.writeSignal.connect(&sink, &WriteSink::onWrite, CONNECT_QUEUED));
    }
    void TearDown() override {
        dev.writeSignal.disconnect(&sink, &WriteSink::onWrite);
        devThread.stop();
    }

    // Waits until `n` copies arrived, then returns them.
    std::vector<WriteSink::Arrival> copies(size_t n) {
        EXPECT_TRUE(zel_test::waitFor([&] { return sink.count() >= n; }));
        auto a = sink.arrivals();
        EXPECT_EQ(a.size(), n);
        return a;
    }

    template <class V>
    V& reg(V& v) {
        dev.regVar(&v);
        return v;
    }

    LooperThread devThread;
    WriteSink sink;
    FakeDevice dev{1};
};

Bytes word32(uint32_t w) {
    Bytes b(4);
    std::memcpy(b.data(), &w, 4);
    return b;
}

Bytes registerBytes(IDvcVariable& v) {
    Bytes out(8, 0xEE);
    v.toByteArray2(out.data());
    out.resize(v.size() < 2 ? 2 : static_cast<size_t>(v.size() + (v.size() & 1)));
    return out;
}

}  // namespace

// ---------------------------------------------------------------- write requests

TEST_F(DvcValueTest, WriteRequestSendsOneCopyOnTheDevicesThreadAndKeepsTheValue) {
    DInt v(10, "speed", R"({"c":"D","a":"100","f":"%d","t":"2","r":"1"})");
    reg(v);
    v.setOnline(true);
    v.setHaveRead(true);

    dev.state = 0;
    v.set(5);  // dropped
    dev.state = 1;
    v.set(7);

    auto a = copies(1);
    const auto& c = a[0].copy;
    EXPECT_EQ(a[0].thread, devThread.getId());
    EXPECT_EQ(c->getName(), "speed");
    EXPECT_EQ(c->getComponent(), "D");
    EXPECT_EQ(c->getAddress(), "100");
    EXPECT_EQ(c->getFrmt(), "%d");
    EXPECT_EQ(c->getAtti(), 2);
    EXPECT_EQ(c->type(), 10);
    EXPECT_EQ(c->getDevice(), &dev);
    EXPECT_FALSE(c->isReside());
    EXPECT_FALSE(c->getOnline());
    EXPECT_FALSE(c->getHaveRead());
    EXPECT_EQ(c->toStr(0), "7");
    EXPECT_EQ(v.get(), 0);
    EXPECT_TRUE(v.getHaveRead());
}

// Which requests reach the device: integers and floats need state 1, text
// goes out whatever the state; nothing goes out with notification off or
// without a device.
TEST_F(DvcValueTest, RequestsAreDroppedByStateNotifyAndMissingDevice) {
    struct Row {
        const char* what;
        std::function<std::unique_ptr<IDvcVariable>()> make;
        std::function<void(IDvcVariable&)> request;
        std::string sent;
        bool sentInState0;
    };
    const Row rows[] = {
        {"DInt", [] { return std::make_unique<DInt>(10, "i", ""); },
         [](IDvcVariable& v) { static_cast<DInt&>(v).set(-3); }, "-3", false},
        {"DFloat", [] { return std::make_unique<DFloat>("f", ""); },
         [](IDvcVariable& v) { static_cast<DFloat&>(v).set(2.5f); }, "2.5", false},
        {"DLong", [] { return std::make_unique<DLong>(15, "l", ""); },
         [](IDvcVariable& v) { static_cast<DLong&>(v).set(1LL << 40); }, "1099511627776", false},
        {"DVchar", [] { return std::make_unique<DVchar>("t", ""); },
         [](IDvcVariable& v) { v.set(std::string("hi")); }, "hi", true},
    };
    size_t expected = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto loose = r.make();  // no device
        r.request(*loose);
        auto quiet = r.make();
        dev.regVar(quiet.get());
        quiet->setNotifier(false);
        r.request(*quiet);
        auto v = r.make();
        dev.regVar(v.get());
        dev.state = 0;
        r.request(*v);
        if (r.sentInState0) ++expected;
        dev.state = 1;
        r.request(*v);
        ++expected;
        auto a = copies(expected);
        EXPECT_EQ(a.back().copy->toStr(0), r.sent);
        EXPECT_EQ(a.back().copy->type(), v->type());
        EXPECT_FALSE(v->getHaveRead());
        EXPECT_EQ(v->toStr(0), r.make()->toStr(0));  // unchanged
    }
}

// The leading number of a text, or the number a whole text in decimal or
// exponent notation writes, rounded; which the register holds (what it
// cannot hold is refused: WritesBeyondTheRegisterAreRefused).
TEST_F(DvcValueTest, TextsAreParsedForTheRegister) {
    struct Row {
        uint8_t code;
        std::string text;
        const char* sent;  // the copy's text
    };
    const Row rows[] = {
        {11, "4294967295", "4294967295"}, {10, "2147483647", "2147483647"},
        {11, "0", "0"},                   {10, "-2147483648", "-2147483648"},
        {10, "12abc", "12"},              {10, "abc", "0"},
        {16, "-2", "-2"},                 {17, "65534", "65534"},
        {10, "2e+09", "2000000000"},      {11, "1.5e9", "1500000000"},
        {10, "70.6", "71"},               {10, "-70.5", "-71"},
        {10, " 2.5e1 ", "25"},            {10, "1.5e9x", "1"},
        // Long digits against a long exponent: 5 written with a million
        // fraction digits, and 10^100010 times 10^-1000000000, far below a half.
        {10, "0." + std::string(999999, '0') + "5e1000000", "5"},
        {10, "1" + std::string(100010, '0') + "e-1000000000", "0"},
    };
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.text.substr(0, 40));
        DInt v(r.code, "v", "");
        reg(v);
        v.setWith(&sink, r.text);
        EXPECT_EQ(copies(i + 1).back().copy->toStr(0), r.sent);
    }
    // Sub-type 11 requests all 32 bits, which render unsigned once delivered back.
    DInt u(11, "u", "");
    reg(u);
    Bytes all = word32(0xFFFFFFFFu);
    u.write(all);
    EXPECT_EQ(u.toStr(0), "4294967295");

    DFloat f("f", "");
    DLong l(15, "l", "");
    reg(f);
    reg(l);
    f.set(std::string("3.25xyz"));
    f.set(std::string("x"));
    l.set(std::string("9223372036854775807"));
    l.set(std::string("-1.5e18"));
    auto a = copies(sizeof(rows) / sizeof(rows[0]) + 4);
    EXPECT_EQ(a[a.size() - 4].copy->toStr(0), "3.25");
    EXPECT_EQ(a[a.size() - 3].copy->toStr(0), "0");
    EXPECT_EQ(a[a.size() - 2].copy->toStr(0), "9223372036854775807");
    EXPECT_EQ(a.back().copy->toStr(0), "-1500000000000000000");
}

TEST_F(DvcValueTest, BcdWritesReadBackAsWritten) {
    struct Row {
        uint8_t code;
        int value;
        Bytes reg;
    };
    // BCD beyond +-7999 (16-bit) or +-79999999 (32-bit) is refused
    // (WritesBeyondTheRegisterAreRefused).
    const Row rows[] = {
        {18, 1234, {0x12, 0x34}},
        {18, -1234, {0x92, 0x34}},
        {18, 7999, {0x79, 0x99}},
        {19, 12345678, {0x12, 0x34, 0x56, 0x78}},
        {19, -1, {0x80, 0x00, 0x00, 0x01}},
        {19, 79999999, {0x79, 0x99, 0x99, 0x99}},
        {19, -79999999, {0xF9, 0x99, 0x99, 0x99}},
    };
    const int level = util::DEBUG::level();
    const bool where = util::DEBUG::showFileLine();
    util::DEBUG::set(2, false);
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.value);
        DInt v(r.code, "bcd", "");
        reg(v);
        zel_test::StdoutCapture out;
        v.set(r.value);
        const std::string log = out.take();
        EXPECT_EQ(log, "");
        auto copy = copies(i + 1).back().copy;
        EXPECT_EQ(registerBytes(*copy), r.reg);
        // The register read back gives the value written.
        DInt back(r.code, "back", "");
        dev.regVar(&back);
        Bytes regBytes = r.reg;
        back.writeFromByteArray2(regBytes.data(), static_cast<int>(regBytes.size()));
        EXPECT_EQ(back.get(), r.value);
    }
    util::DEBUG::set(level, where);
}

// A write the register cannot hold is refused: nothing reaches the device,
// the caller is told, and one WARN names the variable, the value and the
// range. The ends themselves go out and read back as written. Numbers and
// texts alike; an int carries all 32 bits of 10 and 11, so only a text can
// lie beyond them.
TEST_F(DvcValueTest, WritesBeyondTheRegisterAreRefused) {
    struct Row {
        uint8_t code;
        const char* address;
        long long low, high;
    };
    const Row rows[] = {
        {14, "7.3", 0, 1},
        {16, "7", -32768, 32767},
        {17, "7", 0, 65535},
        {18, "7", -7999, 7999},
        {19, "7", -79999999, 79999999},
        {10, "7", INT32_MIN, INT32_MAX},
        // An int is the number it is: -1 is no 4294967295 here.
        {11, "7", 0, 4294967295LL},
    };
    // A number given as a text, as an int to set(int), and as an int to the
    // write copy a direct write sends.
    enum class As { Text, Int, Copy };
    const int level = util::DEBUG::level();
    const bool where = util::DEBUG::showFileLine();
    util::DEBUG::set(2, true);  // lines name their level
    std::vector<std::unique_ptr<DInt>> vars;  // the device lists them to the end
    size_t sent = 0;
    for (const Row& r : rows) {
        const std::string name = "r" + std::to_string(r.code);
        vars.push_back(std::make_unique<DInt>(r.code, name, std::string(R"({"c":"4","a":")") + r.address + "\"}"));
        DInt& v = *vars.back();
        reg(v);
        for (const long long value : {r.low - 1, r.low, r.high, r.high + 1}) {
            for (const As as : {As::Text, As::Int, As::Copy}) {
                if (as != As::Text && (value < INT32_MIN || value > INT32_MAX)) continue;
                SCOPED_TRACE(std::to_string(r.code) + (as == As::Text ? " text " : as == As::Int ? " int " : " copy ") +
                             std::to_string(value));
                const bool fits = value >= r.low && value <= r.high;
                zel_test::StdoutCapture out;
                std::shared_ptr<DInt> made;
                const bool taken = as == As::Text ? DInt::setWithChecked(&v, nullptr, std::to_string(value))
                                   : as == As::Int ? v.set(static_cast<int>(value))
                                                   : (made = v.makeWriteCopy(static_cast<int>(value))) != nullptr;
                const std::string log = out.take();
                EXPECT_EQ(taken, fits);
                if (!fits) {
                    const std::string warn = "] WARN: device variable [" + name + "]: " + std::to_string(value) +
                                             " is outside " + std::to_string(r.low) + ".." + std::to_string(r.high) +
                                             ", not written\n";
                    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
                    EXPECT_NE(log.find(warn), std::string::npos) << log;
                    continue;
                }
                EXPECT_EQ(log, "");
                std::shared_ptr<IDvcVariable> copy = made;
                if (!copy) copy = copies(++sent).back().copy;
                // What the register then holds, read back by a variable of
                // the same coordinates.
                Bytes regBytes = registerBytes(*copy);
                DInt back(r.code, "back", std::string(R"({"c":"4","a":")") + r.address + "\"}");
                back.assignTo(&dev);
                back.writeFromByteArray2(regBytes.data(), static_cast<int>(regBytes.size()));
                EXPECT_EQ(back.toStr(0), std::to_string(value));
            }
        }
    }
    // A last write goes out behind the refused ones, which are not there.
    ASSERT_TRUE(vars.front()->set(0));
    EXPECT_EQ(copies(sent + 1).back().copy->getName(), "r14");
    util::DEBUG::set(level, where);
}

TEST_F(DvcValueTest, TextRequestCarriesTheZeroByteAndTheDeclaredLength) {
    DVchar v("t", R"({"c":"D","a":"10","l":4})");
    reg(v);
    EXPECT_EQ(v.size(), 4);
    EXPECT_EQ(v.get(), Bytes(4, 0));
    dev.state = 3;
    v.set(std::string("abc"));
    auto c = copies(1)[0].copy;
    EXPECT_EQ(static_cast<DVchar&>(*c).get(), (Bytes{'a', 'b', 'c', 0}));
    EXPECT_EQ(c->size(), 4);
    dev.seqAsc = 1;
    EXPECT_EQ(registerBytes(*c), (Bytes{'a', 'b', 'c', 0}));
    dev.seqAsc = 0;
    EXPECT_EQ(registerBytes(*c), (Bytes{'b', 'a', 0, 'c'}));
    EXPECT_EQ(v.get(), Bytes(4, 0));
}

// ---------------------------------------------------------------- deliveries

// For every class: a first delivery of the initial value is silent and sets
// no have-read; a changed one signals once (null sender) and sets it; the
// same again is silent; with notification off it stores silently.
TEST_F(DvcValueTest, DeliveriesSignalOnceOnChange) {
    struct Row {
        const char* what;
        std::function<std::unique_ptr<IDvcVariable>()> make;
        Bytes initial;
        Bytes changed;
        const char* text;
    };
    float f = 1.5f;
    Bytes fb(4);
    std::memcpy(fb.data(), &f, 4);
    Bytes lb(8, 0);
    lb[5] = 1;  // 2^40
    const Row rows[] = {
        {"DInt", [] { return std::make_unique<DInt>(10, "i", ""); }, word32(0), word32(1), "1"},
        {"DInt16", [] { return std::make_unique<DInt>(16, "s", ""); }, {0, 0}, {0xFE, 0xFF}, "-2"},
        {"DFloat", [] { return std::make_unique<DFloat>("f", ""); }, word32(0), fb, "1.5"},
        {"DLong", [] { return std::make_unique<DLong>(15, "l", ""); }, Bytes(8, 0), lb, "1099511627776"},
        {"DVchar", [] { return std::make_unique<DVchar>("t", R"({"l":2})"); }, {0, 0}, {'o', 'k'}, "ok"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ChangeCounter counter;
        auto v = r.make();
        ASSERT_TRUE(v->changed.connect(&counter, &ChangeCounter::onChange, CONNECT_DIRECT));
        Bytes b = r.initial;
        v->write(b);
        EXPECT_EQ(counter.count, 0);
        EXPECT_FALSE(v->getHaveRead());
        b = r.changed;
        v->write(b);
        EXPECT_EQ(counter.count, 1);
        EXPECT_EQ(counter.withSender, 0);
        EXPECT_TRUE(v->getHaveRead());
        EXPECT_EQ(v->toStr(0), r.text);
        v->write(b);
        EXPECT_EQ(counter.count, 1);
        // Pointer delivery of the initial value, notification off: stored silently.
        v->setNotifier(false);
        Bytes init = r.initial;
        if (v->type() == 13) {
            v->write(init);
        } else {
            init.resize(8, 0);
            v->write(init.data(), true);
        }
        EXPECT_EQ(counter.count, 1);
        EXPECT_NE(v->toStr(0), r.text);
    }
}

TEST_F(DvcValueTest, SubTypeDecodings) {
    DInt bit(14, "b", R"({"c":"M","a":"100.3"})");
    Bytes w = word32(0x0008);
    bit.write(w);
    EXPECT_EQ(bit.toStr(0), "1");
    EXPECT_EQ(bit.get(), 8);
    w = word32(0xFFFF0007);  // a bit variable keeps only its 16-bit word
    bit.write(w);
    EXPECT_EQ(bit.get(), 7);
    EXPECT_EQ(bit.toStr(0), "0");

    DInt s16(16, "s", "");
    DInt u16(17, "u", "");
    Bytes fffe = word32(0xFFFE);
    s16.write(fffe);
    u16.write(fffe);
    EXPECT_EQ(s16.toStr(0), "-2");
    EXPECT_EQ(u16.toStr(0), "65534");
    EXPECT_EQ(s16.get(), 0xFFFE);
}

TEST_F(DvcValueTest, TextPointerDeliveriesAlwaysSignal) {
    ChangeCounter counter;
    DVchar v("t", R"({"l":4})");
    ASSERT_TRUE(v.changed.connect(&counter, &ChangeCounter::onChange, CONNECT_DIRECT));
    char text[] = "hello";
    v.write(text, false);
    v.write(text, false);
    EXPECT_EQ(counter.count, 2);
    EXPECT_EQ(v.toStr(0), "hello");
    EXPECT_EQ(v.size(), 4);  // the declared length stays
    EXPECT_TRUE(v.getHaveRead());
    // Fixed length copies as many bytes as the text holds now.
    char other[] = "HELLOWORLD";
    v.write(other, true);
    EXPECT_EQ(v.toStr(0), "HELLO");
    v.write(nullptr, false);
    EXPECT_EQ(counter.count, 4);
    EXPECT_EQ(v.toStr(0), "HELLO");
}

// A device text register holds the text and zero padding: read as text it
// ends at the first zero byte (compares equal, mirrors without the padding),
// while the register bytes round-trip exactly.
TEST_F(DvcValueTest, TextEndsAtItsFirstZeroByte) {
    for (int order : {0, 1}) {
        SCOPED_TRACE(order);
        dev.seqAsc = static_cast<uint8_t>(order);
        DVchar v("t", R"({"l":8})");
        reg(v);
        Bytes reg8 = {'a', 'b', 'c', 0, 0, 0, 0, 0};
        if (order == 0) reg8 = {'b', 'a', 0, 'c', 0, 0, 0, 0};  // bytes swapped per register
        v.writeFromByteArray2(reg8.data(), 8);
        EXPECT_EQ(v.toStr(0), "abc");
        EXPECT_EQ(v.get().size(), 8u);  // the bytes keep their padding
        data::TVchar mirror("m", "");
        mirror.setWith2(nullptr, &v);
        EXPECT_EQ(mirror.toStr(0), "abc");

        Bytes out(8);
        EXPECT_EQ(v.toByteArray2(out.data()), 8);
        EXPECT_EQ(out, reg8);
        DVchar back("u", R"({"l":8})");
        reg(back);
        back.writeFromByteArray2(out.data(), 8);
        EXPECT_EQ(back.get(), v.get());
    }
    // A zero byte inside: the text is what comes before it.
    DVchar inner("i", R"({"l":4})");
    Bytes b = {'x', 0, 'y', 'z'};
    inner.write(b);
    EXPECT_EQ(inner.toStr(0), "x");
    EXPECT_EQ(inner.get(), b);
}

TEST_F(DvcValueTest, SetWithEmitsNothingAtOnce) {
    ChangeCounter counter;
    DInt v(10, "v", "");
    reg(v);
    ASSERT_TRUE(v.changed.connect(&counter, &ChangeCounter::onChange, CONNECT_QUEUED));
    v.setWith(&sink, "42");
    EXPECT_EQ(copies(1).back().copy->toStr(0), "42");
    ZelLooper::currentLooper()->exec(0);
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(v.get(), 0);
    // The driver's read-back signals, with a null sender.
    Bytes w = word32(42);
    v.write(w);
    EXPECT_TRUE(zel_test::runUntil([&] { return counter.count == 1; }));
    EXPECT_EQ(counter.withSender, 0);
    v.changed.disconnect(&counter, &ChangeCounter::onChange);
}

// ---------------------------------------------------------------- threads

TEST_F(DvcValueTest, TextDeliveriesOnAPortThreadWhileAnotherThreadReads) {
    DVchar v("t", R"({"l":8})");
    reg(v);
    dev.seqAsc = 1;
    std::atomic<bool> stop{false};
    std::thread port([&] {
        uint8_t a[8] = {'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a'};
        uint8_t b[6] = {'b', 'b', 'b', 'b', 'b', 'b'};
        for (int i = 0; !stop.load(); ++i) {
            if (i & 1) {
                v.writeFromByteArray2(a, 8);
            } else {
                v.writeFromByteArray2(b, 6);
            }
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    int reads = 0;
    bool consistent = true;
    while (std::chrono::steady_clock::now() < end) {
        const std::string s = v.toStr(0);
        consistent = consistent && (s.empty() || s == "aaaaaaaa" || s == "bbbbbb");
        Bytes out(8);
        v.toByteArray2(out.data());
        ++reads;
    }
    stop = true;
    port.join();
    EXPECT_TRUE(consistent);
    EXPECT_GT(reads, 0);
}
