// The roller: a wheel of options with the selected one in the middle. A
// drag turns the wheel and snaps to the nearest row at release; a click
// picks the row under it; keys step one row.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "font/lv_font_internal.h"
#include "indev/lv_indev_internal.h"
#include "lv_internal.h"
#include "widgets/lv_roller_internal.h"

namespace zel::lv {
namespace {

ObjExt* makeRollerExt() { return new RollerExt; }

// The cast relies on the class check: lv_roller_class names makeRollerExt as the maker of its
// data.
RollerExt* rollerExt(const lv_obj_t* obj) {
    if (obj == nullptr || !lv_obj_has_class(obj, &lv_roller_class)) return nullptr;
    return static_cast<RollerExt*>(obj->ext.get());
}

// `func` is the API function's own name, so the warning points at the call that got the wrong
// object.
RollerExt* rollerOrWarn(const lv_obj_t* obj, const char* func) {
    RollerExt* r = rollerExt(obj);
    if (r == nullptr) logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "%s", "not a roller");
    return r;
}

const lv_font_t* rollerFont(const lv_obj_t* obj) {
    auto* f = static_cast<const lv_font_t*>(getStyle(obj, LV_PART_MAIN, PROP_TEXT_FONT).ptr);
    return f ? f : LV_FONT_DEFAULT;
}

// At least 1, because the release code divides by it. rollerDrawMain computes the same height from
// its label style; the two must agree or the selected row leaves the band.
lv_coord_t rollerRowH(const lv_obj_t* obj) {
    return std::max<lv_coord_t>(1, lv_font_get_line_height(rollerFont(obj)) + styleNum(obj, PROP_TEXT_LINE_SPACE));
}

// The row of `shown` that shows option `sel`.
uint32_t rollerShownRow(const RollerExt* r, uint16_t sel) {
    // The middle copy leaves rows to show on both sides. With 5 options and 7 pages, option 2 is
    // at row 5 * 3 + 2 = 17.
    if (r->mode == LV_ROLLER_MODE_INFINITE) return uint32_t(r->option_cnt) * (kRollerPages / 2) + sel;
    return sel;
}

// Animation step for the wheel. Together with the object it also identifies the animation to
// lv_anim_del.
void rollerAnimOffset(void* var, int32_t v) {
    auto* obj = static_cast<lv_obj_t*>(var);
    if (RollerExt* r = rollerExt(obj)) {
        r->offset = static_cast<lv_coord_t>(v);
        lv_obj_invalidate(obj);
    }
}

// Brings the offset to the selected option's row, at once or animated. It reads sel, mode and
// option_cnt, so callers update those first.
void rollerMoveWheel(lv_obj_t* obj, RollerExt* r, lv_anim_enable_t anim) {
    const lv_coord_t target = static_cast<lv_coord_t>(rollerShownRow(r, r->sel)) * rollerRowH(obj);
    const auto time = static_cast<uint32_t>(styleNum(obj, PROP_ANIM_TIME));
    // A running animation would keep overwriting the offset, so it is stopped even when the wheel
    // jumps.
    lv_anim_del(obj, rollerAnimOffset);
    if (anim == LV_ANIM_OFF || time == 0 || r->offset == target) {
        r->offset = target;
        lv_obj_invalidate(obj);
        return;
    }
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, obj);
    lv_anim_set_exec_cb(&a, rollerAnimOffset);
    // Starts from the current offset, so a released wheel glides on from where the drag left it.
    lv_anim_set_values(&a, r->offset, target);
    lv_anim_set_time(&a, time);
    lv_anim_start(&a);
}

// `sel` steps away from the selection, limited (normal) or wrapped (infinite).
uint16_t rollerStep(const RollerExt* r, int32_t step) {
    if (r->option_cnt == 0) return 0;
    int32_t v = static_cast<int32_t>(r->sel) + step;
    if (r->mode == LV_ROLLER_MODE_INFINITE) {
        // The remainder keeps the sign of v: from option 0 of 5, step -1 gives -1, and adding 5
        // gives option 4.
        v %= r->option_cnt;
        if (v < 0) v += r->option_cnt;
    } else {
        v = std::clamp<int32_t>(v, 0, r->option_cnt - 1);
    }
    return static_cast<uint16_t>(v);
}

// Sends the event even when the option stays the same. The selection is stored first so that
// handlers read the new one, and nothing touches the object after the event, as a handler may
// delete it.
void rollerPick(lv_obj_t* obj, RollerExt* r, uint16_t sel) {
    r->sel = sel;
    rollerMoveWheel(obj, r, LV_ANIM_ON);
    uint32_t param = sel;
    lv_event_send(obj, LV_EVENT_VALUE_CHANGED, &param);
}

void rollerConstructor(const lv_obj_class_t*, lv_obj_t* obj) {
    // Drags are meant to turn the wheel through the pointer events below, not to scroll the
    // object.
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_add_flag(obj, LV_OBJ_FLAG_SCROLL_ON_FOCUS);
}

void rollerEvent(const lv_obj_class_t* class_p, lv_event_t* e) {
    // The base class runs first; if the object is gone afterwards, e->deleted ends the handling
    // before its data is read.
    classEventBase(class_p, e);
    if (e->deleted) return;
    lv_obj_t* obj = e->current_target;
    RollerExt* r = rollerExt(obj);
    if (r == nullptr) return;
    switch (e->code) {
    case LV_EVENT_DRAW_MAIN: rollerDrawMain(obj, static_cast<lv_draw_ctx_t*>(e->param)); break;
    case LV_EVENT_GET_SELF_SIZE: {
        auto* p = static_cast<lv_point_t*>(e->param);
        if (p == nullptr) break;
        lv_point_t s{0, 0};
        // Measures one copy of the options, since the repeated copies are no wider. Only the width
        // is reported.
        lv_txt_get_size(&s, r->options.c_str(), rollerFont(obj), styleNum(obj, PROP_TEXT_LETTER_SPACE),
                        styleNum(obj, PROP_TEXT_LINE_SPACE), LV_COORD_MAX, LV_TEXT_FLAG_EXPAND);
        p->x = std::max(p->x, s.x);
        break;
    }
    // A new font or line spacing changes the row height, so the old offset no longer matches a
    // row.
    case LV_EVENT_STYLE_CHANGED: rollerMoveWheel(obj, r, LV_ANIM_OFF); break;
    case LV_EVENT_PRESSED:
        if (pointerOf(e) == nullptr) break;
        // The press catches a turning wheel and puts it on the selected row. The release counts
        // rows from drag_y alone, so the drag has to start exactly on that row.
        lv_anim_del(obj, rollerAnimOffset);
        r->offset = static_cast<lv_coord_t>(rollerShownRow(r, r->sel)) * rollerRowH(obj);
        r->drag_y = 0;
        r->moved = false;
        break;
    case LV_EVENT_PRESSING: {
        lv_indev_t* indev = pointerOf(e);
        if (indev == nullptr) break;
        lv_point_t v;
        lv_indev_get_vect(indev, &v);
        // Purely sideways movement leaves `moved` false, so the release still counts as a click.
        if (v.y == 0) break;
        r->drag_y += v.y;
        // Dragging down lowers the offset, which brings earlier options to the middle.
        r->offset -= v.y;
        r->moved = true;
        lv_obj_invalidate(obj);
        break;
    }
    case LV_EVENT_RELEASED: {
        lv_indev_t* indev = pointerOf(e);
        if (indev == nullptr) {
            // An encoder's ENTER (its KEY ENTER that follows is ignored).
            if (lv_indev_get_type(lv_indev_get_act()) == LV_INDEV_TYPE_ENCODER) rollerPick(obj, r, r->sel);
            break;
        }
        if (r->option_cnt == 0) break;
        const lv_coord_t rowH = rollerRowH(obj);
        if (r->moved) {
            // Snap to the nearest row.
            const int32_t rows = (-r->drag_y + (r->drag_y < 0 ? rowH / 2 : -rowH / 2)) / rowH;
            // With 20-pixel rows, a drag 30 up gives (30 + 10) / 20 = 2 rows forward; one of 9
            // gives 19 / 20 = 0 and the wheel returns to its row.
            rollerPick(obj, r, rollerStep(r, rows));
            break;
        }
        // When the press ended up scrolling an object, its release is not a click.
        if (indevScrollObj(indev) != nullptr) break;
        // A click: the row under the point, counted from the middle one.
        lv_point_t p;
        lv_indev_get_point(indev, &p);
        settleFor(obj);
        const lv_coord_t mid = (obj->coords.y1 + obj->coords.y2) / 2;
        const lv_coord_t d = p.y - mid;
        // Division truncates towards zero, so half a row is added in the direction of d. With
        // 20-pixel rows, d = 9 gives 0, d = 25 gives 1 and d = -25 gives -1.
        const int32_t rows = (d + (d < 0 ? -rowH / 2 : rowH / 2)) / rowH;
        rollerPick(obj, r, rollerStep(r, rows));
        break;
    }
    case LV_EVENT_KEY: {
        const uint32_t key = e->param ? *static_cast<const uint32_t*>(e->param) : 0;
        int32_t step = 0;
        if (key == LV_KEY_RIGHT || key == LV_KEY_DOWN) step = 1;
        if (key == LV_KEY_LEFT || key == LV_KEY_UP) step = -1;
        if (step != 0) {
            const uint16_t next = rollerStep(r, step);
            // At the end of a normal roller the step is limited to the same option, and no event
            // is sent.
            if (next != r->sel) rollerPick(obj, r, next);
        } else if (key == LV_KEY_ENTER && lv_indev_get_type(lv_indev_get_act()) == LV_INDEV_TYPE_KEYPAD) {
            // Confirms the current option: the value is sent again without a change.
            rollerPick(obj, r, r->sel);
        }
        break;
    }
    default: break;
    }
}

}  // namespace
}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

const lv_obj_class_t lv_roller_class = {
    &lv_obj_class, rollerConstructor, nullptr, rollerEvent, LV_SIZE_CONTENT, 130, ZEL_LV_CLASS_ATTR_TRUE,
    ZEL_LV_CLASS_ATTR_TRUE, "lv_roller", makeRollerExt,
};

lv_obj_t* lv_roller_create(lv_obj_t* parent) {
    lv_obj_t* obj = objCreate(&lv_roller_class, parent);
    if (obj != nullptr) lv_roller_set_options(obj, "Option 1\nOption 2\nOption 3\nOption 4\nOption 5", LV_ROLLER_MODE_NORMAL);
    return obj;
}

void lv_roller_set_options(lv_obj_t* obj, const char* options, lv_roller_mode_t mode) {
    RollerExt* r = rollerOrWarn(obj, __func__);
    if (r == nullptr) return;
    if (mode > LV_ROLLER_MODE_INFINITE) {
        ZEL_LV_LOG_WARN("unknown roller mode %u", static_cast<unsigned>(mode));
        mode = LV_ROLLER_MODE_NORMAL;
    }
    // Null counts as an empty text, which still makes one, empty, option.
    r->options = options ? options : "";
    r->mode = mode;
    // Options are separated by newlines, so "A\nB\nC" has two newlines and three options. The
    // count is capped to fit its 16 bits.
    r->option_cnt = static_cast<uint16_t>(std::min<size_t>(0xFFFF, 1 + std::count(r->options.begin(), r->options.end(), '\n')));
    if (mode == LV_ROLLER_MODE_INFINITE) {
        r->shown.clear();
        for (uint16_t k = 0; k < kRollerPages; ++k) {
            // The newline goes between copies only; each copy then takes exactly option_cnt rows,
            // as rollerShownRow assumes.
            if (k) r->shown += '\n';
            r->shown += r->options;
        }
    } else {
        r->shown = r->options;
    }
    r->sel = 0;
    rollerMoveWheel(obj, r, LV_ANIM_OFF);
    // The widest option may have changed, and with it the content width.
    lv_obj_refresh_self_size(obj);
}

// Too large an index selects the last option. No VALUE_CHANGED is sent, unlike for a choice made
// by the user.
void lv_roller_set_selected(lv_obj_t* obj, uint16_t sel_opt, lv_anim_enable_t anim) {
    RollerExt* r = rollerOrWarn(obj, __func__);
    if (r == nullptr || r->option_cnt == 0) return;
    r->sel = std::min<uint16_t>(sel_opt, r->option_cnt - 1);
    rollerMoveWheel(obj, r, anim);
}

// 0 is also the answer for an object that is not a roller.
uint16_t lv_roller_get_selected(const lv_obj_t* obj) {
    RollerExt* r = rollerOrWarn(obj, __func__);
    return r ? r->sel : 0;
}

uint16_t lv_roller_get_option_cnt(const lv_obj_t* obj) {
    RollerExt* r = rollerOrWarn(obj, __func__);
    return r ? r->option_cnt : 0;
}

void lv_roller_set_visible_row_count(lv_obj_t* obj, uint8_t row_cnt) {
    RollerExt* r = rollerOrWarn(obj, __func__);
    if (r == nullptr) return;
    // Three rows of 20 pixels with a border of 2 give 3 * 20 + 2 * 2 = 64. The height is fixed at
    // this call and does not follow a later font change.
    lv_obj_set_height(obj, static_cast<lv_coord_t>(rollerRowH(obj) * row_cnt + 2 * styleNum(obj, PROP_BORDER_WIDTH)));
}

}  // extern "C"
