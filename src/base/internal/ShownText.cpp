/*
 * Looks the text up anew on each call, through the runtime's language manager, or through the
 * untranslated form when the runtime or its manager is null.
 */
#include "base/internal/ShownText.h"

#include "base/ILanguageManager.h"
#include "base/IRuntime.h"
#include "util/internal/LanguageMarker.h"

namespace zel {
namespace base {
namespace internal {

std::string shownText(IRuntime* runtime, const std::string& text) {
    ILanguageManager* lang = runtime ? runtime->getILanguageMgr() : nullptr;
    return lang ? lang->getTag(text) : util::internal::untranslated(text);
}

}  // namespace internal
}  // namespace base
}  // namespace zel
