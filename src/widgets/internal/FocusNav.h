#pragma once
// Shared by the focus-navigation classes (ENCODER, INDEV).
#include "lvgl.h"
#include "widgets/InternalUtil.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELWidget.h"
#include "zel_assets.h"

namespace zel {
namespace widgets {
namespace internal {

// The board's encoder cursor shown or hidden through its hidden flag (no
// board started: nothing).
inline void showEncoderCursor(bool on) {
    lv_obj_t* cur = get_encoder_cursor();
    if (!cur) return;
    if (on)
        lv_obj_clear_flag(cur, LV_OBJ_FLAG_HIDDEN);
    else
        lv_obj_add_flag(cur, LV_OBJ_FLAG_HIDDEN);
}

// The page a widget sits on, when its root widget is one (a page being
// destroyed has left the registry and does not count).
inline ZELPage* focusRootPage(ZELWidget* w) {
    ZELWidget* root = w ? w->getRootWidget() : nullptr;
    if (!root || root->widgetType() != WidgetType::Page || !util::InternalUtil::findWidget(root)) return nullptr;
    return dynamic_cast<ZELPage*>(root);
}

}  // namespace internal
}  // namespace widgets
}  // namespace zel
