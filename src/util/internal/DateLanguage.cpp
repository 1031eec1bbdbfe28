#include "util/internal/DateLanguage.h"

#include <mutex>
#include <shared_mutex>

#include "base/ILanguageManager.h"
#include "util/internal/LanguageMarker.h"

namespace zel {
namespace util {
namespace internal {

namespace {
// Readers hold it across the hook and the manager call, so install() cannot
// return (and the manager be deleted) while one is in progress.
std::shared_mutex g_mtx;
DateLanguageHooks g_hooks;
}  // namespace

void DateLanguage::install(const DateLanguageHooks& hooks) {
    std::unique_lock<std::shared_mutex> lk(g_mtx);
    g_hooks = hooks;
}

std::string DateLanguage::language() {
    std::shared_lock<std::shared_mutex> lk(g_mtx);
    return g_hooks.language ? g_hooks.language() : std::string("zh_CN");
}

std::string DateLanguage::tag(const std::string& key) {
    std::shared_lock<std::shared_mutex> lk(g_mtx);
    ILanguageManager* mgr = g_hooks.manager ? g_hooks.manager() : nullptr;
    return mgr ? mgr->getTag(key) : untranslated(key);
}

}  // namespace internal
}  // namespace util
}  // namespace zel
