#pragma once
// Focus navigation by rotary encoder over the board library's one global
// focus group: the group is filled from the current page's encoder list,
// keys are posted to the board's encoder reader (consumed at its next read,
// inside the graphics layer's timer handler), and the input widgets get a
// focus outline. While `enabled` is false (panels operated by touch) every
// operation does nothing, except enableEncoder, showOutline, setOutline,
// openImeOnce, isImeOnce and focusToImeOkButton.
//
// Static members only; user-interface thread only, no locks.
#include <cstdint>
#include <vector>

namespace zel {

class ZELWidget;
class ZELPage;

namespace util {

class ENCODER {
public:
    static bool enabled;        // encoder navigation on (false)
    static uint32_t lastKey;    // the last key posted (0)
    static bool isShowOutline;  // widgets created later get the focus outline (false)
    static int32_t color;       // focus outline colour (0xFF0000)
    static int32_t width;       // focus outline width in pixels (2)

    // `enabled` = on; the encoder input devices on or off.
    static void enableEncoder(bool on);
    // Posts 1 enter, 2 left (previous), 3 right (next) to the board's reader,
    // keeps it as lastKey and counts as user input. An empty group prints
    // "[zel encoder]no widget: encoder group is empty." and still posts.
    static void sendKey(uint32_t key);
    static void enter();
    // LV_EVENT_KEY with `c` to the focused object.
    static void sendChar(uint32_t c);
    static void focusNext();
    static void focusPrev();
    static void focusFreeze(bool on);
    static void wrap(bool on);
    static void editing(bool on);

    // Puts w's object into the group and appends w to the encoder list of
    // `page`, or of w's root widget when that is a page (none: the group
    // only).
    static void addObject(ZELWidget* w, ZELPage* page = nullptr);
    // Each non-null object / the object of each non-null widget, in order
    // (the group only).
    static void addObjects(const std::vector<void*>& objs);
    static void addObjects(const std::vector<ZELWidget*>& widgets);
    static void removeObject(ZELWidget* w);
    // The group's objects in group order, after which the group is empty.
    static std::vector<void*> clearObjects();
    // Focuses w when it is still registered; a widget on a page becomes the
    // page's last focused widget.
    static void focusObject(ZELWidget* w);
    // The registered widget of the focused object; null when none.
    static ZELWidget* getFocused();
    // Refills the group from the encoder list of the page registered last
    // and focuses its last focused widget (a page going away, a text input
    // ended by the encoder).
    static void reset();

    // The board's encoder cursor shown or hidden; 0 arrow, 1 hand.
    static void showCursor(bool on);
    static void setCursorType(int type);
    static void showOutline(bool on);
    static void setOutline(int color, int width);
    // The focus-key outline of `w`, when navigation and outlines are on.
    static void showWidgetOutline(ZELWidget* w);

    // The input method's key area in and out of the group.
    static void addIme();
    static void removeIme();
    // Prints each key text of the input method's key area and selects the
    // first OK key (none: nothing selected).
    static void focusToImeOkButton();
    static void openImeOnce(bool on);
    static bool isImeOnce();
};

}  // namespace util
}  // namespace zel
