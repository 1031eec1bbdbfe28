#pragma once
// What page code hands the graphics layer directly, with the widget through
// which it did: animations started through a widget's style and raw event
// callbacks added to a widget's objects. The layer calls them with whatever
// pointer the code chose (the page, a member, a helper object), so they
// are ended by their widget, not by that pointer: when its page is closed
// and when the widget is destroyed. User-interface thread.
#include <vector>

#include "lvgl.h"

namespace zel {

class ZELWidget;
class ZelObject;

namespace widgets {
namespace internal {

class LayerHooks {
public:
    // Started through the style of the widget owning `styleObj`; added to
    // `obj`, owned by a widget. Nothing is recorded for an object no widget
    // owns.
    static void animStarted(const lv_obj_t* styleObj, void* var, lv_anim_exec_xcb_t exec);
    static void eventCbAdded(lv_obj_t* obj, lv_event_cb_t cb);
    // Stops the animations and removes the callbacks `owner` handed the
    // layer, and forgets them.
    static void endFor(const ZELWidget* owner);
    // Stops the animations whose variable is one of `keys` and deletes the
    // timers whose user data is one of them, however they were started (a
    // timer's own object keeps its timer).
    static void endKeyedBy(const std::vector<const void*>& keys);
    // Removes the event callbacks registered with any of `keys` as their
    // data from every object of every screen and layer, in one walk:
    // for what goes, as a widget's own callbacks go with it.
    static void endCallbacksWith(const std::vector<const void*>& keys);
};

}  // namespace internal
}  // namespace widgets
}  // namespace zel
