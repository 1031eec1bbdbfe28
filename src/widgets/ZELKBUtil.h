#pragma once
// Places the shared on-screen input method when a text area opens it, shows
// the field's limits ("MIN: ", "MAX: ") in a small panel above the number
// keyboard, and styles the input method's key and candidate areas. The
// panel is made on first use and kept until its screen goes; it never
// enters the widget registry, so focus navigation keeps rebuilding from the
// current page.
//
// Static members only; user-interface thread only.
#include <string>

#include "lvgl.h"

namespace zel {

class IRuntime;
class ZELStyle;
class ZELTextArea;

class ZELKBUtil {
public:
    ZELKBUtil() = default;
    virtual ~ZELKBUtil() = default;

    // Places the input method for `field` (above or below it, or shrinks a
    // scrollable page and scrolls the field into view) and, for the number
    // keyboard of a bound field with `showMinMax`, shows the limits panel.
    static void showIME(ZELTextArea* field, bool showMinMax);
    // Hides the limits panel (the input method is the text area's to hide).
    static void hideIME();
    // Gives `field`'s page its full height back and, when showIME scrolled
    // that page, the scroll position it had before: the page is where it
    // was when the keyboard goes.
    static void restorePage(ZELTextArea* field);
    // The panel's centre text; nothing before the panel exists.
    static void setInputText(const std::string& text);
    // Colours (full alpha) of the key area: background, items, checked
    // items, their texts; gaps, paddings (rowGap + columnGap) / 2. Hides the
    // input method. The runtime is not used.
    static void setInputAreaStyle(IRuntime* runtime, int bg, int itemBg, int itemCheckedBg, int itemText,
                                  int itemCheckedText, int rowGap, int columnGap);
    // The same on the candidate area, which also becomes opaque and square.
    static void setCandiAreaStyle(IRuntime* runtime, int bg, int itemBg, int itemCheckedBg, int itemText,
                                  int itemCheckedText, int rowGap, int columnGap);
    // A new style facade over the input method object; the caller owns it.
    static ZELStyle* getStyleRootPanel();
    // The shared input method (built on first use), with the looks given
    // through setInputAreaStyle and setCandiAreaStyle also when it was built
    // again since. Null without a display.
    static lv_obj_t* ime();
};

}  // namespace zel
