#pragma once
// Settings rules shared by the byte ports.
#include <vector>

#include "base/UARTBase.h"
#include "util/KVUtil.h"

namespace zel {
namespace base {
namespace internal {

// The rules from the frame mode "m" on: "m", "d", "g" (serial only), "h",
// "t", "l", "f", "c". `serial`: the head is upper-cased, "{LEN}" in it asks
// for a length byte, and the gap is read. Fills `c`; false, with a log line,
// at the first rule broken.
bool readFraming(const std::vector<KV_Str_Str>& kv, bool serial, UARTBase::Settings& c);

}  // namespace internal
}  // namespace base
}  // namespace zel
