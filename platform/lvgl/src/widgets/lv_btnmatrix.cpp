// The button matrix: rows of buttons from a text map, one object.
#include "lv_internal.h"
#include "widgets/lv_btnmatrix_internal.h"
#include "indev/lv_indev_internal.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace zel::lv {
namespace {

// Turns a text map into a flat list of buttons, and input events into selection changes, checked
// toggles and VALUE_CHANGED events. lv_btnmatrix_set_map fills ctrl, row and textIndex in step, so
// one button id indexes all three. Button areas are not stored: btnmAreaOf computes them from the
// content box on demand, for hit tests, row moves and the public area getter alike. Pointers find
// a button by position, keys move sel by order or by row, and btnmPick sends the event.
ObjExt* makeBtnmExt() { return new BtnmExt; }

BtnmExt* btnmExt(const lv_obj_t* obj) {
    if (obj == nullptr || !lv_obj_has_class(obj, &lv_btnmatrix_class)) return nullptr;
    return static_cast<BtnmExt*>(obj->ext.get());
}

void btnmConstructor(const lv_obj_class_t*, lv_obj_t* obj) { lv_obj_clear_flag(obj, LV_OBJ_FLAG_SCROLLABLE); }

// A width of 0 counts as one unit, so a row's total is at least 1 and btnmAreaOf can divide by it.
uint16_t btnmUnits(lv_btnmatrix_ctrl_t c) { return (c & _LV_BTNMATRIX_WIDTH) ? (c & _LV_BTNMATRIX_WIDTH) : 1; }
bool btnmUsable(lv_btnmatrix_ctrl_t c) { return !(c & (LV_BTNMATRIX_CTRL_HIDDEN | LV_BTNMATRIX_CTRL_DISABLED)); }

// Button areas relative to the outer top-left corner: rows of equal height
// in the content box, each row's width shared by width units.
lv_area_t btnmAreaOf(const lv_obj_t* obj, const BtnmExt* b, uint16_t id) {
    const lv_area_t cb = contentBox(obj);
    const int64_t cw = areaWidth(cb), ch = areaHeight(cb);
    const lv_coord_t prow = styleNum(obj, PROP_PAD_ROW), pcol = styleNum(obj, PROP_PAD_COLUMN);
    const uint16_t r = b->row[id];
    const int64_t hNoGap = ch - static_cast<int64_t>(prow) * (b->rows - 1);
    const lv_coord_t ox = cb.x1 - obj->coords.x1, oy = cb.y1 - obj->coords.y1;
    lv_area_t a;
    // Both edges come from the row number, multiplied before dividing, so the rounding remainder
    // is spread and no gap drifts. With height 110, three rows and a gap of 5, 100 is shared: rows
    // cover 0 to 32, 38 to 70 and 76 to 109.
    a.y1 = oy + static_cast<lv_coord_t>(hNoGap * r / b->rows) + r * prow;
    a.y2 = oy + static_cast<lv_coord_t>(hNoGap * (r + 1) / b->rows) + r * prow - 1;
    // The row's buttons and their units.
    uint16_t first = id;
    while (first > 0 && b->row[first - 1] == r) --first;
    // `before` collects the units left of this button, `total` those of the whole row, and `count`
    // gives the number of gaps.
    uint32_t total = 0, before = 0, count = 0;
    for (uint16_t k = first; k < b->row.size() && b->row[k] == r; ++k) {
        if (k < id) before += btnmUnits(b->ctrl[k]);
        total += btnmUnits(b->ctrl[k]);
        ++count;
    }
    const int64_t wNoGap = cw - static_cast<int64_t>(pcol) * (count - 1);
    const uint16_t pos = id - first;
    // Units 1, 2, 1 in a width of 210 with a gap of 5 share 200. The middle button has before 1
    // and total 4, so it runs from 50 + 5 = 55 to 150 + 5 - 1 = 154.
    a.x1 = ox + static_cast<lv_coord_t>(wNoGap * before / total) + pos * pcol;
    a.x2 = ox + static_cast<lv_coord_t>(wNoGap * (before + btnmUnits(b->ctrl[id])) / total) + pos * pcol - 1;
    return a;
}

uint16_t btnmBtnAt(const lv_obj_t* obj, const BtnmExt* b, lv_point_t p) {
    // Settled first, because the areas and the relative point both derive from the object's
    // coordinates. A point in a gap matches no button and gives NONE.
    settleFor(obj);
    const lv_point_t rel{p.x - obj->coords.x1, p.y - obj->coords.y1};
    for (uint16_t id = 0; id < b->ctrl.size(); ++id) {
        const lv_area_t a = btnmAreaOf(obj, b, id);
        if (rel.x >= a.x1 && rel.x <= a.x2 && rel.y >= a.y1 && rel.y <= a.y2) return id;
    }
    return LV_BTNMATRIX_BTN_NONE;
}

lv_indev_type_t btnmIndevType(const lv_event_t* e) {
    // The param is not an input device in every event: KEY carries a pointer to the key code,
    // DRAW_MAIN the draw context. So it is cast only once it is known to be one.
    if (indevIsKnown(e->param)) return lv_indev_get_type(static_cast<const lv_indev_t*>(e->param));
    return LV_INDEV_TYPE_NONE;
}

// Sends VALUE_CHANGED for `id` (toggling a checkable one first).
void btnmPick(lv_obj_t* obj, BtnmExt* b, uint16_t id, bool toggle) {
    // The size test also drops LV_BTNMATRIX_BTN_NONE, so ENTER without a selection does nothing.
    if (id >= b->ctrl.size() || !btnmUsable(b->ctrl[id])) return;
    // Toggled before the event goes out, so a handler reads the new checked state.
    if (toggle && (b->ctrl[id] & LV_BTNMATRIX_CTRL_CHECKABLE)) b->ctrl[id] ^= LV_BTNMATRIX_CTRL_CHECKED;
    uint32_t param = id;
    lv_obj_invalidate(obj);
    // Kept last: a handler may delete the object or set another map, so neither `b` nor `id` may
    // be used afterwards. Handlers get a pointer to a local, valid only during the send.
    lv_event_send(obj, LV_EVENT_VALUE_CHANGED, &param);
}

// The next usable button after `from` in `step` direction, wrapping.
uint16_t btnmNextUsable(const BtnmExt* b, uint16_t from, int step) {
    const int n = static_cast<int>(b->ctrl.size());
    if (n == 0) return LV_BTNMATRIX_BTN_NONE;
    // Without a selection the start is chosen so that the first step lands on the first button
    // going forward (-1 + 1 = 0) and on the last one going back.
    int id = from == LV_BTNMATRIX_BTN_NONE ? (step > 0 ? -1 : 0) : from;
    for (int k = 0; k < n; ++k) {
        // The added n is needed because % keeps the sign in C++: with 5 buttons, going back from 0
        // gives -1, then 4. After n steps each button has been tried once.
        id = ((id + step) % n + n) % n;
        if (btnmUsable(b->ctrl[id])) return static_cast<uint16_t>(id);
    }
    return from;
}

// The usable button of the row above or below whose centre is nearest.
uint16_t btnmByRow(const lv_obj_t* obj, const BtnmExt* b, uint16_t from, int dir) {
    if (from == LV_BTNMATRIX_BTN_NONE) return btnmNextUsable(b, from, 1);
    const lv_area_t cur = btnmAreaOf(obj, b, from);
    const lv_coord_t cx = (cur.x1 + cur.x2) / 2;
    const int targetRow = static_cast<int>(b->row[from]) + dir;
    // Rows do not wrap, unlike the left and right moves. A target row without a usable button also
    // leaves the selection where it is.
    if (targetRow < 0 || targetRow >= b->rows) return from;
    uint16_t best = from;
    lv_coord_t bestDist = LV_COORD_MAX;
    for (uint16_t id = 0; id < b->ctrl.size(); ++id) {
        if (b->row[id] != targetRow || !btnmUsable(b->ctrl[id])) continue;
        const lv_area_t a = btnmAreaOf(obj, b, id);
        const lv_coord_t d = std::abs((a.x1 + a.x2) / 2 - cx);
        // The strict comparison lets the lower id, the button further left, win a tie.
        if (d < bestDist) {
            bestDist = d;
            best = id;
        }
    }
    return best;
}

void btnmEvent(const lv_obj_class_t* class_p, lv_event_t* e) {
    classEventBase(class_p, e);
    if (e->deleted) return;
    lv_obj_t* obj = e->current_target;
    BtnmExt* b = btnmExt(obj);
    if (b == nullptr) return;
    const lv_indev_type_t t = btnmIndevType(e);
    const bool pointer = t == LV_INDEV_TYPE_POINTER || t == LV_INDEV_TYPE_BUTTON;
    switch (e->code) {
    case LV_EVENT_DRAW_MAIN: btnmatrixDrawMain(obj, static_cast<lv_draw_ctx_t*>(e->param)); break;
    case LV_EVENT_PRESSED:
    case LV_EVENT_PRESSING: {
        if (!pointer) break;
        lv_point_t p;
        lv_indev_get_point(static_cast<lv_indev_t*>(e->param), &p);
        const uint16_t id = btnmBtnAt(obj, b, p);
        const bool hit = id != LV_BTNMATRIX_BTN_NONE && btnmUsable(b->ctrl[id]);
        if (e->code == LV_EVENT_PRESSING) {
            // The selection follows the finger; no event while it slides.
            if (hit && id != b->sel) {
                b->sel = id;
                lv_obj_invalidate(obj);
            }
            break;
        }
        // A press on a gap or an unusable button clears the selection, so a release straight after
        // it picks nothing. While sliding, a miss keeps the last button instead.
        b->sel = hit ? id : LV_BTNMATRIX_BTN_NONE;
        lv_obj_invalidate(obj);
        // Without CLICK_TRIG the event is sent on press and the checked state flips only on
        // release, so this handler still sees the old state. With CLICK_TRIG both happen on
        // release.
        if (hit && !(b->ctrl[id] & LV_BTNMATRIX_CTRL_CLICK_TRIG)) btnmPick(obj, b, id, false);
        break;
    }
    case LV_EVENT_LONG_PRESSED_REPEAT:
        if (pointer && b->sel != LV_BTNMATRIX_BTN_NONE && !(b->ctrl[b->sel] & LV_BTNMATRIX_CTRL_NO_REPEAT))
            btnmPick(obj, b, b->sel, false);
        break;
    case LV_EVENT_RELEASED: {
        if (b->sel == LV_BTNMATRIX_BTN_NONE || b->sel >= b->ctrl.size()) break;
        // A keypad's release does nothing here, since its ENTER already picks in the KEY case.
        if (t == LV_INDEV_TYPE_ENCODER) {
            // The encoder's ENTER (its KEY ENTER that follows is ignored).
            btnmPick(obj, b, b->sel, true);
        } else if (t != LV_INDEV_TYPE_KEYPAD) {
            // A release that ends a scroll is not a click.
            if (indevIsKnown(e->param) && indevScrollObj(static_cast<lv_indev_t*>(e->param)) != nullptr) break;
            if (b->ctrl[b->sel] & LV_BTNMATRIX_CTRL_CLICK_TRIG)
                btnmPick(obj, b, b->sel, true);
            else if (b->ctrl[b->sel] & LV_BTNMATRIX_CTRL_CHECKABLE && btnmUsable(b->ctrl[b->sel])) {
                // Only the state changes here; VALUE_CHANGED was not held back for the release.
                b->ctrl[b->sel] ^= LV_BTNMATRIX_CTRL_CHECKED;
                lv_obj_invalidate(obj);
            }
        }
        break;
    }
    case LV_EVENT_KEY: {
        const uint32_t key = e->param ? *static_cast<const uint32_t*>(e->param) : 0;
        // Starts as the current selection, so other keys, or a null param read as key 0, change
        // nothing.
        uint16_t next = b->sel;
        if (key == LV_KEY_RIGHT) next = btnmNextUsable(b, b->sel, 1);
        if (key == LV_KEY_LEFT) next = btnmNextUsable(b, b->sel, -1);
        if (key == LV_KEY_DOWN) next = btnmByRow(obj, b, b->sel, 1);
        if (key == LV_KEY_UP) next = btnmByRow(obj, b, b->sel, -1);
        if (next != b->sel) {
            b->sel = next;
            lv_obj_invalidate(obj);
        }
        // ENTER counts here only from a keypad (an encoder's was its RELEASED).
        if (key == LV_KEY_ENTER && lv_indev_get_type(lv_indev_get_act()) != LV_INDEV_TYPE_ENCODER)
            btnmPick(obj, b, b->sel, true);
        break;
    }
    case LV_EVENT_FOCUSED: {
        const lv_indev_type_t act = lv_indev_get_type(lv_indev_get_act());
        // Only key-driven devices need a starting button, as a pointer's press sets its own. An
        // existing selection is kept.
        if ((act == LV_INDEV_TYPE_KEYPAD || act == LV_INDEV_TYPE_ENCODER) && b->sel == LV_BTNMATRIX_BTN_NONE) {
            b->sel = btnmNextUsable(b, LV_BTNMATRIX_BTN_NONE, 1);
            lv_obj_invalidate(obj);
        }
        break;
    }
    default: break;
    }
}

BtnmExt* btnmOrWarn(const lv_obj_t* obj, const char* func) {
    BtnmExt* b = btnmExt(obj);
    if (b == nullptr) logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "%s", "not a button matrix");
    return b;
}

}  // namespace
}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

const lv_obj_class_t lv_btnmatrix_class = {
    &lv_obj_class, btnmConstructor, nullptr, btnmEvent, 260, 130, ZEL_LV_CLASS_ATTR_TRUE, ZEL_LV_CLASS_ATTR_TRUE,
    "lv_btnmatrix", makeBtnmExt,
};

lv_obj_t* lv_btnmatrix_create(lv_obj_t* parent) { return objCreate(&lv_btnmatrix_class, parent); }

void lv_btnmatrix_set_map(lv_obj_t* obj, const char* map[]) {
    BtnmExt* b = btnmOrWarn(obj, __func__);
    if (b == nullptr) return;
    // The array is not copied. It and its strings are read again for each text lookup, so they
    // must outlive their use by the matrix.
    b->map = map;
    b->ctrl.clear();
    b->row.clear();
    b->textIndex.clear();
    b->rows = 0;
    // Old ids mean nothing in the new map. Clearing keeps sel either NONE or a valid index, which
    // the event code relies on when it indexes ctrl.
    b->sel = LV_BTNMATRIX_BTN_NONE;
    if (map != nullptr) {
        b->rows = 1;
        // A null pointer or an empty string ends the map, and the upper limit keeps the 16-bit
        // index from wrapping.
        for (uint16_t i = 0; map[i] != nullptr && map[i][0] != '\0' && i < 0xFFF0; ++i) {
            if (std::strcmp(map[i], "\n") == 0) {
                // A line break takes no id: 1, 2, break, 3 gives row {0, 0, 1} and textIndex {0,
                // 1, 3}. A break at the very end still adds a row, which takes its share of the
                // height.
                ++b->rows;
                continue;
            }
            // A new map resets the control flags, so lv_btnmatrix_set_ctrl_map has to be called
            // after it.
            b->ctrl.push_back(0);
            b->row.push_back(static_cast<uint16_t>(b->rows - 1));
            b->textIndex.push_back(i);
        }
    }
    lv_obj_invalidate(obj);
}

void lv_btnmatrix_set_ctrl_map(lv_obj_t* obj, const lv_btnmatrix_ctrl_t ctrl_map[]) {
    BtnmExt* b = btnmOrWarn(obj, __func__);
    if (b == nullptr || ctrl_map == nullptr) return;
    // Reads one entry per button and none for line breaks, so the array needs at least
    // lv_btnmatrix_get_btn_count entries. Checked states are overwritten too.
    for (size_t k = 0; k < b->ctrl.size(); ++k) b->ctrl[k] = ctrl_map[k];
    lv_obj_invalidate(obj);
}

void lv_btnmatrix_set_selected_btn(lv_obj_t* obj, uint16_t btn_id) {
    BtnmExt* b = btnmOrWarn(obj, __func__);
    if (b == nullptr) return;
    // An id out of range clears the selection. No event is sent either way.
    b->sel = btn_id < b->ctrl.size() ? btn_id : static_cast<uint16_t>(LV_BTNMATRIX_BTN_NONE);
    lv_obj_invalidate(obj);
}

uint16_t lv_btnmatrix_get_selected_btn(const lv_obj_t* obj) {
    BtnmExt* b = btnmOrWarn(obj, __func__);
    return b ? b->sel : static_cast<uint16_t>(LV_BTNMATRIX_BTN_NONE);
}

const char* lv_btnmatrix_get_btn_text(const lv_obj_t* obj, uint16_t btn_id) {
    BtnmExt* b = btnmOrWarn(obj, __func__);
    if (b == nullptr || btn_id >= b->ctrl.size()) return nullptr;
    // No null test is needed on the map: a null map leaves ctrl empty, so no id gets this far.
    return b->map[b->textIndex[btn_id]];
}

uint16_t lv_btnmatrix_get_btn_count(const lv_obj_t* obj) {
    BtnmExt* b = btnmOrWarn(obj, __func__);
    return b ? static_cast<uint16_t>(b->ctrl.size()) : 0;
}

void lv_btnmatrix_get_btn_area(const lv_obj_t* obj, uint16_t btn_id, lv_area_t* area) {
    if (area == nullptr) return;
    *area = {0, 0, -1, -1};
    BtnmExt* b = btnmOrWarn(obj, __func__);
    if (b == nullptr || btn_id >= b->ctrl.size()) return;
    // Pending layout is settled first; the result is relative to the object's top-left corner.
    settleFor(obj);
    *area = btnmAreaOf(obj, b, btn_id);
}

}  // extern "C"
