#pragma once
// Flashes a multi-state label whose current state asks for it: the first tick
// shows the label, the next hides it, and so on. A child of the label; the
// label deletes it at its next state. Frozen while a visibility binding holds
// the label hidden. User-interface thread only.
#include <cstdint>

#include "widgets/LVTimer.h"

namespace zel {

class ZELWidget;

class MultiLabelFlickHelper : public LVTimer {
public:
    // Period 250 ms for speed 2, 500 ms for 1, 1000 ms otherwise; started.
    MultiLabelFlickHelper(ZELWidget* label, uint8_t speed);
    ~MultiLabelFlickHelper() override;
    void refresh() {}

    void doFlick(uint16_t code, LvEvent event);

private:
    ZELWidget* label_;
    bool toggle_ = true;
};

}  // namespace zel
