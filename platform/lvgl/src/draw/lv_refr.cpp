// Invalidation and refresh: the dirty areas of each display, their redraw
// (walk of the object tree over each area), and the flush of the drawn
// pixels to the display driver, with software rotation where asked.
#include "draw/lv_draw_ctx.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zel::lv {
namespace {

constexpr size_t kMaxAreas = 32;
constexpr uint32_t kRefrPeriod = 30;

bool g_refreshing = false;
bool g_coverCheck = true;
uint32_t g_flushWaitMs = 1000;

// Flush acknowledgements may come from any thread.
std::mutex g_flushMutex;
std::condition_variable g_flushCv;

lv_area_t screenArea(const lv_disp_t* d) {
    return {0, 0, lv_disp_get_hor_res(const_cast<lv_disp_t*>(d)) - 1,
            lv_disp_get_ver_res(const_cast<lv_disp_t*>(d)) - 1};
}

int64_t areaSize(const lv_area_t& a) { return static_cast<int64_t>(areaWidth(a)) * areaHeight(a); }

bool touches(const lv_area_t& a, const lv_area_t& b) {
    return a.x1 <= b.x2 + 1 && b.x1 <= a.x2 + 1 && a.y1 <= b.y2 + 1 && b.y1 <= a.y2 + 1;
}

lv_area_t bounding(const lv_area_t& a, const lv_area_t& b) {
    return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

void addDirty(std::vector<lv_area_t>& list, const lv_area_t& screen, lv_area_t a) {
    if (!areaIntersect(&a, a, screen)) return;
    if (list.size() == 1 && areaInside(screen, list[0])) return;  // all of it already
    for (const lv_area_t& l : list)
        if (areaInside(a, l)) return;
    // Merge while the union costs no more than the parts.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < list.size(); ++i) {
            const lv_area_t& l = list[i];
            const lv_area_t u = bounding(a, l);
            if (areaInside(l, a) || (touches(a, l) && areaSize(u) <= areaSize(a) + areaSize(l))) {
                a = u;
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                merged = true;
                break;
            }
        }
    }
    if (list.size() >= kMaxAreas) {
        list.assign(1, screen);
        return;
    }
    list.push_back(a);
}

bool screenShown(const lv_obj_t* scr) {
    const lv_disp_t* d = scr->disp;
    return d != nullptr && (scr == d->act_scr || scr == d->top_layer || scr == d->sys_layer);
}

// What `obj` shows on its screen: its box plus its extra draw size, cut by
// each ancestor that does not let its children overflow. False when
// nothing of it can show.
bool visibleArea(const lv_obj_t* obj, lv_area_t* out) {
    if (obj->coords.x2 < obj->coords.x1 || obj->coords.y2 < obj->coords.y1) return false;
    lv_area_t a = areaGrow(obj->coords, obj->ext_draw_size);
    // Each object cuts what its children show in its own frame, then its
    // zoom or turn carries that out to its parent's frame.
    for (const lv_obj_t* o = obj; o != nullptr; o = o->parent) {
        if (o->flags & LV_OBJ_FLAG_HIDDEN) return false;
        if (o != obj && !(o->flags & LV_OBJ_FLAG_OVERFLOW_VISIBLE) && !areaIntersect(&a, a, o->coords)) return false;
        objTransformArea(o, &a);
    }
    *out = a;
    return true;
}

// ------------------------------------------------------------------ the walk

void sendDraw(lv_obj_t* obj, lv_draw_ctx_t* ctx, const lv_area_t& clip, lv_event_code_t first) {
    ObjRef ref(obj);
    for (int i = 0; i < 3 && ref.usable(); ++i) {
        ctx->clip = clip;
        lv_event_send(obj, static_cast<lv_event_code_t>(first + i), ctx);
    }
}

// The clip for obj's children: its outer box, unless it lets them overflow.
bool childClip(const lv_obj_t* obj, const lv_area_t& clip, lv_area_t* out) {
    if (obj->flags & LV_OBJ_FLAG_OVERFLOW_VISIBLE) {
        *out = clip;
        return true;
    }
    return areaIntersect(out, clip, obj->coords);
}

void drawObjPlain(lv_obj_t* obj, lv_draw_ctx_t* ctx, const lv_area_t& clip);

void drawObj(lv_obj_t* obj, lv_draw_ctx_t* ctx, const lv_area_t& clip) {
    if (obj->flags & LV_OBJ_FLAG_HIDDEN) return;
    cairo_matrix_t m;
    if (draw::objMatrix(obj, &m)) {
        ObjRef ref(obj);
        draw::paintLayer(ctx, m, clip, areaGrow(obj->coords, obj->ext_draw_size),
                         [&ref](lv_draw_ctx_t* layer, const lv_area_t& layerClip) {
                             if (ref.usable()) drawObjPlain(ref.obj, layer, layerClip);
                         });
        return;
    }
    drawObjPlain(obj, ctx, clip);
}

// Draws obj and its subtree in its own frame (no zoom or turn of its own).
void drawObjPlain(lv_obj_t* obj, lv_draw_ctx_t* ctx, const lv_area_t& clip) {
    lv_area_t own;
    if (!areaIntersect(&own, clip, areaGrow(obj->coords, obj->ext_draw_size))) return;
    ObjRef ref(obj);
    sendDraw(obj, ctx, own, LV_EVENT_DRAW_MAIN_BEGIN);
    lv_area_t inner;
    if (ref.usable() && childClip(obj, clip, &inner) && !obj->children.empty()) {
        // clip_corner: the children do not show past the rounded corners.
        const lv_coord_t r = getStyle(obj, LV_PART_MAIN, PROP_CLIP_CORNER).num != 0
                                 ? draw::clampRadius(obj->coords, getStyle(obj, LV_PART_MAIN, PROP_RADIUS).num)
                                 : 0;
        if (r > 0) {
            cairo_save(ctx->cr);
            draw::roundedRect(ctx->cr, obj->coords.x1, obj->coords.y1, areaWidth(obj->coords), areaHeight(obj->coords), r);
            cairo_clip(ctx->cr);
        }
        for (size_t i = 0; ref.usable() && i < obj->children.size(); ++i) drawObj(obj->children[i], ctx, inner);
        if (r > 0) cairo_restore(ctx->cr);
    }
    if (ref.usable()) sendDraw(obj, ctx, own, LV_EVENT_DRAW_POST_BEGIN);
}

// The top-most object of the tree that alone paints all of `area`
// opaquely; nullptr when none does.
lv_obj_t* topCover(lv_obj_t* obj, const lv_area_t& area) {
    if ((obj->flags & LV_OBJ_FLAG_HIDDEN) || !areaInside(area, obj->coords)) return nullptr;
    // Below a zoom or turn nothing lies where its frame says.
    lv_area_t probe = area;
    if (objTransformArea(obj, &probe)) return nullptr;
    CoverCheckInfo info{COVER_RES_COVER, &area};
    ObjRef ref(obj);
    lv_event_send(obj, LV_EVENT_COVER_CHECK, &info);
    if (!ref.usable() || info.res == COVER_RES_MASKED) return nullptr;
    for (size_t i = obj->children.size(); i-- > 0;) {
        if (i >= obj->children.size()) continue;
        if (lv_obj_t* found = topCover(obj->children[i], area)) return found;
    }
    return info.res == COVER_RES_COVER ? obj : nullptr;
}

// The clip that reaches `obj` when the walk comes down from its screen.
bool clipDownTo(const lv_obj_t* obj, const lv_area_t& area, lv_area_t* out) {
    *out = area;
    for (const lv_obj_t* p = obj->parent; p != nullptr; p = p->parent)
        if (!(p->flags & LV_OBJ_FLAG_OVERFLOW_VISIBLE) && !areaIntersect(out, *out, p->coords)) return false;
    return true;
}

// Draws the active screen over `area` starting at `top` (an object that
// covers it: what lies below is not drawn), then, going up, the siblings
// above each ancestor and the ancestors' post-drawing.
void drawScreenFrom(lv_obj_t* top, lv_draw_ctx_t* ctx, const lv_area_t& area) {
    lv_area_t clip;
    if (clipDownTo(top, area, &clip)) drawObj(top, ctx, clip);
    ObjRef border(top);
    for (lv_obj_t* parent = top->parent; parent != nullptr && border.alive(); parent = parent->parent) {
        ObjRef pref(parent);
        const auto& kids = parent->children;
        auto it = std::find(kids.begin(), kids.end(), border.obj);
        size_t start = it == kids.end() ? kids.size() : static_cast<size_t>(it - kids.begin()) + 1;
        lv_area_t pclip, inner;
        const bool shown = clipDownTo(parent, area, &pclip);
        if (shown && childClip(parent, pclip, &inner))
            for (size_t i = start; pref.usable() && i < parent->children.size(); ++i)
                drawObj(parent->children[i], ctx, inner);
        if (!pref.usable()) return;
        lv_area_t own;
        if (shown && !(parent->flags & LV_OBJ_FLAG_HIDDEN) &&
            areaIntersect(&own, pclip, areaGrow(parent->coords, parent->ext_draw_size)))
            sendDraw(parent, ctx, own, LV_EVENT_DRAW_POST_BEGIN);
        border = ObjRef(parent);
    }
}

void drawLayers(lv_disp_t* d, lv_draw_ctx_t* ctx, const lv_area_t& area) {
    cairo_t* cr = ctx->cr;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, area.x1, area.y1, areaWidth(area), areaHeight(area));
    cairo_fill(cr);
    cairo_restore(cr);
    if (d->act_scr != nullptr) {
        lv_obj_t* top = g_coverCheck ? topCover(d->act_scr, area) : nullptr;
        if (d->act_scr != nullptr) drawScreenFrom(top ? top : d->act_scr, ctx, area);
    }
    if (d->top_layer != nullptr) drawObj(d->top_layer, ctx, area);
    if (d->sys_layer != nullptr) drawObj(d->sys_layer, ctx, area);
}

// ------------------------------------------------------------------ flushing

bool flushing(const lv_disp_draw_buf_t* db) { return __atomic_load_n(&db->flushing, __ATOMIC_ACQUIRE) != 0; }

// Waits, at most the bounded time, for the last flush's acknowledgement.
void waitFlushed(lv_disp_t* d) {
    lv_disp_draw_buf_t* db = d->driver->draw_buf;
    if (!flushing(db)) return;
    std::unique_lock<std::mutex> lock(g_flushMutex);
    if (!g_flushCv.wait_for(lock, std::chrono::milliseconds(g_flushWaitMs), [db] { return !flushing(db); })) {
        ZEL_LV_LOG_WARN("the display driver did not acknowledge a flush within %u ms; drawing on",
                        static_cast<unsigned>(g_flushWaitMs));
        __atomic_store_n(&db->flushing, 0, __ATOMIC_RELEASE);
    }
}

void drawBand(lv_disp_t* d, const lv_area_t& band, bool last) {
    lv_disp_drv_t* drv = d->driver;
    lv_disp_draw_buf_t* db = drv->draw_buf;
    const bool single = db->buf2 == nullptr;
    if (single) waitFlushed(d);  // the one buffer may still be read
    auto* target = static_cast<uint32_t*>(db->buf_act);
    const unsigned rot = drv->sw_rotate ? drv->rotated : 0u;
    uint32_t* drawTo = target;
    if (rot != 0) {
        d->rot_scratch.resize(static_cast<size_t>(areaSize(band)));
        drawTo = d->rot_scratch.data();
    }
    {
        draw::Canvas canvas(drawTo, band);
        if (!canvas.ok()) return;
        drawLayers(d, canvas.ctx(), band);
    }
    lv_area_t out = band;
    if (rot != 0) draw::copyTurned(drv, drawTo, band, target, &out);
    if (!single) waitFlushed(d);  // one flush at a time, in order
    __atomic_store_n(&db->flushing_last, last ? 1 : 0, __ATOMIC_RELEASE);
    __atomic_store_n(&db->flushing, 1, __ATOMIC_RELEASE);
    d->flushing_last = last;
    drv->flush_cb(drv, &out, reinterpret_cast<lv_color_t*>(target));
    if (!single) db->buf_act = db->buf_act == db->buf1 ? db->buf2 : db->buf1;
}

void drawArea(lv_disp_t* d, const lv_area_t& area, bool lastArea) {
    const lv_disp_draw_buf_t* db = d->driver->draw_buf;
    const int64_t cap = db->size;
    const lv_coord_t w = areaWidth(area);
    // Bands of whole rows; a buffer narrower than a row takes pieces of it.
    const lv_coord_t bw = static_cast<lv_coord_t>(std::min<int64_t>(w, cap));
    const lv_coord_t rows = static_cast<lv_coord_t>(std::max<int64_t>(1, cap / bw));
    for (lv_coord_t y = area.y1; y <= area.y2; y += rows)
        for (lv_coord_t x = area.x1; x <= area.x2; x += bw)
            drawBand(d, {x, y, std::min(area.x2, x + bw - 1), std::min(area.y2, y + rows - 1)},
                     lastArea && y + rows > area.y2 && x + bw > area.x2);
}

bool canDraw(lv_disp_t* d) {
    const lv_disp_drv_t* drv = d->driver;
    const lv_disp_draw_buf_t* db = drv->draw_buf;
    if (db != nullptr && db->buf1 != nullptr && db->size > 0 && drv->flush_cb != nullptr) return true;
    if (!d->warned_no_buffer) {
        ZEL_LV_LOG_WARN("%s", "the display has no draw buffer or flush callback: nothing is drawn");
        d->warned_no_buffer = true;
    }
    return false;
}

void refreshDisplay(lv_disp_t* d) {
    settleAll();
    if (d->inv_areas.empty()) return;
    if (!canDraw(d)) {
        d->inv_areas.clear();
        return;
    }
    std::vector<lv_area_t> areas;
    areas.swap(d->inv_areas);
    if (d->driver->full_refresh) areas.assign(1, screenArea(d));
    g_refreshing = true;
    d->drawing = true;
    for (size_t k = 0; k < areas.size(); ++k) drawArea(d, areas[k], k + 1 == areas.size());
    d->drawing = false;
    g_refreshing = false;
    // A mask left behind would darken everything drawn later, on every page.
    if (lv_draw_mask_get_cnt() > 0)
        ZEL_LV_LOG_WARN("%u draw masks are still installed after a refresh", static_cast<unsigned>(lv_draw_mask_get_cnt()));
    // What the drawing itself invalidated is drawn next time.
    std::vector<lv_area_t> later;
    later.swap(d->inv_later);
    const lv_area_t screen = screenArea(d);
    for (const lv_area_t& a : later) addDirty(d->inv_areas, screen, a);
}

void refrTimerCb(lv_timer_t* t) { refreshDisplay(static_cast<lv_disp_t*>(t->user_data)); }

}  // namespace

void invalidateArea(lv_disp_t* d, const lv_area_t& area) {
    if (d == nullptr) return;
    addDirty(d->drawing ? d->inv_later : d->inv_areas, screenArea(d), area);
}

void invalidateObj(const lv_obj_t* obj) {
    if (obj == nullptr || obj->being_deleted) return;
    const lv_obj_t* scr = screenOf(obj);
    if (!screenShown(scr)) return;
    lv_area_t a;
    if (visibleArea(obj, &a)) invalidateArea(scr->disp, a);
}

// Marked on the object itself: nothing allocated while pages are built,
// and a deleted object takes its mark with it.
void holdStyleRedraw(const lv_obj_t* obj) { const_cast<lv_obj_t*>(obj)->redraw_held = true; }

namespace {
void releaseTree(lv_obj_t* obj) {
    if (obj->redraw_held) {
        obj->redraw_held = false;
        invalidateObj(obj);
    }
    for (lv_obj_t* c : obj->children) releaseTree(c);
}
}  // namespace

void releaseStyleRedraws() {
    for (lv_disp_t* d : displays())
        for (lv_obj_t* s : d->screens) releaseTree(s);
}

void refrDisplayCreated(lv_disp_t* d) {
    d->refr_timer = lv_timer_create(refrTimerCb, kRefrPeriod, d);
    invalidateArea(d, screenArea(d));
}

void refrDisplayDeleted(lv_disp_t* d) {
    if (d->refr_timer != nullptr) lv_timer_del(d->refr_timer);
    d->refr_timer = nullptr;
    // A driver that never acknowledged leaves nothing behind to wait for.
    if (d->driver->draw_buf != nullptr) __atomic_store_n(&d->driver->draw_buf->flushing, 0, __ATOMIC_RELEASE);
}

void refrDeinit() {
    g_refreshing = false;
    g_coverCheck = true;
    g_flushWaitMs = 1000;
}

void drawSubtree(lv_obj_t* obj, lv_draw_ctx_t* ctx, const lv_area_t& clip) { drawObj(obj, ctx, clip); }

std::vector<lv_area_t> dirtyAreas(const lv_disp_t* d) { return d ? d->inv_areas : std::vector<lv_area_t>{}; }
void setCoverCheck(bool on) { g_coverCheck = on; }
void setFlushWaitMs(uint32_t ms) { g_flushWaitMs = ms; }

}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

void lv_refr_now(lv_disp_t* disp) {
    ZEL_LV_ASSERT_UI_THREAD();
    if (g_refreshing) {
        ZEL_LV_LOG_WARN("%s", "lv_refr_now called while a refresh draws: ignored");
        return;
    }
    if (disp != nullptr) {
        refreshDisplay(disp);
        return;
    }
    const std::vector<lv_disp_t*> all = displays();
    for (lv_disp_t* d : all) refreshDisplay(d);
}

void lv_disp_flush_ready(lv_disp_drv_t* disp_drv) {
    if (disp_drv == nullptr || disp_drv->draw_buf == nullptr) return;
    __atomic_store_n(&disp_drv->draw_buf->flushing_last, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&disp_drv->draw_buf->flushing, 0, __ATOMIC_RELEASE);
    std::lock_guard<std::mutex> lock(g_flushMutex);
    g_flushCv.notify_all();
}

}  // extern "C"
