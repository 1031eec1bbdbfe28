#pragma once
// The two runtime reads of StringUtil::formatDate, behind one hook so the
// string helpers do not depend on the runtime.
//
// Until the runtime installs its own hooks, the current language is "zh_CN"
// and weekday keys come back unchanged. The runtime wiring is expected to do:
//     DateLanguage::install({
//         [] { return getRuntime()->getLanguage(); },
//         [] { return getRuntime()->getILanguageMgr(); }});
// Tests install a fake the same way and call install({}) to restore the
// defaults. Hooks are plain function pointers read atomically, so installing
// while another thread formats a date is safe.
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
