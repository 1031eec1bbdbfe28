#pragma once
// The language manager as the rest of the core sees it: translations of the
// system's and the project's texts, by source text (the tag) and locale.
// A text meant for translation is written _L("source text").
#include <string>

namespace zel {

class ILanguageManager {
public:
    virtual ~ILanguageManager() = default;
    virtual bool addTag(const std::string& tag) = 0;
    // Registers a locale with its default font name; false when it is known.
    virtual bool addLocale(const std::string& locale, const std::string& font) = 0;
    // Stores the translation of `tag` in `locale`; the first one stored wins.
    virtual bool setTagLocale(const std::string& tag, const std::string& locale, const std::string& trans,
                              const std::string& font) = 0;
    virtual bool hasTag(const std::string& tag) = 0;
    // getLocaleTag(text, "").
    virtual std::string getTag(const std::string& text) = 0;
    // A marker text _L("...") in `locale` (the current language when empty):
    // its translation, or its key when there is none; any other text as it is.
    virtual std::string getLocaleTag(const std::string& text, const std::string& locale) = 0;
};

}  // namespace zel
