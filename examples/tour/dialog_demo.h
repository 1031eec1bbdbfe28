#pragma once
// The demo's dialog steps: a confirm box answered by a click on its OK
// button, a file dialog over a folder with entries it cannot open, a
// countdown progress box driven by the real "$time" ticks, a
// progress worker whose job reports three steps, and the login and logout
// boxes answered from code; and the texts of the message boxes shown so far.
#include <functional>
#include <string>
#include <vector>

namespace zel {
class HmiAppBase;
}

namespace demo {

// From now on the message boxes that appear are recorded, then closed with
// their Close button as a user would (a timer of the graphics layer looks
// at the screen). User-interface thread.
void watchMessages();
// While held, the watcher leaves the boxes alone (neither recorded nor
// closed): a step that waits for a box to go by itself, such as a copy's
// progress box whose Close cancels the copy, holds it meanwhile; boxes
// still open at the release are handled then. User-interface thread.
void holdMessageWatch(bool held);
// Their texts in the order they appeared. Any thread.
std::vector<std::string> shownMessages();

// Runs the three dialog steps one after the other, printing what happens,
// then calls `done`. User-interface thread.
void runDialogSteps(zel::HmiAppBase* app, std::function<void()> done);

}  // namespace demo
