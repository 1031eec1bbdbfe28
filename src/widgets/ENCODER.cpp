#include "widgets/ENCODER.h"

#include "lvgl.h"
#include "widgets/ZELStyle.h"
#include "widgets/ZELWidget.h"

namespace zel {
namespace util {

bool ENCODER::enabled = false;
bool ENCODER::isShowOutline = false;
int32_t ENCODER::color = 0xFF0000;
int32_t ENCODER::width = 2;

void ENCODER::reset() {
    if (!enabled) return;
}

void ENCODER::showWidgetOutline(ZELWidget* w) {
    if (!enabled || !isShowOutline || !w) return;
    ZELStyle* st = w->getStyle();
    st->outline->setOpa(255, LV_STATE_FOCUS_KEY)->setColor(color, LV_STATE_FOCUS_KEY)->setWidth(width, LV_STATE_FOCUS_KEY);
}

}  // namespace util
}  // namespace zel
