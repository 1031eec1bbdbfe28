#include "core/ZelHandlers.h"

#include <algorithm>

#include "core/ZelDispatch.h"

namespace zel {

ZelHandlers::ZelHandlers(ZelObject* source) : source_(source) {}

ZelHandlers::~ZelHandlers() {
    *alive_ = false;
    std::vector<ZelObject*> watched;
    {
        std::lock_guard<std::mutex> lk(mtx_);
        watched.swap(watched_);
    }
    // Outside the list's lock: a receiver's destruction tells its watchers
    // under the watchers' lock, then takes this one. By address: a receiver
    // destroyed meanwhile on another thread is not read.
    for (ZelObject* r : watched) ZelObject::unwatch(r, this);
}

void ZelHandlers::watchOnce(ZelObject* receiver) {
    {
        std::lock_guard<std::mutex> lk(mtx_);
        if (std::find(watched_.begin(), watched_.end(), receiver) != watched_.end()) return;
        watched_.push_back(receiver);
    }
    receiver->addWatcher(this);
}

void ZelHandlers::add(uint16_t code, ZelObject* receiver, LvEventHandler handler) {
    {
        std::lock_guard<std::mutex> lk(mtx_);
        entries_.push_back(EHandlerEntry{code, receiver, handler});
    }
    if (receiver) watchOnce(receiver);
}

void ZelHandlers::set(uint16_t code, ZelObject* receiver, LvEventHandler handler) {
    {
        std::lock_guard<std::mutex> lk(mtx_);
        entries_.clear();
    }
    add(code, receiver, handler);
}

void ZelHandlers::clear() {
    std::lock_guard<std::mutex> lk(mtx_);
    entries_.clear();
}

size_t ZelHandlers::size() const {
    std::lock_guard<std::mutex> lk(mtx_);
    return entries_.size();
}

EHandlerEntry ZelHandlers::at(size_t i) const {
    std::lock_guard<std::mutex> lk(mtx_);
    return i < entries_.size() ? entries_[i] : EHandlerEntry{};
}

bool ZelHandlers::callAt(size_t i, uint16_t code, const LvEvent& event, const std::atomic<bool>* halted) {
    const std::shared_ptr<bool> alive = alive_;
    std::unique_lock<std::mutex> lk(mtx_);
    const EHandlerEntry e = i < entries_.size() ? entries_[i] : EHandlerEntry{};
    if (!e.receiver || !e.handler) return true;
    // Asked with the list's lock held: a receiver destroyed on another
    // thread meanwhile empties its entries under this lock, so it is either
    // found gone here or still listed as ended (a retired page's) while the
    // frame is asked for.
    const ZelDispatch::Frame frame(source_, e.receiver, ZelLife(), nullptr, halted);
    lk.unlock();
    if (frame) (e.receiver->*e.handler)(code, event);
    return *alive;
}

bool ZelHandlers::callAll(uint16_t code, const LvEvent& event) {
    const size_t n = size();
    for (size_t i = 0; i < n; ++i) {
        if (at(i).code != code) continue;
        if (!callAt(i, code, event)) return false;
    }
    return true;
}

void ZelHandlers::watchedDestroyed(ZelObject* object) {
    std::lock_guard<std::mutex> lk(mtx_);
    watched_.erase(std::remove(watched_.begin(), watched_.end(), object), watched_.end());
    for (EHandlerEntry& e : entries_)
        if (e.receiver == object) e = EHandlerEntry{e.code, nullptr, nullptr};
}

}  // namespace zel
