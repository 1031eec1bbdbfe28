// Drag-scrolling with a pointer: finding the object to scroll, following the
// pointer (elastic past the limits), momentum after the release, then back
// inside the limits or to the snap point.
#include "indev/lv_indev_internal.h"

#include <algorithm>
#include <cstdlib>

namespace zel::lv {
namespace {

// Past its limits an elastic object follows the pointer at this fraction.
constexpr lv_coord_t kElasticSlowness = 4;

bool alive(const ScrollProc& s) { return s.obj != nullptr && isLive(s.obj) && s.obj->serial == s.serial && !s.obj->being_deleted; }

lv_coord_t axis(lv_point_t p, bool hor) { return hor ? p.x : p.y; }

// The object a drag of `sum` so far scrolls, from `pressed` upwards; sets
// s.dir. An object qualifies when it is scrollable, its directions allow
// the drag's and its content reaches past it on that axis; one whose content
// can move the dragged way is taken at once, else the last one that
// qualified (it shows at least the elastic effect). An object without the
// chain flag of the axis ends the search.
lv_obj_t* findScrollObj(ScrollProc& s, lv_obj_t* pressed, lv_coord_t limit) {
    const bool hor = std::abs(s.sum.x) > std::abs(s.sum.y);
    const lv_coord_t moved = axis(s.sum, hor);
    if (std::abs(moved) < limit) return nullptr;
    const uint32_t chain = hor ? LV_OBJ_FLAG_SCROLL_CHAIN_HOR : LV_OBJ_FLAG_SCROLL_CHAIN_VER;
    lv_obj_t* candidate = nullptr;
    for (lv_obj_t* o = pressed; o != nullptr; o = o->parent) {
        if (o->flags & LV_OBJ_FLAG_SCROLLABLE) {
            // Moving the pointer towards the end reveals what is before the view.
            const lv_dir_t wantDir = hor ? (moved > 0 ? LV_DIR_LEFT : LV_DIR_RIGHT) : (moved > 0 ? LV_DIR_TOP : LV_DIR_BOTTOM);
            if (o->scroll_dir & wantDir) {
                lv_coord_t before = hor ? lv_obj_get_scroll_left(o) : lv_obj_get_scroll_top(o);
                lv_coord_t after = hor ? lv_obj_get_scroll_right(o) : lv_obj_get_scroll_bottom(o);
                if (before > 0 || after > 0) candidate = o;
                if ((moved > 0 && before > 0) || (moved < 0 && after > 0)) break;
            }
        }
        if (!(o->flags & chain)) break;
    }
    s.dir = hor ? LV_DIR_HOR : LV_DIR_VER;
    return candidate;
}

// The part of a pointer movement `diff` the content follows, given how far
// it already reaches past the view before (start) and after (end) it.
lv_coord_t elasticDiff(const lv_obj_t* obj, lv_coord_t diff, lv_coord_t start, lv_coord_t end, bool hor) {
    if (obj->flags & LV_OBJ_FLAG_SCROLL_ELASTIC) {
        // With snapping the first and last children are naturally pulled in.
        if ((hor ? obj->snap_x : obj->snap_y) != LV_SCROLL_SNAP_NONE) return diff;
        if (end < 0 || start < 0) {
            if (diff < 0) diff -= kElasticSlowness / 2;
            if (diff > 0) diff += kElasticSlowness / 2;
            return diff / kElasticSlowness;
        }
        return diff;
    }
    if (end + diff < 0) diff = -end;
    if (start - diff < 0) diff = start;
    return diff;
}

// The movement allowed along the drag's axis, one shift of the content.
lv_coord_t dragShift(ScrollProc& s, lv_coord_t diff) {
    lv_obj_t* obj = s.obj;
    const bool hor = s.dir == LV_DIR_HOR;
    lv_coord_t start = hor ? lv_obj_get_scroll_left(obj) : lv_obj_get_scroll_top(obj);
    lv_coord_t end = hor ? lv_obj_get_scroll_right(obj) : lv_obj_get_scroll_bottom(obj);
    lv_coord_t d = elasticDiff(obj, diff, start, end, hor);
    const uint8_t dir = obj->scroll_dir;
    if (d > 0 && !(dir & (hor ? LV_DIR_LEFT : LV_DIR_TOP))) d = 0;
    if (d < 0 && !(dir & (hor ? LV_DIR_RIGHT : LV_DIR_BOTTOM))) d = 0;
    if (s.oneLimited) {
        const lv_coord_t cur = hor ? obj->scroll.x : obj->scroll.y;
        d = cur - std::clamp(cur - d, s.oneLo, s.oneHi);
    }
    return d;
}

void scrollAlong(ScrollProc& s, lv_coord_t d) {
    if (d == 0) return;
    const bool hor = s.dir == LV_DIR_HOR;
    scrollByRaw(s.obj, hor ? d : 0, hor ? 0 : d);
}

// The distance momentum `v` covers until it has decayed.
lv_coord_t throwPredict(lv_coord_t v, uint8_t throwPct) {
    lv_coord_t move = 0;
    while (v != 0) {
        move += v;
        v = v * (100 - throwPct) / 100;
    }
    return move;
}

uint8_t throwPct(const lv_indev_drv_t* drv) { return std::clamp<uint8_t>(drv->scroll_throw, 1, 100); }

// Back inside the limits or to the snap point (animated), then the device
// lets go of the object.
void finish(ScrollProc& s) {
    if (alive(s)) {
        lv_obj_t* obj = s.obj;
        const bool hor = s.dir == LV_DIR_HOR;
        const bool snapped = (hor ? obj->snap_x : obj->snap_y) != LV_SCROLL_SNAP_NONE;
        lv_coord_t d = snapped ? scrollSnapShift(obj, hor, 0) : scrollLimitShift(obj, hor);
        if (d != 0) lv_obj_scroll_by(obj, hor ? d : 0, hor ? 0 : d, LV_ANIM_ON);
        if (alive(s)) scrollIndevEnd(obj);
    }
    s = ScrollProc{};
}

}  // namespace

void scrollPressing(ScrollProc& s, lv_obj_t* pressed, lv_point_t vect, const lv_indev_drv_t* drv) {
    if (s.obj == nullptr) {
        s.sum.x += vect.x;
        s.sum.y += vect.y;
        lv_obj_t* found = findScrollObj(s, pressed, drv->scroll_limit);
        if (found == nullptr) return;
        s.obj = found;
        s.serial = found->serial;
        s.sum = {0, 0};
        s.throwVect = {0, 0};
        const bool hor = s.dir == LV_DIR_HOR;
        s.oneLimited = (found->flags & LV_OBJ_FLAG_SCROLL_ONE) && scrollOneRange(found, hor, &s.oneLo, &s.oneHi);
        // A programmatic scroll of the same object gives way to the finger.
        scrollAnimStop(found);
        if (!alive(s)) {
            s = ScrollProc{};
            return;
        }
        scrollIndevBegin(found);
        if (!alive(s)) {
            s = ScrollProc{};
            return;
        }
    }
    if (!alive(s)) return;
    const bool hor = s.dir == LV_DIR_HOR;
    scrollAlong(s, dragShift(s, axis(vect, hor)));
    // Smoothed, so one uneven reading does not decide the momentum.
    s.throwVect.x = (s.throwVect.x + 3 * vect.x) / 4;
    s.throwVect.y = (s.throwVect.y + 3 * vect.y) / 4;
}

void scrollRelease(ScrollProc& s, const lv_indev_drv_t* drv) {
    if (s.obj == nullptr || s.throwing) return;
    if (!alive(s)) {
        s = ScrollProc{};
        return;
    }
    lv_obj_t* obj = s.obj;
    s.throwing = true;
    const bool hor = s.dir == LV_DIR_HOR;
    lv_coord_t v = (obj->flags & LV_OBJ_FLAG_SCROLL_MOMENTUM) ? axis(s.throwVect, hor) : 0;
    s.throwVect = {hor ? v : 0, hor ? 0 : v};
    if ((hor ? obj->snap_x : obj->snap_y) != LV_SCROLL_SNAP_NONE) {
        // Snapping: go where the momentum would end, to the nearest snap point.
        lv_coord_t shift = throwPredict(v, throwPct(drv));
        const lv_coord_t cur = hor ? obj->scroll.x : obj->scroll.y;
        if (s.oneLimited) shift = cur - std::clamp(cur - shift, s.oneLo, s.oneHi);
        shift += scrollSnapShift(obj, hor, shift);
        if (shift != 0) lv_obj_scroll_by(obj, hor ? shift : 0, hor ? 0 : shift, LV_ANIM_ON);
        if (alive(s)) scrollIndevEnd(obj);
        s = ScrollProc{};
        return;
    }
    scrollThrowStep(s, drv);
}

void scrollThrowStep(ScrollProc& s, const lv_indev_drv_t* drv) {
    if (!s.throwing) return;
    if (!alive(s)) {
        s = ScrollProc{};
        return;
    }
    const bool hor = s.dir == LV_DIR_HOR;
    lv_coord_t v = axis(s.throwVect, hor) * (100 - throwPct(drv)) / 100;
    v = dragShift(s, v);
    s.throwVect = {hor ? v : 0, hor ? 0 : v};
    scrollAlong(s, v);
    if (!alive(s)) {
        s = ScrollProc{};
        return;
    }
    if (v == 0) finish(s);
}

void scrollStop(ScrollProc& s) {
    if (s.obj == nullptr) return;
    finish(s);
}

}  // namespace zel::lv
