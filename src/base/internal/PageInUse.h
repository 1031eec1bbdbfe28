#pragma once
// Which pages have code on the call stack: a hook the page manager called,
// or a handler of one of a page's widgets, timers, helper objects or boxes.
// While such a frame lives, the page manager does not delete that page, nor
// a page or panel holding it (deleting them would delete it with their
// children): a page it closes meanwhile is taken off the stack, hidden and
// disposed at once, and deleted when control is back in the main loop.
//
// Every caller of page code goes through here (call, or a BoxOpener), so
// the rule "a page closed is dead to dispatch" is asked in one place:
// ZelObject::mayRun. Only the code already on the call stack returns.
//
// A frame records the addresses of the graphics objects from the widget up to
// its screen, as they are when it starts; they are compared, never followed,
// so a frame may outlive what it names. Frames nest and belong to the thread
// that makes them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/LvEvent.h"
#include "core/ZelObject.h"

namespace zel {

class IPage;
class ZELWidget;

namespace base {
namespace internal {

class PageInUse {
public:
    // For a hook of `page`.
    explicit PageInUse(IPage* page);
    // For a handler: the object whose handler runs (a widget, a timer, the
    // page that opened a box) and the handler's receiver. Each marks the
    // page it lies in, found up its parent chain (a helper object of a page
    // marks the page); either may be null.
    PageInUse(ZelObject* source, ZelObject* receiver);
    ~PageInUse();
    PageInUse(const PageInUse&) = delete;
    PageInUse& operator=(const PageInUse&) = delete;

    // True while a frame of this thread names the page.
    static bool holds(IPage* page);

    // The page whose code the innermost frame of this thread runs: the
    // first page up from the frame's receiver (else its source, else the
    // hook's page), or that object itself when it lies in no page; null
    // outside every frame.
    static ZelObject* runningPage();

    // Calls a handler as page code: not at all when the receiver or the
    // source may no longer run (ZelObject::mayRun), otherwise inside a
    // frame for both. True when it was called. Nothing of the caller's is
    // touched afterwards: the handler may have deleted it.
    static bool call(ZelObject* source, ZelObject* receiver, LvEventHandler handler, uint16_t code,
                     const LvEvent& event);

    // For a page nobody else will delete (its manager went while its code
    // ran): deleted as soon as no frame of this thread names it. `alive`
    // tells whether the page still exists (null: it is no widget).
    static void deleteWhenFree(IPage* page, std::shared_ptr<bool> alive);

private:
    void mark(const ZelObject* object);

    size_t from_;
};

// The page whose code opened a box (the running page when the box is made):
// the box's handlers and callbacks run as that page's code, and its key
// handlers and OK and Cancel callbacks not at all once the page has been
// closed or destroyed. A box opened outside page code answers as before.
// User-interface thread only.
class BoxOpener final : public ZelObjectWatcher {
public:
    BoxOpener();
    ~BoxOpener();
    BoxOpener(const BoxOpener&) = delete;
    BoxOpener& operator=(const BoxOpener&) = delete;

    // A key handler: not when the opener or the receiver may no longer run.
    bool call(ZelObject* receiver, LvEventHandler handler, uint16_t key, const LvEvent& event);
    // The OK, Cancel or open callback: not when the opener may no longer
    // run. True when it ran.
    bool run(const std::function<void()>& fn);
    // The dispose callback tells that the box is gone: it always runs,
    // marked for the opener while the opener is there.
    void runAlways(const std::function<void()>& fn);

    void watchedDestroyed(ZelObject* object) override;

private:
    bool openerRuns() const;

    ZelObject* page_;
    bool gone_ = false;
};

}  // namespace internal
}  // namespace base
}  // namespace zel
