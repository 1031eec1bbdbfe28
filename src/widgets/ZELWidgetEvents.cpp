// How events reach page code through a widget: the handlers it keeps, the
// two callbacks every widget object carries (beep, touch point, click
// dispatch) and dragging.
#include "widgets/ZELWidget.h"

#include <cstddef>

#include "base/IVarManager.h"
#include "base/internal/Wiring.h"
#include "core/ZelDispatch.h"
#include "misc/Buzzer.h"
#include "widgets/InternalUtil.h"
#include "widgets/ZELChart.h"

namespace zel {

using base::internal::Wiring;
using util::InternalUtil;

// Handlers registered with addEventCB receive the layer's own record read
// as an LvEvent: the two must agree field for field.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "LvEvent reads the low half of the layer's event code and the low byte of its flag bits");
static_assert(offsetof(LvEvent, target) == offsetof(lv_event_t, target), "LvEvent::target");
static_assert(offsetof(LvEvent, currentTarget) == offsetof(lv_event_t, current_target), "LvEvent::currentTarget");
static_assert(offsetof(LvEvent, code) == offsetof(lv_event_t, code), "LvEvent::code");
static_assert(sizeof(lv_event_code_t) >= sizeof(uint16_t), "LvEvent::code");
static_assert(offsetof(LvEvent, userData) == offsetof(lv_event_t, user_data), "LvEvent::userData");
static_assert(offsetof(LvEvent, param) == offsetof(lv_event_t, param), "LvEvent::param");
// The flag bits follow the parameter in the layer's record.
static_assert(offsetof(LvEvent, flags) == offsetof(lv_event_t, param) + sizeof(void*), "LvEvent::flags");
static_assert(sizeof(LvEvent) <= sizeof(lv_event_t), "LvEvent");
static_assert(sizeof(LvArea) == sizeof(lv_area_t) && offsetof(LvArea, x1) == offsetof(lv_area_t, x1) &&
                  offsetof(LvArea, y1) == offsetof(lv_area_t, y1) && offsetof(LvArea, x2) == offsetof(lv_area_t, x2) &&
                  offsetof(LvArea, y2) == offsetof(lv_area_t, y2),
              "LvArea");
static_assert(sizeof(LvPoint) == sizeof(lv_point_t) && offsetof(LvPoint, x) == offsetof(lv_point_t, x) &&
                  offsetof(LvPoint, y) == offsetof(lv_point_t, y),
              "LvPoint");

namespace {

uint8_t flagBitsOf(const lv_event_t* e) {
    return static_cast<uint8_t>((e->deleted ? 1u : 0u) | (e->stop_processing ? 2u : 0u) |
                                (e->stop_bubbling ? 4u : 0u));
}

}  // namespace

void ZELWidget::onEventHandler(uint16_t code, ZelObject* receiver, LvEventHandler handler) {
    d_->handlers.add(code, receiver, handler);
}

LvEvent ZELWidget::eventFrom(lv_event_t* e) {
    LvEvent ev;
    ev.target = this;
    ev.currentTarget = widgetOfObj(lv_event_get_current_target(e));
    ev.code = static_cast<uint16_t>(lv_event_get_code(e));
    ev.userData = lv_event_get_user_data(e);
    ev.param = lv_event_get_param(e);
    return ev;
}

LvEvent ZELWidget::selfEvent(uint16_t code) {
    LvEvent ev;
    ev.target = this;
    ev.currentTarget = this;
    ev.code = code;
    return ev;
}

bool ZELWidget::dispatchEvent(lv_event_t* e) {
    LvEvent ev = eventFrom(e);
    ev.flags = flagBitsOf(e);
    return dispatchEvent(ev.code, ev);
}

bool ZELWidget::dispatchEvent(uint16_t code, const LvEvent& ev) {
    const size_t n = d_->handlers.size();
    for (size_t i = 0; i < n; ++i) {
        const EHandlerEntry entry = d_->handlers.at(i);
        if (entry.code != code || !entry.receiver || !entry.handler) continue;
        if (!runHandler(entry, code, ev)) return false;
    }
    return true;
}

bool ZELWidget::runHandler(const EHandlerEntry& entry, uint16_t code, const LvEvent& ev) {
    // A handler may delete this widget: the token tells without touching it.
    const std::shared_ptr<bool> alive = d_->alive;
    ZelDispatch::call(this, entry.receiver, entry.handler, code, ev);
    return *alive;
}

void ZELWidget::lvWidgetBaseEventHandler(lv_event_t* e) {
    ZELWidget* w = widgetOfObj(lv_event_get_target(e));
    if (!w) return;
    const lv_event_code_t code = lv_event_get_code(e);
    if (code == LV_EVENT_PRESSED) {
        if (w->hasFlagBit(WidgetFlag::Beep)) misc::Buzzer::beep(100);
        return;
    }
    if (code < LV_EVENT_PRESSING || code > LV_EVENT_RELEASED) return;
    Wiring::notifyEvdevInput(false);
    lv_point_t p{0, 0};
    lv_indev_get_point(lv_indev_get_act(), &p);
    IVarManager* vars = Wiring::varManager();
    vars->setInt("$coord_x", p.x, false);
    vars->setInt("$coord_y", p.y, false);
}

void ZELWidget::lvWidgetBaseClickEventHandler(lv_event_t* e) {
    switch (lv_event_get_code(e)) {
    case LV_EVENT_PRESSED:
    case LV_EVENT_LONG_PRESSED:
    case LV_EVENT_LONG_PRESSED_REPEAT:
    case LV_EVENT_CLICKED:
    case LV_EVENT_RELEASED:
        break;
    default:
        return;
    }
    ZELWidget* w = widgetOfObj(lv_event_get_target(e));
    if (!w) return;
    Wiring::notifyEvdevInput(false);
    w->dispatchEvent(e);
}

void ZELWidget::lvDragHandler(lv_event_t* e) {
    lv_point_t v{0, 0};
    lv_indev_get_vect(lv_indev_get_act(), &v);
    lv_obj_t* target = lv_event_get_target(e);
    ZELWidget* w = InternalUtil::findWidget(static_cast<void*>(target));
    lv_obj_t* moved = target;
    if (!w) {
        // A part of a composite widget (a table's grids) is no widget of its
        // own: the widget that registered the handler moves, from its place.
        w = static_cast<ZELWidget*>(lv_event_get_user_data(e));
        if (!w || !w->getObj()) return;
        moved = w->getObj();
    }
    const int x = lv_obj_get_x(moved) + v.x;
    const int y = lv_obj_get_y(moved) + v.y;
    // A chart's own setPos moves its container; the base's would move the
    // chart inside it.
    if (w->widgetType() == WidgetType::Chart)
        static_cast<ZELChart*>(w)->setPos(x, y);
    else
        w->setPos(x, y);
}

}  // namespace zel
