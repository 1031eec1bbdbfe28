// Key/value lists: building from key and value texts, reading and changing
// values, the key and value vectors.
#include "fuzz/FuzzSupport.h"
#include "util/KVUtil.h"

using namespace zel::util;
using zel::KV_Str_Str;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto f = zel_fuzz::fields(data, size, 5);
    std::vector<KV_Str_Str> list;
    KVUtil::build(list, f[0], f[1]);
    const std::vector<std::string> keys = KVUtil::getKVector(list, true);
    const std::vector<std::string> values = KVUtil::getKVector(list, false);
    ZEL_FUZZ_CHECK(keys.size() == list.size() && values.size() == list.size());
    for (const std::string& k : keys) {
        // Keys carry no blanks; the first pair of a key answers for it.
        ZEL_FUZZ_CHECK(k.find(' ') == std::string::npos);
    }
    if (!list.empty()) {
        const std::string key = list.front().key;
        ZEL_FUZZ_CHECK(KVUtil::setVal(list, key, f[2]));
        ZEL_FUZZ_CHECK(KVUtil::getVal(list, key) == f[2]);
    }
    const size_t before = list.size();
    if (KVUtil::getVal(list, f[3]).empty() && !KVUtil::setVal(list, f[3], f[4])) {
        ZEL_FUZZ_CHECK(list.size() == before);
    }
    KVUtil::push_back(list, f[3], f[4]);
    ZEL_FUZZ_CHECK(list.size() == before + 1);
    const auto joined = KVUtil::getKVector(list, "=", "'", "'");
    ZEL_FUZZ_CHECK(joined.size() == list.size());
    return 0;
}
