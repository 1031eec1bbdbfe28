#pragma once
// The text area on its own: a bound field with limits and a unit
// conversion shows a raw value, refuses a number above its limit and writes
// an accepted one back converted. Prints what happened.

namespace demo {

// True when every step gave the expected result.
bool showTextArea();

}  // namespace demo
