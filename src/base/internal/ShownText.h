#pragma once
// A text as the panel shows it now. Texts meant for translation are kept in
// their marker form _L("...") and read through the runtime's language
// manager (the key itself when there is none); other texts show as they
// are. For texts put together from a translated part and data (a name, a
// size), which a widget cannot translate as a whole.
#include <string>

namespace zel {

class IRuntime;

namespace base {
namespace internal {

std::string shownText(IRuntime* runtime, const std::string& text);

}  // namespace internal
}  // namespace base
}  // namespace zel
