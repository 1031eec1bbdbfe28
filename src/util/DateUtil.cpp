#include "util/DateUtil.h"

#include "util/internal/ClockSource.h"

namespace zel {
namespace util {

uint64_t DateUtil::getMsTimeStamp() {
    return static_cast<uint64_t>(internal::ClockSource::monoNowNs() / 1000000);
}

uint64_t DateUtil::getMsTimeStamp2() {
    return static_cast<uint64_t>(internal::ClockSource::wallNowNs() / 1000000);
}

}  // namespace util
}  // namespace zel
