#pragma once
// The text area on its own: a bound field with limits and a unit
// conversion shows a raw value, refuses a number above its limit, writes an
// accepted one back converted, then is edited on the on-screen number keys.
// Prints what happened.

namespace demo {

// True when every step gave the expected result.
bool showTextArea();

}  // namespace demo
