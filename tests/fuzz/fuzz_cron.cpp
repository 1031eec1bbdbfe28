// Cron expressions: any text gives 0 or 1, never more work than its length.
#include "fuzz/FuzzSupport.h"
#include "util/CrontabUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string expr(reinterpret_cast<const char*>(data), size);
    const int r = zel::util::CrontabUtil::cronExpressParse(expr);
    ZEL_FUZZ_CHECK(r == 0 || r == 1);
    if (expr.size() > 255) ZEL_FUZZ_CHECK(r == 1);
    return 0;
}
