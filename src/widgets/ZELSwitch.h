#pragma once
// The on/off switch. Its state is the object's CHECKED state. A flip by the
// user writes "1" or "0" to the bound variable, optionally after the user
// confirmed it and with an operation-log row, then calls every page handler
// registered on the switch with code 28 (whatever code it was registered
// for). A change of the variable moves the switch without writing anything.
//
// User-interface thread only.
#include <string>
#include <vector>

#include "core/LvEvent.h"
#include "widgets/ZELWidget.h"

namespace zel {

class IRuntime;
class IVariable;

class ZELSwitch : public ZELWidget {
public:
    ZELSwitch(IRuntime* runtime, ZELWidget* parent, const std::string& id);
    ~ZELSwitch() override;

    // State only: no value change is raised, nothing is written or logged.
    ZELSwitch* on();
    ZELSwitch* off();
    ZELSwitch* toggle();
    bool isOn() const;

    // Beep flag := beep; `on` true switches it on (false leaves the state).
    void setMainArg(int x, int y, int w, int h, bool on, bool beep);
    // Track, track when on, knob.
    ZELSwitch* setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth, int borderColour,
                            int shadowWidth, int shadowColour);
    ZELSwitch* setIndicStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth, int borderColour,
                             int shadowWidth, int shadowColour);
    ZELSwitch* setKnobStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth, int borderColour,
                            int shadowWidth, int shadowColour);

    // "0" and "false" switch it off, any other text (also "") on; the
    // switch's own writes are ignored.
    void onDataChanged(ZelObject* sender, IVariable* variable) override;
    // The confirm box's answer: key 1 (OK) applies the held change, key 0
    // (Cancel) moves the switch back.
    void onConfirm(uint16_t key, LvEvent event);

    static void lvSwitchValueChangedEventHandler(lv_event_t* e);

private:
    // Logs, writes and tells the handlers; false when that deleted the
    // switch.
    bool report(const LvEvent& ev);

    // The change waiting for this switch's confirm box.
    std::vector<LvEvent> held_;
};

}  // namespace zel
