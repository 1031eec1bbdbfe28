#include "base/VarTriHelper.h"

#include "base/IVariable.h"

namespace zel {

VarTriHelper::VarTriHelper(uint8_t code, IVariable* variable)
    : ZelObject(nullptr), code_(code), variable_(variable) {
    if (variable_) variable_->changed.connect(this, &VarTriHelper::triCallBack, CONNECT_QUEUED);
}

VarTriHelper::~VarTriHelper() {
    if (variable_) variable_->changed.disconnect(this, &VarTriHelper::triCallBack);
}

void VarTriHelper::onTriHandler(uint16_t code, ZelObject* receiver, LvEventHandler handler) {
    eventCode_ = code;
    receiver_ = receiver;
    handler_ = handler;
}

void VarTriHelper::triCallBack(ZelObject*, IVariable*) {
    if (eventCode_ != kEventCode || !receiver_ || !handler_) return;
    LvEvent event;
    event.code = kEventCode;
    event.param = variable_;
    (receiver_->*handler_)(kEventCode, event);
}

void VarTriHelper::sendEvent(uint8_t, void*) {}

}  // namespace zel
