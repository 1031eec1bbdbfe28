#pragma once
// The picture of a recipe cell being edited, for --pages: a recipe table on
// a white sheet with the cell editor open on a record name, its input
// method up.
#include <string>

namespace zel {
class IRuntime;
}

namespace demo {

// Writes DIR/cell-editor.png when --pages DIR was given; the recipe
// `recipe` is left as it was. User-interface thread.
void writeCellEditShot(zel::IRuntime* runtime, const std::string& recipe);

}  // namespace demo
