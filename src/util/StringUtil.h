#pragma once
// Text helpers of the core, all static. They work on bytes: UTF-8 is never
// decoded, and case changes touch ASCII letters only. Every function is
// re-entrant except formatDate, which asks the runtime for the current
// language and the weekday texts.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zel {
struct KV_Str_Str;

namespace util {

class StringUtil {
public:
    // --- text shape ---
    // Removes leading and trailing space characters only (tabs and line ends stay).
    static std::string trim(std::string text);
    static std::string trim(std::string text, char c);
    // Clears `out`, then every piece between delimiters, empty pieces kept.
    // An empty text gives no piece; an empty delimiter gives the whole text.
    static void split(const std::string& text, const std::string& delimiter,
                      std::vector<std::string>& out);
    static std::string join(const std::vector<std::string>& items, const std::string& separator);
    // Left to right, without overlap. An empty `from` returns the text unchanged.
    static std::string replace(std::string text, const std::string& from, const std::string& to);
    // ECMAScript-style regular expression replacement of every match ($&,
    // $`, $', $n, $nn, $$ in `format`). An invalid pattern, or a match that
    // reaches the matcher's step, depth or memory bound (a pattern that
    // backtracks without end, a very long text), logs one WARN line and
    // returns the text unchanged.
    static std::string rreplace(std::string text, const std::string& pattern,
                                const std::string& format);
    // Consumes `text`: pieces of `length` characters (-1: the whole rest) while
    // more than 7 remain, then a rest of 1..7 left-padded with `pad` to 8.
    // A length of 0 returns no piece and leaves the text as it was.
    static std::vector<std::string> splitByLength(int length, char pad, std::string& text);
    // "_I_" + text: the mark that makes mapToJson write the value as a number.
    static std::string vertInt(const std::string& text);

    // --- tests and case ---
    static bool startWith(const std::string& text, const std::string& prefix);
    static bool endWith(const std::string& text, const std::string& suffix);
    static bool startWithNoCase(const std::string& text, const std::string& prefix);
    static bool endWithNoCase(const std::string& text, const std::string& suffix);
    static std::string toLowerCase(std::string text);
    static std::string toUpperCase(std::string text);

    // --- parsers that never throw ---
    // Integers: optional leading white space, sign, base-10 digits; trailing
    // text ignored. Parsed as 64-bit; safeStoi keeps the low 32 bits. On
    // failure (no digits, beyond 64 bits) `out` is unchanged / the result is 0.
    static bool safeStoi(const std::string& text, int& out);
    static int safeStoi(const std::string& text);
    static bool safeStoll(const std::string& text, long long& out);
    static long long safeStoll(const std::string& text);
    // Floats: leading white space, then a decimal, exponent or hexadecimal
    // number that ends exactly at the end of the text; finite and in range.
    // Independent of the process locale (the point is always ".").
    static bool safeStof(const std::string& text, float& out);
    static float safeStof(const std::string& text);
    static bool safeStod(const std::string& text, double& out);
    static double safeStod(const std::string& text);

    // --- hex and bytes ---
    // Leading hex digits as "%x" reads them (white space and 0x allowed); 0 if none.
    static unsigned int hexToUInt(const std::string& text);
    // -1 for an odd length; 0 at the first non-hex character; otherwise the
    // number of bytes written (half the length). `out` holds that many bytes.
    static int StringToChars(const std::string& hexText, unsigned char* out);
    // Upper-case hex, two digits per byte.
    static std::string charsToString(const unsigned char* bytes, int length);
    static std::vector<unsigned char> stringToCharArray(const std::string& text,
                                                        const std::string& unused = std::string());
    static std::string charArrayToString(const std::vector<unsigned char>& bytes,
                                         const std::string& unused = std::string());

    // --- SQL and formatting ---
    // Doubles every single quote, for use inside a single-quoted SQL literal.
    static std::string sqlEsc(const std::string& text);
    // printf into a string of exactly the formatted length; "" on failure.
    static std::string snprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static std::string formatFloat(double value, int decimals, bool grouping, int width,
                                   bool zeroFill, const std::string& prefix,
                                   const std::string& suffix);
    // "%.<digits>e".
    static std::string formatScience(double value, int digits);
    // Date and time text of `seconds` since 1970 (local time or UTC). Chinese
    // units when `language` is "中文" and the runtime's language is "zh_CN";
    // the weekday text comes from the language manager. "" when the C library
    // cannot convert the value.
    static std::string formatDate(unsigned long long seconds, const std::string& language,
                                  const std::string& unused, bool year, bool month, bool day,
                                  bool hour, bool minute, bool second, bool weekday, bool local);
    // Character-set conversion through iconv; "" (and a line on standard
    // error) when the conversion cannot be opened or the text cannot be
    // converted.
    static std::string trancoding(const std::string& fromCode, const std::string& toCode,
                                  const std::string& text);
    // True when the extended regular expression matches the whole text.
    // An invalid pattern, or a match that reaches the matcher's bounds, logs
    // a WARN line and gives false.
    static bool match(const std::string& pattern, const std::string& text);

    // --- JSON writers (built with json-c: keys and values escaped) ---
    // A value that looks like an object or array ("{...}" / "[...]") is
    // embedded as JSON only when it parses as one; otherwise it is a string.
    // A repeated key is written once, with its last value.
    static std::string vectorToJsonc(const std::vector<KV_Str_Str>& list);
    // As vectorToJsonc, in key order; a value starting with "_I_" whose rest
    // (after the leading run of '_' and 'I') is a JSON number is written as
    // that number.
    static std::string mapToJson(const std::map<std::string, std::string>& map);
};

}  // namespace util
}  // namespace zel
