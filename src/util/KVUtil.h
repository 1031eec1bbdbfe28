#pragma once
// Key/value lists: the form in which settings, records and tool output are
// passed around. Keys need not be unique; every lookup takes the first pair
// whose key matches byte for byte.
#include <string>
#include <vector>

namespace zel {

namespace data {
class TTable;
}

struct KV_Str_Str {
    std::string key;
    std::string value;
};

namespace util {

class KVUtil {
public:
    static void push_back(std::vector<KV_Str_Str>& list, const std::string& key,
                          const std::string& value);
    // Declares keys: blanks are removed from `keyText`, which is split at ","
    // (empty pieces count); the i-th key gets the i-th piece of `valueText`
    // (blanks kept) or "" when there are fewer values. Appends; does not clear.
    static void build(std::vector<KV_Str_Str>& list, const std::string& keyText,
                      const std::string& valueText);
    // "" when no pair has the key.
    static std::string getVal(const std::vector<KV_Str_Str>& list, const std::string& key);
    // A settings flag: on for "1" and for the JSON boolean true (read as
    // "true"); off for anything else, "0", false and a missing key.
    static bool isOn(const std::vector<KV_Str_Str>& list, const std::string& key);
    // Changes the first matching pair; false (nothing appended) when none matches.
    static bool setVal(std::vector<KV_Str_Str>& list, const std::string& key,
                       const std::string& value);
    // All keys (true) or all values (false), in list order.
    static std::vector<std::string> getKVector(const std::vector<KV_Str_Str>& list, bool keys);
    // key + a + b + value + c for each pair (a "=", b = c = "'" gives k='v').
    static std::vector<std::string> getKVector(const std::vector<KV_Str_Str>& list,
                                               const std::string& a, const std::string& b,
                                               const std::string& c);
    // One pair per column of `row`: the column name with the row's cell
    // text ("" for a column beyond the row's cells). Empty for an index
    // that does not name a row.
    static std::vector<KV_Str_Str> buildFromRow(data::TTable& table, int row);

    // --- the configuration store: table S_CFG of the default database (UtilCfg.cpp) ---
    // The stored text of `key` when exactly one row holds it; otherwise (no
    // row, no default database) `defaultValue`.
    static std::string getVal(const std::string& key, const std::string& defaultValue);
    // Inserts the key or replaces its value. The outcome is not returned: a
    // failed write leaves the table as it was and logs the key (never the
    // value, which may be text a user typed).
    static void setVal(const std::string& key, const std::string& value);
};

}  // namespace util
}  // namespace zel
