#pragma once
// The demo's browse-mode step.
#include <functional>

namespace zel {
class IRuntime;
}

namespace demo {

// A history trend over sampling definition 1 (its file written by the
// sampling task) enters browse mode with windows of 20 points one period
// apart; once the window is shown and its neighbours are loaded it prints
// the window, zooms in on it, leaves browse mode and calls `done`.
// User-interface thread.
void startBrowse(zel::IRuntime* runtime, std::function<void()> done);
// True once the step has finished (or could not start).
bool browseDone();

}  // namespace demo
