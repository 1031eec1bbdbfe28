/*
 * Number operators run on text: each parses toStr(0) into its operand's type through valueOf and
 * hands the result to overloaded helpers that keep integer overflow and zero divisors defined.
 * Assignments go the other way, rendering the number and passing it to set(). Change signals leave
 * through emitChange, which counts them; setWith2 compares that count around its copy and uses
 * peer_ to stop two variables that mirror each other from copying back and forth. Type code,
 * notify and savable share one atomic byte, while triggers and neighbour lookup are handed to the
 * variable manager.
 */
#include "base/IVariable.h"

#include <climits>
#include <cmath>
#include <type_traits>

#include "base/IVarManager.h"
#include "base/internal/Wiring.h"
#include "util/Debug.h"
#include "util/StringUtil.h"
#include "util/internal/FloatText.h"

namespace zel {

using util::StringUtil;

namespace {

// ---- parsing a variable's text by the operand's type ----
template <class T>
T parseAs(const std::string& text);
// The primary template has no body, so valueOf works only for the four types specialised here; a
// further operand type needs its own parser first.
template <>
int parseAs<int>(const std::string& text) { return StringUtil::safeStoi(text); }
template <>
long long parseAs<long long>(const std::string& text) { return StringUtil::safeStoll(text); }
template <>
float parseAs<float>(const std::string& text) { return StringUtil::safeStof(text); }
template <>
double parseAs<double>(const std::string& text) { return StringUtil::safeStod(text); }

// Goes through the virtual toStr, so a value class that overrides only its text rendering gets
// working operators. Each call renders and parses again, and two calls may see different values if
// the variable changes between them.
template <class T>
T valueOf(const IVariable& v) {
    return parseAs<T>(v.toStr(0));
}

// ---- integer arithmetic that wraps instead of overflowing ----
// Conversions from unsigned to signed take the value modulo 2^N here.
int wrap32(long long v) { return static_cast<int>(static_cast<unsigned int>(v)); }
long long wrap64(unsigned long long v) { return static_cast<long long>(v); }

// Widening one operand first keeps the sum exact in 64 bits; wrap32 then drops the upper half.
// INT_MAX + 1 becomes 2147483648 and wraps to -2147483648.
int add(int a, int b) { return wrap32(static_cast<long long>(a) + b); }
int sub(int a, int b) { return wrap32(static_cast<long long>(a) - b); }
// The largest product, INT_MIN * INT_MIN, is 2^62 and still fits in 64 bits, so only the narrowing
// wraps.
int mul(int a, int b) { return wrap32(static_cast<long long>(a) * b); }
// Divisor not 0. In 64 bits INT_MIN / -1 and INT_MIN % -1 are defined.
int quo(int a, int b) { return wrap32(static_cast<long long>(a) / b); }
// The sign follows the dividend, as in plain C++: -7 % 3 gives -1.
int rem(int a, int b) { return wrap32(static_cast<long long>(a) % b); }

using ull = unsigned long long;
// No wider type is used here, so the sum is formed in unsigned, where overflow is defined; in
// signed arithmetic it would be undefined. LLONG_MAX + 1 gives LLONG_MIN.
long long add(long long a, long long b) { return wrap64(static_cast<ull>(a) + static_cast<ull>(b)); }
long long sub(long long a, long long b) { return wrap64(static_cast<ull>(a) - static_cast<ull>(b)); }
long long mul(long long a, long long b) { return wrap64(static_cast<ull>(a) * static_cast<ull>(b)); }
// Divisor not 0; x / -1 is the wrapped negation, the only quotient that can overflow.
long long quo(long long a, long long b) { return b == -1 ? wrap64(0ULL - static_cast<ull>(a)) : a / b; }
// Any integer divided by -1 leaves 0. Answering directly avoids LLONG_MIN % -1, which is undefined
// because its quotient does not fit.
long long rem(long long a, long long b) { return b == -1 ? 0 : a % b; }

// The floating overloads exist so that the macros and templates below can use one helper name for
// every operand type. They do not wrap.
float add(float a, float b) { return a + b; }
float sub(float a, float b) { return a - b; }
float mul(float a, float b) { return a * b; }
double add(double a, double b) { return a + b; }
double sub(double a, double b) { return a - b; }
double mul(double a, double b) { return a * b; }

// Truncation toward zero to 64 bits, saturated at the ends; NaN gives 0.
long long truncSat(double x) {
    // Must come first: NaN fails both range tests below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(x)) return 0;
    // The bound is 2^63, which a double holds exactly; LLONG_MAX itself would round up to it.
    // Hence >= here.
    if (x >= 9223372036854775808.0) return LLONG_MAX;
    // Strictly less, because -2^63 is itself a valid long long and may go on to the cast.
    if (x < -9223372036854775808.0) return LLONG_MIN;
    return static_cast<long long>(x);
}

// Zero-divisor answers of the member operators.
template <class T>
T memberZeroDivisor();
template <>
int memberZeroDivisor<int>() { return -1; }
template <>
long long memberZeroDivisor<long long>() { return 4294967295LL; }
// One more than the double answer: a float has 24 significant bits and cannot hold 4294967295,
// whose nearest float is 2^32.
template <>
float memberZeroDivisor<float>() { return 4294967296.0f; }
template <>
double memberZeroDivisor<double>() { return 4294967295.0; }

// The free operators answer a zero divisor with this, in the left operand's type.
constexpr int kFreeZeroDivisor = 16777215;

// ---- division and remainder, per operand family ----
template <class T>
T memberDiv(const IVariable& v, T d) {
    // Tested before the variable is read, so a zero divisor gives the same answer whatever the
    // text. For floating types -0.0 counts as zero too, while a NaN divisor passes and yields NaN.
    if (d == 0) return memberZeroDivisor<T>();
    if constexpr (std::is_integral_v<T>) {
        return quo(valueOf<T>(v), d);
    } else {
        return valueOf<T>(v) / d;
    }
}

template <class T>
T memberMod(const IVariable& v, T d) {
    if constexpr (std::is_integral_v<T>) {
        if (d == 0) return memberZeroDivisor<T>();
        return rem(valueOf<T>(v), d);
    } else {
        // The test for zero has to follow the truncation: a divisor of 0.5 becomes 0 and gets the
        // zero-divisor answer, although it is not zero itself.
        const long long divisor = truncSat(d);
        if (divisor == 0) return memberZeroDivisor<T>();
        // The variable is read with the integer parser, not parsed as T and then truncated. With
        // the text "7" and a divisor of 2.9 this is 7 % 2 = 1.
        return static_cast<T>(rem(valueOf<long long>(v), divisor));
    }
}

template <class T>
T freeDiv(T x, const IVariable& v) {
    // Parsed once and kept, so the value tested for zero is the very one divided by.
    const T value = valueOf<T>(v);
    // 16777215 is 2^24 - 1, which a float holds exactly, so all four types return the same number.
    if (value == 0) return static_cast<T>(kFreeZeroDivisor);
    if constexpr (std::is_integral_v<T>) {
        return quo(x, value);
    } else {
        return x / value;
    }
}

template <class T>
T freeMod(T x, const IVariable& v) {
    if constexpr (std::is_integral_v<T>) {
        const T value = valueOf<T>(v);
        if (value == 0) return static_cast<T>(kFreeZeroDivisor);
        return rem(x, value);
    } else {
        // The roles are swapped against memberMod: here the variable is the divisor and goes
        // through the integer parser, and the plain number is truncated. 7.9 % "4" is 7 % 4 = 3.
        const long long divisor = valueOf<long long>(v);
        if (divisor == 0) return static_cast<T>(kFreeZeroDivisor);
        return static_cast<T>(rem(truncSat(x), divisor));
    }
}

}  // namespace

// ---------------------------------------------------------------- life

IVariable::IVariable(std::string const& name) : ZelObject(nullptr), name_(name) {}

IVariable::~IVariable() = default;

// ---------------------------------------------------------------- value

std::string IVariable::toStr(uint8_t) const { return std::string(); }
void IVariable::set(const std::string&) {}
void IVariable::setWith(ZelObject*, const std::string&) {}

void IVariable::setWith2(ZelObject* sender, IVariable* other) {
    if (!other) {
        ZLOG(2, "setWith2 on [%s] without a source variable ignored", name_.c_str());
        return;
    }
    // The signal of a copy this variable made into `other` came back: stop.
    IVariable* self = this;
    // One atomic step both recognises the echo and clears the guard, so a single copy swallows a
    // single signal. If b copied from a, b.peer_ is a; when b's signal then calls
    // a.setWith2(sender, b), the exchange succeeds and a is left alone. The next change of b finds
    // the guard empty and is copied.
    if (other->peer_.compare_exchange_strong(self, nullptr)) return;

    // Name the source before copying, so the echo of our own emission (which
    // may run on another thread at once) is recognised.
    peer_.store(other);
    // Has to be read before setWith, which may emit before it returns.
    const uint32_t before = emissions_.load();
    // Takes the text the source has now, not the one it had when it signalled; if the call was
    // queued, later changes are already included.
    setWith(sender, other->toStr(0));
    if (emissions_.load() == before) {
        // The copy changed nothing, so no echo will come to clear the guard;
        // leaving it set would swallow this variable's next own change.
        IVariable* expected = other;
        // Clears the guard only while it still names this source, so a different one stored
        // meanwhile by another thread survives.
        peer_.compare_exchange_strong(expected, nullptr);
    }
}

// The shift drops the notify and savable bits: the initial 0xF1 gives 60.
uint8_t IVariable::type() const { return static_cast<uint8_t>(attr_.load() >> 2); }
int IVariable::size() const { return 0; }

// ---------------------------------------------------------------- conversions

IVariable::operator bool() const { return toStr(0) != "0"; }
IVariable::operator int() const { return valueOf<int>(*this); }
IVariable::operator float() const { return valueOf<float>(*this); }
IVariable::operator long long() const { return valueOf<long long>(*this); }
IVariable::operator double() const { return valueOf<double>(*this); }

// ---------------------------------------------------------------- assignments

IVariable& IVariable::operator=(int value) {
    set(std::to_string(value));
    // Yields the variable, not the number assigned; since set() may ignore the text, as the base
    // does, reading it back can give something else.
    return *this;
}
IVariable& IVariable::operator=(long long value) {
    set(std::to_string(value));
    return *this;
}
IVariable& IVariable::operator=(float value) {
    set(util::internal::floatText(value));
    return *this;
}
IVariable& IVariable::operator=(double value) {
    set(util::internal::doubleText(value));
    return *this;
}

// ---------------------------------------------------------------- arithmetic

#define ZEL_VAR_ARITH(OP, FN)                                                               \
    int IVariable::operator OP(int x) const { return FN(valueOf<int>(*this), x); }          \
    long long IVariable::operator OP(long long x) const {                                   \
        return FN(valueOf<long long>(*this), x);                                            \
    }                                                                                       \
    float IVariable::operator OP(float x) const { return FN(valueOf<float>(*this), x); }    \
    double IVariable::operator OP(double x) const { return FN(valueOf<double>(*this), x); } \
    double IVariable::operator OP(const IVariable& other) const {                           \
        return FN(valueOf<double>(*this), valueOf<double>(other));                          \
    }                                                                                       \
    int operator OP(int x, const IVariable& v) { return FN(x, valueOf<int>(v)); }           \
    long long operator OP(long long x, const IVariable& v) {                                \
        return FN(x, valueOf<long long>(v));                                                \
    }                                                                                       \
    float operator OP(float x, const IVariable& v) { return FN(x, valueOf<float>(v)); }     \
    double operator OP(double x, const IVariable& v) { return FN(x, valueOf<double>(v)); }

// Each line defines nine operators: five members and four with the number on the left. The
// operand's type picks both parser and helper, so with the text "2147483647", + 1 wraps to
// -2147483648 while + 1LL gives 2147483648. Division and remainder stay out because their
// zero-divisor answer depends on the side the variable is on.
ZEL_VAR_ARITH(+, add)
ZEL_VAR_ARITH(-, sub)
ZEL_VAR_ARITH(*, mul)
#undef ZEL_VAR_ARITH

int IVariable::operator/(int x) const { return memberDiv(*this, x); }
long long IVariable::operator/(long long x) const { return memberDiv(*this, x); }
float IVariable::operator/(float x) const { return memberDiv(*this, x); }
double IVariable::operator/(double x) const { return memberDiv(*this, x); }
// Between two variables both texts are read as doubles, so integers beyond 2^53 may be rounded
// before the division.
double IVariable::operator/(const IVariable& other) const {
    const double d = valueOf<double>(other);
    if (d == 0) return memberZeroDivisor<double>();
    return valueOf<double>(*this) / d;
}

int IVariable::operator%(int x) const { return memberMod(*this, x); }
long long IVariable::operator%(long long x) const { return memberMod(*this, x); }
float IVariable::operator%(float x) const { return memberMod(*this, x); }
double IVariable::operator%(double x) const { return memberMod(*this, x); }
// Unlike the division above, this works in 64-bit integers and converts only the result, so the
// remainder is taken on unrounded operands.
double IVariable::operator%(const IVariable& other) const {
    const long long d = valueOf<long long>(other);
    if (d == 0) return memberZeroDivisor<double>();
    return static_cast<double>(rem(valueOf<long long>(*this), d));
}

int operator/(int x, const IVariable& v) { return freeDiv(x, v); }
long long operator/(long long x, const IVariable& v) { return freeDiv(x, v); }
float operator/(float x, const IVariable& v) { return freeDiv(x, v); }
double operator/(double x, const IVariable& v) { return freeDiv(x, v); }
int operator%(int x, const IVariable& v) { return freeMod(x, v); }
long long operator%(long long x, const IVariable& v) { return freeMod(x, v); }
float operator%(float x, const IVariable& v) { return freeMod(x, v); }
double operator%(double x, const IVariable& v) { return freeMod(x, v); }

// ---------------------------------------------------------------- comparisons
// Plain IEEE comparisons: a NaN operand makes != true and the others false.

#define ZEL_VAR_CMP(OP)                                                                         \
    bool IVariable::operator OP(int x) const { return valueOf<int>(*this) OP x; }               \
    bool IVariable::operator OP(long long x) const { return valueOf<long long>(*this) OP x; }   \
    bool IVariable::operator OP(float x) const { return valueOf<float>(*this) OP x; }           \
    bool IVariable::operator OP(double x) const { return valueOf<double>(*this) OP x; }         \
    bool IVariable::operator OP(const IVariable& other) const {                                 \
        return valueOf<double>(*this) OP valueOf<double>(other);                                \
    }                                                                                           \
    bool operator OP(int x, const IVariable& v) { return x OP valueOf<int>(v); }                \
    bool operator OP(long long x, const IVariable& v) { return x OP valueOf<long long>(v); }    \
    bool operator OP(float x, const IVariable& v) { return x OP valueOf<float>(v); }            \
    bool operator OP(double x, const IVariable& v) { return x OP valueOf<double>(v); }

// The operand's type decides how the text is read, so the same variable can compare differently
// with an int and with a double. Two variables meet as doubles: 9007199254740993 and
// 9007199254740992 come out equal, as the first rounds to 2^53.
ZEL_VAR_CMP(==)
ZEL_VAR_CMP(!=)
ZEL_VAR_CMP(<)
ZEL_VAR_CMP(<=)
ZEL_VAR_CMP(>)
ZEL_VAR_CMP(>=)
#undef ZEL_VAR_CMP

// ---------------------------------------------------------------- registry and bits

IVariable* IVariable::offset(int n) { return base::internal::Wiring::varManager()->offset(*this, n); }

// Agrees with operator bool of the untyped variable, whose empty text also counts as true.
bool IVariable::bit(int) const { return true; }
void IVariable::setBit(int, bool) {}

void IVariable::onTriHandler(uint16_t code, ZelObject* receiver, LvEventHandler handler) {
    // An incomplete registration is dropped here with a log entry and never reaches the manager.
    if (!receiver || !handler) {
        ZLOG(2, "onTriHandler on [%s] without receiver or handler ignored", name_.c_str());
        return;
    }
    base::internal::Wiring::varManager()->onTriHandler(this, code, receiver, handler);
}

int IVariable::offTriHandler(ZelObject* receiver, LvEventHandler handler) {
    return base::internal::Wiring::varManager()->offTriHandler(this, receiver, handler);
}

void IVariable::forgetPeer(const IVariable* gone) {
    // The cast only matches the type the exchange expects; the pointer is compared and not
    // dereferenced.
    IVariable* expected = const_cast<IVariable*>(gone);
    peer_.compare_exchange_strong(expected, nullptr);
}

// ---------------------------------------------------------------- attributes

bool IVariable::getNotifier() const { return type() != kUntyped && (attr_.load() & kNotify) != 0; }

void IVariable::setNotifier(bool on) {
    if (on) {
        // A single atomic OR, so a simultaneous change of the savable bit or the type code in the
        // same byte is not lost.
        attr_.fetch_or(kNotify);
    } else {
        attr_.fetch_and(static_cast<uint8_t>(~kNotify));
    }
}

// The bit may be set while type() still answers 60; it then reads as false and takes effect once
// the type changes.
bool IVariable::isSavable() const { return type() != kUntyped && (attr_.load() & kSavable) != 0; }

void IVariable::setSavable(bool on) {
    if (on) {
        attr_.fetch_or(kSavable);
    } else {
        attr_.fetch_and(static_cast<uint8_t>(~kSavable));
    }
}

// Replaces the upper six bits and keeps notify and savable: code 5 on 0xF1 gives 0x15. Only codes
// up to 63 fit; higher bits are cut off.
void IVariable::setTypeCode(uint8_t code) {
    uint8_t cur = attr_.load();
    // A failed exchange reloads cur, so the new byte is rebuilt from the current flags until no
    // other thread has interfered.
    while (!attr_.compare_exchange_weak(cur, static_cast<uint8_t>((cur & 0x03) | (code << 2)))) {
    }
}

// Does not check whether the value changed; that is up to the caller. False means that no signal
// went out, and the count then stands still, which tells setWith2 to expect no echo.
bool IVariable::emitChange(ZelObject* sender) {
    if (!getNotifier()) return false;
    emissions_.fetch_add(1);
    changed.emit(sender, this);
    return true;
}

}  // namespace zel
