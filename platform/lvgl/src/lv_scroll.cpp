// Scrolling: the scroll attributes, the content limits, programmatic and
// animated scrolls, snapping, scrolling into view and the scrollbar areas.
// Dragging with a pointer lives with the input devices and builds on these.
//
// The offset is written only through setScrollOffset (lv_layout.cpp); every
// change of position sends SCROLL. Drags and animations are sources of
// "scroll activity": SCROLL_BEGIN when the first starts, SCROLL_END when the
// last stops.
#include "lv_internal.h"
#include "indev/lv_indev_internal.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace zel::lv {
namespace {

constexpr uint32_t kAnimTimeMin = 200;  // ms
constexpr uint32_t kAnimTimeMax = 400;
constexpr lv_coord_t kScrollbarMinSize = 10;

// True while a drag or at least one axis animation is active. The BEGIN and END events are sent on
// the edges of this condition.
bool scrolling(const lv_obj_t* obj) { return obj->scroll_by_indev || obj->scroll_anims > 0; }

// The size a widget draws by itself (a label's text), beyond its children.
lv_point_t selfSize(lv_obj_t* obj) {
    // Stays 0 x 0 if no handler fills it in, so a plain object is measured by its children alone.
    lv_point_t p{0, 0};
    ObjRef ref(obj);
    lv_event_send(obj, LV_EVENT_GET_SELF_SIZE, &p);
    if (!ref.usable()) return {0, 0};
    return p;
}

// How far the content reaches past the content box's far edge (bottom or
// right), with the padding counted as content.
lv_coord_t scrollFar(lv_obj_t* obj, bool hor) {
    settleFor(obj);
    // Marks "no child counted". It is left out of the subtraction below, which would overflow from
    // the minimum value.
    lv_coord_t childRes = LV_COORD_MIN;
    for (const lv_obj_t* c : obj->children) {
        // Hidden and floating children do not extend the scrollable content.
        if (c->flags & (LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_FLOATING)) continue;
        childRes = std::max(childRes, hor ? c->coords.x2 : c->coords.y2);
    }
    const lv_area_t cb = contentBox(obj);
    if (childRes != LV_COORD_MIN) childRes -= hor ? cb.x2 : cb.y2;
    lv_point_t self = selfSize(obj);
    // What remains of the widget's own content beyond the view: text 150 high in a 100 high box,
    // already scrolled by 20, leaves 30. Like the child measure it is negative when the content
    // ends before the box does.
    lv_coord_t selfRes = (hor ? self.x - areaWidth(cb) - obj->scroll.x : self.y - areaHeight(cb) - obj->scroll.y);
    return std::max(childRes, selfRes);
}

// The distance already scrolled from the start. It is negative while the content is pulled past
// its start edge.
lv_coord_t scrollNear(lv_obj_t* obj, bool hor) {
    settleFor(obj);
    return hor ? obj->scroll.x : obj->scroll.y;
}

// The animated value is an absolute offset, while scrollByRaw takes a shift. From offset 30 with v
// = 50 the shift is -20, and 30 - (-20) gives 50. animExecY does the same for the other axis.
void animExecX(void* var, int32_t v) {
    auto* obj = static_cast<lv_obj_t*>(var);
    scrollByRaw(obj, obj->scroll.x - v, 0);
}

void animExecY(void* var, int32_t v) {
    auto* obj = static_cast<lv_obj_t*>(var);
    scrollByRaw(obj, 0, obj->scroll.y - v);
}

// Called after one source of movement has stopped. SCROLL_END goes out only if no other source is
// left and the object is not being deleted.
void activityEnded(lv_obj_t* obj) {
    if (!scrolling(obj) && !obj->being_deleted) lv_event_send(obj, LV_EVENT_SCROLL_END, nullptr);
}

// Balances the increment in animTo when an animation ends or is removed. The object may already be
// gone by then, so it is looked up before it is read.
void animDeleted(lv_anim_t* a) {
    auto* obj = static_cast<lv_obj_t*>(a->var);
    if (!isLive(obj) || obj->scroll_anims == 0) return;
    --obj->scroll_anims;
    activityEnded(obj);
}

// Starts (or replaces) the animation of one axis towards scroll position
// `target`.
void animTo(lv_obj_t* obj, bool hor, lv_coord_t target) {
    const lv_coord_t cur = hor ? obj->scroll.x : obj->scroll.y;
    lv_anim_exec_xcb_t exec = hor ? animExecX : animExecY;
    // Already there: a running animation on this axis would carry the content away again, so it is
    // removed.
    if (cur == target) {
        lv_anim_del(obj, exec);
        return;
    }
    // Counted before the start so that a replaced animation's end does not
    // look like the end of all movement.
    const bool wasIdle = !scrolling(obj);
    ++obj->scroll_anims;
    if (wasIdle) {
        // A SCROLL_BEGIN handler may delete the object, and starting an animation on it afterwards
        // would leave the animation with a dead target.
        ObjRef ref(obj);
        lv_event_send(obj, LV_EVENT_SCROLL_BEGIN, nullptr);
        if (!ref.usable()) return;
    }
    lv_disp_t* d = screenOf(obj)->disp;
    // The speed is half the display width per second, for both axes. On a 480 px wide display that
    // is 240 px/s: 60 px take 250 ms, 10 px would take 41 ms and are raised to 200, and 300 px
    // would take 1250 ms and are cut to 400.
    const int64_t speed = std::max<lv_coord_t>(lv_disp_get_hor_res(d) / 2, 1);  // px per second
    const int64_t dist = std::llabs(static_cast<int64_t>(target) - cur);
    auto t = static_cast<uint32_t>(std::clamp<int64_t>(dist * 1000 / speed, kAnimTimeMin, kAnimTimeMax));
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, obj);
    lv_anim_set_exec_cb(&a, exec);
    lv_anim_set_values(&a, cur, target);
    lv_anim_set_time(&a, t);
    lv_anim_set_path_cb(&a, lv_anim_path_ease_out);
    // Pairs with the increment of scroll_anims above; without it the object would count as
    // scrolling forever.
    lv_anim_set_deleted_cb(&a, animDeleted);
    lv_anim_start(&a);
}

// Snappable children: the offset of each one's snap point from the snap line.
template <typename F>
void forEachSnapDist(lv_obj_t* obj, bool hor, lv_coord_t shift, F f) {
    // Calls f(child, dist) for each snappable child that is neither hidden nor floating. `dist` is
    // the shift that would put the child on the snap line, positive towards right or bottom.
    // `shift` lets a caller ask as if the content had already moved by that much.
    const uint8_t snap = hor ? obj->snap_x : obj->snap_y;
    if (snap == LV_SCROLL_SNAP_NONE) return;
    const lv_area_t cb = contentBox(obj);
    for (const lv_obj_t* c : obj->children) {
        if (!(c->flags & LV_OBJ_FLAG_SNAPPABLE) || (c->flags & (LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_FLOATING))) continue;
        lv_coord_t a1 = (hor ? c->coords.x1 : c->coords.y1) + shift;
        lv_coord_t a2 = (hor ? c->coords.x2 : c->coords.y2) + shift;
        lv_coord_t b1 = hor ? cb.x1 : cb.y1, b2 = hor ? cb.x2 : cb.y2;
        lv_coord_t dist;
        // START lines up the near edges, END the far edges and the remaining mode the centres. For
        // a centre snap with a box at 0..99 and a child at 60..99 this is 49 - 79 = -30, so the
        // content moves 30 px back.
        if (snap == LV_SCROLL_SNAP_START)
            dist = b1 - a1;
        else if (snap == LV_SCROLL_SNAP_END)
            dist = b2 - a2;
        else
            dist = (b1 + b2) / 2 - (a1 + a2) / 2;
        f(c, dist);
    }
}

// The least shift (positive: content towards right/bottom) that brings
// `area` inside obj's parent's content box along one axis.
lv_coord_t intoViewShift(lv_obj_t* parent, bool hor, lv_coord_t a1, lv_coord_t a2) {
    const lv_area_t cb = contentBox(parent);
    const lv_coord_t b1 = hor ? cb.x1 : cb.y1, b2 = hor ? cb.x2 : cb.y2;
    const uint8_t snap = hor ? parent->snap_x : parent->snap_y;
    // With snapping, the area goes to the snap line even if it is fully in view already.
    if (snap == LV_SCROLL_SNAP_START) return b1 - a1;
    if (snap == LV_SCROLL_SNAP_END) return b2 - a2;
    if (snap == LV_SCROLL_SNAP_CENTER) return (b1 + b2) / 2 - (a1 + a2) / 2;
    if (a1 >= b1 && a2 <= b2) return 0;
    // Larger than the view: its start edge wins.
    if (a1 < b1 || a2 - a1 > b2 - b1) return b1 - a1;
    // Past the far edge and small enough to fit: the far edges are aligned. In a box at 0..99, an
    // area at 120..139 moves by -40 and ends at 80..99.
    return b2 - a2;
}

// Scrolls obj's parent so that `area` (obj's, shifted by what the
// scrolls of inner levels will still do) shows; adds the shift to `acc`.
bool areaIntoView(lv_obj_t* child, lv_area_t area, lv_point_t* acc, lv_anim_enable_t anim) {
    lv_obj_t* parent = child->parent;
    // A parent that cannot scroll is skipped without stopping the walk; true means that the caller
    // may go on with the next level.
    if (parent == nullptr || !(parent->flags & LV_OBJ_FLAG_SCROLLABLE)) return true;
    area.x1 += acc->x;
    area.x2 += acc->x;
    area.y1 += acc->y;
    area.y2 += acc->y;
    const uint8_t dir = parent->scroll_dir;
    // Either horizontal direction bit enables this axis. An axis the parent may not scroll gets no
    // shift, even if the area then stays out of view.
    lv_coord_t dx = (dir & LV_DIR_HOR) ? intoViewShift(parent, true, area.x1, area.x2) : 0;
    lv_coord_t dy = (dir & LV_DIR_VER) ? intoViewShift(parent, false, area.y1, area.y2) : 0;
    if (dx == 0 && dy == 0) return true;
    ObjRef ref(parent);
    lv_obj_scroll_by(parent, dx, dy, anim);
    // Added even when the scroll is animated and has not moved anything yet, so outer levels aim
    // at the final place.
    acc->x += dx;
    acc->y += dy;
    return ref.usable();
}

}  // namespace

// Moves the content by dx, dy, positive towards right and bottom, which lowers the offset. It
// applies no limits and leaves animations running; callers stop those first if needed. The result
// of the SCROLL event is passed on.
lv_res_t scrollByRaw(lv_obj_t* obj, lv_coord_t dx, lv_coord_t dy) {
    if (dx == 0 && dy == 0) return LV_RES_OK;
    setScrollOffset(obj, obj->scroll.x - dx, obj->scroll.y - dy);
    return lv_event_send(obj, LV_EVENT_SCROLL, nullptr);
}

// The shift that brings an overscrolled axis back to its limit, or 0 within the limits. An offset
// of -15 gives -15 and ends at 0. With offset 50 and the far side at -20, the result is 20 and the
// offset becomes 30. Content shorter than the view is held at the start, since the shift back is
// capped by the offset itself.
lv_coord_t scrollLimitShift(lv_obj_t* obj, bool hor) {
    const lv_coord_t nearSide = scrollNear(obj, hor);
    const lv_coord_t farSide = scrollFar(obj, hor);
    if (nearSide < 0) return nearSide;
    if (farSide < 0) return std::min(nearSide, -farSide);
    return 0;
}

lv_coord_t scrollSnapShift(lv_obj_t* obj, bool hor, lv_coord_t shift) {
    settleFor(obj);
    bool found = false;
    lv_coord_t best = 0;
    forEachSnapDist(obj, hor, shift, [&](const lv_obj_t*, lv_coord_t d) {
        // The strict comparison keeps the first child on a tie. With no snappable child the result
        // stays 0, meaning no movement.
        if (!found || std::abs(d) < std::abs(best)) best = d;
        found = true;
    });
    return best;
}

// Gives the offsets that a scroll limited to one stop may reach: the stop nearest to the current
// position and its direct neighbours. Three pages of 100 px with START snapping, at offset 100,
// have stops at 0, 100 and 200, so lo = 0 and hi = 200. Returns false and leaves lo and hi
// unwritten if nothing can snap.
bool scrollOneRange(lv_obj_t* obj, bool hor, lv_coord_t* lo, lv_coord_t* hi) {
    settleFor(obj);
    struct Snap {
        lv_coord_t pos, dist;
    };
    std::vector<Snap> snaps;
    forEachSnapDist(obj, hor, 0, [&](const lv_obj_t* c, lv_coord_t d) {
        snaps.push_back({hor ? c->coords.x1 : c->coords.y1, d});
    });
    if (snaps.empty()) return false;
    // Child order need not follow screen position, and both the duplicate removal and the
    // neighbour search below rely on sorted positions.
    std::stable_sort(snaps.begin(), snaps.end(), [](const Snap& a, const Snap& b) { return a.pos < b.pos; });
    // Children in one column (or row) of a grid share a stop: the
    // neighbouring stops are the next distinct positions.
    snaps.erase(std::unique(snaps.begin(), snaps.end(), [](const Snap& a, const Snap& b) { return a.pos == b.pos; }),
                snaps.end());
    size_t k = 0;
    for (size_t i = 1; i < snaps.size(); ++i)
        if (std::abs(snaps[i].dist) < std::abs(snaps[k].dist)) k = i;
    const lv_coord_t cur = hor ? obj->scroll.x : obj->scroll.y;
    *lo = *hi = cur - snaps[k].dist;
    // The bounds keep the neighbours inside the list: the first stop has none before it and the
    // last has none after it.
    for (size_t i = (k ? k - 1 : 0); i <= std::min(k + 1, snaps.size() - 1); ++i) {
        *lo = std::min(*lo, cur - snaps[i].dist);
        *hi = std::max(*hi, cur - snaps[i].dist);
    }
    return true;
}

lv_res_t scrollIndevBegin(lv_obj_t* obj) {
    const bool wasIdle = !scrolling(obj);
    // Set before the event, so a SCROLL_BEGIN handler already sees the object as scrolling. If an
    // animation was running, BEGIN has been sent and is not repeated.
    obj->scroll_by_indev = true;
    if (!wasIdle) return LV_RES_OK;
    return lv_event_send(obj, LV_EVENT_SCROLL_BEGIN, nullptr);
}

lv_res_t scrollIndevEnd(lv_obj_t* obj) {
    if (!obj->scroll_by_indev) return LV_RES_OK;
    obj->scroll_by_indev = false;
    ObjRef ref(obj);
    // Sends SCROLL_END unless an animation still moves the object, in which case animDeleted sends
    // it later. The handler may delete the object, which the return value reports.
    activityEnded(obj);
    return ref.usable() ? LV_RES_OK : LV_RES_INV;
}

// Removing the animations runs animDeleted, so this can send SCROLL_END before it returns.
void scrollAnimStop(lv_obj_t* obj) {
    lv_anim_del(obj, animExecX);
    lv_anim_del(obj, animExecY);
}

}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

void lv_obj_set_scrollbar_mode(lv_obj_t* obj, lv_scrollbar_mode_t mode) {
    ZEL_LV_CHECK_OBJ(obj);
    // An unknown mode is refused and the old one kept, whereas the snap setters fall back to NONE.
    if (mode > LV_SCROLLBAR_MODE_AUTO) {
        ZEL_LV_LOG_WARN("unknown scrollbar mode %u", static_cast<unsigned>(mode));
        return;
    }
    obj->scrollbar_mode = mode;
}

lv_scrollbar_mode_t lv_obj_get_scrollbar_mode(const lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, LV_SCROLLBAR_MODE_AUTO);
    return obj->scrollbar_mode;
}

void lv_obj_set_scroll_dir(lv_obj_t* obj, lv_dir_t dir) {
    ZEL_LV_CHECK_OBJ(obj);
    // Bits outside the four directions are dropped.
    obj->scroll_dir = dir & LV_DIR_ALL;
}

lv_dir_t lv_obj_get_scroll_dir(const lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, LV_DIR_ALL);
    return obj->scroll_dir;
}

void lv_obj_set_scroll_snap_x(lv_obj_t* obj, lv_scroll_snap_t align) {
    ZEL_LV_CHECK_OBJ(obj);
    obj->snap_x = align <= LV_SCROLL_SNAP_CENTER ? align : static_cast<uint8_t>(LV_SCROLL_SNAP_NONE);
}

void lv_obj_set_scroll_snap_y(lv_obj_t* obj, lv_scroll_snap_t align) {
    ZEL_LV_CHECK_OBJ(obj);
    obj->snap_y = align <= LV_SCROLL_SNAP_CENTER ? align : static_cast<uint8_t>(LV_SCROLL_SNAP_NONE);
}

lv_scroll_snap_t lv_obj_get_scroll_snap_x(const lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, LV_SCROLL_SNAP_NONE);
    return obj->snap_x;
}

lv_scroll_snap_t lv_obj_get_scroll_snap_y(const lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, LV_SCROLL_SNAP_NONE);
    return obj->snap_y;
}

lv_coord_t lv_obj_get_scroll_top(lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, 0);
    return scrollNear(obj, false);
}

// Negative when the content ends before the bottom of the content box. This also settles the
// layout and sends GET_SELF_SIZE, so it is more than a plain read.
lv_coord_t lv_obj_get_scroll_bottom(lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, 0);
    return scrollFar(obj, false);
}

lv_coord_t lv_obj_get_scroll_left(lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, 0);
    return scrollNear(obj, true);
}

lv_coord_t lv_obj_get_scroll_right(lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, 0);
    return scrollFar(obj, true);
}

// Where the offset will come to rest: an axis with a running animation reports its target, the
// other its current offset.
void lv_obj_get_scroll_end(lv_obj_t* obj, lv_point_t* end) {
    ZEL_LV_CHECK_OBJ(obj);
    if (end == nullptr) {
        ZEL_LV_LOG_WARN("%s", "no point to write to");
        return;
    }
    lv_anim_t* ax = lv_anim_get(obj, animExecX);
    lv_anim_t* ay = lv_anim_get(obj, animExecY);
    end->x = ax ? ax->end_value : obj->scroll.x;
    end->y = ay ? ay->end_value : obj->scroll.y;
}

void lv_obj_scroll_by(lv_obj_t* obj, lv_coord_t dx, lv_coord_t dy, lv_anim_enable_t anim_en) {
    ZEL_LV_CHECK_OBJ(obj);
    if (dx == 0 && dy == 0) return;
    if (anim_en == LV_ANIM_ON) {
        ObjRef ref(obj);
        // The target counts from the current offset, not from the goal of a running animation. Two
        // calls with dx = -50 at offset 0, before the first has moved anything, both aim at 50. An
        // axis with a zero shift keeps its animation.
        if (dx != 0) animTo(obj, true, obj->scroll.x - dx);
        if (dy != 0 && ref.usable()) animTo(obj, false, obj->scroll.y - dy);
        return;
    }
    // Stops both axes, even if only one is shifted, or an old animation would overwrite the new
    // position.
    scrollAnimStop(obj);
    scrollByRaw(obj, dx, dy);
}

// x and y are absolute offsets and are not held to the content limits. Each axis is scrolled on
// its own, so an immediate scroll on both sends two SCROLL events.
void lv_obj_scroll_to(lv_obj_t* obj, lv_coord_t x, lv_coord_t y, lv_anim_enable_t anim_en) {
    ZEL_LV_CHECK_OBJ(obj);
    ObjRef ref(obj);
    lv_obj_scroll_to_x(obj, x, anim_en);
    if (ref.usable()) lv_obj_scroll_to_y(obj, y, anim_en);
}

void lv_obj_scroll_to_x(lv_obj_t* obj, lv_coord_t x, lv_anim_enable_t anim_en) {
    ZEL_LV_CHECK_OBJ(obj);
    if (anim_en == LV_ANIM_ON) {
        animTo(obj, true, x);
        return;
    }
    lv_anim_del(obj, animExecX);
    // Turns the absolute target into a shift: from offset 30 to x = 50 it is -20. It is worked out
    // after the animation is removed.
    scrollByRaw(obj, obj->scroll.x - x, 0);
}

void lv_obj_scroll_to_y(lv_obj_t* obj, lv_coord_t y, lv_anim_enable_t anim_en) {
    ZEL_LV_CHECK_OBJ(obj);
    if (anim_en == LV_ANIM_ON) {
        animTo(obj, false, y);
        return;
    }
    lv_anim_del(obj, animExecY);
    scrollByRaw(obj, 0, obj->scroll.y - y);
}

// Scrolls just the direct parent; the recursive variant below handles the outer levels too.
void lv_obj_scroll_to_view(lv_obj_t* obj, lv_anim_enable_t anim_en) {
    ZEL_LV_CHECK_OBJ(obj);
    settleFor(obj);
    lv_point_t acc{0, 0};
    areaIntoView(obj, obj->coords, &acc, anim_en);
}

void lv_obj_scroll_to_view_recursive(lv_obj_t* obj, lv_anim_enable_t anim_en) {
    ZEL_LV_CHECK_OBJ(obj);
    settleFor(obj);
    // The area is obj's as it will stand once the inner levels' (possibly
    // animated) scrolls have run.
    ObjRef target(obj);
    const lv_area_t area = obj->coords;
    lv_point_t acc{0, 0};
    // The ancestors are collected before the first scroll because event handlers may delete or
    // move objects on the way up.
    std::vector<ObjRef> chain;
    for (lv_obj_t* o = obj; o->parent != nullptr; o = o->parent) chain.emplace_back(o);
    // Works from the inside out. If the inner parent shifts the area by -40, the next level sees
    // it 40 px further back through acc and adds its own shift.
    for (const ObjRef& child : chain) {
        if (!child.usable() || !target.usable()) return;
        if (!areaIntoView(child.obj, area, &acc, anim_en)) return;
    }
}

bool lv_obj_is_scrolling(const lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, false);
    return scrolling(obj);
}

// An axis without snapping or without snappable children gives a shift of 0 and is left as it is.
void lv_obj_update_snap(lv_obj_t* obj, lv_anim_enable_t anim_en) {
    ZEL_LV_CHECK_OBJ(obj);
    lv_coord_t dx = scrollSnapShift(obj, true, 0);
    lv_coord_t dy = scrollSnapShift(obj, false, 0);
    lv_obj_scroll_by(obj, dx, dy, anim_en);
}

void lv_obj_readjust_scroll(lv_obj_t* obj, lv_anim_enable_t anim_en) {
    ZEL_LV_CHECK_OBJ(obj);
    // With snapping the snap position is the right one, inside or not.
    lv_coord_t dx = obj->snap_x != LV_SCROLL_SNAP_NONE ? scrollSnapShift(obj, true, 0) : scrollLimitShift(obj, true);
    lv_coord_t dy = obj->snap_y != LV_SCROLL_SNAP_NONE ? scrollSnapShift(obj, false, 0) : scrollLimitShift(obj, false);
    lv_obj_scroll_by(obj, dx, dy, anim_en);
}

void lv_obj_get_scrollbar_area(lv_obj_t* obj, lv_area_t* hor, lv_area_t* ver) {
    lv_area_t dummyH, dummyV;
    if (hor == nullptr) hor = &dummyH;
    if (ver == nullptr) ver = &dummyV;
    *hor = {0, 0, -1, -1};
    *ver = {0, 0, -1, -1};
    // Comes after both outputs are set to the empty area, so a caller gets "no bar" on this early
    // exit as well as on the later ones.
    ZEL_LV_CHECK_OBJ(obj);
    if (!(obj->flags & LV_OBJ_FLAG_SCROLLABLE)) return;
    const uint8_t mode = obj->scrollbar_mode;
    if (mode == LV_SCROLLBAR_MODE_OFF) return;
    const lv_dir_t active = indevScrollDirOf(obj);
    if (mode == LV_SCROLLBAR_MODE_ACTIVE && active == LV_DIR_NONE) return;
    const lv_coord_t st = lv_obj_get_scroll_top(obj), sb = lv_obj_get_scroll_bottom(obj);
    const lv_coord_t sl = lv_obj_get_scroll_left(obj), sr = lv_obj_get_scroll_right(obj);
    if (!isLive(obj)) return;
    const uint8_t dir = obj->scroll_dir;
    // ON shows the bar even when the content fits, AUTO needs overflow on that axis, and ACTIVE
    // needs an input device scrolling along it. The scroll direction setting can rule out an axis
    // in all three modes.
    auto shown = [&](bool isHor, bool overflow) {
        if (!(dir & (isHor ? LV_DIR_HOR : LV_DIR_VER))) return false;
        switch (mode) {
        case LV_SCROLLBAR_MODE_ON: return true;
        case LV_SCROLLBAR_MODE_AUTO: return overflow;
        default: return active == (isHor ? LV_DIR_HOR : LV_DIR_VER);
        }
    };
    const bool verShown = shown(false, st > 0 || sb > 0);
    const bool horShown = shown(true, sl > 0 || sr > 0);
    if (!verShown && !horShown) return;

    const lv_coord_t top = getStyle(obj, LV_PART_SCROLLBAR, PROP_PAD_TOP).num;
    const lv_coord_t bottom = getStyle(obj, LV_PART_SCROLLBAR, PROP_PAD_BOTTOM).num;
    const lv_coord_t left = getStyle(obj, LV_PART_SCROLLBAR, PROP_PAD_LEFT).num;
    const lv_coord_t right = getStyle(obj, LV_PART_SCROLLBAR, PROP_PAD_RIGHT).num;
    const lv_coord_t thick = getStyle(obj, LV_PART_SCROLLBAR, PROP_WIDTH).num;
    const lv_area_t& c = obj->coords;
    const lv_coord_t objH = areaHeight(c), objW = areaWidth(c);
    // If both bars show, each gives up the other's thickness at the end of its track, so they do
    // not meet in the corner.
    const lv_coord_t verSpace = verShown ? thick : 0;
    const lv_coord_t horSpace = horShown ? thick : 0;

    // The bar's length is the view's share of the content; its position the
    // share already scrolled past.
    auto bar = [](lv_coord_t start, lv_coord_t track, lv_coord_t view, lv_coord_t before, lv_coord_t after,
                  lv_coord_t* b1, lv_coord_t* b2) {
        // For a view and track of 100 with 50 before and 150 after, the content is 300, the length
        // 33 and the position 67 * 50 / 200 = 16. Pulling the start 20 px too far raises `after`
        // to 220 in content that had 200, so the bar shrinks from 33 to 31.
        const int64_t content = static_cast<int64_t>(view) + std::max<lv_coord_t>(before, 0) + std::max<lv_coord_t>(after, 0);
        lv_coord_t len = content > 0 ? static_cast<lv_coord_t>(int64_t{track} * view / content) : track;
        // The minimum keeps a bar visible for very long content; the track length is applied last
        // and wins if the track is shorter than that minimum.
        len = std::min(std::max(len, kScrollbarMinSize), track);
        const int64_t scrollable = content - view;
        lv_coord_t pos = 0;
        // The clamp holds the bar at the start of the track while the content is pulled past its
        // start, where `before` is negative.
        if (scrollable > 0) pos = static_cast<lv_coord_t>((track - len) * int64_t{std::clamp<lv_coord_t>(before, 0, static_cast<lv_coord_t>(scrollable))} / scrollable);
        *b1 = start + pos;
        *b2 = *b1 + len - 1;
    };
    if (verShown) {
        // Built from the far edge inwards with inclusive ends: c.x2 = 99, right = 2 and thick = 5
        // give x 93..97.
        ver->x2 = c.x2 - right;
        ver->x1 = ver->x2 - thick + 1;
        bar(c.y1 + top, objH - top - bottom - horSpace, objH, st, sb, &ver->y1, &ver->y2);
    }
    if (horShown) {
        hor->y2 = c.y2 - bottom;
        hor->y1 = hor->y2 - thick + 1;
        bar(c.x1 + left, objW - left - right - verSpace, objW, sl, sr, &hor->x1, &hor->x2);
    }
}

void lv_obj_scrollbar_invalidate(lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj);
    // Requests a redraw of the whole object, not just the bar areas, so no scrollbar geometry has
    // to be worked out.
    invalidateObj(obj);
}

}  // extern "C"
