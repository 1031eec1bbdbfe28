#pragma once
// Hardware buttons: a key code presses the widget that carries that
// buttoner code (ZELWidget::setButtonerCode). The board's button device
// presses at btn_points[id], built here from the centres of the global focus
// group's objects, in group order; a posted id is consumed at the device's
// next read, inside the graphics layer's timer handler.
//
// Static members only; user-interface thread only, no locks.
#include <cstdint>

#include "widgets/LvTypes.h"

namespace zel {
namespace util {

// The table last handed to the button device (null until the first
// resetPoints that finds points); kept alive while the device holds it.
extern LvPoint* btn_points;

class BUTTONER {
public:
    static bool enabled;  // hardware-button input on (false)

    // `enabled` = on; button devices on or off. Switching on also turns the
    // encoder on (flag and devices).
    static void enableButtoner(bool on);
    // While on: the button device presses btn_points[id] at its next read.
    static void sendId(int id);
    // While on: one point per object of the focus group, at its centre, in
    // group order; handed to the first button device when there is any.
    static void resetPoints();
    // While on: presses the first registered widget with this code that is
    // in the focus group; none counts as user input only.
    static void sendCode(uint8_t code);
};

}  // namespace util
}  // namespace zel
