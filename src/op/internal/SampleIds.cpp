/*
 * Walks an id list once from left to right with one index that both helpers advance, building the
 * SQL text and the plain ids side by side. Results collect in locals and reach the caller only
 * after the whole string has parsed, so a failure halfway leaves the outputs empty.
 */
#include "op/internal/SampleIds.h"

#include <cctype>

#include "util/StringUtil.h"

namespace zel {
namespace op {
namespace internal {

namespace {

void skipBlanks(const std::string& s, size_t& i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
}

// One item at `i`: an integer or a quoted text; false when neither.
bool parseIdItem(const std::string& s, size_t& i, std::string& id, std::string& sql) {
    if (i < s.size() && s[i] == '\'') {
        ++i;
        id.clear();
        for (;;) {
            if (i >= s.size()) return false;
            // A doubled quote stands for one quote and a single one ends the item: 'a''b' gives
            // the id a'b.
            if (s[i] == '\'') {
                if (i + 1 < s.size() && s[i + 1] == '\'') {
                    id += '\'';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            id += s[i++];
        }
        sql = "'" + util::StringUtil::sqlEsc(id) + "'";
        return true;
    }
    const size_t start = i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    const size_t digits = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    // Catches a lone sign and also a missing item, as in "5,,7" or "5,".
    if (i == digits) return false;
    id = s.substr(start, i - start);
    sql = id;
    return true;
}

}  // namespace

bool parseSampleIds(const std::string& ids, std::string& sqlList, std::vector<std::string>* items) {
    sqlList.clear();
    if (items) items->clear();
    size_t i = 0;
    skipBlanks(ids, i);
    // Blanks alone count as an empty list, so success can come with an empty sqlList.
    if (i == ids.size()) return true;
    std::string list;
    std::vector<std::string> found;
    for (;;) {
        std::string id, sql;
        skipBlanks(ids, i);
        if (!parseIdItem(ids, i, id, sql)) return false;
        skipBlanks(ids, i);
        if (!list.empty()) list += ",";
        list += sql;
        found.push_back(id);
        if (i == ids.size()) break;
        // Rejects "5 7" and "5x", where something other than a comma follows the item.
        if (ids[i] != ',') return false;
        ++i;
    }
    sqlList = list;
    if (items) *items = found;
    return true;
}

}  // namespace internal
}  // namespace op
}  // namespace zel
