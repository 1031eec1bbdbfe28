#pragma once
// A graphics-layer timer that calls member-function handlers, for widgets
// that blink or poll on the user-interface thread. Created paused, repeating
// endlessly, with a period of at least 50 ms:
//
//   auto* t = new LVTimer(widget, 500, 0);   // deleted with `widget`
//   t->onTimerHandler(this, (LvEventHandler)&MyWidget::onBlink);
//   t->start();
//
// A widget parent deletes it with its other children; a plain ZelObject
// parent only detaches it, so such a parent's owner deletes it itself.
// User-interface thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/LvEvent.h"
#include "core/ZelHandlers.h"
#include "core/ZelObject.h"
#include "lvgl.h"

namespace zel {

class LVTimer : public ZelObject {
public:
    // The third argument is not used.
    LVTimer(ZelObject* parent, uint32_t period, int repeat);
    // Deletes the layer's timer when there still is one.
    ~LVTimer() override;

    // Appends a handler, called with code 0 and an all-zero event. A
    // receiver that is destroyed loses its handler.
    void onTimerHandler(ZelObject* receiver, LvEventHandler handler);
    // Each does nothing once the timer is gone (del()).
    void setPeriod(uint32_t period);  // at least 50 ms
    void setRepeat(int count);        // -1 endless
    void start();
    void pause();
    void reset();
    void del();

    static void lvTimerHandler(lv_timer_t* timer);

private:
    ZelHandlers handlers_{this};
    lv_timer_t* timer_ = nullptr;
};

}  // namespace zel
