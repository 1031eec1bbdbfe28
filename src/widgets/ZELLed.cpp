/*
 * Shows an integer variable as an LVGL LED object. The constructor creates the object under the
 * parent's, or on the active screen, and hooks up the base widget's event handlers, which the
 * destructor takes off again. A change of the bound variable and the direct setters both act on
 * that LED, so the last call decides what it shows.
 */
#include "widgets/ZELLed.h"

#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "widgets/ZELStyle.h"

namespace zel {

namespace {
lv_color_t ledOpaqueColour(int argb) {
    lv_color_t c;
    // Only the top byte changes: 0x00FF0000 becomes 0xFFFF0000, so a colour given without alpha
    // still shows.
    c.full = static_cast<uint32_t>(argb) | 0xFF000000u;
    return c;
}
}  // namespace

ZELLed::ZELLed(IRuntime* runtime, ZELWidget* parent, const std::string& id) : ZELWidget(runtime, parent, id) {
    setType(WidgetType::Led);
    lv_obj_t* o = lv_led_create(parent && parent->getObj() ? parent->getObj() : lv_scr_act());
    setObj(o);
    if (!o) return;
    lv_obj_set_user_data(o, this);
    lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler, LV_EVENT_ALL, nullptr);
    lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler, LV_EVENT_CLICKED, nullptr);
}

ZELLed::~ZELLed() {
    lv_obj_t* o = getObj();
    // LVGL deletes children with their parent, so the object may be gone already; the handlers
    // come off only while it still exists.
    if (o && lv_obj_is_valid(o)) {
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler);
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler);
    }
}

void ZELLed::onDataChanged(ZelObject* sender, IVariable* variable) {
    // A change sent by this widget itself is skipped.
    if (!getObj() || sender == this || !variable) return;
    int v = 0;
    // The value is looked up by the variable's name; if that fails the lamp keeps its state
    // instead of going off.
    if (!base::internal::Wiring::varManager()->getInt(variable->getName(), v, false)) return;
    if (v != 0)
        lv_led_on(getObj());
    else
        lv_led_off(getObj());
}

ZELLed* ZELLed::setMainArg(int x, int y, int w, int h, bool isOn, int color, int radius) {
    setPos(x, y);
    setSize(w, h);
    if (!getObj()) return this;
    getStyle()->setRadius(radius, 0);
    if (isOn) {
        lv_led_on(getObj());
        lv_led_set_brightness(getObj(), 255);
    } else {
        lv_led_off(getObj());
    }
    lv_led_set_color(getObj(), ledOpaqueColour(color));
    getStyle()->border->setWidth(0, 0);
    return this;
}

ZELLed* ZELLed::setColor(int color) {
    if (getObj()) lv_led_set_color(getObj(), ledOpaqueColour(color));
    return this;
}

ZELLed* ZELLed::setBrightness(int value) {
    // The cast keeps the low 8 bits: 256 is passed on as 0 and -1 as 255.
    if (getObj()) lv_led_set_brightness(getObj(), static_cast<uint8_t>(value));
    return this;
}

int ZELLed::getBrightness() const { return getObj() ? lv_led_get_brightness(getObj()) : 0; }

ZELLed* ZELLed::on() {
    if (getObj()) lv_led_on(getObj());
    return this;
}

ZELLed* ZELLed::off() {
    if (getObj()) lv_led_off(getObj());
    return this;
}

ZELLed* ZELLed::toggle() {
    if (getObj()) lv_led_toggle(getObj());
    return this;
}

}  // namespace zel
