#pragma once
// How an object's code is run by dispatch: a queued call, a slot, a widget
// or timer handler, a worker's action, a box callback, a page hook. Every
// such call goes through here, so there is one rule for all of them, and
// this is the only place that decides it:
//   - it runs only while the object may run (a page retired by its manager,
//     and everything under it, runs nothing more) and while whatever the
//     caller kept of it (a connection, a handler entry) still names a live
//     object;
//   - it runs inside a frame, so that whoever would free a page knows
//     whether any dispatched code of it is running. On the object's own
//     thread that is the frame count of the thread: pages go between two
//     passes of the main loop, with no frame open. Code of an object run on
//     another thread (a worker's action, a slot connected directly and
//     emitted there) is listed process-wide for as long as it runs, and the
//     page it lies in is not freed meanwhile.
// Frames nest and belong to their thread. A frame names the object whose
// code it runs; an object destroyed while its frame is open is forgotten by
// the frame (the address is dropped, never read again).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/LvEvent.h"
#include "core/ZelLife.h"

namespace zel {

class ZelLooper;
class ZelObject;
class ZelTaskBase;
struct ZelDispatchElsewhere;

class ZelDispatch {
    // One open frame of a thread: the object whose code runs, the frame
    // outside it, and, for a frame listed process-wide (the object's code
    // runs on a thread other than its own), the object as the list knows it
    // (under the list's lock).
    struct Record {
        ZelObject* object = nullptr;
        Record* outer = nullptr;
        ZelObject* listed = nullptr;
        bool elsewhere = false;
    };

public:
    // Code of `object` (null: of nobody in particular) runs from here to the
    // end of the frame's scope.
    class Frame {
    public:
        // Opens the frame whatever the object's state (a page's own hooks).
        explicit Frame(ZelObject* object);
        // Opens it only when `object`, and `source` when given (the object
        // whose handler or task it is), may still run, the receiver `life`
        // names is not gone and `halted`, when given (a keeper's own stop),
        // is still false; else the frame stays shut (false) and the code
        // must not run. `home`: the looper of the thread the object belongs
        // to, for a keeper that knows it (a connection: the looper it
        // captured); null: the object is asked, so it must exist.
        Frame(ZelObject* source, ZelObject* object, const ZelLife& life, const ZelLooper* home = nullptr,
              const std::atomic<bool>* halted = nullptr);
        ~Frame();
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;

        explicit operator bool() const { return open_; }

    private:
        Record rec_;
        bool open_ = false;
    };

    // Code of `object` under way on a thread other than its own for as long
    // as the hold lives, whichever threads make and end it: a one-shot
    // worker's job, from its start until it has returned. It is listed as a
    // frame opened there is, so the page the object lies in is not freed
    // meanwhile, also when it has been closed since (code of it on the call
    // stack started the job). Shut (false, nothing listed) only when the
    // receiver `life` names is gone; then the code must not run.
    class Hold {
    public:
        Hold(ZelObject* object, const ZelLife& life);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        explicit operator bool() const { return open_; }

    private:
        Record rec_;
        bool open_ = false;
    };

    // Frames open on this thread.
    static size_t depth();
    // The object of the innermost open frame of this thread; null outside
    // every frame, for a frame of nobody, and once that object is destroyed.
    static ZelObject* innermost();

    // Whether `object`'s code may still run (null: nobody's, always). For
    // keepers that must answer before they call (a box asks for its page).
    static bool mayRun(const ZelObject* object);
    // The same for the owner key of a task or connection whose receiver is
    // no ZelObject.
    static bool ownerMayRun(const void* owner);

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

    // For ~ZelObject: open frames naming `object` forget it (this thread's,
    // and those listed from other threads).
    static void forget(const ZelObject* object);

    // Whether code of `root`, or of an object under it, runs on a thread
    // other than its own now. User-interface thread (the parent links are
    // read).
    static bool runsElsewhere(const ZelObject* root);
    // Waits, at most `ms` milliseconds, until runsElsewhere(root) is false;
    // true when it is.
    static bool waitElsewhere(const ZelObject* root, int ms);

private:
    friend class ZelLooper;
    friend struct ZelDispatchElsewhere;

    // Runs a task that `looper` took out of its queue as code of the task's
    // object, unless that may no longer run or the receiver it names is
    // gone. Every queued call takes this path: the library calls it
    // directly, never through the symbol table.
    __attribute__((visibility("hidden"))) static void runTask(ZelTaskBase& task, const ZelLooper* looper);

    // The rule itself: mayRun, and whether a frame of `object` may open.
    static bool mayRunHere(const ZelObject* object);
    static bool allowed(const ZelObject* source, const ZelObject* object, const ZelLife& life,
                        const std::atomic<bool>* halted);
    // Opens `rec` as a frame of `object` that `source` runs on a thread
    // other than the object's own, when allowed: asked and listed in one
    // step.
    static bool openElsewhere(Record& rec, ZelObject* source, ZelObject* object, const ZelLife& life,
                              const std::atomic<bool>* halted);
    static void listLocked(ZelDispatchElsewhere& e, Record& rec, ZelObject* object);
    static void push(Record& rec, ZelObject* object);
    static void pop(Record& rec);
    static void unlist(Record& rec);
};

}  // namespace zel
