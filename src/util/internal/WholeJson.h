#pragma once
// Reading a text that must be exactly one JSON value: strict JSON, nothing
// but blanks after it, nesting bounded. For texts from outside (packets,
// script lines), where a prefix that parses must not pass for the whole.
#include <string_view>

struct json_object;

namespace zel {
namespace util {
namespace internal {

// The value, or null when `text` is not one JSON value or nests deeper than
// `maxDepth`. The caller releases it (json_object_put).
json_object* parseWholeJson(std::string_view text, int maxDepth = 32);

}  // namespace internal
}  // namespace util
}  // namespace zel
