#include "base/VarTriHelper.h"

#include "base/IVariable.h"
#include "core/ZelDispatch.h"

namespace zel {

VarTriHelper::VarTriHelper(uint8_t code, IVariable* variable)
    : ZelObject(nullptr), code_(code), variable_(variable) {
    if (variable_) variable_->changed.connect(this, &VarTriHelper::triCallBack, CONNECT_QUEUED);
}

VarTriHelper::~VarTriHelper() {
    if (variable_) variable_->changed.disconnect(this, &VarTriHelper::triCallBack);
    if (receiver_) receiver_->removeWatcher(this);
}

void VarTriHelper::onTriHandler(uint16_t code, ZelObject* receiver, LvEventHandler handler) {
    if (receiver_ != receiver) {
        if (receiver_) receiver_->removeWatcher(this);
        if (receiver) receiver->addWatcher(this);
    }
    eventCode_ = code;
    receiver_ = receiver;
    handler_ = handler;
}

void VarTriHelper::watchedDestroyed(ZelObject* object) {
    if (object != receiver_) return;
    receiver_ = nullptr;
    handler_ = nullptr;
    // Moved out first: the owner usually deletes this trigger.
    std::function<void(VarTriHelper*)> gone = std::move(onReceiverGone_);
    if (gone) gone(this);
}

void VarTriHelper::triCallBack(ZelObject*, IVariable*) {
    if (eventCode_ != kEventCode || !receiver_ || !handler_) return;
    LvEvent event;
    event.code = kEventCode;
    event.param = variable_;
    // The handler may destroy its receiver, and with it this trigger: nothing
    // of the trigger is touched after the call.
    ZelDispatch::call(nullptr, receiver_, handler_, kEventCode, event);
}

void VarTriHelper::sendEvent(uint8_t, void*) {}

}  // namespace zel
