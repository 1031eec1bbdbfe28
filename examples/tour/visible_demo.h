#pragma once
// What the demo shows: its pages' parts, the desktop window (--window), the
// pages written as PNG files (--pages DIR), and when the run ends.
#include <functional>
#include <string>
#include <vector>

#include "lvgl.h"

namespace demo {

// The names the demo's page factory builds ("" is the home page).
const std::vector<std::string>& pageNames();

// Takes --window, --pages DIR and the window's own options out of argv.
// False with a message on a bad option (the demo then exits with 2).
bool parseArgs(int& argc, char** argv);

// Starts the board: the window when --window was given, else the headless
// simulated board. A window that cannot open falls back to the headless
// board when --pages was given (one line says why); otherwise false with
// `exitCode` set.
bool startBoard(int* exitCode);
// Closes the window (before the graphics layer stops).
void endBoard();

// Builds the parts of the demo's page `id` ("home" or "second") in `root`.
void buildPage(lv_obj_t* root, const std::string& id);

// Called when the scripted steps are done: writes the pages with --pages,
// then says whether the application quits now. In a window it stays up
// until the window is closed; `quit` is then called.
bool stepsDone(const std::function<void()>& quit);

// The folder given with --pages ("" without it).
const std::string& pagesDir();
// Counts one more problem of the visible part.
void countProblem();

// Problems of the visible part (a page not written, a replay step that
// failed): 0 when there were none.
int problems();

}  // namespace demo
