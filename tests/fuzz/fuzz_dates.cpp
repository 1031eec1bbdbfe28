// Dates: time texts, patterns and compact dates of any value convert without
// overflow; the difference of two texts is antisymmetric.
#include <algorithm>
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "util/DateUtil.h"

using zel::util::DateUtil;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto f = zel_fuzz::fields(data, size, 4);
    const int64_t ab = DateUtil::diffInSeconds(f[0], f[1]);
    ZEL_FUZZ_CHECK(DateUtil::diffInSeconds(f[1], f[0]) == -ab);
    ZEL_FUZZ_CHECK(DateUtil::diffInSeconds(f[0], f[0]) == 0);
    // Patterns are the caller's: only ask strptime about short ones.
    if (f[2].size() < 64) DateUtil::parse(f[0], f[2]);
    DateUtil::getMsTimeStamp2(f[0], true);

    int v[4] = {};
    std::memcpy(v, f[3].data(), std::min(sizeof v, f[3].size()));
    const int date = v[0];
    const int next = DateUtil::nextDay(date), prev = DateUtil::prevDay(date);
    if (next && date >= 10101 && date <= 99991231 && date % 100 >= 1 && date % 100 <= 28 &&
        (date / 100) % 100 >= 1 && (date / 100) % 100 <= 12)
        ZEL_FUZZ_CHECK(DateUtil::prevDay(next) == date);
    (void)prev;
    int y = v[1] % 100000, m = v[2] % 1000, d = v[3] % 1000;
    DateUtil::addDays(y, m, d, v[0] % 1000000);
    DateUtil::getUnixTime(v[1] % 100000, v[2] % 1000, v[3] % 1000, v[0] % 1000, v[1] % 1000, v[2] % 1000);
    DateUtil::convert2HMS(v[0], v[1] & 1, v[1] & 2);
    return 0;
}
