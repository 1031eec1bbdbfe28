#pragma once
// The demo's step with the renderer: a picture of a widget and drawing into
// a canvas.

namespace demo {

// Takes a snapshot of a slider and draws a framed rectangle and a line of
// text into a canvas; prints what the pixels show. True when both hold
// what was drawn.
bool showRendering();

}  // namespace demo
