// Internal: the pinyin candidates of the input method, reachable by the
// benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lvgl.h"

namespace zel::lv::ime {

// Whether `obj` is one of the shared input method's two button areas.
bool isImeArea(const lv_obj_t* obj);

// The syllable of a GB2312 code (row * 100 + column): upper case, "?" for
// none.
using PinyinSource = const char* (*)(unsigned code);

// The codes whose syllable equals `letters` (any case): level 1 first, then
// level 2, each in code order. The syllable index is built from `source` on
// the first call and again when the source changes. Empty for no match or
// a null source.
const std::vector<uint16_t>& pinyinCodes(PinyinSource source, const std::string& letters);
// Drops the index, so the next lookup builds it again.
void pinyinIndexReset();
// The UTF-8 text of one GB2312 code; empty when the code names no
// character.
std::string gb2312ToUtf8(unsigned code);

}  // namespace zel::lv::ime
