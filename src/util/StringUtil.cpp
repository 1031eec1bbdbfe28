/*
 * Converts, tests and rewrites byte strings, and turns numbers, dates and key/value collections
 * into text. The functions keep no state between calls; internal helpers carry the shared work.
 * Regular expressions run through one wrapper that owns the matcher's resources, and integers,
 * floating-point text and JSON values each have a helper behind the public functions. Failure is
 * reported through a false return, a zero, a negative number or an empty string, so callers that
 * need to tell failure from a genuine zero must use the overloads with an output argument. Number
 * parsing and printing avoid the process locale, so the decimal point does not change with the
 * user's settings.
 */
#include "util/StringUtil.h"

#include <iconv.h>
#include <json-c/json.h>
#include <stdlib.h>
#include <time.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

// Must be defined before pcre2.h is included: it makes the unsuffixed pcre2 names refer to the
// 8-bit library, which matches the char data passed here.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/internal/CLocale.h"
#include "util/internal/ClockSource.h"
#include "util/internal/DateLanguage.h"
#include "util/internal/DateText.h"

namespace zel {
namespace util {

// ---------------------------------------------------------------- text shape

std::string StringUtil::trim(std::string text) { return trim(std::move(text), ' '); }

std::string StringUtil::trim(std::string text, char c) {
    const std::string::size_type first = text.find_first_not_of(c);
    // Nothing but c, or an empty text. Returning here guarantees that the search from the back
    // finds a character.
    if (first == std::string::npos) return std::string();
    const std::string::size_type last = text.find_last_not_of(c);
    // Both positions are inclusive, hence the + 1: trimming 'x' from "xxabxx" gives first 2 and
    // last 3, so two characters are kept.
    return text.substr(first, last - first + 1);
}

void StringUtil::split(const std::string& text, const std::string& delimiter,
                       std::vector<std::string>& out) {
    // The output is emptied before the inputs are read, so neither text nor delimiter may be an
    // element of out.
    out.clear();
    if (text.empty()) return;
    if (delimiter.empty()) {
        out.push_back(text);
        return;
    }
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type pos = text.find(delimiter, start);
        if (pos == std::string::npos) break;
        out.emplace_back(text, start, pos - start);
        start = pos + delimiter.size();
    }
    // The tail is added even when it is empty, so n delimiters give n + 1 pieces: "a,,b," split at
    // "," yields "a", "", "b" and "".
    out.emplace_back(text, start);
}

std::string StringUtil::join(const std::vector<std::string>& items, const std::string& separator) {
    if (items.empty()) return std::string();
    // The early return for an empty list keeps size() - 1 from wrapping around. The exact total
    // lets the result be built with one reservation.
    std::size_t total = separator.size() * (items.size() - 1);
    for (const auto& s : items) total += s.size();
    std::string out;
    out.reserve(total);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += separator;
        out += items[i];
    }
    return out;
}

// Builds a second string in one pass instead of editing in place, so inserted text is not searched
// again: replacing "aa" with "a" in "aaa" gives "aa", not "a".
std::string StringUtil::replace(std::string text, const std::string& from, const std::string& to) {
    // An empty search string is found at every position without moving start forward, so the loop
    // below would not end.
    if (from.empty()) return text;
    std::string::size_type pos = text.find(from);
    if (pos == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    std::string::size_type start = 0;
    while (pos != std::string::npos) {
        out.append(text, start, pos - start);
        out += to;
        start = pos + from.size();
        pos = text.find(from, start);
    }
    out.append(text, start, std::string::npos);
    return out;
}

namespace {

// Bounds on one regular-expression match, so that a pattern that backtracks
// without end or a long text ends with a warning instead of taking the
// process's time or memory (the standard library's matcher recursed once
// per character and ended the process on long texts).
constexpr uint32_t kMatchLimit = 5000000;
// Limits how deeply backtracking may nest, separately from the total amount of matching work.
constexpr uint32_t kDepthLimit = 250000;
// The library takes this limit in kibibytes, so the product is 64 MiB.
constexpr uint32_t kHeapLimitKiB = 64 * 1024;

// Selects the compile options in the Regex constructor; the two public callers need different
// meanings for the dot and for escapes.
enum class Grammar {
    Posix,       // whole-text checks: "." matches any byte
    EcmaScript,  // replacements: "." stops at CR and LF, \uhhhh and \xhh escapes
};

// One compiled pattern with its match data, limits applied. Bytes, not
// UTF-8: a pattern can never switch the byte semantics off.
class Regex {
public:
    // Compiles the pattern and prepares everything a match needs. Failure is reported through
    // error(), not by an exception, and callers must check it before calling match(), because
    // code_ or the match data may then be null.
    Regex(const std::string& pattern, Grammar grammar) {
        ccontext_ = pcre2_compile_context_create(nullptr);
        // DOLLAR_ENDONLY makes "$" match only at the very end, not before a final line feed. The
        // NEVER options make a pattern that asks for UTF or Unicode properties fail to compile.
        uint32_t options = PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_UTF | PCRE2_NEVER_UCP;
        if (grammar == Grammar::Posix) {
            options |= PCRE2_DOTALL;
        } else {
            options |= PCRE2_ALT_BSUX;
            if (ccontext_) pcre2_set_newline(ccontext_, PCRE2_NEWLINE_ANYCRLF);
        }
        int error = 0;
        PCRE2_SIZE offset = 0;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error,
                              &offset, ccontext_);
        if (!code_) {
            PCRE2_UCHAR text[128];
            pcre2_get_error_message(error, text, sizeof text);
            error_ = StringUtil::snprintf("%s at offset %zu", reinterpret_cast<const char*>(text),
                                          static_cast<size_t>(offset));
            // groups_ stays 0 on this path, so group() answers false for any number without
            // touching the null match data.
            return;
        }
        // Sized from the pattern, so there is room for every group and a successful match does not
        // return 0 for lack of space.
        data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
        mcontext_ = pcre2_match_context_create(nullptr);
        if (!data_ || !mcontext_) {
            error_ = "out of memory";
            return;
        }
        pcre2_set_match_limit(mcontext_, kMatchLimit);
        pcre2_set_depth_limit(mcontext_, kDepthLimit);
        pcre2_set_heap_limit(mcontext_, kHeapLimitKiB);
        uint32_t captures = 0;
        pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &captures);
        // Group 0, the whole match, is not part of the capture count, so a pattern with two
        // parentheses pairs has three groups.
        groups_ = captures + 1;
    }
    // Also runs after a failed construction; the pcre2 free functions accept null, so partly
    // filled members need no checks.
    ~Regex() {
        pcre2_match_context_free(mcontext_);
        pcre2_match_data_free(data_);
        pcre2_code_free(code_);
        pcre2_compile_context_free(ccontext_);
    }
    // The raw pointers have a single owner; a copy would free them twice.
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // Empty when the pattern compiled.
    const std::string& error() const { return error_; }

    // pcre2_match's result: above 0 on a match, PCRE2_ERROR_NOMATCH, or a
    // limit or other error.
    int match(const std::string& text, size_t start, uint32_t options) {
        return pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, options, data_,
                           mcontext_);
    }
    // Start and end of group `n` of the last match; false when it took no part.
    bool group(uint32_t n, size_t& begin, size_t& end) const {
        // Tested first so that an object whose pattern did not compile never reaches the match
        // data.
        if (n >= groups_) return false;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data_);
        // An optional group that was skipped is marked unset in the offsets: for "(a)|b" matching
        // "b", group 1 exists but reports false.
        if (n >= pcre2_get_ovector_count(data_) || ov[2 * n] == PCRE2_UNSET) return false;
        begin = ov[2 * n];
        end = ov[2 * n + 1];
        return true;
    }
    uint32_t groups() const { return groups_; }

    static std::string errorText(int rc) {
        PCRE2_UCHAR text[128];
        if (pcre2_get_error_message(rc, text, sizeof text) < 0) return "error " + std::to_string(rc);
        return reinterpret_cast<const char*>(text);
    }

private:
    pcre2_compile_context* ccontext_ = nullptr;
    pcre2_code* code_ = nullptr;
    pcre2_match_data* data_ = nullptr;
    pcre2_match_context* mcontext_ = nullptr;
    uint32_t groups_ = 0;
    std::string error_;
};

// The replacement text of one match: "$&" the match, "$`" the text between
// the previous match and this one, "$'" the rest after it, "$n" and "$nn"
// (two digits whenever two follow) a group, empty when it does not exist or
// took no part, "$$" a dollar; any other "$" stays as it is.
void appendFormatted(std::string& out, const std::string& format, const Regex& re, const std::string& text,
                     size_t prefixStart) {
    // The match bounds are read once, since the texts before and after the match are both cut from
    // them.
    size_t mb = 0, me = 0;
    re.group(0, mb, me);
    auto appendGroup = [&](uint32_t n) {
        size_t b = 0, e = 0;
        if (re.group(n, b, e)) out.append(text, b, e - b);
    };
    for (size_t i = 0; i < format.size();) {
        const char c = format[i];
        if (c != '$' || i + 1 == format.size()) {
            out += c;
            ++i;
            continue;
        }
        const char next = format[i + 1];
        if (next == '$') {
            out += '$';
            i += 2;
        } else if (next == '&') {
            appendGroup(0);
            i += 2;
        } else if (next == '`') {
            out.append(text, prefixStart, mb - prefixStart);
            i += 2;
        } else if (next == '\'') {
            out.append(text, me, std::string::npos);
            i += 2;
        } else if (next >= '0' && next <= '9') {
            uint32_t n = static_cast<uint32_t>(next - '0');
            i += 2;
            // A second digit is always taken, even when no such group exists: with one group,
            // "$12" asks for group 12 and adds nothing. To put a literal 2 after group 1, write
            // "$012", which reads 01 and leaves the 2.
            if (i < format.size() && format[i] >= '0' && format[i] <= '9') {
                n = n * 10 + static_cast<uint32_t>(format[i] - '0');
                ++i;
            }
            appendGroup(n);
        } else {
            // Only the dollar is consumed; the character after it is handled by the next round as
            // ordinary text.
            out += '$';
            ++i;
        }
    }
}

}  // namespace

// Finds matches from left to right and copies the untouched stretches between them into a separate
// string. The input is not modified, which lets a failure halfway through return it whole.
std::string StringUtil::rreplace(std::string text, const std::string& pattern,
                                 const std::string& format) {
    Regex re(pattern, Grammar::EcmaScript);
    if (!re.error().empty()) {
        ZLOG(2, "rreplace: invalid pattern [%s]: %s", pattern.c_str(), re.error().c_str());
        return text;
    }
    std::string out;
    size_t copied = 0;  // end of the previous match: text before it is in `out`
    size_t pos = 0;
    uint32_t options = 0;
    // The end position itself is tried as well, because a pattern such as "a*" can match empty
    // there.
    while (pos <= text.size()) {
        const int rc = re.match(text, pos, options);
        if (rc == PCRE2_ERROR_NOMATCH) {
            // After an empty match, no longer one at the same place: step on.
            if (options == 0 || pos >= text.size()) break;
            options = 0;
            // Moves only the search position; copied stays behind, so the skipped character is
            // copied with the next match or the tail.
            ++pos;
            continue;
        }
        if (rc < 0) {
            ZLOG(2, "rreplace: pattern [%s] over %zu characters: %s; text left unchanged", pattern.c_str(),
                 text.size(), Regex::errorText(rc).c_str());
            // Drops what has been built so far, so the caller gets either all replacements or
            // none.
            return text;
        }
        size_t begin = 0, end = 0;
        re.group(0, begin, end);
        out.append(text, copied, begin - copied);
        // Passes the old value of copied, which marks where the text since the previous match
        // begins; it must run before copied is advanced.
        appendFormatted(out, format, re, text, copied);
        copied = end;
        pos = end;
        // After an empty match the same place is tried once more for a non-empty one, which
        // prevents an endless loop. Replacing "a*" with "X" in "baaac" gives "XbXXcX": empty at 0,
        // "aaa" at 1, then empty at 4 and at 5.
        options = begin == end ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

std::vector<std::string> StringUtil::splitByLength(int length, char pad, std::string& text) {
    std::vector<std::string> pieces;
    // A zero length would erase nothing and keep the loop below running forever.
    if (length == 0) return pieces;
    // The bound is 7 whatever the length, so with length 3 a text of 9 gives one piece of 3, and
    // the remaining 6 characters are padded to 8 instead of being cut again.
    while (text.size() > 7) {
        const std::size_t n = length < 0 ? text.size() : static_cast<std::size_t>(length);
        pieces.push_back(text.substr(0, n));
        text.erase(0, n);
    }
    if (!text.empty()) {
        pieces.push_back(std::string(8 - text.size(), pad) + text);
        text.clear();
    }
    return pieces;
}

// The text is not checked here; mapToJson decides later whether it is a number, so "42" becomes
// "_I_42" and is written as 42.
std::string StringUtil::vertInt(const std::string& text) { return "_I_" + text; }

// ---------------------------------------------------------------- tests and case

bool StringUtil::startWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool StringUtil::endWith(const std::string& text, const std::string& suffix) {
    // The size test must come first: the subtraction is unsigned and would wrap for a suffix
    // longer than the text.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool StringUtil::startWithNoCase(const std::string& text, const std::string& prefix) {
    // Only A to Z are folded, so other letters must agree byte for byte. Both arguments are copied
    // on each call.
    return startWith(toLowerCase(text), toLowerCase(prefix));
}

bool StringUtil::endWithNoCase(const std::string& text, const std::string& suffix) {
    return endWith(toLowerCase(text), toLowerCase(suffix));
}

// Bytes outside A to Z, including those of multi-byte UTF-8 characters, pass through unchanged, so
// the length stays the same.
std::string StringUtil::toLowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string StringUtil::toUpperCase(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// ---------------------------------------------------------------- parsers

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Leading white space, sign, base-10 digits; what follows is ignored.
// Hand-written so it is locale-free and never touches errno.
bool parseInt64(const std::string& text, long long& out) {
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end && isBlank(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = (*p++ == '-');
    // At least one digit is required after the sign, so "", "-" and "+x" fail while "12abc" goes
    // on and gives 12.
    if (p == end || *p < '0' || *p > '9') return false;
    // Magnitude limit: 2^63 for negative values, 2^63-1 otherwise.
    const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    unsigned long long v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        const unsigned d = static_cast<unsigned>(*p - '0');
        // Tests for overflow before multiplying. At v = 922337203685477580 a next digit 8 is
        // refused for a positive number, as (limit - 8) / 10 is one less than v, but accepted for
        // a negative one.
        if (v > (limit - d) / 10) return false;
        v = v * 10 + d;
    }
    // Negating as unsigned avoids signed overflow for the smallest value: a magnitude of 2^63
    // stays 2^63 and converts to the minimum long long.
    out = negative ? static_cast<long long>(0ULL - v) : static_cast<long long>(v);
    return true;
}

// Shared by float and double; fn is the matching C conversion that takes an explicit locale. out
// is written only on success.
template <typename T, typename Fn>
bool parseFloating(const std::string& text, T& out, Fn fn) {
    if (text.empty()) return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    const int savedErrno = errno;
    // The conversion sets errno on a range error but does not clear it, so it must be zero
    // beforehand. The caller's value is put back afterwards.
    errno = 0;
    const T v = fn(begin, &end, internal::cLocale());
    const bool range = errno == ERANGE;
    errno = savedErrno;
    // Requires the whole text to be used, so "1.5 " and "1.5x" fail, as does text with an embedded
    // zero byte, where the conversion stops early. "inf" and "nan" parse but are refused as not
    // finite.
    if (end == begin || end != begin + text.size() || range || !std::isfinite(v)) return false;
    out = v;
    return true;
}

}  // namespace

bool StringUtil::safeStoi(const std::string& text, int& out) {
    long long v = 0;
    if (!parseInt64(text, v)) return false;
    // Goes through unsigned types to keep the low 32 bits: "4294967297" gives 1 and "2147483648"
    // gives -2147483648, both with a true return.
    out = static_cast<int>(static_cast<unsigned int>(static_cast<unsigned long long>(v)));
    return true;
}

int StringUtil::safeStoi(const std::string& text) {
    int v = 0;
    return safeStoi(text, v) ? v : 0;
}

bool StringUtil::safeStoll(const std::string& text, long long& out) { return parseInt64(text, out); }

long long StringUtil::safeStoll(const std::string& text) {
    long long v = 0;
    return parseInt64(text, v) ? v : 0;
}

bool StringUtil::safeStof(const std::string& text, float& out) {
    return parseFloating<float>(text, out, strtof_l);
}

float StringUtil::safeStof(const std::string& text) {
    float v = 0;
    return safeStof(text, v) ? v : 0.0f;
}

bool StringUtil::safeStod(const std::string& text, double& out) {
    return parseFloating<double>(text, out, strtod_l);
}

double StringUtil::safeStod(const std::string& text) {
    double v = 0;
    return safeStod(text, v) ? v : 0.0;
}

// ---------------------------------------------------------------- hex and bytes

unsigned int StringUtil::hexToUInt(const std::string& text) {
    // strtoul in base 16 reads what "%x" reads (white space, sign, 0x prefix)
    // without scanf's undefined behaviour on overflow.
    const int savedErrno = errno;
    // No end pointer is taken, so text without digits and a real "0" both give 0. A minus sign
    // wraps: "-1" gives the largest unsigned int.
    const unsigned long v = std::strtoul(text.c_str(), nullptr, 16);
    errno = savedErrno;
    return static_cast<unsigned int>(v);
}

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// An empty text also returns 0, the same as a bad digit, so callers that must tell them apart need
// to check for emptiness themselves.
int StringUtil::StringToChars(const std::string& hexText, unsigned char* out) {
    if (hexText.size() % 2 != 0) return -1;
    if (!hexText.empty() && !out) {
        ZLOG(2, "StringToChars: no output buffer");
        return 0;
    }
    for (std::size_t i = 0; i < hexText.size(); i += 2) {
        const int hi = hexDigit(hexText[i]);
        const int lo = hexDigit(hexText[i + 1]);
        // Pairs before the bad one have already been stored, so after a 0 return the start of the
        // buffer may have changed.
        if (hi < 0 || lo < 0) return 0;
        // The first digit is the high half: "AF" gives 10 * 16 + 15 = 175.
        out[i / 2] = static_cast<unsigned char>(hi << 4 | lo);
    }
    return static_cast<int>(hexText.size() / 2);
}

// Writes the form that StringToChars reads back; a null pointer or a length of zero or less gives
// an empty text.
std::string StringUtil::charsToString(const unsigned char* bytes, int length) {
    static const char digits[] = "0123456789ABCDEF";
    if (!bytes || length <= 0) return std::string();
    std::string out(static_cast<std::size_t>(length) * 2, '0');
    for (int i = 0; i < length; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
    return out;
}

// Copies the bytes as they are, including zero bytes; the second argument has no effect.
std::vector<unsigned char> StringUtil::stringToCharArray(const std::string& text, const std::string&) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

std::string StringUtil::charArrayToString(const std::vector<unsigned char>& bytes, const std::string&) {
    return std::string(bytes.begin(), bytes.end());
}

// ---------------------------------------------------------------- SQL and formatting

std::string StringUtil::sqlEsc(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out;
}

std::string StringUtil::snprintf(const char* format, ...) {
    if (!format) return std::string();
    char small[256];
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up args, so a second pass over a long text needs its own copy.
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string out;
    if (n > 0) {
        // n leaves out the terminating zero, so a result of 255 characters fits the buffer and one
        // of 256 does not.
        if (static_cast<std::size_t>(n) < sizeof small) {
            out.assign(small, static_cast<std::size_t>(n));
        } else {
            out.resize(static_cast<std::size_t>(n));
            // The size is one larger than the string so that the terminating zero lands on the
            // string's own terminator and the last character is not cut off.
            std::vsnprintf(&out[0], out.size() + 1, format, copy);
        }
    }
    va_end(copy);
    return out;
}

namespace {

// printf-equivalent conversions without the process locale.
std::string toChars(double value, std::chars_format fmt, int precision) {
    // The largest double has 309 digits before the point, so 400 leaves room for sign, point and
    // exponent beside the requested decimals. precision must not be negative.
    std::string buf(400 + static_cast<std::size_t>(precision), '\0');
    const auto r = std::to_chars(&buf[0], &buf[0] + buf.size(), value, fmt, precision);
    if (r.ec != std::errc()) return std::string();
    buf.resize(static_cast<std::size_t>(r.ptr - buf.data()));
    return buf;
}

}  // namespace

// Works in a fixed order: digits, zero fill, thousands separators, then prefix and suffix. The
// width therefore counts neither commas nor the added texts: 1234 with width 6, zero fill and
// grouping becomes "001,234".
std::string StringUtil::formatFloat(double value, int decimals, bool grouping, int width,
                                    bool zeroFill, const std::string& prefix,
                                    const std::string& suffix) {
    // Beyond this many decimals a double has only zeros to show.
    constexpr int kMaxDecimals = 1100;
    std::string text;
    if (decimals >= 0) {
        // The cap also bounds the buffer that toChars allocates. With negative decimals, whole
        // numbers print without a point (3.0 gives "3") and others get six significant digits
        // (3.14159265 gives "3.14159").
        text = toChars(value, std::chars_format::fixed, decimals > kMaxDecimals ? kMaxDecimals : decimals);
    } else if (std::isfinite(value) && std::trunc(value) == value) {
        text = toChars(value, std::chars_format::fixed, 0);
    } else {
        text = toChars(value, std::chars_format::general, 6);
    }
    if (zeroFill && width > 0 && text.size() < static_cast<std::size_t>(width))
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    if (grouping) {
        std::string::size_type point = text.find('.');
        if (point == std::string::npos) point = text.size();
        const std::string::size_type first = (!text.empty() && text[0] == '-') ? 1 : 0;
        // Works from the point to the left, so an insertion does not shift the positions still to
        // come: "1234567.5" has its point at 7, gets commas at 4 and then at 1, and becomes
        // "1,234,567.5".
        for (std::string::size_type i = point; i > first + 3; i -= 3) text.insert(i - 3, 1, ',');
    }
    return prefix + text + suffix;
}

std::string StringUtil::formatScience(double value, int digits) {
    if (digits < 0) digits = 6;  // printf's own rule for a negative precision
    if (digits > 1100) digits = 1100;
    return toChars(value, std::chars_format::scientific, digits);
}

std::string StringUtil::formatDate(unsigned long long seconds, const std::string& language,
                                   const std::string&, bool year, bool month, bool day,
                                   bool hour, bool minute, bool second, bool weekday, bool local) {
    // Values above the signed 64-bit range would turn negative in the cast below.
    if (seconds > static_cast<unsigned long long>(std::numeric_limits<int64_t>::max()))
        return std::string();
    std::string out;
    // The result flag can be ignored: on failure out is left untouched and so stays empty.
    internal::formatDateAt(static_cast<int64_t>(seconds), language, year, month, day, hour, minute, second, weekday,
                           local, out);
    return out;
}

// Builds the text field by field and assigns it only at the end, so a false return leaves the
// caller's string as it was.
bool internal::formatDateAt(int64_t t, const std::string& language, bool year, bool month, bool day, bool hour,
                            bool minute, bool second, bool weekday, bool local, std::string& text) {
    struct tm tmv;
    if (!(local ? internal::ClockSource::localTime(t, &tmv) : internal::ClockSource::utcTime(t, &tmv))) return false;

    // Both conditions are needed; with either one missing the fields are joined by '-' and ':'
    // instead.
    const bool units = language == "中文" && internal::DateLanguage::language() == "zh_CN";
    std::string out;
    // One field in its strftime form, followed by its unit when units apply;
    // otherwise `sep` when a later field of the same group follows.
    auto part = [&](const char* fmt, const char* unit, bool more, char sep) {
        char buf[32];
        out.append(buf, strftime(buf, sizeof buf, fmt, &tmv));
        if (units)
            out += unit;
        else if (more)
            out += sep;
    };
    if (year) part("%Y", "年", month || day, '-');
    if (month) part("%m", "月", day, '-');
    if (day) part("%d", "日", false, '-');
    // The gap between date and time is added with units as well: "2024-05-06 07:08" or
    // "2024年05月06日 07时08分".
    if ((year || month) && (hour || minute || second)) out += ' ';
    if (hour) part("%H", "时", minute || second, ':');
    if (minute) part("%M", "分", second, ':');
    if (second) part("%S", "秒", false, ':');
    if (weekday) {
        if (year || month || hour || minute) out += ' ';
        static const char* const keys[7] = {"_L(\"星期日\")", "_L(\"星期一\")", "_L(\"星期二\")",
                                            "_L(\"星期三\")", "_L(\"星期四\")", "_L(\"星期五\")",
                                            "_L(\"星期六\")"};
        // Keeps the table index in range whatever the conversion stored.
        const int wd = tmv.tm_wday >= 0 && tmv.tm_wday < 7 ? tmv.tm_wday : 0;
        out += internal::DateLanguage::tag(keys[wd]);
    }
    text = out;
    return true;
}

std::string StringUtil::trancoding(const std::string& fromCode, const std::string& toCode,
                                   const std::string& text) {
    if (text.empty()) return std::string();
    char errbuf[128];
    iconv_t cd = iconv_open(toCode.c_str(), fromCode.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "%s\n", strerror_r(errno, errbuf, sizeof errbuf));
        return std::string();
    }
    // iconv takes a pointer to non-const input, so it works on a copy.
    std::string in(text);
    // Allows four output bytes for each input byte. If the result does not fit, iconv reports an
    // error and the function returns an empty string, not a shortened text.
    std::string out(text.size() * 4, '\0');
    char* inPtr = &in[0];
    std::size_t inLeft = in.size();
    char* outPtr = &out[0];
    std::size_t outLeft = out.size();
    bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
    // Flush the shift state of stateful target encodings.
    if (ok) ok = iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
    // errno must be read before iconv_close, which may change it. The returned pointer is printed,
    // as this form of strerror_r need not use the buffer.
    if (!ok) std::fprintf(stderr, "%s\n", strerror_r(errno, errbuf, sizeof errbuf));
    iconv_close(cd);
    if (!ok) return std::string();
    // outLeft counts the unused bytes after both conversion and flush, so the string shrinks to
    // what was written.
    out.resize(out.size() - outLeft);
    return out;
}

bool StringUtil::match(const std::string& pattern, const std::string& text) {
    Regex re(pattern, Grammar::Posix);
    if (!re.error().empty()) {
        ZLOG(2, "match: invalid pattern [%s]: %s", pattern.c_str(), re.error().c_str());
        return false;
    }
    // Anchored at both ends: the matcher tries every way through the
    // pattern until one covers the whole text, as the leftmost-longest rule did.
    const int rc = re.match(text, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
    // Zero would also mean a match, one with too little room for its groups, so only negative
    // results count as failure.
    if (rc >= 0) return true;
    if (rc != PCRE2_ERROR_NOMATCH)
        ZLOG(2, "match: pattern [%s] over %zu characters: %s", pattern.c_str(), text.size(),
             Regex::errorText(rc).c_str());
    return false;
}

// ---------------------------------------------------------------- JSON writers

namespace {

// A JSON object or array when `text` is exactly one (nothing after it), else null.
json_object* parseContainer(const std::string& text) {
    json_tokener* tok = json_tokener_new();
    if (!tok) return nullptr;
    json_object* obj = json_tokener_parse_ex(tok, text.c_str(), static_cast<int>(text.size()));
    // The end position must be read before the tokener is freed. It rejects text such as
    // {"a":1}{"b":2}, where parsing succeeds but stops after the first object.
    const bool complete = json_tokener_get_error(tok) == json_tokener_success &&
                          json_tokener_get_parse_end(tok) == text.size();
    json_tokener_free(tok);
    if (obj && complete &&
        (json_object_is_type(obj, json_type_object) || json_object_is_type(obj, json_type_array)))
        return obj;
    // Releases a value that parsed but was refused; json-c accepts null here, so a failed parse
    // needs no separate case.
    json_object_put(obj);
    return nullptr;
}

// A cheap look at the first and last character that spares ordinary strings a parse;
// parseContainer makes the real decision.
bool looksLikeContainer(const std::string& v) {
    return v.size() >= 2 && ((v.front() == '{' && v.back() == '}') ||
                             (v.front() == '[' && v.back() == ']'));
}

json_object* valueObject(const std::string& value) {
    if (looksLikeContainer(value)) {
        if (json_object* obj = parseContainer(value)) return obj;
    }
    // The explicit length keeps zero bytes inside the value, which a zero-terminated call would
    // cut off.
    return json_object_new_string_len(value.data(), static_cast<int>(value.size()));
}

// A JSON number text: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(const std::string& s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    auto digits = [&] {
        const std::size_t start = i;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
        return i > start;
    };
    if (i < n && s[i] == '-') ++i;
    if (i < n && s[i] == '0')
        ++i;
    else if (!digits())
        return false;
    if (i < n && s[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        if (!digits()) return false;
    }
    // Rejects anything left over; for "012" only the leading zero has been consumed by this point.
    return i == n;
}

// Consumes the caller's reference to obj. The text belongs to the object, so it is copied before
// the object is released.
std::string serialise(json_object* obj) {
    const char* s =
        json_object_to_json_string_ext(obj, JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE);
    std::string out = s ? s : "{}";
    json_object_put(obj);
    return out;
}

// The root takes over the reference to value, so callers must not release it afterwards.
void addMember(json_object* root, const std::string& key, json_object* value) {
    // json-c replaces an existing member in place: a repeated key appears
    // once, with its last value.
    json_object_object_add(root, key.c_str(), value);
}

}  // namespace

std::string StringUtil::vectorToJsonc(const std::vector<KV_Str_Str>& list) {
    json_object* root = json_object_new_object();
    if (!root) return "{}";
    for (const auto& kv : list) addMember(root, kv.key, valueObject(kv.value));
    return serialise(root);
}

std::string StringUtil::mapToJson(const std::map<std::string, std::string>& map) {
    json_object* root = json_object_new_object();
    if (!root) return "{}";
    for (const auto& [key, value] : map) {
        json_object* v = nullptr;
        if (startWith(value, "_I_")) {
            // Skips the whole run of '_' and 'I', not just the three-character mark, so "_I__I_5"
            // also leaves "5".
            const std::string::size_type digits = value.find_first_not_of("_I");
            const std::string rest = digits == std::string::npos ? std::string() : value.substr(digits);
            if (isJsonNumber(rest)) {
                // Written exactly as given; the double is only a placeholder.
                v = json_object_new_double_s(0.0, rest.c_str());
            }
        }
        // A marked value that is not a number is written as a string with its mark still in place:
        // "_I_abc" stays "_I_abc".
        addMember(root, key, v ? v : valueObject(value));
    }
    return serialise(root);
}

}  // namespace util
}  // namespace zel
