#pragma once
// The fake service's JSON helpers, shared by its parts.
#include <json-c/json.h>

#include <string>

namespace zel {
namespace sysfake {

// The object's compact text, slashes unescaped.
inline std::string plainJson(json_object* obj) {
    size_t len = 0;
    const char* s = json_object_to_json_string_length(obj, JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE,
                                                      &len);
    return s ? std::string(s, len) : std::string();
}

// A string member's bytes; "" when it is missing or no string.
inline std::string stringMember(json_object* obj, const char* key) {
    json_object* v = nullptr;
    if (!obj || !json_object_object_get_ex(obj, key, &v) || !json_object_is_type(v, json_type_string))
        return std::string();
    return std::string(json_object_get_string(v), static_cast<size_t>(json_object_get_string_len(v)));
}

}  // namespace sysfake
}  // namespace zel
