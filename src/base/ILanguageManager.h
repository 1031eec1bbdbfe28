#pragma once
// The language manager as the rest of the core sees it.
#include <string>

namespace zel {

class ILanguageManager {
public:
    virtual ~ILanguageManager() = default;
    // Text of a translation key (the Chinese source text) in the current language.
    virtual std::string getTag(const std::string& key) = 0;
};

}  // namespace zel
