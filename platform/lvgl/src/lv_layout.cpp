// Geometry: sizes and positions computed from the geometry style properties.
//
// Setting a property only marks the object (and its screen) dirty. Reading
// geometry settles the screen first, so callers always see current values;
// lv_obj_update_layout and lv_timer_handler settle every screen. A settle
// recomputes dirty objects children-first and repeats until nothing changes
// (a resized parent re-marks its children, a resized child re-marks a
// content-sized parent). SIZE_CHANGED is sent once per object whose size
// really changed, after the tree is stable.
#include "lv_internal.h"

#include <algorithm>

namespace zel::lv {
namespace {

struct LayoutDsc {
    LayoutCb cb;
    void* user_data;
};
std::vector<LayoutDsc> g_layouts;

bool g_inLayout = false;
uint32_t g_settleStamp = 0;
struct Changed {
    lv_obj_t* obj;
    uint64_t serial;
};
std::vector<Changed> g_changed;

constexpr int kMaxPasses = 32;

bool alive(const lv_obj_t* obj, uint64_t serial) { return isLive(obj) && obj->serial == serial; }

lv_coord_t border(const lv_obj_t* o) { return styleNum(o, PROP_BORDER_WIDTH); }
lv_coord_t padLeft(const lv_obj_t* o) { return styleNum(o, PROP_PAD_LEFT); }
lv_coord_t padRight(const lv_obj_t* o) { return styleNum(o, PROP_PAD_RIGHT); }
lv_coord_t padTop(const lv_obj_t* o) { return styleNum(o, PROP_PAD_TOP); }
lv_coord_t padBottom(const lv_obj_t* o) { return styleNum(o, PROP_PAD_BOTTOM); }

lv_coord_t pctOf(lv_coord_t v, lv_coord_t base) {
    if (!LV_COORD_IS_PCT(v)) return v;
    return static_cast<lv_coord_t>(static_cast<int64_t>(LV_COORD_GET_PCT(v)) * base / 100);
}

// A registered id without an algorithm (the grid) places nothing.
const LayoutDsc* layoutOf(const lv_obj_t* o) {
    uint32_t id = static_cast<uint32_t>(styleNum(o, PROP_LAYOUT));
    if (id == 0 || id > g_layouts.size() || g_layouts[id - 1].cb == nullptr) return nullptr;
    return &g_layouts[id - 1];
}

bool sizedToContent(const lv_obj_t* o, bool hor) {
    return o->parent != nullptr && styleNum(o, hor ? PROP_WIDTH : PROP_HEIGHT) == LV_SIZE_CONTENT;
}

// Extent of the visible, non-floating children inside the content box along
// one axis. Children placed from the start edge count with their far edge;
// the others (centred, end-aligned) only with their size and only when not
// offset, as their position itself depends on the parent's size.
lv_coord_t childrenExtent(const lv_obj_t* o, bool hor) {
    lv_coord_t res = LV_COORD_MIN;
    lv_area_t cb = contentBox(o);
    for (const lv_obj_t* c : o->children) {
        if (c->flags & (LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_FLOATING)) continue;
        lv_align_t a = static_cast<lv_align_t>(styleNum(c, PROP_ALIGN));
        bool fromStart = hor ? (a == LV_ALIGN_DEFAULT || a == LV_ALIGN_TOP_LEFT || a == LV_ALIGN_LEFT_MID ||
                                a == LV_ALIGN_BOTTOM_LEFT || a > LV_ALIGN_CENTER)
                             : (a == LV_ALIGN_DEFAULT || a == LV_ALIGN_TOP_LEFT || a == LV_ALIGN_TOP_MID ||
                                a == LV_ALIGN_TOP_RIGHT || a > LV_ALIGN_CENTER);
        if (fromStart || layoutPositioned(c)) {
            lv_coord_t far = hor ? c->coords.x2 - cb.x1 + 1 + o->scroll.x : c->coords.y2 - cb.y1 + 1 + o->scroll.y;
            res = std::max(res, far);
        } else if (styleNum(c, hor ? PROP_X : PROP_Y) == 0) {
            res = std::max(res, hor ? areaWidth(c->coords) : areaHeight(c->coords));
        }
    }
    return res;
}

lv_coord_t resolveSize(const lv_obj_t* o, bool hor, const lv_point_t& self) {
    const lv_obj_t* p = o->parent;
    lv_area_t pcb = contentBox(p);
    lv_coord_t pContent = hor ? areaWidth(pcb) : areaHeight(pcb);
    lv_coord_t pads = 2 * border(o) + (hor ? padLeft(o) + padRight(o) : padTop(o) + padBottom(o));
    lv_coord_t v = styleNum(o, hor ? PROP_WIDTH : PROP_HEIGHT);
    if (v == LV_SIZE_CONTENT) {
        lv_coord_t ext = childrenExtent(o, hor);
        v = std::max(hor ? self.x : self.y, ext) + pads;
    } else if (LV_COORD_IS_PCT(v)) {
        // A percentage of a parent that sizes itself to its content would be
        // circular: such a child counts as empty.
        v = sizedToContent(p, hor) ? pads : pctOf(v, pContent);
    }
    return clampToMinMax(o, hor, v);
}

void recordSizeChange(lv_obj_t* o) {
    if (o->size_stamp == g_settleStamp) return;
    o->size_stamp = g_settleStamp;
    o->size_old = o->coords;
    g_changed.push_back({o, o->serial});
}

// A resized object re-marks its children and a parent whose size or layout
// depends on it.
void sizeChanged(lv_obj_t* o) {
    for (lv_obj_t* c : o->children) markLayoutDirty(c);
    lv_obj_t* p = o->parent;
    if (p != nullptr && (sizedToContent(p, true) || sizedToContent(p, false) || layoutOf(p) != nullptr))
        markLayoutDirty(p);
}

// False when the object went away while its class was asked for its size.
bool refreshSize(lv_obj_t* o) {
    lv_point_t self{0, 0};
    if (sizedToContent(o, true) || sizedToContent(o, false)) {
        uint64_t serial = o->serial;
        lv_event_send(o, LV_EVENT_GET_SELF_SIZE, &self);
        if (!alive(o, serial)) return false;
    }
    // A size the layout gave is kept while the object is still laid out.
    if ((o->w_layout || o->h_layout) && (!layoutPositioned(o) || (o->flags & LV_OBJ_FLAG_HIDDEN)))
        o->w_layout = o->h_layout = false;
    lv_coord_t w = o->w_layout ? areaWidth(o->coords) : resolveSize(o, true, self);
    lv_coord_t h = o->h_layout ? areaHeight(o->coords) : resolveSize(o, false, self);
    bool first = !o->laid_out;
    o->laid_out = true;
    if (w == areaWidth(o->coords) && h == areaHeight(o->coords)) return true;
    if (!first) recordSizeChange(o);  // getting a first size is not a change
    invalidateObj(o);
    o->coords.x2 = o->coords.x1 + w - 1;
    o->coords.y2 = o->coords.y1 + h - 1;
    invalidateObj(o);
    sizeChanged(o);
    return true;
}

void refreshPos(lv_obj_t* o) {
    if (layoutPositioned(o)) return;
    const lv_obj_t* p = o->parent;
    lv_area_t cb = contentBox(p);
    lv_coord_t pw = areaWidth(cb), ph = areaHeight(cb);
    lv_coord_t w = areaWidth(o->coords), h = areaHeight(o->coords);
    lv_coord_t x = pctOf(styleNum(o, PROP_X), pw);
    lv_coord_t y = pctOf(styleNum(o, PROP_Y), ph);
    switch (styleNum(o, PROP_ALIGN)) {
    case LV_ALIGN_TOP_MID: x += pw / 2 - w / 2; break;
    case LV_ALIGN_TOP_RIGHT: x += pw - w; break;
    case LV_ALIGN_LEFT_MID: y += ph / 2 - h / 2; break;
    case LV_ALIGN_BOTTOM_LEFT: y += ph - h; break;
    case LV_ALIGN_BOTTOM_MID: x += pw / 2 - w / 2; y += ph - h; break;
    case LV_ALIGN_BOTTOM_RIGHT: x += pw - w; y += ph - h; break;
    case LV_ALIGN_RIGHT_MID: x += pw - w; y += ph / 2 - h / 2; break;
    case LV_ALIGN_CENTER: x += pw / 2 - w / 2; y += ph / 2 - h / 2; break;
    default: break;  // top left; outside alignments only apply through lv_obj_align_to
    }
    x += pctOf(styleNum(o, PROP_TRANSLATE_X), w);
    y += pctOf(styleNum(o, PROP_TRANSLATE_Y), h);
    bool floating = o->flags & LV_OBJ_FLAG_FLOATING;
    lv_coord_t nx = cb.x1 + x - (floating ? 0 : p->scroll.x);
    lv_coord_t ny = cb.y1 + y - (floating ? 0 : p->scroll.y);
    if (nx != o->coords.x1 || ny != o->coords.y1) moveSubtree(o, nx - o->coords.x1, ny - o->coords.y1);
}

// Children first, then the object. False aborts the pass (the tree changed
// under it); the caller starts a new one.
bool updateCore(lv_obj_t* o) {
    uint64_t serial = o->serial;
    for (size_t i = 0; i < o->children.size(); ++i) {
        if (!updateCore(o->children[i])) return false;
        if (!alive(o, serial)) return false;
    }
    if (!o->layout_inv) return true;
    o->layout_inv = false;
    if (o->parent != nullptr) {
        if (!refreshSize(o)) return false;
        refreshPos(o);
    }
    if (const LayoutDsc* l = layoutOf(o); l != nullptr && !o->children.empty()) {
        l->cb(o, l->user_data);
        if (!alive(o, serial)) return false;
    }
    return true;
}

void settleScreen(lv_obj_t* scr) {
    if (g_inLayout) return;
    g_inLayout = true;
    uint64_t serial = scr->serial;
    int passes = 0;
    while (alive(scr, serial) && scr->scr_layout_inv && passes <= kMaxPasses) {
        ++g_settleStamp;
        g_changed.clear();
        while (alive(scr, serial) && scr->scr_layout_inv) {
            if (++passes > kMaxPasses) {
                ZEL_LV_LOG_WARN("%s", "layout did not settle; giving up for now");
                scr->scr_layout_inv = false;
                break;
            }
            scr->scr_layout_inv = false;
            if (!updateCore(scr) && alive(scr, serial)) scr->scr_layout_inv = true;
        }
        // Stable now: report real size changes. Handlers read geometry as it
        // stands; what they change is settled by the next round.
        std::vector<Changed> changed;
        changed.swap(g_changed);
        for (const Changed& c : changed) {
            if (!alive(c.obj, c.serial)) continue;
            lv_area_t old = c.obj->size_old;
            if (areaWidth(old) == areaWidth(c.obj->coords) && areaHeight(old) == areaHeight(c.obj->coords)) continue;
            lv_event_send(c.obj, LV_EVENT_SIZE_CHANGED, &old);
        }
    }
    g_inLayout = false;
}

}  // namespace

lv_area_t contentBox(const lv_obj_t* o) {
    lv_coord_t bw = border(o);
    return {o->coords.x1 + bw + padLeft(o), o->coords.y1 + bw + padTop(o), o->coords.x2 - bw - padRight(o),
            o->coords.y2 - bw - padBottom(o)};
}

bool layoutPositioned(const lv_obj_t* o) {
    return o->parent != nullptr && layoutOf(o->parent) != nullptr &&
           !(o->flags & (LV_OBJ_FLAG_IGNORE_LAYOUT | LV_OBJ_FLAG_FLOATING));
}

lv_coord_t clampToMinMax(const lv_obj_t* o, bool hor, lv_coord_t v) {
    lv_coord_t pContent = 0;
    if (o->parent != nullptr) {
        lv_area_t pcb = contentBox(o->parent);
        pContent = hor ? areaWidth(pcb) : areaHeight(pcb);
    }
    lv_coord_t mn = styleNum(o, hor ? PROP_MIN_WIDTH : PROP_MIN_HEIGHT);
    lv_coord_t mx = styleNum(o, hor ? PROP_MAX_WIDTH : PROP_MAX_HEIGHT);
    mn = LV_COORD_IS_PCT(mn) ? pctOf(mn, pContent) : (LV_COORD_IS_SPEC(mn) ? 0 : mn);
    mx = LV_COORD_IS_PCT(mx) ? pctOf(mx, pContent) : (LV_COORD_IS_SPEC(mx) ? LV_COORD_MAX : mx);
    v = std::max(mn, std::min(v, mx));  // min wins over max
    return std::max<lv_coord_t>(v, 0);
}

void setLayoutSize(lv_obj_t* o, bool hor, lv_coord_t size) {
    (hor ? o->w_layout : o->h_layout) = true;
    lv_coord_t cur = hor ? areaWidth(o->coords) : areaHeight(o->coords);
    if (size == cur) return;
    if (o->laid_out) recordSizeChange(o);
    invalidateObj(o);
    if (hor)
        o->coords.x2 = o->coords.x1 + size - 1;
    else
        o->coords.y2 = o->coords.y1 + size - 1;
    invalidateObj(o);
    for (lv_obj_t* c : o->children) markLayoutDirty(c);
    // A content-high object may lay its content out in its width (wrapped
    // text): its height is measured again in the width it was given.
    if (hor && sizedToContent(o, false)) markLayoutDirty(o);
}

lv_coord_t contentWidthFor(const lv_obj_t* o) {
    if (o->parent == nullptr) return areaWidth(contentBox(o));
    const lv_coord_t w = o->w_layout ? areaWidth(o->coords) : resolveSize(o, true, lv_point_t{0, 0});
    return std::max<lv_coord_t>(0, w - 2 * border(o) - padLeft(o) - padRight(o));
}

void clearLayoutSize(lv_obj_t* o, bool hor) {
    bool& mark = hor ? o->w_layout : o->h_layout;
    if (!mark) return;
    mark = false;
    markLayoutDirty(o);
}

uint32_t layoutRegister(LayoutCb cb, void* user_data) {
    g_layouts.push_back({cb, user_data});
    return static_cast<uint32_t>(g_layouts.size());
}

void layoutRegistryClear() { g_layouts.clear(); }

void markLayoutDirty(lv_obj_t* obj) {
    obj->layout_inv = true;
    screenOf(obj)->scr_layout_inv = true;
}

bool layoutRunning() { return g_inLayout; }

void settleFor(const lv_obj_t* obj) {
    if (g_inLayout) return;
    lv_obj_t* scr = screenOf(obj);
    if (scr->scr_layout_inv) settleScreen(scr);
}

void settleAll() {
    if (g_inLayout) return;
    for (lv_disp_t* d : displays()) {
        // Copy: a SIZE_CHANGED handler may create or delete screens.
        std::vector<lv_obj_t*> screens = d->screens;
        for (lv_obj_t* s : screens)
            if (isLive(s) && s->scr_layout_inv) settleScreen(s);
    }
}

// The children move at once, laid out by a layout or not, so a scroll costs
// no settle.
void setScrollOffset(lv_obj_t* obj, lv_coord_t x, lv_coord_t y) {
    lv_coord_t dx = x - obj->scroll.x, dy = y - obj->scroll.y;
    if (dx == 0 && dy == 0) return;
    invalidateObj(obj);
    obj->scroll = {x, y};
    for (lv_obj_t* c : obj->children)
        if (!(c->flags & LV_OBJ_FLAG_FLOATING)) moveSubtree(c, -dx, -dy);
}

namespace {
void shiftSubtree(lv_obj_t* obj, lv_coord_t dx, lv_coord_t dy) {
    obj->coords.x1 += dx;
    obj->coords.x2 += dx;
    obj->coords.y1 += dy;
    obj->coords.y2 += dy;
    for (lv_obj_t* c : obj->children) shiftSubtree(c, dx, dy);
}
}  // namespace

// The object's old and new place are redrawn; its children move inside it.
void moveSubtree(lv_obj_t* obj, lv_coord_t dx, lv_coord_t dy) {
    invalidateObj(obj);
    shiftSubtree(obj, dx, dy);
    invalidateObj(obj);
}

}  // namespace zel::lv

using namespace zel::lv;

namespace {

void setCoordStyle(lv_obj_t* obj, uint16_t prop, lv_coord_t v) {
    StyleValue s;
    s.num = v;
    setLocalStyle(obj, prop, s, LV_PART_MAIN | LV_STATE_DEFAULT);
}

}  // namespace

extern "C" {

void lv_obj_set_pos(lv_obj_t* obj, lv_coord_t x, lv_coord_t y) {
    ZEL_LV_CHECK_OBJ(obj);
    setCoordStyle(obj, PROP_X, x);
    setCoordStyle(obj, PROP_Y, y);
}
void lv_obj_set_x(lv_obj_t* obj, lv_coord_t x) {
    ZEL_LV_CHECK_OBJ(obj);
    setCoordStyle(obj, PROP_X, x);
}
void lv_obj_set_y(lv_obj_t* obj, lv_coord_t y) {
    ZEL_LV_CHECK_OBJ(obj);
    setCoordStyle(obj, PROP_Y, y);
}
void lv_obj_set_size(lv_obj_t* obj, lv_coord_t w, lv_coord_t h) {
    ZEL_LV_CHECK_OBJ(obj);
    setCoordStyle(obj, PROP_WIDTH, w);
    setCoordStyle(obj, PROP_HEIGHT, h);
}
void lv_obj_set_width(lv_obj_t* obj, lv_coord_t w) {
    ZEL_LV_CHECK_OBJ(obj);
    setCoordStyle(obj, PROP_WIDTH, w);
}
void lv_obj_set_height(lv_obj_t* obj, lv_coord_t h) {
    ZEL_LV_CHECK_OBJ(obj);
    setCoordStyle(obj, PROP_HEIGHT, h);
}
void lv_obj_set_content_width(lv_obj_t* obj, lv_coord_t w) {
    ZEL_LV_CHECK_OBJ(obj);
    setCoordStyle(obj, PROP_WIDTH, w + padLeft(obj) + padRight(obj) + 2 * border(obj));
}
void lv_obj_set_content_height(lv_obj_t* obj, lv_coord_t h) {
    ZEL_LV_CHECK_OBJ(obj);
    setCoordStyle(obj, PROP_HEIGHT, h + padTop(obj) + padBottom(obj) + 2 * border(obj));
}

void lv_obj_set_layout(lv_obj_t* obj, uint32_t layout) {
    ZEL_LV_CHECK_OBJ(obj);
    if (layout > g_layouts.size()) {
        ZEL_LV_LOG_WARN("unknown layout %u", static_cast<unsigned>(layout));
        return;
    }
    setCoordStyle(obj, PROP_LAYOUT, static_cast<lv_coord_t>(layout));
}

void lv_obj_mark_layout_as_dirty(lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj);
    markLayoutDirty(obj);
}

void lv_obj_update_layout(const lv_obj_t* obj) {
    (void)obj;  // every screen is settled, not only obj's
    settleAll();
}

void lv_obj_set_align(lv_obj_t* obj, lv_align_t align) {
    ZEL_LV_CHECK_OBJ(obj);
    setCoordStyle(obj, PROP_ALIGN, align);
}

void lv_obj_align(lv_obj_t* obj, lv_align_t align, lv_coord_t x_ofs, lv_coord_t y_ofs) {
    ZEL_LV_CHECK_OBJ(obj);
    setCoordStyle(obj, PROP_ALIGN, align);
    setCoordStyle(obj, PROP_X, x_ofs);
    setCoordStyle(obj, PROP_Y, y_ofs);
}

void lv_obj_center(lv_obj_t* obj) { lv_obj_align(obj, LV_ALIGN_CENTER, 0, 0); }

void lv_obj_align_to(lv_obj_t* obj, const lv_obj_t* base, lv_align_t align, lv_coord_t x_ofs, lv_coord_t y_ofs) {
    ZEL_LV_CHECK_OBJ(obj);
    lv_obj_t* parent = obj->parent;
    if (parent == nullptr) {
        ZEL_LV_LOG_WARN("%s", "a screen cannot be aligned");
        return;
    }
    if (base == nullptr) base = parent;
    settleFor(obj);
    settleFor(base);
    lv_coord_t w = areaWidth(obj->coords), h = areaHeight(obj->coords);
    lv_coord_t bw = areaWidth(base->coords), bh = areaHeight(base->coords);
    lv_area_t bcb = contentBox(base);
    // Inside alignments use the base's content box, outside ones its outer box.
    lv_coord_t il = bcb.x1 - base->coords.x1, it = bcb.y1 - base->coords.y1;
    lv_coord_t icw = areaWidth(bcb), ich = areaHeight(bcb);
    lv_coord_t x = 0, y = 0;
    switch (align) {
    case LV_ALIGN_DEFAULT:
    case LV_ALIGN_TOP_LEFT: x = il; y = it; break;
    case LV_ALIGN_TOP_MID: x = il + icw / 2 - w / 2; y = it; break;
    case LV_ALIGN_TOP_RIGHT: x = il + icw - w; y = it; break;
    case LV_ALIGN_BOTTOM_LEFT: x = il; y = it + ich - h; break;
    case LV_ALIGN_BOTTOM_MID: x = il + icw / 2 - w / 2; y = it + ich - h; break;
    case LV_ALIGN_BOTTOM_RIGHT: x = il + icw - w; y = it + ich - h; break;
    case LV_ALIGN_LEFT_MID: x = il; y = it + ich / 2 - h / 2; break;
    case LV_ALIGN_RIGHT_MID: x = il + icw - w; y = it + ich / 2 - h / 2; break;
    case LV_ALIGN_CENTER: x = il + icw / 2 - w / 2; y = it + ich / 2 - h / 2; break;
    case LV_ALIGN_OUT_TOP_LEFT: x = 0; y = -h; break;
    case LV_ALIGN_OUT_TOP_MID: x = bw / 2 - w / 2; y = -h; break;
    case LV_ALIGN_OUT_TOP_RIGHT: x = bw - w; y = -h; break;
    case LV_ALIGN_OUT_BOTTOM_LEFT: x = 0; y = bh; break;
    case LV_ALIGN_OUT_BOTTOM_MID: x = bw / 2 - w / 2; y = bh; break;
    case LV_ALIGN_OUT_BOTTOM_RIGHT: x = bw - w; y = bh; break;
    case LV_ALIGN_OUT_LEFT_TOP: x = -w; y = 0; break;
    case LV_ALIGN_OUT_LEFT_MID: x = -w; y = bh / 2 - h / 2; break;
    case LV_ALIGN_OUT_LEFT_BOTTOM: x = -w; y = bh - h; break;
    case LV_ALIGN_OUT_RIGHT_TOP: x = bw; y = 0; break;
    case LV_ALIGN_OUT_RIGHT_MID: x = bw; y = bh / 2 - h / 2; break;
    case LV_ALIGN_OUT_RIGHT_BOTTOM: x = bw; y = bh - h; break;
    default:
        ZEL_LV_LOG_WARN("unknown alignment %u", static_cast<unsigned>(align));
        return;
    }
    // From the base's corner to a position in the parent's content space.
    lv_area_t pcb = contentBox(parent);
    x += x_ofs + base->coords.x1 - pcb.x1 + parent->scroll.x;
    y += y_ofs + base->coords.y1 - pcb.y1 + parent->scroll.y;
    setCoordStyle(obj, PROP_ALIGN, LV_ALIGN_TOP_LEFT);
    setCoordStyle(obj, PROP_X, x);
    setCoordStyle(obj, PROP_Y, y);
}

void lv_obj_move_to(lv_obj_t* obj, lv_coord_t x, lv_coord_t y) {
    ZEL_LV_CHECK_OBJ(obj);
    lv_obj_t* parent = obj->parent;
    if (parent == nullptr) {
        ZEL_LV_LOG_WARN("%s", "a screen cannot be moved");
        return;
    }
    // Settle first so a pending recomputation does not undo the move.
    settleFor(obj);
    lv_area_t pcb = contentBox(parent);
    bool floating = obj->flags & LV_OBJ_FLAG_FLOATING;
    lv_coord_t nx = pcb.x1 + x - (floating ? 0 : parent->scroll.x);
    lv_coord_t ny = pcb.y1 + y - (floating ? 0 : parent->scroll.y);
    moveSubtree(obj, nx - obj->coords.x1, ny - obj->coords.y1);
}

void lv_obj_set_ext_click_area(lv_obj_t* obj, lv_coord_t size) {
    ZEL_LV_CHECK_OBJ(obj);
    obj->ext_click_pad = size;
}

bool lv_obj_refresh_self_size(lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, false);
    if (!sizedToContent(obj, true) && !sizedToContent(obj, false)) return false;
    markLayoutDirty(obj);
    return true;
}

lv_coord_t lv_obj_get_x(const lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, 0);
    settleFor(obj);
    const lv_obj_t* p = obj->parent;
    if (p == nullptr) return obj->coords.x1;
    return obj->coords.x1 - contentBox(p).x1 + p->scroll.x;
}

lv_coord_t lv_obj_get_y(const lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, 0);
    settleFor(obj);
    const lv_obj_t* p = obj->parent;
    if (p == nullptr) return obj->coords.y1;
    return obj->coords.y1 - contentBox(p).y1 + p->scroll.y;
}

lv_coord_t lv_obj_get_width(const lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, 0);
    settleFor(obj);
    return areaWidth(obj->coords);
}

lv_coord_t lv_obj_get_height(const lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, 0);
    settleFor(obj);
    return areaHeight(obj->coords);
}

lv_coord_t lv_obj_get_content_width(const lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, 0);
    settleFor(obj);
    return areaWidth(contentBox(obj));
}

lv_coord_t lv_obj_get_content_height(const lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, 0);
    settleFor(obj);
    return areaHeight(contentBox(obj));
}

void lv_obj_get_coords(const lv_obj_t* obj, lv_area_t* coords) {
    ZEL_LV_CHECK_OBJ(obj);
    if (coords == nullptr) {
        ZEL_LV_LOG_WARN("%s", "no area to write to");
        return;
    }
    settleFor(obj);
    *coords = obj->coords;
}

lv_coord_t lv_obj_get_scroll_x(const lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, 0);
    return obj->scroll.x;
}

lv_coord_t lv_obj_get_scroll_y(const lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj, 0);
    return obj->scroll.y;
}

}  // extern "C"
