/*
 * Reads values out of JSON text with json-c and joins key/value rows into array text. Each reader
 * parses the whole text, copies member values into strings, then drops its one reference on the
 * root, which frees the tree. Members fetched from the tree are borrowed, so they are not released
 * themselves and must not be used after that.
 */
#include <json-c/json.h>

#include "util/Debug.h"
#include "util/StringUtil.h"
#include "util/Util.h"

namespace zel {
namespace util {

namespace {

// Parses `json`; on a syntax error logs (when asked) and returns false.
// `root` may be null on success: the text was JSON null.
bool parse(const std::string& json, json_object*& root, bool logError) {
    enum json_tokener_error err = json_tokener_success;
    root = json_tokener_parse_verbose(json.c_str(), &err);
    if (err != json_tokener_success) {
        if (logError) ZLOG(2, "json_tokener_parse fail:%d", static_cast<int>(err));
        json_object_put(root);
        root = nullptr;
        return false;
    }
    return true;
}

// Filled-mode text of a member: booleans "true"/"false", null "".
std::string filledText(json_object* v) {
    if (!v) return std::string();
    // Passing the length keeps a string that holds a zero byte whole.
    if (json_object_is_type(v, json_type_string))
        return std::string(json_object_get_string(v), static_cast<std::size_t>(json_object_get_string_len(v)));
    // Numbers, booleans and nested values come back as their JSON text. That text belongs to v, so
    // it is copied on return.
    const char* s = json_object_get_string(v);
    return s ? s : std::string();
}

}  // namespace

std::string Util::getValFromJsonc(const std::string& json, const std::string& key) {
    json_object* root = nullptr;
    if (!parse(json, root, true)) return std::string();
    std::string out;
    json_object* v = nullptr;
    if (root && json_object_is_type(root, json_type_object) &&
        json_object_object_get_ex(root, key.c_str(), &v))
        out = filledText(v);
    json_object_put(root);
    return out;
}

bool Util::getValsFromJsonc(const std::string& json, std::vector<KV_Str_Str>& list) {
    if (json.empty()) return false;
    json_object* root = nullptr;
    if (!parse(json, root, true)) return false;
    const bool isObject = root && json_object_is_type(root, json_type_object);
    // A non-empty list is a request: its keys are looked up and each value is overwritten, with ""
    // for an absent key. An empty list collects the members found, skipping nulls. For
    // {"a":true,"b":null}, asking for a and c gives "true" and "", while an empty list gets just a
    // = "1".
    if (!list.empty()) {
        for (auto& kv : list) {
            json_object* v = nullptr;
            kv.value = isObject && json_object_object_get_ex(root, kv.key.c_str(), &v)
                           ? filledText(v)
                           : std::string();
        }
    } else if (isObject) {
        json_object_object_foreach(root, key, v) {
            if (!v) continue;
            std::string text;
            if (json_object_is_type(v, json_type_boolean))
                text = json_object_get_boolean(v) ? "1" : "0";
            else
                text = filledText(v);
            list.push_back(KV_Str_Str{key, std::move(text)});
        }
    }
    json_object_put(root);
    return true;
}

int Util::getArrayFromJsonc(const std::string& json, std::vector<std::vector<KV_Str_Str>>& rows) {
    if (json.empty()) return 0;
    json_object* root = nullptr;
    if (!parse(json, root, false)) return 0;
    if (!root) return 1;  // JSON null: an empty array
    if (!json_object_is_type(root, json_type_array)) {
        json_object_put(root);
        return 0;
    }
    const std::size_t n = json_object_array_length(root);
    for (std::size_t i = 0; i < n; ++i) {
        json_object* item = json_object_array_get_idx(root, i);
        // A skipped item leaves no row, so row numbers can differ from array indexes:
        // [1,{"a":null}] adds one row, a = "".
        if (!item || !json_object_is_type(item, json_type_object)) continue;
        std::vector<KV_Str_Str> row;
        json_object_object_foreach(item, key, v) row.push_back(KV_Str_Str{key, filledText(v)});
        rows.push_back(std::move(row));
    }
    json_object_put(root);
    return 1;
}

bool Util::convertArrayToJson(const std::vector<std::vector<KV_Str_Str>>& rows, std::string& out) {
    if (rows.empty()) return false;
    // Appends to whatever out already holds; with no rows, out stays untouched.
    out += '[';
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i) out += ',';
        out += StringUtil::vectorToJsonc(rows[i]);
    }
    out += ']';
    return true;
}

}  // namespace util
}  // namespace zel
