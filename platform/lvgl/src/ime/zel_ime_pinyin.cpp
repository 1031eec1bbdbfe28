// Pinyin candidates: an index from syllable to the GB2312 codes read that
// way, and the conversion of a code to UTF-8.
#include "ime/zel_ime_internal.h"

#include <iconv.h>

#include <cctype>
#include <unordered_map>

#include "lv_internal.h"

namespace zel::lv::ime {
namespace {

// GB2312's hanzi rows: 16-55 level 1, 56-87 level 2; 94 columns each.
constexpr unsigned kFirstRow = 16;
constexpr unsigned kLastRow = 87;
constexpr unsigned kColumns = 94;

struct PinyinIndex {
    PinyinSource source = nullptr;
    std::unordered_map<std::string, std::vector<uint16_t>> bySyllable;
};
PinyinIndex g_index;
const std::vector<uint16_t> g_noCodes;

void buildIndex(PinyinSource source) {
    g_index.bySyllable.clear();
    g_index.source = source;
    // Rows ascend from level 1 into level 2, so each list comes out in the
    // order the candidates are offered.
    for (unsigned row = kFirstRow; row <= kLastRow; ++row) {
        for (unsigned col = 1; col <= kColumns; ++col) {
            const unsigned code = row * 100 + col;
            const char* syllable = source(code);
            if (syllable == nullptr || syllable[0] == '\0' || syllable[0] == '?') continue;
            g_index.bySyllable[syllable].push_back(static_cast<uint16_t>(code));
        }
    }
}

}  // namespace

const std::vector<uint16_t>& pinyinCodes(PinyinSource source, const std::string& letters) {
    if (source == nullptr || letters.empty()) return g_noCodes;
    if (g_index.source != source) buildIndex(source);
    std::string key(letters);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = g_index.bySyllable.find(key);
    return it == g_index.bySyllable.end() ? g_noCodes : it->second;
}

void pinyinIndexReset() {
    g_index.bySyllable.clear();
    g_index.source = nullptr;
}

std::string gb2312ToUtf8(unsigned code) {
    const unsigned row = code / 100, col = code % 100;
    if (row < 1 || row > kColumns || col < 1 || col > kColumns) return {};
    // One converter for the life of the process; the input method runs on
    // the user-interface thread only.
    static iconv_t cd = iconv_open("UTF-8", "GB2312");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        static bool warned = false;
        if (!warned) ZEL_LV_LOG_WARN("%s", "no GB2312 converter: pinyin candidates are unavailable");
        warned = true;
        return {};
    }
    char in[2] = {static_cast<char>(row + 0xA0), static_cast<char>(col + 0xA0)};
    char out[8];
    char* inp = in;
    char* outp = out;
    size_t inLeft = sizeof in, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) return {};
    return std::string(out, static_cast<size_t>(outp - out));
}

}  // namespace zel::lv::ime
