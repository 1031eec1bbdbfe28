#pragma once
// The demo's step with focus navigation: encoder and hardware buttons over
// the board's focus group.

// Puts three buttons into the focus group, moves the focus, builds the
// button points and prints what happened; everything is switched off and
// removed again afterwards.
void showFocusNavigation();

// A label whose text follows a level by thresholds and whose x moves with
// it, and a flashing label; prints what they show.
void showWidgetHelpers();
