#pragma once
// Calls a widget-style event handler after each change of a variable: the
// handler runs on the thread that made the trigger, with the event code 31
// and the variable as the event's parameter. The variable manager makes one
// per IVariable::onTriHandler registration and keeps it; a trigger must be
// destroyed while its variable still exists, on its own thread.
//
// The trigger watches its receiver: when the receiver is destroyed the
// trigger stops calling it at once and tells its owner (the variable
// manager), which deletes it. Destroy a receiver on its trigger's thread.
#include <cstdint>
#include <functional>

#include "core/LvEvent.h"
#include "core/ZelObject.h"

namespace zel {

class IVariable;

class VarTriHelper : public ZelObject, public ZelObjectWatcher {
public:
    // The event code the handler is called with.
    static constexpr uint16_t kEventCode = 31;

    // No parent: the trigger belongs to the constructing thread's looper.
    // Subscribes (queued) to the variable's change signal; a null variable
    // subscribes to nothing.
    VarTriHelper(uint8_t code, IVariable* variable);
    // Unsubscribes, which also drops the calls still queued for this trigger,
    // and stops watching the receiver.
    ~VarTriHelper() override;

    // Stores the event code, receiver and handler, replacing earlier ones,
    // and watches the receiver. Call it on the trigger's thread before the
    // first change can arrive. Only the code 31 makes changes call the
    // handler.
    void onTriHandler(uint16_t code, ZelObject* receiver, LvEventHandler handler);
    // The slot: one call per change delivered; both arguments are ignored.
    void triCallBack(ZelObject* sender, IVariable* variable);
    // Does nothing.
    void sendEvent(uint8_t event, void* param);

    // Called, once, after the receiver has been destroyed; it may delete
    // the trigger.
    void setOnReceiverGone(std::function<void(VarTriHelper*)> fn) { onReceiverGone_ = std::move(fn); }

    IVariable* variable() const { return variable_; }
    ZelObject* receiver() const { return receiver_; }
    LvEventHandler handler() const { return handler_; }

    void watchedDestroyed(ZelObject* object) override;

private:
    // The registration's kind, kept with the trigger; nothing reads it.
    [[maybe_unused]] uint8_t code_;
    IVariable* variable_;
    uint16_t eventCode_ = 0;
    ZelObject* receiver_ = nullptr;
    LvEventHandler handler_ = nullptr;
    std::function<void(VarTriHelper*)> onReceiverGone_;
};

}  // namespace zel
