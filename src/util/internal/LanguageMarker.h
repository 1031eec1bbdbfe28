#pragma once
// The translation marker _L("...") around a source text.
#include <string>

namespace zel {
namespace util {
namespace internal {

// True when `text` has the marker form: more than 6 bytes, "_L(" first and
// ")" last. Then `key` is the text without its first 4 and last 2 bytes
// (the marker and the two quotes around the source text).
inline bool markerKey(const std::string& text, std::string& key) {
    if (text.size() <= 6 || text.compare(0, 3, "_L(") != 0 || text.back() != ')') return false;
    key.assign(text, 4, text.size() - 6);
    return true;
}

// `text` as shown without translations: the key of a marker text, any
// other text unchanged.
inline std::string untranslated(const std::string& text) {
    std::string key;
    return markerKey(text, key) ? key : text;
}

}  // namespace internal
}  // namespace util
}  // namespace zel
