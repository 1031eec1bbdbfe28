// test-labels: base arm
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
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

// ---------------------------------------------------------------- attributes

TEST(IVariableAttributes, UntypedNeverNotifiesNorSaves) {
    IVariable v("$null");
    EXPECT_EQ(v.type(), 60);
    EXPECT_EQ(v.getName(), "$null");
    EXPECT_EQ(v.size(), 0);
    // The notify bit is set, but an untyped variable still reports false.
    EXPECT_FALSE(v.getNotifier());
    v.setSavable(true);
    EXPECT_FALSE(v.isSavable());
    EXPECT_EQ(v.type(), 60);  // the bit setters leave the type code alone

    // No value: renders empty, reads 0, is true, ignores sets.
    int emitted = 0;
    // Local receiver for the change signal. It counts through a pointer, so n has to point at the
    // counter before the first notification could arrive.
    struct Counter : ZelObject {
        int* n;
        void hit(ZelObject*, IVariable*) { ++*n; }
    } c;
    c.n = &emitted;
    // A direct connection runs the slot inside the emitting call. This test runs no event loop, so
    // a queued notification could go unseen and the final zero would prove nothing.
    v.changed.connect(&c, &Counter::hit, CONNECT_DIRECT);
    // Three ways to write a value follow: plain set, set with a sender, and operator=. None of
    // them may store text or reach the slot.
    v.set("5");
    v.setWith(&c, "5");
    v = 3;
    EXPECT_EQ(v.toStr(0), "");
    EXPECT_EQ(static_cast<int>(v), 0);
    // Truth differs from the numeric reading: the empty text reads as 0 but still converts to
    // true. The operator table has the same rule for a text variable holding "".
    EXPECT_TRUE(static_cast<bool>(v));
    EXPECT_TRUE(v.bit(3));
    EXPECT_EQ(emitted, 0);
}

// A fresh TInt notifies and is not savable. The steps then check the pairs notify/save 1/1, 0/1
// and 1/0, so a setter that overwrote the other flag instead of changing its own bit would fail at
// one of them.
TEST(IVariableAttributes, BitsChangeIndependently) {
    TInt v("i");
    EXPECT_TRUE(v.getNotifier());
    EXPECT_FALSE(v.isSavable());
    v.setSavable(true);
    EXPECT_TRUE(v.getNotifier());
    EXPECT_TRUE(v.isSavable());
    v.setNotifier(false);
    EXPECT_FALSE(v.getNotifier());
    EXPECT_TRUE(v.isSavable());
    v.setSavable(false);
    v.setNotifier(true);
    EXPECT_TRUE(v.getNotifier());
    EXPECT_FALSE(v.isSavable());
}

// ---------------------------------------------------------------- operators

using R = std::variant<bool, int, long long, float, double>;

// A row renders `v` and `w` from texts (v as a float variable when `asFloat`)
// and applies one operator; the expected variant also fixes the result type.
struct OpCase {
    // Shown through SCOPED_TRACE when a row fails; the rows share two comparison statements, so
    // the line number alone would not identify the row.
    const char* label;
    const char* v;
    // Text of the right-hand variable. Rows whose operand is a constant leave it empty, and their
    // lambda ignores the second parameter.
    const char* w;
    // True puts the text through a TFloat, which stores a number and renders it again. False keeps
    // it in a TVchar, which is what rows such as "12abc" need, because their point is how
    // non-numeric text is read.
    bool asFloat;
    // The lambda wraps the operator's result in R without a cast, so the operator's own return
    // type picks the alternative. An operator that began to return double instead of int would
    // fail even with an equal value.
    std::function<R(IVariable&, IVariable&)> op;
    // Variants compare equal when both the alternative and the value match: R(1) and R(1.0)
    // differ. For that reason 7.9 % var 2.9 expects 1.0, a double, although the remainder is taken
    // on the integers 7 and 2.
    R expected;
};

// NaN as an operand: every ordered comparison and == must give false, != must give true, and as a
// divisor it counts as zero. No row expects NaN as a result, since NaN never equals itself and
// such a row could not pass.
const float kNanF = std::nanf("");
const double kNan = std::nan("");

// Builds the rows. The operand's type decides how the variable's text is read: with an int, "7.5"
// + 1 takes the leading integer 7 and gives 8; with a double, "7.5" + 1.0 takes the whole number
// and gives 8.5. Text with a tail, "12abc", is 12 for an int and 0.0 for a double. Zero divisors
// give a fixed value per operand type instead of trapping: -1 for int and 4294967295 for long long
// and double. Float has 4294967296 because it cannot hold 4294967295 exactly. The free operators
// use 16777215, which a float does hold exactly.
std::vector<OpCase> opCases() {
    using V = IVariable&;
    // Overflow rows rely on two's complement wrapping: 65536 * 65536 is 2^32, whose low 32 bits
    // are 0, and LLONG_MAX * 2 leaves -2. Floating remainders work on 64-bit integers, so 1e30f
    // becomes LLONG_MAX and 5 % 1e30f stays 5, while 1e300 % 7 is LLONG_MAX % 7, which is 0.
    // Comparisons read the rendered text: the float variable set from 3.1415927 equals 3.14159f
    // and not 3.1415927f.
    return {
        // Conversions of a float variable holding 3.75.
        {"int(3.75)", "3.75", "", true, [](V v, V) { return R(static_cast<int>(v)); }, R(3)},
        {"long long(3.75)", "3.75", "", true, [](V v, V) { return R(static_cast<long long>(v)); }, R(3LL)},
        {"float(3.75)", "3.75", "", true, [](V v, V) { return R(static_cast<float>(v)); }, R(3.75f)},
        {"double(3.75)", "3.75", "", true, [](V v, V) { return R(static_cast<double>(v)); }, R(3.75)},
        {"bool(3.75)", "3.75", "", true, [](V v, V) { return R(static_cast<bool>(v)); }, R(true)},
        {"3.75 % 2", "3.75", "", true, [](V v, V) { return R(v % 2); }, R(1)},
        {"3.75 % 2.0f", "3.75", "", true, [](V v, V) { return R(v % 2.0f); }, R(1.0f)},
        // Text that is not a number.
        {"int(abc)", "abc", "", false, [](V v, V) { return R(static_cast<int>(v)); }, R(0)},
        {"bool(abc)", "abc", "", false, [](V v, V) { return R(static_cast<bool>(v)); }, R(true)},
        {"bool(\"0\")", "0", "", false, [](V v, V) { return R(static_cast<bool>(v)); }, R(false)},
        {"bool(\"\")", "", "", false, [](V v, V) { return R(static_cast<bool>(v)); }, R(true)},
        {"abc == 0", "abc", "", false, [](V v, V) { return R(v == 0); }, R(true)},
        {"12abc + 0", "12abc", "", false, [](V v, V) { return R(v + 0); }, R(12)},
        {"12abc + 0.0 (whole text needed)", "12abc", "", false, [](V v, V) { return R(v + 0.0); }, R(0.0)},
        // Member arithmetic by operand type.
        {"7 - 2", "7", "", false, [](V v, V) { return R(v - 2); }, R(5)},
        {"7.5 + 1 (leading integer)", "7.5", "", false, [](V v, V) { return R(v + 1); }, R(8)},
        {"7.5 + 1.0", "7.5", "", false, [](V v, V) { return R(v + 1.0); }, R(8.5)},
        {"6 * 2LL", "6", "", false, [](V v, V) { return R(v * 2LL); }, R(12LL)},
        {"1.5 * 2.0f", "1.5", "", false, [](V v, V) { return R(v * 2.0f); }, R(3.0f)},
        {"-7 / 2", "-7", "", false, [](V v, V) { return R(v / 2); }, R(-3)},
        {"-7 % 2", "-7", "", false, [](V v, V) { return R(v % 2); }, R(-1)},
        {"7 / 2.0", "7", "", false, [](V v, V) { return R(v / 2.0); }, R(3.5)},
        {"7.5 + var 0.25", "7.5", "0.25", false, [](V v, V w) { return R(v + w); }, R(7.75)},
        {"2 - var 3", "2", "3", false, [](V v, V w) { return R(v - w); }, R(-1.0)},
        {"2 * var 3", "2", "3", false, [](V v, V w) { return R(v * w); }, R(6.0)},
        {"7 / var 2", "7", "2", false, [](V v, V w) { return R(v / w); }, R(3.5)},
        {"7.9 % var 2.9 (as integers)", "7.9", "2.9", false, [](V v, V w) { return R(v % w); }, R(1.0)},
        // Member zero divisors.
        {"/ 0", "7", "", false, [](V v, V) { return R(v / 0); }, R(-1)},
        {"/ 0LL", "7", "", false, [](V v, V) { return R(v / 0LL); }, R(4294967295LL)},
        {"/ 0.0f", "7", "", false, [](V v, V) { return R(v / 0.0f); }, R(4294967296.0f)},
        {"/ 0.0", "7", "", false, [](V v, V) { return R(v / 0.0); }, R(4294967295.0)},
        {"/ var 0", "7", "0", false, [](V v, V w) { return R(v / w); }, R(4294967295.0)},
        {"% 0", "7", "", false, [](V v, V) { return R(v % 0); }, R(-1)},
        {"% 0LL", "7", "", false, [](V v, V) { return R(v % 0LL); }, R(4294967295LL)},
        {"% 0.5f (truncates to 0)", "7", "", false, [](V v, V) { return R(v % 0.5f); }, R(4294967296.0f)},
        {"% 0.5 (truncates to 0)", "7", "", false, [](V v, V) { return R(v % 0.5); }, R(4294967295.0)},
        {"% var 0.9 (truncates to 0)", "7", "0.9", false, [](V v, V w) { return R(v % w); }, R(4294967295.0)},
        {"% NaN", "7", "", false, [](V v, V) { return R(v % kNan); }, R(4294967295.0)},
        // Free operators: x op value.
        {"10 - var 3", "3", "", false, [](V v, V) { return R(10 - v); }, R(7)},
        {"-7 / var 2", "2", "", false, [](V v, V) { return R(-7 / v); }, R(-3)},
        {"10.0f / var 4", "4", "", false, [](V v, V) { return R(10.0f / v); }, R(2.5f)},
        {"7.9 % var 2", "2", "", false, [](V v, V) { return R(7.9 % v); }, R(1.0)},
        {"10 / var 0", "0", "", false, [](V v, V) { return R(10 / v); }, R(16777215)},
        {"10LL / var 0", "0", "", false, [](V v, V) { return R(10LL / v); }, R(16777215LL)},
        {"10.0f / var 0", "0", "", false, [](V v, V) { return R(10.0f / v); }, R(16777215.0f)},
        {"10.0 / var 0", "0", "", false, [](V v, V) { return R(10.0 / v); }, R(16777215.0)},
        {"10 % var 0", "0", "", false, [](V v, V) { return R(10 % v); }, R(16777215)},
        {"10.5f % var 0.5 (integer divisor 0)", "0.5", "", false, [](V v, V) { return R(10.5f % v); }, R(16777215.0f)},
        // Overflow wraps instead of trapping.
        {"INT_MIN / -1", "-2147483648", "", false, [](V v, V) { return R(v / -1); }, R(INT_MIN)},
        {"INT_MIN % -1", "-2147483648", "", false, [](V v, V) { return R(v % -1); }, R(0)},
        {"LLONG_MIN / -1LL", "-9223372036854775808", "", false, [](V v, V) { return R(v / -1LL); }, R(LLONG_MIN)},
        {"LLONG_MIN % -1LL", "-9223372036854775808", "", false, [](V v, V) { return R(v % -1LL); }, R(0LL)},
        {"INT_MAX + 1", "2147483647", "", false, [](V v, V) { return R(v + 1); }, R(INT_MIN)},
        {"INT_MIN - 1", "-2147483648", "", false, [](V v, V) { return R(v - 1); }, R(INT_MAX)},
        {"65536 * 65536", "65536", "", false, [](V v, V) { return R(v * 65536); }, R(0)},
        {"LLONG_MAX + 1LL", "9223372036854775807", "", false, [](V v, V) { return R(v + 1LL); }, R(LLONG_MIN)},
        {"LLONG_MAX * 2LL", "9223372036854775807", "", false, [](V v, V) { return R(v * 2LL); }, R(-2LL)},
        {"free INT_MIN / var -1", "-1", "", false, [](V v, V) { return R(INT_MIN / v); }, R(INT_MIN)},
        {"free INT_MIN % var -1", "-1", "", false, [](V v, V) { return R(INT_MIN % v); }, R(0)},
        {"free LLONG_MIN / var -1", "-1", "", false, [](V v, V) { return R(LLONG_MIN / v); }, R(LLONG_MIN)},
        {"free LLONG_MIN % var -1", "-1", "", false, [](V v, V) { return R(LLONG_MIN % v); }, R(0LL)},
        {"free INT_MAX + var 1", "1", "", false, [](V v, V) { return R(INT_MAX + v); }, R(INT_MIN)},
        {"free LLONG_MIN - var 1", "1", "", false, [](V v, V) { return R(LLONG_MIN - v); }, R(LLONG_MAX)},
        // Floating divisors beyond 64 bits saturate.
        {"5 % 1e30f", "5", "", false, [](V v, V) { return R(v % 1e30f); }, R(5.0f)},
        {"5 % -1e300", "5", "", false, [](V v, V) { return R(v % -1e300); }, R(5.0)},
        {"free 1e300 % var 7 (LLONG_MAX % 7)", "7", "", false, [](V v, V) { return R(1e300 % v); }, R(0.0)},
        // Comparisons: exact, on the rendered text.
        {"3.1415927 == 3.1415927f", "3.1415927", "", true, [](V v, V) { return R(v == 3.1415927f); }, R(false)},
        {"3.1415927 == 3.14159f", "3.1415927", "", true, [](V v, V) { return R(v == 3.14159f); }, R(true)},
        {"var 2 < var 10", "2", "10", false, [](V v, V w) { return R(v < w); }, R(true)},
        {"var 2 >= var 10", "2", "10", false, [](V v, V w) { return R(v >= w); }, R(false)},
        {"var 10 == var 10.0", "10", "10.0", false, [](V v, V w) { return R(v == w); }, R(true)},
        {"var 10 != var 10.0", "10", "10.0", false, [](V v, V w) { return R(v != w); }, R(false)},
        {"5 < 5", "5", "", false, [](V v, V) { return R(v < 5); }, R(false)},
        {"5 <= 5", "5", "", false, [](V v, V) { return R(v <= 5); }, R(true)},
        {"5 > 4LL", "5", "", false, [](V v, V) { return R(v > 4LL); }, R(true)},
        {"5 != 5LL", "5", "", false, [](V v, V) { return R(v != 5LL); }, R(false)},
        {"5.5 > 5 (leading integer)", "5.5", "", false, [](V v, V) { return R(v > 5); }, R(false)},
        {"5.5 > 5.0", "5.5", "", false, [](V v, V) { return R(v > 5.0); }, R(true)},
        {"free 4 < var 5", "5", "", false, [](V v, V) { return R(4 < v); }, R(true)},
        {"free 5.0 >= var 5", "5", "", false, [](V v, V) { return R(5.0 >= v); }, R(true)},
        {"free 6LL <= var 5", "5", "", false, [](V v, V) { return R(6LL <= v); }, R(false)},
        {"free 5.0f == var 5", "5", "", false, [](V v, V) { return R(5.0f == v); }, R(true)},
        {"5 != NaN", "5", "", false, [](V v, V) { return R(v != kNan); }, R(true)},
        {"5 == NaN", "5", "", false, [](V v, V) { return R(v == kNan); }, R(false)},
        {"5 >= NaNf", "5", "", false, [](V v, V) { return R(v >= kNanF); }, R(false)},
        {"free NaN < var 5", "5", "", false, [](V v, V) { return R(kNan < v); }, R(false)},
        {"free NaNf != var 5", "5", "", false, [](V v, V) { return R(kNanF != v); }, R(true)},
    };
}

// Runs each row on variables made for that row, so nothing carries over from one operator to the
// next. The operators are reached through IVariable&, the type the lambdas take.
TEST(IVariableOperators, Table) {
    for (const OpCase& c : opCases()) {
        SCOPED_TRACE(c.label);
        TVchar w("w", "");
        w.set(c.w);
        // The two branches differ in the concrete class of v, which fixes how the text is stored
        // before the operator reads it back.
        if (c.asFloat) {
            TFloat v("v");
            v.set(c.v);
            EXPECT_EQ(c.op(v, w), c.expected);
        } else {
            TVchar v("v", "");
            v.set(c.v);
            EXPECT_EQ(c.op(v, w), c.expected);
        }
    }
}

// operator= goes through set(text) with "%d", "%lld", or the round-trip
// "%.9g" (float) and "%.17g" (double), so no digit is lost.
TEST(IVariableOperators, AssignmentsRenderThroughSet) {
    struct Case {
        const char* label;
        // Takes the base reference, so the assignment under test is the one declared in IVariable,
        // whichever class the target has.
        std::function<void(IVariable&)> assign;
        // Chooses the target: true for the TInt, which turns the text into an integer, false for
        // the TVchar, which shows the text exactly as operator= rendered it.
        bool intTarget;
        const char* expected;
    };
    // 2.5 reaches the TInt as the text "2.5" and is rounded to 3, unlike int arithmetic, which
    // takes the leading integer. 2e9f renders with "%.9g" as "2e+09", so a reader that stopped at
    // the first non-digit would store 2. The text rows pin the digits: 0.1f needs nine of them,
    // 0.100000001, and the double 0.1 needs seventeen.
    const std::vector<Case> cases = {
        {"TInt = 2.5 is rounded", [](IVariable& v) { v = 2.5; }, true, "3"},
        {"TInt = 2e9 is the number, not its first digit", [](IVariable& v) { v = 2e9f; }, true, "2000000000"},
        {"TInt = -7", [](IVariable& v) { v = -7; }, true, "-7"},
        {"text = 2.5", [](IVariable& v) { v = 2.5; }, false, "2.5"},
        {"text = 0.1f", [](IVariable& v) { v = 0.1f; }, false, "0.100000001"},
        {"text = 0.1", [](IVariable& v) { v = 0.1; }, false, "0.10000000000000001"},
        {"text = 1e-7f", [](IVariable& v) { v = 1e-7f; }, false, "1.00000001e-07"},
        {"text = 1234567.0f", [](IVariable& v) { v = 1234567.0f; }, false, "1234567"},
        {"text = 5LL", [](IVariable& v) { v = 9000000000LL; }, false, "9000000000"},
        {"text = INT_MIN", [](IVariable& v) { v = INT_MIN; }, false, "-2147483648"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TInt i("i");
        TVchar t("t", "");
        // TInt and TVchar have no conversion between them, so one side is cast to the base to give
        // the conditional a common type. The result is a reference to the chosen variable, not a
        // copy.
        IVariable& target = c.intTarget ? static_cast<IVariable&>(i) : t;
        c.assign(target);
        EXPECT_EQ(target.toStr(0), c.expected);
    }
    // A float variable keeps every digit it can hold.
    for (float x : {1e-7f, 3.14159274f, 1234567.0f, -0.1f}) {
        // Nine significant digits identify any float, so exact equality is the right check here.
        // The second assignment goes through double and its seventeen digits and must come back to
        // the same float.
        TFloat f("f");
        f = x;
        EXPECT_EQ(f.get(), x);
        TFloat g("g");
        g = static_cast<double>(x);
        EXPECT_EQ(g.get(), x);
    }
    // Derived classes keep the assignments.
    TInt i("i");
    // An operator= that a derived class has of its own hides those of the base. These assignments
    // are therefore made on the TInt and TLong themselves; the table above, which works through
    // IVariable&, would not notice if they were lost. 123456789012 does not fit in 32 bits, so it
    // also shows that the TLong path keeps the full width.
    i = 2.5;
    EXPECT_EQ(i.get(), 3);
    TLong l("l");
    l = 123456789012LL;
    EXPECT_EQ(l.get(), 123456789012LL);
}

// ---------------------------------------------------------------- wiring

struct FakeVarManager : IVarManager {
    // Overrides without a recording body answer null or 0; the wiring tests look at offset and
    // onTriHandler alone.
    IVariable* add(const std::string&, uint8_t, const std::string&) override { return nullptr; }
    int reg(IVariable*) override { return 0; }
    IVariable* get(const std::string&) override { return nullptr; }
    int remove(const std::string&) override { return 0; }
    int clearAll() override { return 0; }
    int saveAll() override { return 0; }
    int getFloat(const std::string&, float&, bool) override { return 0; }
    int getInt(const std::string&, int&, bool) override { return 0; }
    int getLong(const std::string&, long long&, bool) override { return 0; }
    int getChar(const std::string&, std::string&, bool) override { return 0; }
    int getTrcp(const std::string&, int, int, std::string&) override { return 0; }
    int setFloat(const std::string&, float, bool) override { return 0; }
    int setInt(const std::string&, int, bool) override { return 0; }
    int setLong(const std::string&, long long, bool) override { return 0; }
    int setChar(const std::string&, const std::string&, bool) override { return 0; }
    int setTrcp(const std::string&, int, int, const std::string&) override { return 0; }
    int connectVar(const std::string&, const std::string&, bool) override { return 0; }
    IVariable* get2(const std::string&) override { return nullptr; }
    IVariable* operator[](const std::string&) override { return nullptr; }
    // Keeps the address of the variable and the step as received, then hands back whatever the
    // test put in answer. Nothing is owned, so the variables must outlive the checks.
    IVariable* offset(IVariable& v, int n) override {
        offsetFrom = &v;
        offsetBy = n;
        return answer;
    }
    // Stores the arguments of the latest call; a second call overwrites the first.
    void onTriHandler(IVariable* v, uint16_t kind, ZelObject* r, LvEventHandler h) override {
        triVar = v;
        triKind = kind;
        triReceiver = r;
        triHandler = h;
    }
    int offTriHandler(IVariable*, ZelObject*, LvEventHandler) override { return 0; }

    IVariable* answer = nullptr;
    IVariable* offsetFrom = nullptr;
    int offsetBy = 0;
    IVariable* triVar = nullptr;
    uint16_t triKind = 0;
    ZelObject* triReceiver = nullptr;
    LvEventHandler triHandler = nullptr;
};

struct Handler : ZelObject {
    // Empty on purpose: the tests follow the handler's address through the wiring and never
    // deliver an event.
    void onEvent(uint16_t, LvEvent) {}
};

// Restores the log threshold and the installed manager whatever the test did.
class WiringTest : public ::testing::Test {
protected:
    void SetUp() override { oldLevel_ = util::DEBUG::level(); oldLoc_ = util::DEBUG::showFileLine(); }
    // Runs after the test body, when a manager that was a local of the test is already destroyed.
    // Clearing the slot here keeps a later test from calling into it, even if the body returned
    // early.
    void TearDown() override {
        base::internal::Wiring::installVarManager(nullptr);
        util::DEBUG::set(oldLevel_, oldLoc_);
    }
    int oldLevel_ = 0;
    bool oldLoc_ = false;
};

// With no manager installed a variable must still be usable: offset answers null, and registering
// a trigger ends in a log line instead of a call through a null pointer.
TEST_F(WiringTest, StandInAnswersNullAndWarnsOnTrigger) {
    // The two warnings are looked for on stdout, so the threshold has to let them through. File
    // and line output is switched off.
    util::DEBUG::set(3, false);
    TInt v("v");
    Handler h;
    EXPECT_EQ(v.offset(1), nullptr);

    zel_test::StdoutCapture cap;
    v.onTriHandler(7, &h, static_cast<LvEventHandler>(&Handler::onEvent));
    // The missing receiver has its own message, different from the one about the missing manager,
    // so both calls can be told apart in a single capture.
    v.onTriHandler(7, nullptr, static_cast<LvEventHandler>(&Handler::onEvent));
    const std::string out = cap.take();
    EXPECT_NE(out.find("no variable manager: trigger 7 on [v] not registered"), std::string::npos) << out;
    EXPECT_NE(out.find("onTriHandler on [v] without receiver or handler ignored"), std::string::npos)
        << out;
}

TEST_F(WiringTest, InstalledManagerReceivesTheCalls) {
    FakeVarManager fake;
    TInt v("v"), next("next");
    fake.answer = &next;
    EXPECT_EQ(base::internal::Wiring::installVarManager(&fake), nullptr);
    EXPECT_EQ(base::internal::Wiring::varManager(), &fake);

    // A negative step is passed on as it is; limits are left to the manager.
    EXPECT_EQ(v.offset(-2), &next);
    EXPECT_EQ(fake.offsetFrom, &v);
    EXPECT_EQ(fake.offsetBy, -2);

    Handler h;
    const LvEventHandler fn = static_cast<LvEventHandler>(&Handler::onEvent);
    // 0x1234 needs more than eight bits, so a kind cut down to a byte on the way would arrive as
    // 0x34 and fail.
    v.onTriHandler(0x1234, &h, fn);
    EXPECT_EQ(fake.triVar, &v);
    EXPECT_EQ(fake.triKind, 0x1234);
    EXPECT_EQ(fake.triReceiver, &h);
    EXPECT_TRUE(fake.triHandler == fn);

    // Uninstalling hands the manager back and restores the stand-in.
    EXPECT_EQ(base::internal::Wiring::installVarManager(nullptr), &fake);
    // After removal the getter must not return the fake, and offset must answer null again rather
    // than &next, which the fake would still give.
    EXPECT_NE(base::internal::Wiring::varManager(), &fake);
    EXPECT_EQ(v.offset(1), nullptr);
}

}  // namespace
