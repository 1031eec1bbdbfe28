#include "util/internal/DateLanguage.h"

#include <atomic>

#include "base/ILanguageManager.h"

namespace zel {
namespace util {
namespace internal {

namespace {
using LanguageFn = std::string (*)();
using ManagerFn = ILanguageManager* (*)();
std::atomic<LanguageFn> g_language{nullptr};
std::atomic<ManagerFn> g_manager{nullptr};
}  // namespace

void DateLanguage::install(const DateLanguageHooks& hooks) {
    g_language.store(hooks.language);
    g_manager.store(hooks.manager);
}

std::string DateLanguage::language() {
    LanguageFn fn = g_language.load();
    return fn ? fn() : std::string("zh_CN");
}

std::string DateLanguage::tag(const std::string& key) {
    ManagerFn fn = g_manager.load();
    ILanguageManager* mgr = fn ? fn() : nullptr;
    return mgr ? mgr->getTag(key) : key;
}

}  // namespace internal
}  // namespace util
}  // namespace zel
