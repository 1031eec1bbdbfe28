// The dropdown: a box showing the selected option and a list of all options
// that opens beside it. The list lives on the dropdown's screen (another
// subtree); either may be deleted first and the other never keeps a
// dangling reference.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "font/lv_font_internal.h"
#include "indev/lv_indev_internal.h"
#include "lv_internal.h"
#include "widgets/lv_dropdown_internal.h"

namespace zel::lv {
namespace {

// Named in lv_dropdown_class below; ddExt's cast relies on a dropdown's ext being made here.
ObjExt* makeDropdownExt() { return new DropdownExt; }
ObjExt* makeDropdownListExt() { return new DropdownListExt; }

// The class check comes before the cast, because the ext of another class has a different type.
// Null and foreign objects both give nullptr.
DropdownExt* ddExt(const lv_obj_t* obj) {
    if (obj == nullptr || !lv_obj_has_class(obj, &lv_dropdown_class)) return nullptr;
    return static_cast<DropdownExt*>(obj->ext.get());
}

DropdownListExt* ddListExt(const lv_obj_t* obj) {
    if (obj == nullptr || !lv_obj_has_class(obj, &lv_dropdownlist_class)) return nullptr;
    return static_cast<DropdownListExt*>(obj->ext.get());
}

// Entry check for the public functions. They pass their own __func__ so that the log names the API
// call, and they must still handle the nullptr that follows the warning.
DropdownExt* ddOrWarn(const lv_obj_t* obj, const char* func) {
    DropdownExt* d = ddExt(obj);
    if (d == nullptr) logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "%s", "not a dropdown");
    return d;
}

// The dropdown a list belongs to, while it is alive.
lv_obj_t* ddOfList(const lv_obj_t* list) {
    // The serial saved by ddMakeList goes with the pointer, since an address alone cannot tell the
    // old dropdown from a newer object at the same place.
    DropdownListExt* l = ddListExt(list);
    if (l == nullptr || l->dropdown == nullptr) return nullptr;
    ObjRef ref(nullptr);  // never read through a pointer that may be stale
    ref.obj = l->dropdown;
    ref.serial = l->dropdown_serial;
    return ref.usable() ? l->dropdown : nullptr;
}

// The list while it is alive and not on its way out.
lv_obj_t* ddLiveList(DropdownExt* d) {
    // A stale pointer is cleared on the way, so the next lv_dropdown_get_list builds a new list
    // instead of returning a dead one.
    if (d->list == nullptr) return nullptr;
    ObjRef ref(nullptr);
    ref.obj = d->list;
    ref.serial = d->list_serial;
    if (ref.usable()) return d->list;
    d->list = nullptr;
    return nullptr;
}

const lv_font_t* ddFont(const lv_obj_t* obj) {
    auto* f = static_cast<const lv_font_t*>(getStyle(obj, LV_PART_MAIN, PROP_TEXT_FONT).ptr);
    return f ? f : LV_FONT_DEFAULT;
}

// At least 1, because ddListEvent divides by it: a line height of 16 with a line space of -20
// would otherwise give -4.
lv_coord_t ddRowH(const lv_obj_t* list) {
    return std::max<lv_coord_t>(1, lv_font_get_line_height(ddFont(list)) + styleNum(list, PROP_TEXT_LINE_SPACE));
}

// A closed list stays alive but hidden, so its existence alone does not mean open.
bool ddIsOpen(DropdownExt* d) {
    lv_obj_t* list = ddLiveList(d);
    return list != nullptr && !(list->flags & LV_OBJ_FLAG_HIDDEN);
}

// Links both ways, each pointer with its serial. An earlier list is not deleted here, so call this
// only when ddLiveList finds none. If creation fails, d->list stays as it was.
lv_obj_t* ddMakeList(lv_obj_t* obj, DropdownExt* d) {
    lv_obj_t* list = objCreate(&lv_dropdownlist_class, screenOf(obj));
    if (list == nullptr) return nullptr;
    DropdownListExt* l = ddListExt(list);
    l->dropdown = obj;
    l->dropdown_serial = obj->serial;
    d->list = list;
    d->list_serial = list->serial;
    return list;
}

// Scrolls by the least amount that shows the highlighted row, and not at all if it is already in
// view. With rows of 20, a view of 60 and scroll 0, highlight 4 spans 80 to 100, so y becomes 40.
void ddScrollToHighlight(lv_obj_t* list, DropdownExt* d) {
    settleFor(list);
    const lv_coord_t rowH = ddRowH(list);
    const lv_coord_t viewH = areaHeight(contentBox(list));
    const lv_coord_t top = d->highlight * rowH;
    lv_coord_t y = list->scroll.y;
    if (top < y) y = top;
    if (top + rowH > y + viewH) y = top + rowH - viewH;
    lv_obj_scroll_to_y(list, std::max<lv_coord_t>(0, y), LV_ANIM_OFF);
}

// Selection and closing are done before the event, so a handler sees the final state. The event
// goes out even if the same option is picked again. It must stay the last step: a handler may
// delete the dropdown, and d with it. The id is passed by address and lives only for the call.
void ddPick(lv_obj_t* obj, DropdownExt* d, uint16_t id) {
    if (id >= d->options.size()) return;
    d->sel = id;
    d->highlight = id;
    lv_dropdown_close(obj);
    uint32_t param = id;
    lv_event_send(obj, LV_EVENT_VALUE_CHANGED, &param);
}

// ENTER: opens a closed dropdown, picks the highlighted option of an open one.
void ddEnter(lv_obj_t* obj, DropdownExt* d) {
    if (ddIsOpen(d))
        ddPick(obj, d, d->highlight);
    else
        lv_dropdown_open(obj);
}

void ddConstructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_add_flag(obj, LV_OBJ_FLAG_SCROLL_ON_FOCUS);
    DropdownExt* d = ddExt(obj);
    d->options = {"Option 1", "Option 2", "Option 3"};
    // Made at once but hidden, so the list can be fetched and styled before the first opening.
    ddMakeList(obj, d);
}

void ddDestructor(const lv_obj_class_t*, lv_obj_t* obj) {
    DropdownExt* d = ddExt(obj);
    if (d == nullptr) return;
    if (lv_obj_t* list = ddLiveList(d)) {
        // Unlinked before the delete, so that ddListDestructor finds no owner and does not write
        // into the dropdown being torn down.
        ddListExt(list)->dropdown = nullptr;
        lv_obj_del(list);
    }
    d->list = nullptr;
}

void ddListDestructor(const lv_obj_class_t*, lv_obj_t* list) {
    // Deleted on its own (its screen cleaned): the dropdown forgets it.
    if (lv_obj_t* dd = ddOfList(list)) ddExt(dd)->list = nullptr;
}

void ddEvent(const lv_obj_class_t* class_p, lv_event_t* e) {
    classEventBase(class_p, e);
    // The base handling may end with the object deleted, so nothing of it is read before this
    // check.
    if (e->deleted) return;
    lv_obj_t* obj = e->current_target;
    DropdownExt* d = ddExt(obj);
    if (d == nullptr) return;
    switch (e->code) {
    case LV_EVENT_DRAW_MAIN: dropdownDrawMain(obj, static_cast<lv_draw_ctx_t*>(e->param)); break;
    case LV_EVENT_GET_SELF_SIZE: {
        auto* p = static_cast<lv_point_t*>(e->param);
        // Asks for at least one text line of height; a larger value already there is kept.
        if (p != nullptr) p->y = std::max(p->y, lv_font_get_line_height(ddFont(obj)));
        break;
    }
    case LV_EVENT_RELEASED: {
        lv_indev_t* indev = pointerOf(e);
        if (indev != nullptr) {
            // A release that ends a scroll is not a click and leaves the list as it is.
            if (indevScrollObj(indev) != nullptr) break;
            if (ddIsOpen(d))
                lv_dropdown_close(obj);
            else
                lv_dropdown_open(obj);
        } else if (lv_indev_get_type(lv_indev_get_act()) == LV_INDEV_TYPE_ENCODER) {
            ddEnter(obj, d);  // its KEY ENTER that follows is ignored
        }
        break;
    }
    case LV_EVENT_KEY: {
        const uint32_t key = e->param ? *static_cast<const uint32_t*>(e->param) : 0;
        if (key == LV_KEY_ENTER) {
            // The encoder's release has already acted. Handling its key as well would open the
            // list and pick a row straight away.
            if (lv_indev_get_type(lv_indev_get_act()) != LV_INDEV_TYPE_ENCODER) ddEnter(obj, d);
            break;
        }
        if (key == LV_KEY_ESC) {
            lv_dropdown_close(obj);
            break;
        }
        // An empty list must stop here: the clamp below would get an upper bound of -1, under its
        // lower bound of 0.
        if (!ddIsOpen(d) || d->options.empty()) break;
        int step = 0;
        if (key == LV_KEY_RIGHT || key == LV_KEY_DOWN) step = 1;
        if (key == LV_KEY_LEFT || key == LV_KEY_UP) step = -1;
        // Stops at the ends without wrapping: with 3 options, DOWN on highlight 2 gives 3, clamped
        // back to 2, and nothing is redrawn. Other keys have step 0 and end the same way. Only the
        // highlight moves; sel waits for ddPick.
        const int next = std::clamp<int>(d->highlight + step, 0, static_cast<int>(d->options.size()) - 1);
        if (next != d->highlight) {
            d->highlight = static_cast<uint16_t>(next);
            // d->list can be used directly because ddIsOpen has just checked it.
            ddScrollToHighlight(d->list, d);
            lv_obj_invalidate(d->list);
        }
        break;
    }
    // Closes without picking, so a highlight moved by keys is dropped and sel stays.
    case LV_EVENT_DEFOCUSED: lv_dropdown_close(obj); break;
    default: break;
    }
}

// The list holds no options of its own: it works on the ext of its dropdown, and after the base
// handling does nothing once that dropdown is gone.
void ddListEvent(const lv_obj_class_t* class_p, lv_event_t* e) {
    classEventBase(class_p, e);
    if (e->deleted) return;
    lv_obj_t* list = e->current_target;
    lv_obj_t* dd = ddOfList(list);
    if (dd == nullptr) return;
    DropdownExt* d = ddExt(dd);
    switch (e->code) {
    case LV_EVENT_DRAW_MAIN: dropdownListDrawMain(list, dd, static_cast<lv_draw_ctx_t*>(e->param)); break;
    case LV_EVENT_GET_SELF_SIZE: {
        auto* p = static_cast<lv_point_t*>(e->param);
        if (p == nullptr) break;
        // The full height of all rows, even when the list is capped lower; the difference is what
        // can be scrolled. Five rows of 20 ask for 100.
        p->y = std::max<lv_coord_t>(p->y, static_cast<lv_coord_t>(d->options.size()) * ddRowH(list));
        break;
    }
    case LV_EVENT_PRESSING: {
        // The option under the finger is marked while it stays pressed.
        lv_indev_t* indev = pointerOf(e);
        if (indev == nullptr || d->options.empty()) break;
        lv_point_t p;
        lv_indev_get_point(indev, &p);
        const lv_area_t cb = contentBox(list);
        // Finger position from the content top, plus what is scrolled away: with the top at 100,
        // scroll 40 and rows of 20, a touch at 130 gives (30 + 40) / 20 = row 3.
        const lv_coord_t row = (p.y - cb.y1 + list->scroll.y) / ddRowH(list);
        if (row >= 0 && row < static_cast<lv_coord_t>(d->options.size()) && row != d->highlight) {
            d->highlight = static_cast<uint16_t>(row);
            lv_obj_invalidate(list);
        }
        break;
    }
    case LV_EVENT_RELEASED: {
        lv_indev_t* indev = pointerOf(e);
        // Lifting the finger after scrolling the list must not pick the row beneath it.
        if (indev == nullptr || indevScrollObj(indev) != nullptr || d->options.empty()) break;
        lv_point_t p;
        lv_indev_get_point(indev, &p);
        const lv_area_t cb = contentBox(list);
        // A release on the padding above the content picks nothing. Without this check the scroll
        // offset could turn it into a valid row.
        if (p.y < cb.y1) break;
        const lv_coord_t row = (p.y - cb.y1 + list->scroll.y) / ddRowH(list);
        // A release below the last row picks nothing and leaves the list open.
        if (row >= 0 && row < static_cast<lv_coord_t>(d->options.size())) ddPick(dd, d, static_cast<uint16_t>(row));
        break;
    }
    default: break;
    }
}

void ddListConstructor(const lv_obj_class_t*, lv_obj_t* list) {
    lv_obj_add_flag(list, LV_OBJ_FLAG_HIDDEN);
    lv_obj_clear_flag(list, LV_OBJ_FLAG_SCROLL_ON_FOCUS);
    // lv_dropdown_open computes the position itself, so a layout on the screen must not move the
    // list.
    lv_obj_add_flag(list, LV_OBJ_FLAG_IGNORE_LAYOUT);
}

}  // namespace
}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

// The initialisers are positional, so their order must follow the fields of lv_obj_class_t.
const lv_obj_class_t lv_dropdown_class = {
    &lv_obj_class, ddConstructor, ddDestructor, ddEvent, 150, LV_SIZE_CONTENT, ZEL_LV_CLASS_ATTR_TRUE,
    ZEL_LV_CLASS_ATTR_TRUE, "lv_dropdown", makeDropdownExt,
};

const lv_obj_class_t lv_dropdownlist_class = {
    &lv_obj_class, ddListConstructor, ddListDestructor, ddListEvent, 0, LV_SIZE_CONTENT, ZEL_LV_CLASS_ATTR_INHERIT,
    ZEL_LV_CLASS_ATTR_FALSE, "lv_dropdownlist", makeDropdownListExt,
};

lv_obj_t* lv_dropdown_create(lv_obj_t* parent) { return objCreate(&lv_dropdown_class, parent); }

void lv_dropdown_add_option(lv_obj_t* obj, const char* option, uint32_t pos) {
    DropdownExt* d = ddOrWarn(obj, __func__);
    if (d == nullptr) return;
    // Counts and indices are handed out as uint16_t, so the size stops at 0xFFFE.
    if (d->options.size() >= 0xFFFE) {
        ZEL_LV_LOG_WARN("%s", "too many options");
        return;
    }
    // A position past the end appends: with 3 options, pos 100 becomes 3. A null option is stored
    // as an empty string.
    const size_t at = std::min<size_t>(pos, d->options.size());
    d->options.insert(d->options.begin() + static_cast<std::ptrdiff_t>(at), option ? option : "");
    if (lv_obj_t* list = ddLiveList(d)) lv_obj_refresh_self_size(list);
    lv_obj_invalidate(obj);
}

void lv_dropdown_clear_options(lv_obj_t* obj) {
    DropdownExt* d = ddOrWarn(obj, __func__);
    if (d == nullptr) return;
    d->options.clear();
    // With no options, 0 is not a valid index either, so readers compare sel with the size first.
    d->sel = d->highlight = 0;
    if (lv_obj_t* list = ddLiveList(d)) lv_obj_refresh_self_size(list);
    lv_obj_invalidate(obj);
}

void lv_dropdown_set_selected(lv_obj_t* obj, uint16_t sel_opt) {
    DropdownExt* d = ddOrWarn(obj, __func__);
    if (d == nullptr || d->options.empty()) return;
    // Too large an index selects the last option: 9 of 3 options becomes 2. The emptiness check
    // above keeps size - 1 from wrapping. No VALUE_CHANGED is sent for a selection made by code.
    d->sel = d->highlight = std::min<uint16_t>(sel_opt, static_cast<uint16_t>(d->options.size() - 1));
    if (ddIsOpen(d)) ddScrollToHighlight(d->list, d);
    lv_obj_invalidate(obj);
}

uint16_t lv_dropdown_get_selected(const lv_obj_t* obj) {
    DropdownExt* d = ddOrWarn(obj, __func__);
    return d ? d->sel : 0;
}

uint16_t lv_dropdown_get_option_cnt(const lv_obj_t* obj) {
    DropdownExt* d = ddOrWarn(obj, __func__);
    return d ? static_cast<uint16_t>(d->options.size()) : 0;
}

void lv_dropdown_get_selected_str(const lv_obj_t* obj, char* buf, uint32_t buf_size) {
    if (buf == nullptr || buf_size == 0) return;
    // Terminated first, so every early return below leaves an empty string.
    buf[0] = '\0';
    DropdownExt* d = ddOrWarn(obj, __func__);
    if (d == nullptr || d->sel >= d->options.size()) return;
    const std::string& s = d->options[d->sel];
    // One byte is kept for the terminator. For "aé" (3 bytes) and a buffer of 3, n starts at 2,
    // inside the é, and steps back to 1, so only "a" is copied.
    size_t n = std::min<size_t>(s.size(), buf_size - 1);
    // Never end inside a letter: step back over continuation bytes.
    if (n < s.size())
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buf, s.data(), n);
    buf[n] = '\0';
}

void lv_dropdown_set_symbol(lv_obj_t* obj, const void* symbol) {
    DropdownExt* d = ddOrWarn(obj, __func__);
    if (d == nullptr) return;
    // Only the pointer is kept, so the text must outlive its use by the dropdown.
    d->symbol = static_cast<const char*>(symbol);
    lv_obj_invalidate(obj);
}

const char* lv_dropdown_get_symbol(lv_obj_t* obj) {
    DropdownExt* d = ddOrWarn(obj, __func__);
    return d ? d->symbol : nullptr;
}

void lv_dropdown_set_dir(lv_obj_t* obj, lv_dir_t dir) {
    DropdownExt* d = ddOrWarn(obj, __func__);
    if (d == nullptr) return;
    // Combined directions are refused and the old one stays. A new direction counts from the next
    // opening; an open list is not moved.
    if (dir != LV_DIR_BOTTOM && dir != LV_DIR_TOP && dir != LV_DIR_LEFT && dir != LV_DIR_RIGHT) {
        ZEL_LV_LOG_WARN("dropdown direction %u is not one side", static_cast<unsigned>(dir));
        return;
    }
    d->dir = dir;
}

lv_dir_t lv_dropdown_get_dir(const lv_obj_t* obj) {
    DropdownExt* d = ddOrWarn(obj, __func__);
    return d ? d->dir : static_cast<lv_dir_t>(LV_DIR_BOTTOM);
}

void lv_dropdown_set_selected_highlight(lv_obj_t* obj, bool en) {
    DropdownExt* d = ddOrWarn(obj, __func__);
    if (d == nullptr) return;
    d->selected_highlight = en;
    if (lv_obj_t* list = ddLiveList(d)) lv_obj_invalidate(list);
}

bool lv_dropdown_get_selected_highlight(lv_obj_t* obj) {
    DropdownExt* d = ddOrWarn(obj, __func__);
    return d ? d->selected_highlight : true;
}

// Replaces a list that was deleted on its own, so the result is null only for a wrong object or a
// failed creation. The list returned may be hidden.
lv_obj_t* lv_dropdown_get_list(lv_obj_t* obj) {
    DropdownExt* d = ddOrWarn(obj, __func__);
    if (d == nullptr) return nullptr;
    if (lv_obj_t* list = ddLiveList(d)) return list;
    return ddMakeList(obj, d);
}

void lv_dropdown_open(lv_obj_t* obj) {
    DropdownExt* d = ddOrWarn(obj, __func__);
    if (d == nullptr) return;
    lv_obj_t* list = lv_dropdown_get_list(obj);
    if (list == nullptr) return;
    // Starts from the selection again, dropping a highlight left by an opening that ended without
    // a pick.
    d->highlight = d->sel;
    lv_obj_clear_flag(list, LV_OBJ_FLAG_HIDDEN);
    lv_obj_move_foreground(list);
    settleFor(obj);
    const lv_area_t box = obj->coords;
    const lv_obj_t* scr = screenOf(list);
    const lv_area_t sa = scr->coords;
    // A height the caller set is kept; otherwise the options' height up to
    // what fits on the side it opens to.
    const lv_coord_t below = sa.y2 - box.y2, above = box.y1 - sa.y1;
    // Coordinates are inclusive, so these differences are the free pixels: a screen ending at 319
    // and a box ending at 199 leave 120.
    const lv_coord_t right = sa.x2 - box.x2, left = box.x1 - sa.x1;
    // Lifts the tighter cap an earlier opening may have set, so that the height measured below is
    // the one the list really wants.
    lv_obj_set_style_max_height(list, areaHeight(sa), 0);
    lv_obj_set_width(list, areaWidth(box));
    settleFor(list);
    lv_coord_t h = areaHeight(list->coords);
    lv_coord_t x = box.x1, y = box.y2 + 1;
    switch (d->dir) {
    case LV_DIR_BOTTOM:
    case LV_DIR_TOP: {
        // With h 150, 100 below and 180 above, the list flips up. With only 90 above it stays
        // below and is cut to 100.
        bool down = d->dir == LV_DIR_BOTTOM;
        // Flipped when it does not fit and the other side has more room.
        if (down && h > below && above > below) down = false;
        else if (!down && h > above && below > above) down = true;
        const lv_coord_t room = down ? below : above;
        if (h > room) {
            lv_obj_set_style_max_height(list, std::max<lv_coord_t>(room, 0), 0);
            settleFor(list);
            // Measured again after the cap, because opening upwards places the top at box.y1 - h
            // and an old height would leave a gap.
            h = areaHeight(list->coords);
        }
        y = down ? box.y2 + 1 : box.y1 - h;
        break;
    }
    default: {
        const lv_coord_t w = areaWidth(list->coords);
        bool toRight = d->dir == LV_DIR_RIGHT;
        if (toRight && w > right && left > right) toRight = false;
        else if (!toRight && w > left && right > left) toRight = true;
        x = toRight ? box.x2 + 1 : box.x1 - w;
        y = box.y1;
        // Beside the box the list starts level with its top and moves up only as needed: a screen
        // ending at 239, h 100 and y 180 give 140. It does not go above the screen's top.
        if (y + h - 1 > sa.y2) y = std::max<lv_coord_t>(sa.y1, sa.y2 - h + 1);
        break;
    }
    }
    // The position is relative to the screen, so the screen's own origin is taken off.
    lv_obj_set_pos(list, x - sa.x1, y - sa.y1);
    // Comes after the height is final, since the scroll depends on how many rows fit.
    ddScrollToHighlight(list, d);
    lv_obj_invalidate(obj);
    lv_obj_invalidate(list);
}

void lv_dropdown_close(lv_obj_t* obj) {
    DropdownExt* d = ddOrWarn(obj, __func__);
    if (d == nullptr) return;
    if (lv_obj_t* list = ddLiveList(d)) {
        // Closing a closed dropdown does nothing, so ESC and DEFOCUSED can call this freely. The
        // list is kept for the next opening.
        if (!(list->flags & LV_OBJ_FLAG_HIDDEN)) {
            lv_obj_add_flag(list, LV_OBJ_FLAG_HIDDEN);
            lv_obj_invalidate(obj);
        }
    }
}

}  // extern "C"
