#pragma once
// Text typed on a USB keyboard (kind 0) or scanned by a barcode scanner that
// acts as one (`ZELBarcodeScanner`), delivered to one page handler with
// event code 31 and user data pointing at the zero-terminated text (valid
// only during the call). Every read text is delivered once, in order, also
// the same text twice; text read while the part is paused is dropped. While
// hardware-button navigation is on, the text's first byte also activates the
// widget with that button code. Not a widget: a child object of the widget
// given, deleted with it. The readers are shared and counted per kind and
// tick on "varop".
#include <atomic>
#include <cstdint>
#include <string>

#include "core/LvEvent.h"
#include "core/ZelHandlers.h"
#include "core/ZelObject.h"

namespace zel {

class IRuntime;
class IVariable;
class UKeyboardWorker;
class ZELWidget;

struct ZELKeyboardPrivate {
    explicit ZELKeyboardPrivate(ZelObject* owner) : handler(owner) {}
    // The one handler, under the code given at registration (it gets 31); a
    // receiver that is destroyed loses it.
    ZelHandlers handler;
    UKeyboardWorker* reader = nullptr;  // shared, counted
    std::atomic<uint8_t> active{1};     // also read where texts are announced
};

class ZELKeyboard : public ZelObject {
public:
    // The runtime and id are not used.
    ZELKeyboard(IRuntime* runtime, ZELWidget* parent, const std::string& id, uint8_t kind);
    ~ZELKeyboard() override;

    // True when it changed the state.
    bool pause();
    bool resume();
    // Replaces the handler; any code is accepted, the handler gets 31.
    void onEventHandler(uint16_t code, ZelObject* receiver, LvEventHandler handler);
    // Delivers the text the variable holds now.
    void onDataReceiveHandler(ZelObject* sender, IVariable* text);

    UKeyboardWorker* reader() const { return d_->reader; }

private:
    // Runs on the emitting thread: takes the text of this change and hands
    // it to the part's looper.
    void onTextAnnounced(ZelObject* sender, IVariable* text);
    void deliverText(const std::string& text);

    ZELKeyboardPrivate* d_;
};

class ZELBarcodeScanner : public ZELKeyboard {
public:
    ZELBarcodeScanner(IRuntime* runtime, ZELWidget* parent, const std::string& id);
};

}  // namespace zel
