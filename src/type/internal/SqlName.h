#pragma once
// Table and column names in the statements that the table variables build.
// Names come from project settings and recipe definitions, so they are
// treated as outside text: a plain name ([A-Za-z0-9_]+) is written as it is,
// which keeps the statements readable and identical to the ones other code
// compares against; anything else is double-quoted with inner quotes doubled,
// so it can only ever name something, never add SQL of its own.
#include <string>

namespace zel {
namespace data {
namespace internal {

inline bool isPlainSqlName(const std::string& name) {
    if (name.empty()) return false;
    for (char ch : name) {
        const bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
        if (!ok) return false;
    }
    return true;
}

// Always double-quoted, inner quotes doubled.
inline std::string quotedSqlName(const std::string& name) {
    std::string out = "\"";
    for (char ch : name) {
        if (ch == '"') out.push_back('"');
        out.push_back(ch);
    }
    out.push_back('"');
    return out;
}

// An empty name stays empty: there is nothing to name, and the statement
// fails as it would have anyway.
inline std::string sqlName(const std::string& name) {
    if (name.empty() || isPlainSqlName(name)) return name;
    return quotedSqlName(name);
}

}  // namespace internal
}  // namespace data
}  // namespace zel
