#pragma once
// Pictures of the widgets the pages do not hold, for --pages: charts, a
// table, a focused button, a flashing label, a text area with the input
// method, a history trend in browse mode, and the dialogs while they are up.
#include <string>

#include "lvgl.h"

namespace demo {

// Writes the active screen as DIR/<name>.png when --pages DIR was given
// (true), otherwise does nothing (false). User-interface thread.
bool writeShot(const std::string& name);

// A white sheet over whatever page is open, so that a picture stands
// alone; the caller deletes it.
lv_obj_t* whiteSheet();

// Builds the widget gallery over the screen, writes its pictures with
// writeShot numbered from `first` on, and takes it down again.
void writeGallery(int first);

}  // namespace demo
