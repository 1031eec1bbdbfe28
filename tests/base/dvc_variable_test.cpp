// test-labels: base arm
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/IDvcVariable.h"
#include "core/ZelObject.h"
#include "support/FakeDevice.h"
#include "type/DFloat.h"
#include "type/DInt.h"
#include "type/DLong.h"
#include "type/DVchar.h"

using namespace zel;
using namespace zel::data;
using zel_test::FakeDevice;
using zel_test::WriteSink;
using Bytes = std::vector<uint8_t>;

namespace {

// Codes 12 and 13 have classes that fix their own code; DLong and DInt are told theirs. Every code
// not named here becomes a DInt, which covers the 16-bit, 32-bit, BCD and bit codes used below.
std::unique_ptr<IDvcVariable> make(uint8_t code, const std::string& settings = "{\"c\":\"D\",\"a\":\"100\"}") {
    switch (code) {
    case 12:
        return std::make_unique<DFloat>("v", settings);
    case 13:
        return std::make_unique<DVchar>("v", settings);
    case 15:
        return std::make_unique<DLong>(15, "v", settings);
    default:
        return std::make_unique<DInt>(code, "v", settings);
    }
}

// Each family of types has its own byte-order field on the device, so the order must go into the
// one the code under test reads. Codes 10 and 11 take the default branch.
void setOrder(FakeDevice& d, uint8_t code, uint8_t order) {
    switch (code) {
    case 16:
    case 17:
    case 18:
        d.seqInt16 = order;
        break;
    case 12:
        d.seqFloat = order;
        break;
    case 15:
        d.seqLong = order;
        break;
    case 13:
        d.seqAsc = order;
        break;
    default:
        d.seqInt32 = order;
        break;
    }
}

// Runs toByteArray2 into a buffer pre-filled with 0xEE, so untouched bytes show.
Bytes toRegister(IDvcVariable& v, size_t room, int* ret = nullptr) {
    // toByteArray2 is given no length, so `room` must cover all that it may write; any extra room
    // shows whether it wrote too far.
    Bytes out(room, 0xEE);
    int r = v.toByteArray2(out.data());
    if (ret) *ret = r;
    return out;
}

}  // namespace

// ---------------------------------------------------------------- settings, device, flags

TEST(DvcVariableSettings, KeysFillTheCoordinatesAndAnOnFlagSetsReside) {
    struct Row {
        const char* json;
        bool ok;
        const char* component;
        const char* address;
        const char* format;
        int atti;
        bool reside;
    };
    const Row rows[] = {
        {R"({"c":"D","a":"100.3","t":"2","r":"1"})", true, "D", "100.3", "", 2, true},
        {R"({"c":"D","a":"100.3","t":"2","r":true})", true, "D", "100.3", "", 2, true},
        {R"({"c":"D","a":"100.3","t":"2","r":false})", true, "D", "100.3", "", 2, false},
        {R"({"c":"D","a":"100.3","t":"2","r":"yes"})", true, "D", "100.3", "", 2, false},
        {R"({"c":"M","a":"7","f":"%04d","t":"35","r":"0"})", true, "M", "7", "%04d", 3, false},
        {R"({"c":"M"})", true, "M", "", "", 0, false},
        {"not json", true, "", "", "", 0, false},
        {"", false, "X", "9", "fx", 5, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.json);
        // Every row starts from coordinates that are already filled. That tells a key reset by its
        // absence ({"c":"M"} blanks the address) from settings that were not applied at all: the
        // empty text returns false and leaves X, 9, fx and 5 in place, while "not json" returns
        // true and blanks them.
        DInt v(10, "v", R"({"c":"X","a":"9","f":"fx","t":"5"})");
        EXPECT_EQ(v.setSettings(r.json), r.ok);
        EXPECT_EQ(v.getComponent(), r.component);
        EXPECT_EQ(v.getAddress(), r.address);
        EXPECT_EQ(v.getFrmt(), r.format);
        // Only the low five bits of "t" are kept: 35 is 100011 in binary, which leaves 00011, or
        // 3.
        EXPECT_EQ(v.getAtti(), r.atti);
        // The flag is switched on by "1" or by a JSON true; other text such as "yes" does not
        // count.
        EXPECT_EQ(v.isReside(), r.reside);
    }
}

TEST(DvcVariableSettings, ResideIsNeverClearedBySettingsAndFlagsStayIndependent) {
    DInt v(10, "v", R"({"r":"1","t":"31"})");
    EXPECT_TRUE(v.isReside());
    v.setOnline(true);
    v.setHaveRead(true);
    v.setAtti(0xFF);  // low 5 bits only
    EXPECT_EQ(v.getAtti(), 31);
    // This text has no "t", so the attribute falls back to 0, while "r":"0" leaves reside on:
    // settings can only switch that flag on.
    EXPECT_TRUE(v.setSettings(R"({"r":"0"})"));
    EXPECT_TRUE(v.isReside());
    EXPECT_TRUE(v.getOnline());
    EXPECT_TRUE(v.getHaveRead());
    EXPECT_EQ(v.getAtti(), 0);
    // The setter is the way to clear reside; online, set earlier, must survive both of these
    // calls.
    v.setReside(false);
    v.setHaveRead(false);
    EXPECT_FALSE(v.isReside());
    EXPECT_FALSE(v.getHaveRead());
    EXPECT_TRUE(v.getOnline());
    EXPECT_EQ(v.type(), 10);
}

TEST(DvcVariableSettings, OnlineWhenFlaggedOrWhenSomethingListens) {
    struct Listener : ZelObject {
        void onChange(ZelObject*, IVariable*) {}
    } listener;
    // Online is worked out when asked, from the flag or the presence of a listener. With the flag
    // never set, the answer follows connect and disconnect directly.
    DInt v(10, "v", "");
    EXPECT_FALSE(v.getOnline());
    ASSERT_TRUE(v.changed.connect(&listener, &Listener::onChange));
    EXPECT_TRUE(v.getOnline());
    v.changed.disconnect(&listener, &Listener::onChange);
    EXPECT_FALSE(v.getOnline());
}

TEST(DvcVariableDevice, TheFirstDeviceSticks) {
    FakeDevice a, b;
    DInt v(10, "v", "");
    EXPECT_EQ(v.getDevice(), nullptr);
    EXPECT_FALSE(v.assignTo(nullptr));
    EXPECT_TRUE(v.assignTo(&a));
    // A second device is refused and the first one stays, so a variable cannot move between
    // devices. A refused null, as just before, does not use up that one assignment.
    EXPECT_FALSE(v.assignTo(&b));
    EXPECT_EQ(v.getDevice(), &a);
}

TEST(DvcVariableSampling, CountdownStopsAtZero) {
    IDvcVariable v("v", "");
    EXPECT_EQ(v.sampleNext(), 0);
    EXPECT_EQ(v.sampleNum(), 0);
    // Setting the ratio does not start a countdown; sampleReset loads it. From 3 the calls to
    // sampleNext return 2, 1, 0 and then stay at 0 rather than going negative.
    v.setSampleRatio(3);
    EXPECT_EQ(v.getSampleRatio(), 3);
    EXPECT_EQ(v.sampleNum(), 0);
    v.sampleReset();
    EXPECT_EQ(v.sampleNum(), 3);
    EXPECT_EQ(v.sampleNext(), 2);
    EXPECT_EQ(v.sampleNext(), 1);
    EXPECT_EQ(v.sampleNext(), 0);
    EXPECT_EQ(v.sampleNext(), 0);
    v.setSampleRatio(5);
    // A new ratio leaves the finished countdown at 0 until the next reset.
    EXPECT_EQ(v.sampleNum(), 0);
}

// ---------------------------------------------------------------- byte orders

// Register bytes in, value out, and the value back to register bytes. An
// empty `back` means the destination stays untouched.
TEST(DvcVariableConversion, RegisterBytesToValueAndBack) {
    // `reg` is what the device delivers under `order`, `text` is the value it must become, and
    // `back` is what writing that value must produce again.
    struct Row {
        uint8_t code;
        uint8_t order;
        Bytes reg;
        const char* text;
        Bytes back;
    };
    const Bytes r32 = {0x12, 0x34, 0x56, 0x78};
    const Bytes f15 = {0x3F, 0xC0, 0x00, 0x00};  // 1.5f, ABCD
    // Calling the register bytes A B C D, order 0 reads them as ABCD, 1 as BADC (bytes swapped in
    // each word), 2 as CDAB (words swapped) and 3 as DCBA. The same four orders hold for floats,
    // where 1.5 is 0x3FC00000.
    const Row rows[] = {
        // 32-bit orders: the same register bytes read as four different values.
        {10, 0, r32, "305419896", r32},   // 0x12345678
        {10, 1, r32, "873625686", r32},   // 0x34127856
        {10, 2, r32, "1450709556", r32},  // 0x56781234
        {10, 3, r32, "2018915346", r32},  // 0x78563412
        {11, 0, {0xFF, 0xFF, 0xFF, 0xFE}, "4294967294", {0xFF, 0xFF, 0xFF, 0xFE}},
        {10, 0, {0xFF, 0xFF, 0xFF, 0xFE}, "-2", {0xFF, 0xFF, 0xFF, 0xFE}},
        {12, 0, f15, "1.5", f15},
        {12, 1, {0xC0, 0x3F, 0x00, 0x00}, "1.5", {0xC0, 0x3F, 0x00, 0x00}},
        {12, 2, {0x00, 0x00, 0x3F, 0xC0}, "1.5", {0x00, 0x00, 0x3F, 0xC0}},
        {12, 3, {0x00, 0x00, 0xC0, 0x3F}, "1.5", {0x00, 0x00, 0xC0, 0x3F}},
        // 16-bit registers.
        {16, 0, {0xFF, 0xFE}, "-2", {0xFF, 0xFE}},
        {16, 1, {0xFE, 0xFF}, "-2", {0xFE, 0xFF}},
        {17, 0, {0xFF, 0xFE}, "65534", {0xFF, 0xFE}},
        // 64-bit: host order, or words least significant first, high byte first.
        {15, 0, {1, 2, 3, 4, 5, 6, 7, 8}, "578437695752307201", {1, 2, 3, 4, 5, 6, 7, 8}},
        {15, 1, {2, 1, 4, 3, 6, 5, 8, 7}, "578437695752307201", {2, 1, 4, 3, 6, 5, 8, 7}},
        // Text: 0 exchanges the bytes of each word, anything else is text order.
        {13, 0, {'b', 'a', 'd', 'c'}, "abcd", {'b', 'a', 'd', 'c'}},
        {13, 1, {'a', 'b', 'c', 'd'}, "abcd", {'a', 'b', 'c', 'd'}},
        {13, 7, {'a', 'b', 'c', 'd'}, "abcd", {'a', 'b', 'c', 'd'}},
        // Codes outside the table: 32-bit and float read as 0, 16-bit as 1,
        // 64-bit drops the value; writing leaves the destination alone.
        {10, 4, r32, "305419896", {}},
        {12, 9, f15, "1.5", {}},
        {16, 2, {0xFF, 0xFE}, "-257", {}},  // kept as low byte first: 0xFEFF
        {15, 2, {1, 2, 3, 4, 5, 6, 7, 8}, "0", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("type " + std::to_string(r.code) + " order " + std::to_string(r.order));
        FakeDevice dev;
        setOrder(dev, r.code, r.order);
        // Text needs a declared length "l" to know how many bytes belong to it; the other codes
        // have a fixed size.
        auto v = make(r.code, r.code == 13 ? R"({"c":"D","a":"1","l":4})" : "{\"c\":\"D\",\"a\":\"1\"}");
        // Registration ties the variable to the device, and the conversions take their byte order
        // from there; with no device they do nothing.
        ASSERT_EQ(dev.regVar(v.get()), 1);
        Bytes reg = r.reg;
        v->writeFromByteArray2(reg.data(), static_cast<int>(reg.size()));
        EXPECT_EQ(v->toStr(0), r.text);
        int ret = 0;
        Bytes out = toRegister(*v, r.reg.size(), &ret);
        // The return value is the size even for an order code that writes nothing, so it does not
        // tell whether the buffer was filled. Only the comparison of the bytes does.
        EXPECT_EQ(ret, v->size());
        EXPECT_EQ(out, r.back.empty() ? Bytes(r.reg.size(), 0xEE) : r.back);
    }
}

TEST(DvcVariableConversion, BcdRegistersDecodeWithTheirSign) {
    struct Row {
        uint8_t code;
        Bytes reg;
        int value;
    };
    // The top bit is the sign and each nibble is a decimal digit: 0x8123 without its top bit has
    // the digits 0123, so it reads -123, and 0x80001234 reads -1234.
    const Row rows[] = {
        {18, {0x81, 0x23}, -123},
        {18, {0x12, 0x34}, 1234},
        {18, {0x7A, 0x00}, -7999},  // not BCD
        {19, {0x00, 0x00, 0x12, 0x34}, 1234},
        {19, {0x80, 0x00, 0x12, 0x34}, -1234},
        {19, {0x12, 0x34, 0x56, 0x78}, 12345678},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        FakeDevice dev;
        DInt v(r.code, "v", "");
        dev.regVar(&v);
        Bytes reg = r.reg;
        v.writeFromByteArray2(reg.data(), static_cast<int>(reg.size()));
        // The variable holds the decoded number and not the raw register word, so get and the text
        // agree.
        EXPECT_EQ(v.get(), r.value);
        EXPECT_EQ(v.toStr(0), std::to_string(r.value));
    }
}

TEST(DvcVariableConversion, BitVariablesShareTheirWordAndWriteItBackWithOneBitChanged) {
    FakeDevice dev;
    WriteSink sink;
    // With a direct connection each set has already reached the sink when it returns, so arrivals
    // can be indexed in the order of the calls.
    ASSERT_TRUE(dev.writeSignal.connect(&sink, &WriteSink::onWrite, CONNECT_DIRECT));
    DInt b0(14, "b0", R"({"c":"M","a":"100.0"})");
    DInt b5(14, "b5", R"({"c":"M","a":"100.5"})");
    DInt other(14, "o", R"({"c":"M","a":"101.0"})");
    DInt noDot(14, "n", R"({"c":"M","a":"100"})");
    // The casts give the braced list one element type; the loop registers all four, and the two
    // bits of word 100 end up in one group.
    for (IDvcVariable* v : {static_cast<IDvcVariable*>(&b0), static_cast<IDvcVariable*>(&b5),
                            static_cast<IDvcVariable*>(&other), static_cast<IDvcVariable*>(&noDot)}) {
        dev.regVar(v);
    }
    // A bit variable counts its size in words: 1 stands for the two bytes that are read and
    // written below.
    EXPECT_EQ(b0.size(), 1);

    // One read of the word reaches every bit variable of it, and no other.
    uint8_t word[] = {0x00, 0x21};
    b0.writeFromByteArray2(word, b0.size());
    // get returns the whole shared word, while toStr picks out the variable's own bit: 0x21 has
    // bits 0 and 5 set.
    EXPECT_EQ(b0.get(), 0x21);
    EXPECT_EQ(b5.get(), 0x21);
    EXPECT_EQ(other.get(), 0);
    EXPECT_EQ(b0.toStr(0), "1");
    EXPECT_EQ(b5.toStr(0), "1");

    // Writing 0 to bit 5 clears only that bit of the word last read.
    b5.set(0);
    // This write starts from the word last read, 0x21, and not from the result of the write before
    // it. Bit 0 is already set, so the word goes out as 0x21 with bit 5 still on, although b5 has
    // just been written as 0.
    b0.set(1);
    ASSERT_EQ(sink.count(), 2u);
    int ret = 0;
    // 0x21 without bit 5 (0x20) is 0x01, sent high byte first. The third byte stays 0xEE, so
    // exactly one word was written.
    EXPECT_EQ(toRegister(*sink.arrivals()[0].copy, 3, &ret), (Bytes{0x00, 0x01, 0xEE}));
    EXPECT_EQ(ret, 1);
    EXPECT_EQ(toRegister(*sink.arrivals()[1].copy, 3), (Bytes{0x00, 0x21, 0xEE}));

    // Without "word.bit" the variable keeps the whole word, updates no group
    // and has nothing to write.
    uint8_t full[] = {0x80, 0x01};
    noDot.writeFromByteArray2(full, 1);
    EXPECT_EQ(noDot.get(), 0x8001);
    EXPECT_EQ(noDot.toStr(0), "1");
    EXPECT_EQ(b0.get(), 0x21);
    noDot.set(0);
    // The write is still announced; it is the conversion of its copy that leaves the buffer alone.
    ASSERT_EQ(sink.count(), 3u);
    EXPECT_EQ(toRegister(*sink.arrivals()[2].copy, 2), (Bytes{0xEE, 0xEE}));
}

TEST(DvcVariableConversion, TextFillsWholeWordsPaddedWithZeros) {
    struct Row {
        uint8_t order;
        Bytes text;
        Bytes reg;
    };
    // The declared length is 5, so three words are filled: five characters and one zero. In order
    // 0 the padding is swapped too, and the last word becomes 0, 'e'. Longer text is cut at 5, and
    // the seventh byte must stay untouched in each row.
    const Row rows[] = {
        {1, {'a', 'b', 'c', 'd', 'e'}, {'a', 'b', 'c', 'd', 'e', 0, 0xEE}},
        {0, {'a', 'b', 'c', 'd', 'e'}, {'b', 'a', 'd', 'c', 0, 'e', 0xEE}},
        {1, {'a', 'b'}, {'a', 'b', 0, 0, 0, 0, 0xEE}},  // shorter than declared
        {1, {'a', 'b', 'c', 'd', 'e', 'f', 'g'}, {'a', 'b', 'c', 'd', 'e', 0, 0xEE}},
    };
    for (const Row& r : rows) {
        FakeDevice dev;
        dev.seqAsc = r.order;
        DVchar v("t", R"({"l":5})");
        dev.regVar(&v);
        Bytes text = r.text;
        // This write stores the text in the variable itself, and the conversion below reads it
        // from there.
        v.write(text);
        int ret = 0;
        EXPECT_EQ(toRegister(v, 7, &ret), r.reg);
        // The return value is the declared length 5, although six bytes were written; a buffer
        // must have room for the rounded-up size.
        EXPECT_EQ(ret, 5);
    }
}

// ---------------------------------------------------------------- robustness

TEST(DvcVariableConversion, OutOfRuleInputsDoNothingHarmful) {
    FakeDevice dev;
    // The declared length equals the delivery, so the cut below comes from kMaxRegisterBytes and
    // not from the variable's own length.
    DVchar text("t", R"({"l":2000})");
    DInt num(10, "n", "");
    dev.regVar(&text);
    dev.regVar(&num);
    dev.seqAsc = 1;

    // Too long: cut to the largest delivery.
    Bytes big(2000, 'x');
    text.writeFromByteArray2(big.data(), 2000);
    EXPECT_EQ(text.get().size(), static_cast<size_t>(IDvcVariable::kMaxRegisterBytes));

    // Nothing to deliver, or nowhere to write.
    uint8_t reg[4] = {0, 0, 0, 7};
    num.writeFromByteArray2(reg, 0);
    num.writeFromByteArray2(reg, -3);
    num.writeFromByteArray2(nullptr, 4);
    EXPECT_EQ(num.get(), 0);
    // A refused delivery must not mark the variable as read, or its 0 would pass for a value from
    // the device.
    EXPECT_FALSE(num.getHaveRead());
    // -1 marks a missing destination, unlike an unknown byte order, which still returns the size.
    EXPECT_EQ(num.toByteArray2(nullptr), -1);

    // A short delivery reads missing bytes as 0.
    uint8_t two[2] = {0x00, 0x07};
    num.writeFromByteArray2(two, 2);
    EXPECT_EQ(num.get(), 0);

    // No device: no value stored, no bytes written.
    for (uint8_t code : {10, 12, 13, 14, 15, 16}) {
        SCOPED_TRACE(code);
        // The address has a bit part and the text has a length, so every code has all it needs
        // except a device. Without them a bit variable would write nothing for a different reason
        // and the check would prove nothing.
        auto v = make(code, R"({"c":"M","a":"1.1","l":4})");
        uint8_t in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        v->writeFromByteArray2(in, 8);
        EXPECT_FALSE(v->getHaveRead());
        EXPECT_EQ(toRegister(*v, 8), Bytes(8, 0xEE));
    }

    // The untyped base converts nothing.
    IDvcVariable untyped("u", "");
    // The base gets a device here, so what stops the conversion is its lack of a value type; it
    // has no value storage to point at either.
    untyped.assignTo(&dev);
    untyped.writeFromByteArray2(reg, 4);
    EXPECT_EQ(toRegister(untyped, 4), Bytes(4, 0xEE));
    EXPECT_EQ(untyped.getPointerW(), nullptr);
}
