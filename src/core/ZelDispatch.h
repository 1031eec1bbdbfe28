#pragma once
// How an object's code is run by dispatch: a queued call, a slot, a widget
// or timer handler, a box callback, a page hook. Every such call goes
// through here, so there is one rule for all of them:
//   - it runs only while ZelObject::mayRun says the object may run (a page
//     retired by its manager, and everything under it, runs nothing more);
//   - it runs inside a frame, so that whoever would free a page knows
//     whether any dispatched code is on this thread's call stack. Nothing
//     that can hold page code is freed while a frame is open: pages go
//     between two passes of the main loop, with no frame open.
// Frames nest and belong to their thread. A frame names the object whose
// code it runs; an object destroyed while its frame is open is forgotten by
// the frame (the address is dropped, never read again).
#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/LvEvent.h"

namespace zel {

class ZelObject;

class ZelDispatch {
public:
    // Code of `object` (null: of nobody in particular) runs from here to the
    // end of the frame's scope.
    class Frame {
    public:
        explicit Frame(ZelObject* object);
        ~Frame();
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;

    private:
        friend class ZelDispatch;
        ZelObject* object_;
        Frame* outer_;
    };

    // Frames open on this thread.
    static size_t depth();
    // The object of the innermost open frame of this thread; null outside
    // every frame, for a frame of nobody, and once that object is destroyed.
    static ZelObject* innermost();

    // Calls `handler` on `receiver` with (code, event) in a frame of the
    // receiver, unless the receiver or the source (the object whose handler
    // it is; null: none) may no longer run. True when it was called. The
    // handler may have deleted the caller: the caller checks a token of life
    // before it touches itself again.
    static bool call(ZelObject* source, ZelObject* receiver, LvEventHandler handler, uint16_t code,
                     const LvEvent& event);
    // Runs `fn` as code of `object` (null: of nobody), unless the object may
    // no longer run. True when it ran.
    static bool run(ZelObject* object, const std::function<void()>& fn);

    // For ~ZelObject: open frames of this thread naming `object` forget it.
    static void forget(const ZelObject* object);
};

}  // namespace zel
