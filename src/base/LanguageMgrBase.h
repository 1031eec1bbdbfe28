#pragma once
// The language manager: translations of texts written _L("source text"),
// by source text (the tag) and locale, loaded once when it is made from the
// project's default database (S_LANGUAGES, S_I18N) and then the built-in
// dictionary of the system's own texts; the first translation stored for a
// tag and locale wins, so a project's row beats the built-in one.
//
// The current language is read from the runtime ("$language") on every
// call. Safe from any thread: lookups share a lock, additions take it alone.
#include <map>
#include <shared_mutex>
#include <string>

#include "base/ILanguageManager.h"

namespace zel {

class IRuntime;

// One translation of one tag for one locale. The font name is kept, not used.
struct LocaleTag {
    std::string trans;
    std::string font;
};

class LanguageMgrBase : public ILanguageManager {
public:
    // Loads the default database's locales and translations, registers
    // "en_US" and "es_ES", then loads the built-in dictionary. Without a
    // default database it logs a warning and loads the built-ins only.
    explicit LanguageMgrBase(IRuntime* runtime);
    ~LanguageMgrBase() override = default;
    LanguageMgrBase(const LanguageMgrBase&) = delete;
    LanguageMgrBase& operator=(const LanguageMgrBase&) = delete;

    // Does nothing; true.
    bool addTag(const std::string& tag) override;
    // False (and nothing changes) when `locale` is registered already.
    bool addLocale(const std::string& locale, const std::string& font) override;
    // True. A new tag gets the translation only when `locale` is registered
    // (otherwise it is added without one); a known tag gets it for any
    // locale it has none for yet.
    bool setTagLocale(const std::string& tag, const std::string& locale, const std::string& trans,
                      const std::string& font) override;
    // True for a known tag, with or without translations.
    bool hasTag(const std::string& tag) override;
    std::string getTag(const std::string& text) override;
    std::string getLocaleTag(const std::string& text, const std::string& locale) override;

private:
    void load();

    IRuntime* runtime_;
    std::shared_mutex mtx_;
    std::map<std::string, std::map<std::string, LocaleTag>> tags_;
    std::map<std::string, std::string> locales_;  // locale -> its font name
};

// "_L(" + text + ")": the marker form of a source text given with its quotes.
std::string localeLaungauge(const std::string& text);

}  // namespace zel
