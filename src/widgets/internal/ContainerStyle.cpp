/*
 * Applies shared box settings through a widget's own style object, everything under selector 0, so
 * containers look and scroll alike.
 */
#include "widgets/internal/ContainerStyle.h"

#include "lvgl.h"
#include "widgets/ZELStyle.h"
#include "widgets/ZELWidget.h"

namespace zel {
namespace widgets {
namespace internal {

void bareBox(ZELWidget* w) {
    ZELStyle* st = w->getStyle();
    st->setRadius(0, 0);
    st->pad->setAll(0, 0);
    st->border->setWidth(0, 0);
}

void placeWithScrollbar(ZELWidget* w, int x, int y, int width, int height, int scrollbar) {
    w->setPos(x, y);
    w->setSize(width, height);
    if (scrollbar == 0 || scrollbar == 1)
        w->getStyle()->scrollbar->setMode(LV_SCROLLBAR_MODE_OFF);
    else if (scrollbar == 2)
        w->getStyle()->scrollbar->setMode(LV_SCROLLBAR_MODE_ACTIVE);
}

void containerStyle(ZELWidget* w, int radius, int bgColour, int gradColour, int gradDir, int opa, int borderWidth,
                    int borderColour) {
    ZELStyle* st = w->getStyle();
    st->setRadius(radius, 0);
    st->bg->setColor(bgColour, 0)->setGradColor(gradColour, 0)->setGradDir(gradDir, 0)->setOpa(opa, 0);
    st->border->setWidth(borderWidth, 0)->setColor(borderColour, 0)->setOpa(opa, 0)->setPost(false, 0);
    // The layer insets children by border width plus padding, so the negative padding cancels the
    // border: a width of 3 gives 3 - 3 = 0, and children are placed from the outer edge.
    st->pad->setAll(-borderWidth, 0);
}

}  // namespace internal
}  // namespace widgets
}  // namespace zel
