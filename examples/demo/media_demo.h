#pragma once
// The demo's step with the media widget.

namespace zel {
class IVarManager;
}

// A media widget with a two-entry play list: the player reports the end of
// each medium and the command variable's values are printed. True when the
// first end went on to the second entry and the second stayed stopped.
bool showMediaWidget(zel::IVarManager* vars);
