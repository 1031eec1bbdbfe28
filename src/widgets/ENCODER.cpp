/*
 * Turns encoder commands into operations on the global focus group and on the board's key reader.
 * The group holds the graphics objects that can be focused now; each page keeps its own list of
 * widgets, from which reset refills the group. Keys from sendKey are posted and consumed later,
 * while the focus calls act on the group directly. Widget pointers remembered by a page are looked
 * up in InternalUtil before use, so a widget that is no longer registered is skipped. A widget
 * passed to addObject while navigation is off enters neither the group nor a page's list.
 */
#include "widgets/ENCODER.h"

#include <cstdio>
#include <cstring>

#include "base/internal/Wiring.h"
#include "lvgl.h"
#include "widgets/INDEV.h"
#include "widgets/InternalUtil.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELStyle.h"
#include "widgets/ZELWidget.h"
#include "widgets/internal/FocusNav.h"
#include "zel_assets.h"
#include "zel_lvgl_ext.h"

namespace zel {
namespace util {

using base::internal::Wiring;

// Stays off until enableEncoder or INDEV::enableExtDriver turns it on.
bool ENCODER::enabled = false;
uint32_t ENCODER::lastKey = 0;
bool ENCODER::isShowOutline = false;
int32_t ENCODER::color = 0xFF0000;
int32_t ENCODER::width = 2;

void ENCODER::enableEncoder(bool on) {
    enabled = on;
    INDEV::enableIndev(LV_INDEV_TYPE_ENCODER, on);
}

void ENCODER::sendKey(uint32_t key) {
    if (!enabled) return;
    send_encoder_key(static_cast<int>(key));
    lastKey = key;
    lv_group_t* g = get_global_group();
    // A diagnostic only: the key is posted by now, so an empty group changes nothing but the
    // output.
    if (!g || lv_group_get_obj_count(g) == 0) {
        std::fputs("[zel encoder]no widget: encoder group is empty.\n", stdout);
        std::fflush(stdout);
    }
    Wiring::notifyEvdevInput(false);
}

void ENCODER::enter() { sendKey(1); }

// Goes straight to the group and not through the board's reader, so lastKey keeps its value.
void ENCODER::sendChar(uint32_t c) {
    if (!enabled) return;
    if (lv_group_t* g = get_global_group()) lv_group_send_data(g, c);
}

void ENCODER::focusNext() {
    if (!enabled) return;
    if (lv_group_t* g = get_global_group()) lv_group_focus_next(g);
}

void ENCODER::focusPrev() {
    if (!enabled) return;
    if (lv_group_t* g = get_global_group()) lv_group_focus_prev(g);
}

void ENCODER::focusFreeze(bool on) {
    if (!enabled) return;
    if (lv_group_t* g = get_global_group()) lv_group_focus_freeze(g, on);
}

void ENCODER::wrap(bool on) {
    if (!enabled) return;
    if (lv_group_t* g = get_global_group()) lv_group_set_wrap(g, on);
}

void ENCODER::editing(bool on) {
    if (!enabled) return;
    if (lv_group_t* g = get_global_group()) lv_group_set_editing(g, on);
}

// The two targets are independent: without a global group or an object, w still enters the page's
// list, and a later reset can put it into the group once it is registered.
void ENCODER::addObject(ZELWidget* w, ZELPage* page) {
    if (!enabled || !w) return;
    lv_group_t* g = get_global_group();
    if (g && w->getObj()) lv_group_add_obj(g, w->getObj());
    if (!page) page = widgets::internal::focusRootPage(w);
    if (page) page->getEncoderGroup()->push_back(w);
}

void ENCODER::addObjects(const std::vector<void*>& objs) {
    if (!enabled) return;
    lv_group_t* g = get_global_group();
    if (!g) return;
    for (void* o : objs)
        if (o) lv_group_add_obj(g, static_cast<lv_obj_t*>(o));
}

void ENCODER::addObjects(const std::vector<ZELWidget*>& widgets) {
    if (!enabled) return;
    lv_group_t* g = get_global_group();
    if (!g) return;
    for (ZELWidget* w : widgets)
        if (w && w->getObj()) lv_group_add_obj(g, w->getObj());
}

// Takes w out of the group only. The page's list still holds it, so the next reset puts it back
// while it is registered.
void ENCODER::removeObject(ZELWidget* w) {
    if (!enabled || !w || !w->getObj()) return;
    lv_group_remove_obj(w->getObj());
}

std::vector<void*> ENCODER::clearObjects() {
    std::vector<void*> objs;
    if (!enabled) return objs;
    lv_group_t* g = get_global_group();
    if (!g) return objs;
    // The objects are collected before the removal, because the group no longer knows them
    // afterwards.
    const uint32_t n = lv_group_get_obj_count(g);
    for (uint32_t i = 0; i <= n; ++i)
        if (lv_obj_t* o = lv_group_get_obj(g, i)) objs.push_back(o);
    lv_group_remove_all_objs(g);
    return objs;
}

void ENCODER::focusObject(ZELWidget* w) {
    if (!enabled || !w) return;
    // A widget deleted since it was remembered is no longer registered: its
    // pointer is only compared, never followed.
    void* obj = InternalUtil::findWidget(w);
    if (!obj) return;
    lv_group_focus_obj(static_cast<lv_obj_t*>(obj));
    // Remembered so that reset can bring the focus back to w after the group was refilled.
    if (ZELPage* page = widgets::internal::focusRootPage(w)) page->setLastFocused(w);
}

ZELWidget* ENCODER::getFocused() {
    if (!enabled) return nullptr;
    lv_group_t* g = get_global_group();
    if (!g) return nullptr;
    lv_obj_t* f = lv_group_get_focused(g);
    // An object that was put in through the plain pointer overload of addObjects may have no
    // registered widget; the result is null then, although something is focused.
    return f ? InternalUtil::findWidget(static_cast<void*>(f)) : nullptr;
}

void ENCODER::reset() {
    if (!enabled) return;
    // The cast gives null when no page is registered, and the group is then left as it is.
    auto* page = dynamic_cast<ZELPage*>(InternalUtil::findLastPage());
    if (!page) return;
    clearObjects();
    lv_group_t* g = get_global_group();
    // Copy: focusing runs event handlers, which may add to the list.
    const std::vector<ZELWidget*> list = *page->getEncoderGroup();
    for (ZELWidget* w : list) {
        // Skips widgets deleted before their page (no longer registered).
        void* obj = w ? InternalUtil::findWidget(w) : nullptr;
        if (obj && g) lv_group_add_obj(g, static_cast<lv_obj_t*>(obj));
    }
    // Must come after the refill: LVGL focuses the first object added to an empty group by itself,
    // and this call moves the focus to the remembered widget. When that one is null or no longer
    // registered, the focus stays where it is.
    focusObject(page->getLastFocused());
}

void ENCODER::showCursor(bool on) {
    if (enabled) widgets::internal::showEncoderCursor(on);
}

void ENCODER::setCursorType(int type) {
    if (!enabled) return;
    set_encoder_cursor_type(type);
}

void ENCODER::showOutline(bool on) { isShowOutline = on; }

void ENCODER::setOutline(int c, int w) {
    color = c;
    width = w;
}

// Reads color and width at the time of the call; a later setOutline does not come back to widgets
// styled before. The focus-key state limits the outline to focus reached by keypad or encoder, so
// a touch does not draw it.
void ENCODER::showWidgetOutline(ZELWidget* w) {
    if (!enabled || !isShowOutline || !w) return;
    ZELStyle* st = w->getStyle();
    st->outline->setOpa(255, LV_STATE_FOCUS_KEY)->setColor(color, LV_STATE_FOCUS_KEY)->setWidth(width, LV_STATE_FOCUS_KEY);
}

void ENCODER::addIme() {
    if (!enabled) return;
    if (lv_group_t* g = get_global_group()) zel_ime_group_add(g);
}

void ENCODER::removeIme() {
    if (!enabled) return;
    zel_ime_group_remove();
}

void ENCODER::focusToImeOkButton() {
    lv_obj_t* ime = zel_ime_get_def();
    // The key area is expected to be the first child of the input method object.
    lv_obj_t* keys = ime ? lv_obj_get_child(ime, 0) : nullptr;
    if (!keys) return;
    static const char kOk[] = "\xEF\x80\x8C";  // U+F00C
    bool selected = false;
    const uint16_t n = lv_btnmatrix_get_btn_count(keys);
    for (uint16_t i = 0; i < n; ++i) {
        const char* text = lv_btnmatrix_get_btn_text(keys, i);
        if (!text) continue;
        std::fputs(text, stdout);
        std::fputc('\n', stdout);
        // The loop goes on after a match because every text is printed; the flag keeps a second OK
        // key from taking over the selection.
        if (!selected && std::strcmp(text, kOk) == 0) {
            lv_btnmatrix_set_selected_btn(keys, i);
            selected = true;
        }
    }
    std::fflush(stdout);
}

void ENCODER::openImeOnce(bool on) { set_open_ime_once(on); }

bool ENCODER::isImeOnce() { return get_open_ime_once(); }

}  // namespace util
}  // namespace zel
