#pragma once
// Touching the pages as a finger does, for the demo's page steps: events
// sent to a widget, the loop settled afterwards, and text typed on the
// on-screen keys. User-interface thread.
#include <functional>
#include <string>

#include "lvgl.h"

namespace zel {
class ZELTextArea;
class ZELWidget;
}  // namespace zel

namespace demo {

// What the loop would do before the next touch: the queued tasks (bounded:
// a task may queue the next one) and the graphics layer's timers.
void settle();
// Runs the loop until `pred` holds, at most five seconds (an answer from a
// worker or a service arrives through it); false when it never held.
bool runUntil(const std::function<bool()>& pred);
// Sends `code` to the widget, then settles. Settling runs whatever the
// loop holds by then, a service's answer and the steps it starts among
// them: a page such a step closes is gone when this returns.
void send(zel::ZELWidget* w, lv_event_code_t code);
// A press opens the field's keys; the letters, digits or the other case
// are switched to as needed and OK ends the entry. False when a character
// is on no key.
bool typeOnKeys(zel::ZELTextArea* field, const std::string& text);

}  // namespace demo
