#pragma once
// Room for page texts whose translation is longer than the place the page
// layout gives them. The layouts were drawn for the Chinese texts; a longer
// text gets the width it needs where the page has room, and wraps onto more
// lines where it has not. A text that fits changes nothing, so the layout
// stays as drawn wherever its texts fit.
//
//   // Captions at x 22 naming the fields at x 139, all in a panel:
//   kit::fitCaptionColumn({nameCaption, portCaption}, {nameField, portField},
//                         panel->getContentWidth());
//   kit::fitText(title, page->screenWidth - 150);
//
// Sizes are measured in the texts' own fonts, in the current language, so
// build the widgets (and their fonts) first. User-interface thread only.
#include <vector>

namespace zel {
class ZELLabel;
class ZELWidget;

namespace pages {
namespace internal {

// The functions take labels and buttons (a button is a label that reacts
// to touch).

// The width `label` needs to show its text (in the current language) on
// one line, borders and inner spacing included.
int neededWidth(ZELWidget* label);

// Gives `label` the room its text needs: first wider, up to `maxWidth`,
// around the side its text is aligned to (a left-aligned text keeps its
// left edge, a centred one its centre, a right-aligned one its right
// edge); when one line is still too long, the text wraps and the label
// grows taller around its middle. Never makes a label smaller.
void fitText(ZELWidget* label, int maxWidth);

// A column of left-aligned captions beside the widgets they name: when the
// longest caption's text would reach the widgets, the `beside` widgets all
// move right by as much as it needs and the captions take the room up to
// them, so the rows stay aligned; the widgets move no further than keeps
// their right edges within `rightLimit` (in their parent's coordinates),
// and a caption still too long then wraps (fitText). Returns how far the
// widgets moved.
int fitCaptionColumn(const std::vector<ZELLabel*>& captions, const std::vector<ZELWidget*>& beside,
                     int rightLimit);

// A row of buttons, left to right: a button whose title needs more width
// gets it, and the buttons after it move right by as much, so the gaps
// stay; no button's right edge passes `rightLimit`.
void fitButtonRow(const std::vector<ZELWidget*>& row, int rightLimit);

// The width inside `panel`'s border and inner spacing, by the size it was
// given (its layout need not have run).
int innerWidth(ZELWidget* panel);

}  // namespace internal
}  // namespace pages
}  // namespace zel
