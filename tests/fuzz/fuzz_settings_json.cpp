// Settings JSON: the readers take any text, declared keys stay declared, and
// what the writer makes of the pairs reads back as the same pairs.
#include <map>

#include "fuzz/FuzzSupport.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"
#include "util/Util.h"

using namespace zel::util;
using zel::KV_Str_Str;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string json(reinterpret_cast<const char*>(data), size);

    std::vector<KV_Str_Str> declared;
    KVUtil::build(declared, "p,b,s,r,o,m,h,t,d,l,f,c,e", "");
    const size_t keys = declared.size();
    Util::getValsFromJsonc(json, declared);
    ZEL_FUZZ_CHECK(declared.size() == keys);
    Util::getValFromJsonc(json, "p");
    std::vector<std::vector<KV_Str_Str>> rows;
    if (Util::getArrayFromJsonc(json, rows) == 1 && !rows.empty()) {
        std::string out;
        ZEL_FUZZ_CHECK(Util::convertArrayToJson(rows, out));
        std::vector<std::vector<KV_Str_Str>> back;
        ZEL_FUZZ_CHECK(Util::getArrayFromJsonc(out, back) == 1);
    }

    std::vector<KV_Str_Str> all;
    if (!Util::getValsFromJsonc(json, all)) return 0;
    std::map<std::string, std::string> map;
    for (const auto& kv : all)
        if (kv.key.find('\0') == std::string::npos) map[kv.key] = kv.value;
    const std::string written = StringUtil::mapToJson(map);
    std::vector<KV_Str_Str> back;
    ZEL_FUZZ_CHECK(Util::getValsFromJsonc(written, back) || map.empty());
    for (const auto& [key, value] : map) {
        // Marked numbers and object or array texts are written as JSON
        // values of their own; plain texts come back as they were.
        if (StringUtil::startWith(value, "_I_") || value.size() >= 2) {
            const char f = value.front(), b = value.back();
            if (StringUtil::startWith(value, "_I_") || (f == '{' && b == '}') || (f == '[' && b == ']')) continue;
        }
        ZEL_FUZZ_CHECK(KVUtil::getVal(back, key) == value);
    }
    return 0;
}
