#pragma once
// Chinese text to toneless pinyin in ASCII letters, one syllable per
// character, through the board library's GB2312 pinyin table.
#include <string>

namespace zel {
namespace util {

class TransPY {
public:
    // Syllable for a GB2312 row * 100 + position code, upper case; "?" when
    // the code has none. Never null; the text is static.
    static const char* getPinyinByCode(unsigned code);

    // Converts UTF-8 `text`: ASCII is copied, each GB2312 character becomes
    // its syllable in `letterCase` 1 "ZHONG", 2 "zhong", 3 "Zhong", 4 "z";
    // any other case drops the characters. Syllables are not separated. A text
    // that GBK cannot hold (or that is not valid UTF-8) gives "".
    static std::string getPinyin(std::string const& text, int letterCase);
};

}  // namespace util
}  // namespace zel
