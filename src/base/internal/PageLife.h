#pragma once
// The end of a page's life, and of a box's: whatever closes them (the page
// manager, a box answering, a panel emptied), they are retired at once and
// freed later, by the main loop between two passes.
//
// Retired: taken out of dispatch for good (ZelObject::endDispatch: none of
// its code, nor that of anything under it, runs by dispatch any more),
// hidden, and put on the list of the sweep. The sweep frees that list only
// when no dispatched code is on this thread's call stack (ZelDispatch has no
// open frame): so a page is never freed under its own code, whatever called
// the close (a hook, a widget or timer handler, its own slot, a box
// callback, code outside any page), and a nested loop frees nothing.
//
// Boxes belong to the page whose code opened them (the running page when
// the box was made): they run their callbacks as that page's code, and they
// close when it is retired (their dispose callbacks run while the page is
// whole), so no box outlives its page.
//
// User-interface thread only.
#include <cstddef>
#include <functional>
#include <memory>

#include "core/LvEvent.h"
#include "core/ZelObject.h"

namespace zel {

class IDialog;
class IPage;
class ZelHandlers;
class ZELPage;
class ZELWidget;

namespace base {
namespace internal {

class PageLife {
public:
    // A hook of `page` (onInit ... onDispose), run as the page's code.
    static void runHook(IPage* page, void (IPage::*hook)());
    static bool agreesToClose(IPage* page);

    // The page whose code runs on this thread: the first page up from the
    // object of the innermost frame, or that object itself when it lies in
    // no page; null outside every frame.
    static ZelObject* runningPage();

    // Retires `page` (a page or a box; null: nothing), once, without
    // running any hook of it: for what never opened or is not disposed (a
    // page built but not shown, a box, a page embedded in a panel that
    // goes). A page that was open is closed by the page manager, which runs
    // its onDispose first and then calls this. What the code of a widget
    // and of all under it handed the graphics layer ends here. A page that
    // is no widget is only put on the sweep's list.
    static void retireWithoutDispose(IPage* page);
    static void retireWithoutDispose(ZELWidget* widget);
    // True from retire until the page is freed.
    static bool isRetired(const IPage* page);
    // Frees what was retired, unless dispatched code is on this thread's
    // call stack (then the next sweep does). A page whose code (or code of
    // anything under it) still runs on another thread, a worker's action
    // say, stays for a later sweep, with one WARN once it has waited a
    // second. What the freeing retires in turn is freed in the same sweep.
    static void sweep();
    // The same, waiting at most `ms` in all for code of the retired pages
    // still running on other threads, for an owner about to go (the page
    // manager); what is still busy then stays listed, with a WARN.
    static void sweepWaiting(int ms);
    // How many wait for the sweep.
    static size_t waiting();

    // For a page about to be disposed: stops the workers under it (not
    // those of a resident page it holds, which lives on) and waits, at most
    // `ms`, for their actions and any other code of it still running on
    // another thread, so that onDispose may free what that code reads. What
    // is still running then is said (WARN); the sweep keeps the page until
    // it has returned.
    static void stopWork(ZELWidget* page, int ms);
    // Ends what code of `root` and of the widgets under it (not a resident
    // page's) handed the graphics layer: for a box, whose dispose callback
    // may free what that reaches, before it runs.
    static void endLayerWork(ZELWidget* root);
    // Closes every open box that code of `root`, or of an object under it,
    // opened (a box answering at the moment closes itself when it is done).
    static void closeBoxesOf(ZelObject* root);
    // Takes every page embedded under `widget`'s object (at any depth, the
    // outermost of each branch; resident pages are left to the page cache)
    // out of it onto the screen and retires it: emptying or deleting the
    // widget then frees no page.
    static void retireEmbedded(ZELWidget* widget);
    // Moves an embedded page's object onto the active screen and cuts it
    // off from its panel (object, parent object, parent widget).
    static void toScreen(ZELPage* page);
};

// The page whose code opened a box (the running page when the box is made;
// none for a box opened outside page code): the box's key handlers and its
// OK, Cancel and open callbacks run as that page's code and not at all once
// the page may no longer run; the dispose callback always runs. The box is
// closed (IDialog::dismiss) when that page, or one it lies under, is
// retired.
class BoxOpener final : public ZelObjectWatcher {
public:
    explicit BoxOpener(IDialog* box);
    ~BoxOpener();
    BoxOpener(const BoxOpener&) = delete;
    BoxOpener& operator=(const BoxOpener&) = delete;

    // The opener may still run (true for a box opened outside page code).
    bool runs() const;
    // The object the box's callbacks run as (null: none).
    ZelObject* page() const { return page_; }
    // The box's key handlers registered for `key` before the call, in
    // order, each only while the opener may run. False when a handler
    // destroyed the list (and the box with it).
    bool callHandlers(ZelHandlers& handlers, uint16_t key, const LvEvent& event);
    // The OK, Cancel or open callback: not when the opener may no longer
    // run. True when it ran.
    bool run(const std::function<void()>& fn);
    // The dispose callback tells that the box is gone: it always runs, as
    // the opener's code while the opener is there. The box counts as closed
    // from here on.
    void runAlways(const std::function<void()>& fn);

    IDialog* box() const { return box_; }
    bool closed() const { return closed_; }

private:
    void watchedDestroyed(ZelObject* object) override;

    IDialog* box_;
    ZelObject* page_;
    bool gone_ = false;
    bool closed_ = false;
};

// An object kept, watched, for code that runs later on its behalf, from
// any thread: a one-shot worker's job and hook, an answer coming back from
// another thread, a button's action naming a panel. Usually the caller:
// the object whose code runs now (runningPage). Such code runs only while
// the object may run and is not gone. Copies share the watch; any thread.
class WatchedObject {
public:
    // Nobody: whatever is asked of it runs.
    WatchedObject() = default;
    explicit WatchedObject(ZelObject* object);
    // The object whose code runs on this thread now (PageLife::runningPage).
    static WatchedObject caller();

    ZelObject* object() const { return object_; }
    ZelLife life() const;
    // It may still run (true for nobody).
    bool runs() const;
    // Runs `fn` as the object's code unless it may no longer run or is
    // gone. True when it ran.
    bool run(const std::function<void()>& fn) const;

private:
    ZelObject* object_ = nullptr;
    // Its looper, taken while it was there: asked by address later.
    ZelLooper* home_ = nullptr;
    std::shared_ptr<ZelReceiverWatch> watch_;
};

}  // namespace internal
}  // namespace base
}  // namespace zel
