/*
 * Checks dotted-quad texts against POSIX extended patterns and rewrites an accepted address in
 * plain decimal. Both checks go through matches(), which compiles the pattern anew for each call
 * and so keeps no state between calls. normalIpv4() relies on the address check for its parsing:
 * four parts of one to three digits are certain by then.
 */
#include "pages/internal/Ipv4Text.h"

#include <regex.h>


namespace zel {
namespace pages {
namespace internal {

namespace {

constexpr const char* kAddressPattern =
    "^((25[0-5]|2[0-4][0-9]|[0-1]?[0-9][0-9]?)\\.){3}(25[0-5]|2[0-4][0-9]|[0-1]?[0-9][0-9]?)$";
#define ZEL_MASK_PART "(255|254|252|248|240|224|192|128|0)"
constexpr const char* kNetmaskPattern = "^(255\\.255\\.255\\." ZEL_MASK_PART "|255\\.255\\." ZEL_MASK_PART
                                        "\\.0|255\\." ZEL_MASK_PART "\\.0\\.0|" ZEL_MASK_PART "\\.0\\.0\\.0)$";
#undef ZEL_MASK_PART

bool matches(const char* pattern, const std::string& text) {
    // A NUL inside the text would end the match early.
    if (text.find('\0') != std::string::npos) return false;
    regex_t re;
    if (regcomp(&re, pattern, REG_EXTENDED | REG_NOSUB) != 0) return false;
    const bool hit = regexec(&re, text.c_str(), 0, nullptr, 0) == 0;
    regfree(&re);
    return hit;
}

}  // namespace

bool isIpv4Text(const std::string& text) { return matches(kAddressPattern, text); }

bool isNetmaskText(const std::string& text) { return matches(kNetmaskPattern, text); }

std::string normalIpv4(const std::string& text) {
    if (!isIpv4Text(text)) return std::string();
    std::string out;
    size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        const size_t dot = text.find('.', start);
        const std::string digits = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (part) out += '.';
        // stoi reads base 10, so "010" gives 10, and three digits cannot overflow.
        out += std::to_string(std::stoi(digits));
        // After the last part `dot` is npos and `start` wraps to 0, but the loop ends there.
        start = dot + 1;
    }
    return out;
}

}  // namespace internal
}  // namespace pages
}  // namespace zel
