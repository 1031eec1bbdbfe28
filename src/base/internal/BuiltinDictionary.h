#pragma once
// The readings of the system's own texts in English and Spanish, loaded by
// the language manager after the project's translations (which therefore
// win). Rows in load order; for a key and locale that occurs twice only the
// first row counts.
#include <cstddef>

namespace zel {
namespace base {
namespace internal {

struct DictionaryRow {
    const char* key;     // the Chinese source text, as written inside _L("...")
    const char* locale;  // "en_US" or "es_ES"
    const char* trans;
};

class BuiltinDictionary {
public:
    static const DictionaryRow* rows();
    static size_t size();
};

}  // namespace internal
}  // namespace base
}  // namespace zel
