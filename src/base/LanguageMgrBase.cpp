/*
 * Turns marker texts into translations through a map from tag to locale to reading. Loading the
 * library installs a factory for this class, and the constructor fills the maps through load(),
 * whose order matters because the insert methods never replace an entry. Lookups then read the
 * maps under a shared lock, while addLocale() and setTagLocale() each take the exclusive one.
 */
#include "base/LanguageMgrBase.h"

#include <mutex>

#include "base/IRuntime.h"
#include "base/internal/BuiltinDictionary.h"
#include "base/internal/Wiring.h"
#include "db/DBMgr.h"
#include "type/TTable.h"
#include "util/Debug.h"
#include "util/internal/LanguageMarker.h"

namespace zel {

namespace {

ILanguageManager* makeLanguageMgrBase(IRuntime* runtime) { return new LanguageMgrBase(runtime); }

// The runtime builds its language manager through the wiring unit; from the
// moment the library is loaded that is this one.
const bool kLanguageFactoryInstalled =
    (base::internal::Wiring::installLanguageManagerFactory(&makeLanguageMgrBase), true);

}  // namespace

LanguageMgrBase::LanguageMgrBase(IRuntime* runtime) : runtime_(runtime) {
    (void)kLanguageFactoryInstalled;
    load();
}

void LanguageMgrBase::load() {
    db::IDatabase* db = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    if (!db) {
        ZLOG(2, "language: no default database (%s); only the built-in translations are loaded",
             db::DBMgr::kDefaultDb);
    } else {
        // Read for the project's sake (it may list its tags); nothing is kept.
        data::TTable tags("", "", "");
        db->query("SELECT TAG FROM S_TAGS", &tags);
        for (int r = 0; r < tags.size(); ++r) (void)tags.getValue(r, 0);

        data::TTable langs("", "", "");
        db->query("SELECT LANGAUGE, FONT FROM S_LANGUAGES", &langs);
        for (int r = 0; r < langs.size(); ++r) addLocale(langs.getValue(r, 0), langs.getValue(r, 1));
    }
    // The built-in readings' locales, whether or not the database has them.
    addLocale("en_US", "");
    addLocale("es_ES", "");
    // Locales must be registered by now, because setTagLocale() drops the translation of a new tag
    // whose locale is unknown.
    if (db) {
        data::TTable rows("", "", "");
        db->query("SELECT LANGAUGE, TAG, TRANS, FONT FROM S_I18N ", &rows);
        // The query gives locale before tag, so columns 0 and 1 swap places in the call.
        for (int r = 0; r < rows.size(); ++r)
            setTagLocale(rows.getValue(r, 1), rows.getValue(r, 0), rows.getValue(r, 2), rows.getValue(r, 3));
    }
    const base::internal::DictionaryRow* row = base::internal::BuiltinDictionary::rows();
    const size_t n = base::internal::BuiltinDictionary::size();
    // These come last: a database reading of a key for en_US stays, and the built-in row for es_ES
    // still fills a gap.
    for (size_t i = 0; i < n; ++i) setTagLocale(row[i].key, row[i].locale, row[i].trans, "");
}

bool LanguageMgrBase::addTag(const std::string&) { return true; }

bool LanguageMgrBase::addLocale(const std::string& locale, const std::string& font) {
    std::unique_lock<std::shared_mutex> lk(mtx_);
    return locales_.emplace(locale, font).second;
}

bool LanguageMgrBase::setTagLocale(const std::string& tag, const std::string& locale, const std::string& trans,
                                   const std::string& font) {
    std::unique_lock<std::shared_mutex> lk(mtx_);
    auto it = tags_.find(tag);
    if (it == tags_.end()) {
        // The tag is created even when its locale is unknown, so hasTag() finds it; repeating the
        // same call then takes the other branch and stores the translation.
        auto& readings = tags_[tag];
        if (locales_.count(locale)) readings.emplace(locale, LocaleTag{trans, font});
    } else {
        it->second.emplace(locale, LocaleTag{trans, font});  // the first one stays
    }
    return true;
}

bool LanguageMgrBase::hasTag(const std::string& tag) {
    std::shared_lock<std::shared_mutex> lk(mtx_);
    return tags_.count(tag) != 0;
}

std::string LanguageMgrBase::getTag(const std::string& text) { return getLocaleTag(text, std::string()); }

std::string LanguageMgrBase::getLocaleTag(const std::string& text, const std::string& locale) {
    std::string key;
    if (!util::internal::markerKey(text, key)) return text;
    // The runtime is asked before the lock is taken, so its code does not run while mtx_ is held.
    // With neither locale nor runtime the language is empty.
    const std::string language = !locale.empty() ? locale : runtime_ ? runtime_->getLanguage() : std::string();
    std::shared_lock<std::shared_mutex> lk(mtx_);
    auto tag = tags_.find(key);
    // An unknown tag, like one without a reading in this language, gives the bare key instead of
    // the marker text.
    if (tag == tags_.end()) return key;
    auto reading = tag->second.find(language);
    return reading == tag->second.end() ? key : reading->second.trans;
}

std::string localeLaungauge(const std::string& text) { return "_L(" + text + ")"; }

}  // namespace zel
