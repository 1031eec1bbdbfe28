/*
 * Works on lists of string pairs by plain linear scans, so order and duplicates matter and each
 * lookup costs time in proportion to the list. build() and buildFromRow() make lists by position,
 * pairing the i-th name with the i-th value and filling gaps with empty text. isOn() rests on
 * getVal(), and setVal() stops at the same first match, so a value just set is the one read back.
 * No state is kept between calls.
 */
#include "util/KVUtil.h"

#include <algorithm>

#include "type/TTable.h"
#include "util/StringUtil.h"

namespace zel {
namespace util {

void KVUtil::push_back(std::vector<KV_Str_Str>& list, const std::string& key,
                       const std::string& value) {
    list.push_back(KV_Str_Str{key, value});
}

void KVUtil::build(std::vector<KV_Str_Str>& list, const std::string& keyText,
                   const std::string& valueText) {
    std::string keysNoBlank(keyText);
    // Only the space character goes; a tab or line break stays part of the key.
    keysNoBlank.erase(std::remove(keysNoBlank.begin(), keysNoBlank.end(), ' '), keysNoBlank.end());
    std::vector<std::string> keys;
    std::vector<std::string> values;
    StringUtil::split(keysNoBlank, ",", keys);
    StringUtil::split(valueText, ",", values);
    list.reserve(list.size() + keys.size());
    // The keys set the length: "a, b,c" with "1, 2" gives a="1", b=" 2" and c="", while surplus
    // values are dropped.
    for (std::size_t i = 0; i < keys.size(); ++i)
        list.push_back(KV_Str_Str{keys[i], i < values.size() ? values[i] : std::string()});
}

std::string KVUtil::getVal(const std::vector<KV_Str_Str>& list, const std::string& key) {
    for (const auto& kv : list)
        if (kv.key == key) return kv.value;
    return std::string();
}

bool KVUtil::isOn(const std::vector<KV_Str_Str>& list, const std::string& key) {
    const std::string v = getVal(list, key);
    // The match is exact, so "TRUE" or " 1" counts as off.
    return v == "1" || v == "true";
}

bool KVUtil::setVal(std::vector<KV_Str_Str>& list, const std::string& key, const std::string& value) {
    for (auto& kv : list) {
        if (kv.key == key) {
            kv.value = value;
            // Later pairs with the same key keep their old value.
            return true;
        }
    }
    return false;
}

std::vector<std::string> KVUtil::getKVector(const std::vector<KV_Str_Str>& list, bool keys) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const auto& kv : list) out.push_back(keys ? kv.key : kv.value);
    return out;
}

std::vector<std::string> KVUtil::getKVector(const std::vector<KV_Str_Str>& list, const std::string& a,
                                            const std::string& b, const std::string& c) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const auto& kv : list) out.push_back(kv.key + a + b + kv.value + c);
    return out;
}

std::vector<KV_Str_Str> KVUtil::buildFromRow(data::TTable& table, int row) {
    std::vector<KV_Str_Str> out;
    if (row < 0 || row >= table.size()) return out;
    const std::vector<std::string> names = table.getColumnNames();
    const std::vector<std::string> cells = table.getRow(row);
    out.reserve(names.size());
    // Cells beyond the last column name are left out.
    for (std::size_t c = 0; c < names.size(); ++c)
        out.push_back(KV_Str_Str{names[c], c < cells.size() ? cells[c] : std::string()});
    return out;
}

}  // namespace util
}  // namespace zel
