#pragma once
// The picture of a history trend in browse mode, for --pages: a trend over
// a sample file the demo writes itself, its latest window shown and the red
// status label saying that the window before it is still loading.
#include <string>

namespace demo {

// Writes DIR/<name>.png when --pages DIR was given; the sample definition
// and its file are removed again. User-interface thread.
void writeBrowseShot(const std::string& name);

}  // namespace demo
