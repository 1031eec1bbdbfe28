/*
 * Wraps an LVGL switch whose checked state is the value. A user change enters through the static
 * event callback, which either reports it at once or holds it until a confirmation box answers.
 * Reporting writes "1" or "0" to the bound variable first and then runs the registered handlers.
 * In the other direction, a variable change sets the checked state directly.
 */
#include "widgets/ZELSwitch.h"

#include <memory>

#include "base/AppRuntime.h"
#include "base/IVariable.h"
#include "widgets/ENCODER.h"

namespace zel {

namespace {
constexpr uint16_t kValueChanged = LV_EVENT_VALUE_CHANGED;
}  // namespace

ZELSwitch::ZELSwitch(IRuntime* runtime, ZELWidget* parent, const std::string& id) : ZELWidget(runtime, parent, id) {
    adoptObj(lv_switch_create(parentObjOf(parent)),
             {{&ZELSwitch::lvSwitchValueChangedEventHandler, LV_EVENT_VALUE_CHANGED}});
    setType(WidgetType::Switch);
    util::ENCODER::showWidgetOutline(this);
}

// The callback casts its user data back to this switch, so it is unhooked before the object goes
// away.
ZELSwitch::~ZELSwitch() { dropObjCallbacks({&ZELSwitch::lvSwitchValueChangedEventHandler}); }

ZELSwitch* ZELSwitch::on() {
    addState(LV_STATE_CHECKED);
    return this;
}

ZELSwitch* ZELSwitch::off() {
    clearState(LV_STATE_CHECKED);
    return this;
}

ZELSwitch* ZELSwitch::toggle() { return isOn() ? off() : on(); }

bool ZELSwitch::isOn() const { return hasState(LV_STATE_CHECKED); }

// `on` can only check the switch; passing false leaves the present state as it is.
void ZELSwitch::setMainArg(int x, int y, int w, int h, bool on, bool beep) {
    setFlagBit(WidgetFlag::Beep, beep);
    if (on) addState(LV_STATE_CHECKED);
    ZELWidget::setMainArg(x, y, w, h);
}

ZELSwitch* ZELSwitch::setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth,
                                   int borderColour, int shadowWidth, int shadowColour) {
    // 0x20000 is the indicator part with no state bits, so this styles the indicator's default
    // look rather than the main part.
    ZELWidget::setMainStyle(radius, bgColour, gradColour, gradDir, 255, borderWidth, borderColour, shadowWidth,
                            shadowColour, 0x20000);
    return this;
}

ZELSwitch* ZELSwitch::setIndicStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth,
                                    int borderColour, int shadowWidth, int shadowColour) {
    // The same indicator part plus state bit 1 (checked): the look while the switch is on.
    ZELWidget::setMainStyle(radius, bgColour, gradColour, gradDir, 255, borderWidth, borderColour, shadowWidth,
                            shadowColour, 0x20001);
    return this;
}

ZELSwitch* ZELSwitch::setKnobStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth,
                                   int borderColour, int shadowWidth, int shadowColour) {
    ZELWidget::setMainStyle(radius, bgColour, gradColour, gradDir, 255, borderWidth, borderColour, shadowWidth,
                            shadowColour, 0x30000);
    return this;
}

// Ignores changes this switch sent itself. Only the exact texts "0" and "false" switch off; "0.0"
// or "False" switch on.
void ZELSwitch::onDataChanged(ZelObject* sender, IVariable* variable) {
    if (!getObj() || !lv_obj_is_valid(getObj()) || sender == this || !variable) return;
    const std::string text = variable->toStr(0);
    if (text == "0" || text == "false")
        off();
    else
        on();
}

void ZELSwitch::lvSwitchValueChangedEventHandler(lv_event_t* e) {
    auto* sw = static_cast<ZELSwitch*>(lv_event_get_user_data(e));
    if (!sw || sw->hasFlagBit(WidgetFlag::AwaitConfirm)) return;
    // The handlers hear code 28, without user data or parameter.
    LvEvent ev = sw->eventFrom(e);
    ev.code = kValueChanged;
    ev.userData = nullptr;
    ev.param = nullptr;
    if (!sw->hasFlagBit(WidgetFlag::Confirm)) {
        sw->report(ev);
        return;
    }
    // Held before the box shows: it may answer at once.
    const std::vector<LvEvent> before = sw->held_;
    sw->held_.assign(1, ev);
    if (!sw->askConfirm(sw->priv()->confirmText, static_cast<LvEventHandler>(&ZELSwitch::onConfirm))) {
        // Nobody can confirm: the change does not happen.
        sw->held_ = before;
        sw->toggle();
    }
}

// Key 0 refuses and flips the switch back, since LVGL had already changed the state before the
// event. Any other key reports the held events, looping over a copy so that handlers may alter
// `held_`.
void ZELSwitch::onConfirm(uint16_t key, LvEvent) {
    forgetBox();
    if (key != 0) {
        const std::vector<LvEvent> events = held_;
        for (const LvEvent& ev : events)
            if (!report(ev)) return;
    } else {
        toggle();
    }
    setFlagBit(WidgetFlag::AwaitConfirm, false);
}

// The state is already the new one here, so the old value is its complement: after switching on,
// `on` is 1 and the log shows 0 -> 1. False means stop at once.
bool ZELSwitch::report(const LvEvent& ev) {
    const int on = isOn() ? 1 : 0;
    if (hasFlagBit(WidgetFlag::OpLog))
        addOpLog("switch", "开关值" + std::to_string(1 - on) + " -> " + std::to_string(on));
    if (!writeVariable(on ? "1" : "0")) return false;
    // Every handler hears the change as code 28, whatever it registered for.
    const size_t n = priv()->handlers.size();
    // The count is fixed beforehand, so handlers added during the run wait for the next change;
    // each entry is copied because the list may grow meanwhile.
    for (size_t i = 0; i < n; ++i) {
        const EHandlerEntry entry = priv()->handlers.at(i);
        if (!entry.receiver || !entry.handler) continue;
        if (!runHandler(entry, kValueChanged, ev)) return false;
    }
    return true;
}

}  // namespace zel
