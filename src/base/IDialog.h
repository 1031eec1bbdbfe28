#pragma once
// A dialog made by the page manager's factory. Callers configure it with
// chained calls and show it; a shown dialog owns itself and deletes itself
// when it closes. Its answer reaches the handlers registered for key 1 (OK)
// or key 0 (Cancel), then the OK or Cancel callback, then the dispose
// callback. User-interface thread only.
//
// The order of the virtual operations is part of the exported interface:
// append, never reorder.
#include <cstdint>
#include <functional>

#include "core/LvEvent.h"

namespace zel {

class ZelObject;
class ZELWidget;

class IDialog {
public:
    virtual ~IDialog() = default;
    // Appends a handler for `key` (duplicates run twice).
    virtual IDialog* onEventHandler(uint16_t /*key*/, ZelObject* /*receiver*/, LvEventHandler /*handler*/) {
        return this;
    }
    // Sizes the dialog, builds its parts and shows it.
    virtual void show() {}
    virtual IDialog* setBoxSize(int /*size*/) { return this; }
    virtual IDialog* setFontSize(int /*size*/) { return this; }
    // An empty function keeps the callback set before.
    virtual IDialog* onOK(std::function<void()> /*fn*/) { return this; }
    virtual IDialog* onCancel(std::function<void()> /*fn*/) { return this; }
    virtual IDialog* onOpen(std::function<void()> /*fn*/) { return this; }
    virtual IDialog* onDispose(std::function<void()> /*fn*/) { return this; }
    virtual ZELWidget* getRootWidget() { return nullptr; }
    // Closes the dialog without an answer: the dispose callback runs, no key
    // handler and no OK or Cancel callback. For the owner of a shown dialog
    // that goes away first; never called from the dialog's own handlers.
    virtual void dismiss() = 0;
};

}  // namespace zel
