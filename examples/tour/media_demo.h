#pragma once
// The demo's step with the media widget.

#include <functional>

namespace zel {
class IVarManager;
}

// A media widget on the active page with a two-entry play list of the
// demo's own clip (written here), its sound going to the board's player
// sink; the command variable's values are printed. `done` runs on the
// user-interface thread once the list has played through; the clip then
// goes round silently until endMediaWidget.
void showMediaWidget(zel::IVarManager* vars, std::function<void()> done);
// The list has played through.
bool mediaWidgetDone();
// Removes the widget. True when the first end went on to the second entry
// and the second stayed stopped.
bool endMediaWidget();
