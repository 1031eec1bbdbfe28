#include "type/internal/IntegerText.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "base/IVariable.h"
#include "util/Debug.h"
#include "util/internal/CLocale.h"
#include "util/internal/FloatText.h"

namespace zel {
namespace data {
namespace internal {

namespace {

constexpr long long kMax = std::numeric_limits<long long>::max();
constexpr long long kMin = std::numeric_limits<long long>::min();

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

// "nan", "inf" or "infinity" and nothing after it but white space.
bool isNotFiniteWord(const char* p) {
    for (const char* word : {"infinity", "inf", "nan"}) {
        if (startsWithWord(p, word)) return *skipSpace(p + std::char_traits<char>::length(word)) == '\0';
    }
    return false;
}

// The text as the log shows it: a long one by its start.
std::string shownText(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && isSpace(text[b])) ++b;
    while (e > b && isSpace(text[e - 1])) --e;
    const std::string t = text.substr(b, e - b);
    return t.size() > 40 ? t.substr(0, 40) + "..." : t;
}

void warnOutside(const IVariable& v, uint8_t code, const std::string& shown) {
    long long low = 0, high = 0;
    IntegerText::range(code, low, high);
    ZLOG(2, "%s [%s]: %s is outside %lld..%lld, not written", code >= 10 ? "device variable" : "variable",
         v.getName().c_str(), shown.c_str(), low, high);
}

}  // namespace

IntegerText::Reading IntegerText::read(const std::string& text) {
    const char* const start = skipSpace(text.c_str());
    const char* p = start;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (isNotFiniteWord(p)) return {Kind::NotFinite, 0};
    const char* const digits = p;
    while (isDigit(*p)) ++p;
    const char* const digitsEnd = p;
    bool fraction = false, point = false, exponent = false;
    if (*p == '.') {
        point = true;
        const char* f = ++p;
        while (isDigit(*p)) ++p;
        fraction = p > f;
    }
    const bool mantissa = digitsEnd > digits || fraction;
    if (mantissa && (*p == 'e' || *p == 'E')) {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') ++e;
        if (isDigit(*e)) {
            exponent = true;
            for (p = e; isDigit(*p); ++p) {
            }
        }
    }
    // The number the whole text writes.
    if (mantissa && (point || exponent) && *skipSpace(p) == '\0')
        return ofNumber(strtod_l(start, nullptr, util::internal::cLocale()));
    if (digitsEnd == digits) return {Kind::None, 0};
    // The leading integer, exactly.
    unsigned long long magnitude = 0;
    const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    for (const char* q = digits; q < digitsEnd; ++q) {
        const unsigned digit = static_cast<unsigned>(*q - '0');
        if (magnitude > (limit - digit) / 10) return {Kind::TooLarge, negative ? kMin : kMax};
        magnitude = magnitude * 10 + digit;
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
    return take(v, code, r, r.kind == Kind::Integer ? std::to_string(r.value) : shownText(text), out);
}

IntegerText::Take IntegerText::forNumber(const IVariable& v, uint8_t code, float number, long long& out) {
    return take(v, code, ofNumber(number), util::internal::floatText(number), out);
}

}  // namespace internal
}  // namespace data
}  // namespace zel
