#pragma once
// The demo's recipe cell edit: a table bound to a recipe opens the cell
// editor on a record name, as a double tap on that cell does, and the text
// the editor confirms lands in the recipe variable.
#include <string>

namespace zel {
class IRuntime;
}

namespace demo {

// On the user-interface thread, with the recipe variable `recipe` declared
// and holding a record.
void showCellEdit(zel::IRuntime* runtime, const std::string& recipe);

}  // namespace demo
