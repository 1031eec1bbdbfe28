#include "widgets/ZELKeyboard.h"

#include <vector>

#include "base/IVariable.h"
#include "base/UKeyboardWorker.h"
#include "core/ZelLooper.h"
#include "core/ZelTask.h"
#include "type/TVchar.h"
#include "widgets/BUTTONER.h"
#include "widgets/ZELWidget.h"
#include "widgets/ZELWidgetTypes.h"

namespace zel {

ZELKeyboard::ZELKeyboard(IRuntime* /*runtime*/, ZELWidget* parent, const std::string& /*id*/, uint8_t kind)
    : ZelObject(parent), d_(new ZELKeyboardPrivate(this)) {
    d_->reader = UKeyboardWorker::getUKeyboardWorker(this, kind);
    // Direct: each text is taken when it is announced (the reader may put the
    // next one before this thread runs its queue), then handed over queued.
    if (d_->reader && d_->reader->keyText)
        d_->reader->keyText->changed.connect(this, &ZELKeyboard::onTextAnnounced, CONNECT_DIRECT);
}

ZELKeyboard::~ZELKeyboard() {
    if (d_->reader) {
        // Drops the deliveries still queued; no announcement runs after this.
        if (d_->reader->keyText) d_->reader->keyText->changed.disconnect(this, &ZELKeyboard::onTextAnnounced);
        UKeyboardWorker::releaseUKeyboardWorker(d_->reader);
    }
    delete d_;
    d_ = nullptr;
}

bool ZELKeyboard::pause() {
    uint8_t on = 1;
    return d_->active.compare_exchange_strong(on, 0);
}

bool ZELKeyboard::resume() {
    uint8_t off = 0;
    return d_->active.compare_exchange_strong(off, 1);
}

void ZELKeyboard::onEventHandler(uint16_t code, ZelObject* receiver, LvEventHandler handler) {
    d_->handler.set(code, receiver, handler);
}

void ZELKeyboard::onDataReceiveHandler(ZelObject* /*sender*/, IVariable* text) {
    if (text) deliverText(text->toStr(0));
}

void ZELKeyboard::onTextAnnounced(ZelObject* /*sender*/, IVariable* text) {
    // Text read while paused is dropped, not kept for the resume.
    if (!text || !d_->active.load()) return;
    std::string copy = text->toStr(0);
    eventLooper()->enqueue(
        makeZelTask(zelOwnerOf(this), [this, copy = std::move(copy)] { deliverText(copy); }));
}

void ZELKeyboard::deliverText(const std::string& text) {
    if (!d_->active.load() || !d_->handler.at(0).receiver) return;
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    // A key code typed on the device presses the widget carrying it.
    if (util::BUTTONER::enabled) util::BUTTONER::sendCode(static_cast<uint8_t>(buf[0]));
    // The handler may delete this part: nothing of it is touched afterwards.
    LvEvent ev;
    ev.code = kSystemEvent;
    ev.userData = buf.data();
    d_->handler.callAt(0, kSystemEvent, ev);
}

ZELBarcodeScanner::ZELBarcodeScanner(IRuntime* runtime, ZELWidget* parent, const std::string& id)
    : ZELKeyboard(runtime, parent, id, 1) {}

}  // namespace zel
