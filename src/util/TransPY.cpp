#include "util/TransPY.h"

#include "util/StringUtil.h"
#include "zel_assets.h"

namespace zel {
namespace util {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void appendSyllable(std::string& out, const char* syllable, int letterCase) {
    switch (letterCase) {
    case 1:
        out += syllable;
        break;
    case 2:
        for (const char* p = syllable; *p; ++p) out += lower(*p);
        break;
    case 3:
        for (const char* p = syllable; *p; ++p) out += (p == syllable) ? *p : lower(*p);
        break;
    case 4:
        if (*syllable) out += lower(*syllable);
        break;
    default:
        break;
    }
}

}  // namespace

const char* TransPY::getPinyinByCode(unsigned code) { return ZelPinyinByCode(code); }

std::string TransPY::getPinyin(std::string const& text, int letterCase) {
    // An empty conversion result means failure (or empty input): either way "".
    const std::string gbk = StringUtil::trancoding("UTF-8", "GBK", text);
    std::string out;
    out.reserve(gbk.size() * 3);
    std::size_t i = 0;
    while (i < gbk.size()) {
        unsigned char lead = static_cast<unsigned char>(gbk[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        if (i + 1 >= gbk.size())
            break;  // a lone lead byte at the end names no character
        unsigned char trail = static_cast<unsigned char>(gbk[i + 1]);
        if (lead >= 0xA1 && trail >= 0xA1) {
            unsigned code = (lead - 160u) * 100u + (trail - 160u);
            appendSyllable(out, getPinyinByCode(code), letterCase);
            i += 2;
        } else {
            // GBK beyond GB2312: the table has no entry for it. Only the lead
            // byte is dropped; the trail byte is looked at as the next character.
            ++i;
        }
    }
    return out;
}

}  // namespace util
}  // namespace zel
