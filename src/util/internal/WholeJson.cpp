/*
 * Parses one value with json-c, then checks separately that only blanks follow it before handing
 * the object to the caller.
 */
#include "util/internal/WholeJson.h"

#include <json-c/json.h>

#include <climits>

namespace zel {
namespace util {
namespace internal {

json_object* parseWholeJson(std::string_view text, int maxDepth) {
    // The tokener takes the length as an int.
    if (text.size() > static_cast<size_t>(INT_MAX)) return nullptr;
    json_tokener* tok = json_tokener_new_ex(maxDepth);
    if (!tok) return nullptr;
    // Strict mode alone would reject trailing characters; allowing them leaves that decision to
    // the blank-skipping loop below.
    json_tokener_set_flags(tok, JSON_TOKENER_STRICT | JSON_TOKENER_ALLOW_TRAILING_CHARS);
    json_object* root = json_tokener_parse_ex(tok, text.data(), static_cast<int>(text.size()));
    const bool done = json_tokener_get_error(tok) == json_tokener_success;
    size_t end = json_tokener_get_parse_end(tok);
    json_tokener_free(tok);
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (done && end < text.size() && blank(text[end])) ++end;
    // For "{} x" the scan stops at 3 of 4, so the parsed object is released.
    if (!done || end != text.size()) {
        json_object_put(root);
        return nullptr;
    }
    return root;
}

}  // namespace internal
}  // namespace util
}  // namespace zel
