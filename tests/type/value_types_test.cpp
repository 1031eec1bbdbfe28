// test-labels: type arm
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/IVariable.h"
#include "support/TestSupport.h"
#include "type/TFloat.h"
#include "type/TInt.h"
#include "type/TLong.h"
#include "type/TVchar.h"
#include "util/Debug.h"

using namespace zel;
using zel::data::TFloat;
using zel::data::TInt;
using zel::data::TLong;
using zel::data::TVchar;

namespace {

// Counts emissions synchronously and keeps the last (sender, variable).
struct Probe : ZelObject {
    int count = 0;
    // Starts at an address that no object has, so a delivered null sender can be told apart from
    // no delivery at all.
    ZelObject* sender = reinterpret_cast<ZelObject*>(0x1);
    IVariable* variable = nullptr;
    void hit(ZelObject* s, IVariable* v) {
        ++count;
        sender = s;
        variable = v;
    }
    // The direct connection runs hit inside the set call, so the tests can read count right after
    // it without running a looper.
    void attach(IVariable& v) { v.changed.connect(this, &Probe::hit, CONNECT_DIRECT); }
};

// A kind that matches none of the three names yields a text variable instead of failing, so a new
// kind needs its own line here.
std::unique_ptr<IVariable> make(const std::string& kind) {
    if (kind == "TInt") return std::make_unique<TInt>("i");
    if (kind == "TLong") return std::make_unique<TLong>("l");
    if (kind == "TFloat") return std::make_unique<TFloat>("f");
    return std::make_unique<TVchar>("t", "");
}

TEST(ValueTypes, TypeAndSize) {
    struct Case {
        const char* kind;
        int type;
        int size;
    };
    // The numeric kinds report a fixed width in bytes; a text variable reports its current length,
    // which is 0 when it is built with empty settings.
    for (const Case& c : std::vector<Case>{{"TInt", 0, 4}, {"TFloat", 1, 4}, {"TVchar", 2, 0}, {"TLong", 3, 8}}) {
        SCOPED_TRACE(c.kind);
        auto v = make(c.kind);
        EXPECT_EQ(v->type(), c.type);
        EXPECT_EQ(v->size(), c.size);
        EXPECT_TRUE(v->getNotifier());
    }
}

// Each step sets a text with set(std::string); the value and the number of
// emissions so far are checked after it.
TEST(ValueTypes, SetTextStoresAndSignalsOnlyChanges) {
    // Steps depend on their order: each starts from the value the one before left, and emitted is
    // the running total for the case. A rejected text therefore repeats both the rendering and the
    // count of the previous step.
    struct Step {
        std::string text;
        std::string rendered;
        int emitted;
    };
    struct Case {
        const char* kind;
        std::vector<Step> steps;
    };
    // Worked values: 4294967298 is 2^32 + 2, so a TInt keeps 2; -2.5 rounds away from zero to -3.
    // An empty text changes nothing in a TLong but is a real value for a TVchar. The text with a
    // zero byte is built with an explicit length, because a plain literal would end at that byte.
    const std::vector<Case> cases = {
        {"TInt",
         {{"5", "5", 1},
          {"5", "5", 1},
          {"x", "5", 1},
          {"12abc", "12", 2},
          {"4294967298", "2", 3},  // low 32 bits
          {"-1", "-1", 4},
          // A number in decimal or exponent notation, rounded; one beyond
          // the 32-bit range, or none, changes nothing.
          {"2e+09", "2000000000", 5},
          {"70.6", "71", 6},
          {"-2.5", "-3", 7},
          {"1e10", "-3", 7},
          {"nan", "-3", 7},
          {"1.5e9x", "1", 8}}},  // trailing text: the leading integer
        {"TLong",
         {{"5", "5", 1},
          {"5", "5", 1},
          {"", "5", 1},
          {"9223372036854775807", "9223372036854775807", 2},
          {"9223372036854775808", "9223372036854775807", 2},  // beyond 64 bits: no number
          {"1.5e18", "1500000000000000000", 3},
          {"-70.5", "-71", 4},
          {"1e19", "-71", 4},
          {"-inf", "-71", 4}}},
        {"TFloat",
         {{"0.5", "0.5", 1},
          {"0.5", "0.5", 1},
          {"0.1", "0.1", 2},
          {"0.1", "0.1", 3},  // not exactly a float: signalled again
          {"abc", "0.1", 3},
          {"1.5x", "0.1", 3},
          {"1e40", "3.40282e+38", 4},  // beyond the float range: saturated
          {"3", "3", 5}}},
        {"TVchar",
         {{"ab", "ab", 1},
          {"ab", "ab", 1},
          {"", "", 2},
          {"", "", 2},
          {std::string("a\0b", 3), std::string("a\0b", 3), 3}}},
    };
    for (const Case& c : cases) {
        // A fresh variable and probe for each case keep the counts starting at zero.
        auto v = make(c.kind);
        Probe p;
        p.attach(*v);
        for (const Step& s : c.steps) {
            SCOPED_TRACE(std::string(c.kind) + " <- \"" + s.text + "\"");
            v->set(s.text);
            EXPECT_EQ(v->toStr(0), s.rendered);
            EXPECT_EQ(p.count, s.emitted);
        }
    }
}

TEST(ValueTypes, NativeSetters) {
    Probe p;
    TInt i("i");
    p.attach(i);
    i.set(5);
    i.set(5);
    EXPECT_EQ(i.get(), 5);
    EXPECT_EQ(p.count, 1);
    // The text overload compares after parsing, so "5" equals the stored 5 and does not signal.
    i.set(std::string("5"));
    EXPECT_EQ(p.count, 1);

    Probe pl;
    TLong l("l");
    pl.attach(l);
    // 2^40 does not fit in 32 bits; a setter that narrowed it would store 0 and fail the check
    // below.
    l.set(1LL << 40);
    l.set(1LL << 40);
    EXPECT_EQ(l.get(), 1LL << 40);
    EXPECT_EQ(pl.count, 1);

    // A NaN never equals: stored and signalled every time.
    Probe pf;
    TFloat f("f");
    pf.attach(f);
    f.set(std::nanf(""));
    f.set(std::nanf(""));
    EXPECT_TRUE(std::isnan(f.get()));
    EXPECT_EQ(pf.count, 2);
    f.set(1.5f);
    f.set(1.5f);
    // Only the first 1.5 counts: it replaces the NaN, and the second equals it exactly.
    EXPECT_EQ(pf.count, 3);

    Probe pt;
    TVchar t("t", "");
    pt.attach(t);
    // The zero byte in the middle shows that the length is counted, not found by a terminator.
    const std::vector<uint8_t> bytes = {'a', 0, 'b'};
    t.set(bytes);
    t.set(bytes);
    EXPECT_EQ(t.get(), bytes);
    EXPECT_EQ(t.size(), 3);
    EXPECT_EQ(pt.count, 1);
}

// setWith delivers the given sender, set a null one; with notify off the
// value is stored silently.
TEST(ValueTypes, SenderAndNotifyBit) {
    struct Case {
        const char* kind;
        const char* first;
        const char* second;
        const char* third;
    };
    // The three texts of a kind differ, so each set is a real change. The float texts end in .5,
    // which a float holds exactly, so they render back unchanged.
    for (const Case& c : std::vector<Case>{{"TInt", "7", "8", "9"},
                                           {"TLong", "7", "8", "9"},
                                           {"TFloat", "7.5", "8.5", "9.5"},
                                           {"TVchar", "seven", "eight", "nine"}}) {
        SCOPED_TRACE(c.kind);
        auto v = make(c.kind);
        // w is never attached; it only supplies an address to recognise as the sender.
        Probe p, w;
        p.attach(*v);
        v->setWith(&w, c.first);
        EXPECT_EQ(p.count, 1);
        EXPECT_EQ(p.sender, &w);
        EXPECT_EQ(p.variable, v.get());
        v->set(c.second);
        EXPECT_EQ(p.count, 2);
        EXPECT_EQ(p.sender, nullptr);

        // The third text differs from the stored one, so a count that stays at 2 is due to the
        // notify bit and not to an equal value.
        v->setNotifier(false);
        v->setWith(&w, c.third);
        EXPECT_EQ(v->toStr(0), c.third);
        EXPECT_EQ(p.count, 2);
        v->setNotifier(true);
    }
}

TEST(ValueTypes, FloatRendering) {
    struct Case {
        float value;
        uint8_t fmt;
        const char* expected;
    };
    // Format 0 gives up to six significant digits, so 3.1415927 becomes 3.14159 and a million
    // becomes 1e+06. The other formats give that many decimals: 3.14159 with 2 is 3.14.
    const std::vector<Case> cases = {
        {2.5f, 0, "2.5"},   {2.5f, 3, "2.500"}, {3.0f, 0, "3"},     {1e6f, 0, "1e+06"},
        {3.14159f, 2, "3.14"}, {-0.125f, 1, "-0.1"}, {3.1415927f, 0, "3.14159"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        TFloat f("f");
        f.set(c.value);
        EXPECT_EQ(f.toStr(c.fmt), c.expected);
    }
}

TEST(ValueTypes, TextPresizeFromSettings) {
    // The log settings are shared by the whole process, so they are saved here and put back after
    // the loop. The loop uses EXPECT checks, which do not return early and skip that restore.
    const int oldLevel = util::DEBUG::level();
    const bool oldLoc = util::DEBUG::showFileLine();
    util::DEBUG::set(3, false);
    struct Case {
        const char* settings;
        int size;
        const char* log;  // expected log fragment, "" for none
    };
    // A length may be a number or a numeric text. Zero, negative or absent lengths give an empty
    // text without a message; one beyond the limit is logged and dropped, not cut down to 65535.
    const std::vector<Case> cases = {
        {R"({"l":8})", 8, ""},
        {R"({"l":"8"})", 8, ""},
        {"", 0, ""},
        {R"({"l":0})", 0, ""},
        {R"({"l":-3})", 0, ""},
        {R"({"x":1})", 0, ""},
        {R"({"l":2000000000})", 0, "length 2000000000 beyond 65535 ignored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        // Capturing starts before construction because the message is printed by the constructor.
        zel_test::StdoutCapture cap;
        TVchar t("t", c.settings);
        const std::string out = cap.take();
        EXPECT_EQ(t.size(), c.size);
        // The presized text consists of zero bytes, which toStr returns in full.
        EXPECT_EQ(t.toStr(0), std::string(static_cast<size_t>(c.size), '\0'));
        // An empty fragment means the constructor must print nothing at all.
        if (*c.log) {
            EXPECT_NE(out.find(c.log), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, "");
        }
    }
    util::DEBUG::set(oldLevel, oldLoc);

    // The presized text is replaced, not overwritten in place.
    TVchar t("t", R"({"l":8})");
    t.set("ab");
    EXPECT_EQ(t.size(), 2);
    EXPECT_EQ(t.toStr(0), "ab");
}

}  // namespace
