#pragma once
// The event record handed by value to widget event handlers. It mirrors the
// graphics library's event with widgets in place of graphics objects. Events
// raised by the core itself (variable triggers, timers, ports) fill only the
// fields they need; the rest stay zero.
#include <cstdint>

namespace zel {

class ZELWidget;
class ZelObject;

struct LvEvent {
    ZELWidget* target = nullptr;         // widget that received the event first
    ZELWidget* currentTarget = nullptr;  // widget whose handler runs now
    uint16_t code = 0;                   // event code
    void* userData = nullptr;            // user data given at registration
    void* param = nullptr;               // event parameter
    // Bit 0 deleted, bit 1 stop processing, bit 2 stop bubbling.
    uint8_t flags = 0;
};

// Shape of every widget and trigger event handler: a member function of some
// object, called with the event code and the record.
using LvEventHandler = void (ZelObject::*)(uint16_t code, LvEvent event);

// One registered handler: the code it listens to (a dialog's key), the
// object it is called on (not owned) and the member function.
struct EHandlerEntry {
    uint16_t code = 0;
    ZelObject* receiver = nullptr;
    LvEventHandler handler = nullptr;
};

}  // namespace zel
