#include "type/internal/IntegerText.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/IVariable.h"
#include "util/Debug.h"
#include "util/internal/FloatText.h"

namespace zel {
namespace data {
namespace internal {

namespace {

constexpr long long kMax = std::numeric_limits<long long>::max();
constexpr long long kMin = std::numeric_limits<long long>::min();
// Where an exponent's value stops growing: 10^17, against the at most 2^48
// bytes of a text in memory.
constexpr long long kExponentEnd = 100000000000000000LL;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// `p` starts with `word` in any case.
bool startsWithWord(const char* p, const char* word) {
    for (; *word; ++p, ++word) {
        const char c = (*p >= 'A' && *p <= 'Z') ? static_cast<char>(*p - 'A' + 'a') : *p;
        if (c != *word) return false;
    }
    return true;
}

const char* skipSpace(const char* p) {
    while (isSpace(*p)) ++p;
    return p;
}

bool isNameChar(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// "nan", "inf" or "infinity" and nothing after it but white space; "nan"
// also in the form "nan(chars)" that the C library reads as one.
bool isNotFiniteWord(const char* p) {
    for (const char* word : {"infinity", "inf", "nan"}) {
        if (!startsWithWord(p, word)) continue;
        const char* q = p + std::char_traits<char>::length(word);
        if (word[0] == 'n' && *q == '(') {
            const char* e = q + 1;
            while (isNameChar(*e)) ++e;
            if (*e == ')') q = e + 1;
        }
        return *skipSpace(q) == '\0';
    }
    return false;
}

// Adds `digit` to the magnitude `m`; false when that passes `limit`.
bool addDigit(unsigned long long& m, unsigned digit, unsigned long long limit) {
    if (m > (limit - digit) / 10) return false;
    m = m * 10 + digit;
    return true;
}

// The integer nearest to the number written by the digits `whole` "."
// `fraction` times ten to the `exponent`, halves away from zero: worked out
// on the decimal digits themselves, so that every 64-bit integer and every
// half between two of them is met exactly (a double holds neither).
IntegerText::Reading decimalNumber(const std::string& whole, const std::string& fraction, long long exponent,
                                   bool negative) {
    const std::string all = whole + fraction;
    size_t first = 0;
    while (first < all.size() && all[first] == '0') ++first;
    if (first == all.size()) return {IntegerText::Kind::Number, 0};
    const std::string digits = all.substr(first);
    // How many of `digits` stand before the point.
    const long long before = static_cast<long long>(whole.size()) - static_cast<long long>(first) + exponent;
    const IntegerText::Reading tooLarge{IntegerText::Kind::TooLarge, negative ? kMin : kMax};
    // A first digit that is not 0 twenty places before the point is 1e19 at least.
    if (before > 19) return tooLarge;
    const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    unsigned long long magnitude = 0;
    for (long long k = 0; k < before; ++k) {
        const char c = k < static_cast<long long>(digits.size()) ? digits[static_cast<size_t>(k)] : '0';
        if (!addDigit(magnitude, static_cast<unsigned>(c - '0'), limit)) return tooLarge;
    }
    // The first digit after the point decides: 5 or more is half or beyond.
    const bool up = before >= 0 && before < static_cast<long long>(digits.size()) &&
                    digits[static_cast<size_t>(before)] >= '5';
    if (up) {
        if (magnitude == limit) return tooLarge;
        ++magnitude;
    }
    if (!negative) return {IntegerText::Kind::Number, static_cast<long long>(magnitude)};
    return {IntegerText::Kind::Number, magnitude == 0 ? 0 : -static_cast<long long>(magnitude - 1) - 1};
}

}  // namespace

std::string IntegerText::shown(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && isSpace(text[b])) ++b;
    while (e > b && isSpace(text[e - 1])) --e;
    const std::string t = text.substr(b, e - b);
    return t.size() > 40 ? t.substr(0, 40) + "..." : t;
}

namespace {

void warnOutside(const IVariable& v, uint8_t code, const std::string& shown) {
    long long low = 0, high = 0;
    IntegerText::range(code, low, high);
    ZLOG(2, "%s [%s]: %s is outside %lld..%lld, not written", code >= 10 ? "device variable" : "variable",
         v.getName().c_str(), shown.c_str(), low, high);
}

}  // namespace

IntegerText::Reading IntegerText::read(const std::string& text) {
    const char* p = skipSpace(text.c_str());
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (isNotFiniteWord(p)) return {Kind::NotFinite, 0};
    const char* const digits = p;
    while (isDigit(*p)) ++p;
    const char* const digitsEnd = p;
    const char* fraction = p;
    const char* fractionEnd = p;
    bool point = false;
    if (*p == '.') {
        point = true;
        fraction = ++p;
        while (isDigit(*p)) ++p;
        fractionEnd = p;
    }
    const bool mantissa = digitsEnd > digits || fractionEnd > fraction;
    bool exponent = false;
    long long tens = 0;
    if (mantissa && (*p == 'e' || *p == 'E')) {
        const char* e = p + 1;
        bool down = false;
        if (*e == '+' || *e == '-') down = *e++ == '-';
        if (isDigit(*e)) {
            exponent = true;
            // The exponent stops growing far beyond the length of any text
            // held in memory: its digits then lie that far before or after
            // the point, so the number is too large or rounds to 0 all the
            // same, and the places counted from it never overflow.
            for (p = e; isDigit(*p); ++p)
                if (tens < kExponentEnd) tens = tens * 10 + (*p - '0');
            if (down) tens = -tens;
        }
    }
    // The number the whole text writes.
    if (mantissa && (point || exponent) && *skipSpace(p) == '\0')
        return decimalNumber(std::string(digits, digitsEnd), std::string(fraction, fractionEnd), tens, negative);
    if (digitsEnd == digits) return {Kind::None, 0};
    // The leading integer, exactly.
    unsigned long long magnitude = 0;
    const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    for (const char* q = digits; q < digitsEnd; ++q) {
        if (!addDigit(magnitude, static_cast<unsigned>(*q - '0'), limit)) return {Kind::TooLarge, negative ? kMin : kMax};
    }
    if (!negative) return {Kind::Integer, static_cast<long long>(magnitude)};
    return {Kind::Integer, magnitude == 0 ? 0 : -static_cast<long long>(magnitude - 1) - 1};
}

IntegerText::Reading IntegerText::ofNumber(double number) {
    if (std::isnan(number)) return {Kind::NotFinite, 0};
    // An infinity lies beyond 64 bits as well.
    const double d = std::round(number);
    if (!(d < 9223372036854775808.0)) return {Kind::TooLarge, kMax};
    if (d < -9223372036854775808.0) return {Kind::TooLarge, kMin};
    return {Kind::Number, static_cast<long long>(d)};
}

bool IntegerText::isIntegerCode(uint8_t code) {
    switch (code) {
    case 0: case 3: case 10: case 11: case 14: case 15: case 16: case 17: case 18: case 19:
        return true;
    default:
        return false;
    }
}

void IntegerText::range(uint8_t code, long long& low, long long& high) {
    switch (code) {
    case 14:
        low = 0;
        high = 1;
        break;
    case 16:
        low = INT16_MIN;
        high = INT16_MAX;
        break;
    case 17:
        low = 0;
        high = UINT16_MAX;
        break;
    case 18:
        low = -7999;
        high = 7999;
        break;
    case 19:
        low = -79999999;
        high = 79999999;
        break;
    case 11:
        low = 0;
        high = UINT32_MAX;
        break;
    case 3:
    case 15:
        low = kMin;
        high = kMax;
        break;
    default:
        low = INT32_MIN;
        high = INT32_MAX;
        break;
    }
}

bool IntegerText::fits(const IVariable& v, uint8_t code, long long value, const std::string& shown) {
    long long low = 0, high = 0;
    range(code, low, high);
    if (value >= low && value <= high) return true;
    warnOutside(v, code, shown);
    return false;
}

namespace {

// The value a reading gives `v`, refused (with its WARN) when `v` cannot
// hold it.
IntegerText::Take take(const IVariable& v, uint8_t code, const IntegerText::Reading& r, const std::string& shown,
                       long long& out) {
    using Kind = IntegerText::Kind;
    using Take = IntegerText::Take;
    out = 0;
    switch (r.kind) {
    case Kind::None:
        return Take::None;
    case Kind::Integer:
    case Kind::Number:
        if (!IntegerText::fits(v, code, r.value, shown)) return Take::Refused;
        out = r.value;
        return Take::Value;
    default:
        warnOutside(v, code, shown);
        return Take::Refused;
    }
}

}  // namespace

IntegerText::Take IntegerText::forVariable(const IVariable& v, uint8_t code, const std::string& text,
                                           long long& out) {
    const Reading r = read(text);
    if (r.kind == Kind::Integer && code == 0) {
        out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(r.value)));
        return Take::Value;
    }
    return take(v, code, r, r.kind == Kind::Integer ? std::to_string(r.value) : shown(text), out);
}

IntegerText::Take IntegerText::forNumber(const IVariable& v, uint8_t code, float number, long long& out) {
    return take(v, code, ofNumber(number), util::internal::floatText(number), out);
}

}  // namespace internal
}  // namespace data
}  // namespace zel
