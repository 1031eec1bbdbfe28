#pragma once
// The two runtime reads of StringUtil::formatDate, behind one hook so the
// string helpers do not depend on the runtime.
//
// Until the runtime exists, the current language is "zh_CN" and a weekday
// key _L("...") shows its source text. The runtime installs hooks reading its
// "$language" and its language manager while it lives, and restores the
// defaults when it is destroyed. Tests install a fake the same way and call
// install({}) to restore the defaults. Installing waits for the calls in
// progress on other threads, so once install() returns nothing uses the
// hooks (or the manager they answered) any more: the runtime may delete its
// language manager right after. Hooks must not install hooks themselves.
#include <string>

namespace zel {
class ILanguageManager;

namespace util {
namespace internal {

struct DateLanguageHooks {
    std::string (*language)() = nullptr;        // current language code
    ILanguageManager* (*manager)() = nullptr;   // may return null
};

class DateLanguage {
public:
    // Null members fall back to the defaults.
    static void install(const DateLanguageHooks& hooks);
    static std::string language();
    // The manager's text for the marker text `key`, or the source text inside
    // the marker when there is no manager.
    static std::string tag(const std::string& key);
};

}  // namespace internal
}  // namespace util
}  // namespace zel
