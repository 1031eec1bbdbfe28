#pragma once
// What pages, panels and tile views share: their bare box, their placing
// with a scrollbar mode, and their main style.
namespace zel {

class ZELWidget;

namespace widgets {
namespace internal {

// Radius 0, no padding, no border (selector 0).
void bareBox(ZELWidget* w);
// setPos, the virtual setSize, then the scrollbar: 0 or 1 off, 2 while
// scrolling, other values unchanged.
void placeWithScrollbar(ZELWidget* w, int x, int y, int width, int height, int scrollbar);
// Radius; background colour, gradient and opacity; border width, colour and
// opacity; padding −border width; border drawn under the children.
void containerStyle(ZELWidget* w, int radius, int bgColour, int gradColour, int gradDir, int opa, int borderWidth,
                    int borderColour);

}  // namespace internal
}  // namespace widgets
}  // namespace zel
