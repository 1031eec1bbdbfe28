#pragma once
// The two runtime reads of StringUtil::formatDate, behind one hook so the
// string helpers do not depend on the runtime.
//
// Until the runtime exists, the current language is "zh_CN" and weekday
// keys come back unchanged. The runtime installs hooks reading its
// "$language" and its language manager while it lives, and restores the
// defaults when it is destroyed. Tests install a fake the same way and call
// install({}) to restore the defaults. Hooks are plain function pointers
// read atomically, so installing while another thread formats a date is safe.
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
    // The manager's text for `key`, or `key` itself when there is no manager.
    static std::string tag(const std::string& key);
};

}  // namespace internal
}  // namespace util
}  // namespace zel
