#pragma once
// The handlers an object keeps for others (a widget's click handlers, a
// timer's, a box's key handlers, a port's or a worker's): entries of (code,
// receiver, member function). A receiver that is destroyed loses its entries
// at once, so nothing ever calls into it afterwards; its entries are emptied
// in place, so a call under way keeps its indexes. Every call goes through
// ZelDispatch (the receiver and the keeper must still be allowed to run).
//
// The list may be filled, read and called from any thread; calls happen
// outside its lock.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/LvEvent.h"
#include "core/ZelObject.h"

namespace zel {

class ZelHandlers final : private ZelObjectWatcher {
public:
    // `source`: the object whose handlers these are (null: none); they run
    // only while it may run.
    explicit ZelHandlers(ZelObject* source = nullptr);
    ~ZelHandlers();
    ZelHandlers(const ZelHandlers&) = delete;
    ZelHandlers& operator=(const ZelHandlers&) = delete;

    // Appends an entry (twice: called twice). Every receiver is watched,
    // whatever it is to the keeper: one that "surely" outlives the list (a
    // page the widget lies in today) may leave it (a resident page cached
    // out of its host) and go first.
    void add(uint16_t code, ZelObject* receiver, LvEventHandler handler);
    // The list holds this one entry only (a keeper of a single handler).
    void set(uint16_t code, ZelObject* receiver, LvEventHandler handler);
    // Empties the list.
    void clear();

    size_t size() const;
    bool empty() const { return size() == 0; }
    // A copy of entry i (an emptied one for a destroyed receiver or an index
    // past the end).
    EHandlerEntry at(size_t i) const;

    // Calls entry i with `code` and `event` through ZelDispatch; not when
    // `halted` (a keeper's own stop) is set by then. False when the list
    // itself was destroyed by the handler: the caller must not touch the
    // list (nor whatever held it) any more.
    bool callAt(size_t i, uint16_t code, const LvEvent& event, const std::atomic<bool>* halted = nullptr);
    // Calls, in order, every entry registered for `code` before this call
    // began. False as for callAt.
    bool callAll(uint16_t code, const LvEvent& event);

private:
    void watchedDestroyed(ZelObject* object) override;
    void watchOnce(ZelObject* receiver);

    ZelObject* source_;
    mutable std::mutex mtx_;
    std::vector<EHandlerEntry> entries_;
    std::vector<ZelObject*> watched_;
    // Read after each call: a handler may destroy the keeper with the list.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zel
