// Displays: each has an active screen and, above it, a top and a system
// layer, all display-sized. The headless display draws into a frame of its
// own; drawing and flushing are the refresh module's.
#include "lv_internal.h"

#include <algorithm>

namespace {

// Registration order; the entries are owning pointers, freed in displaysDeleteAll. The first
// display registered also becomes the default, which is what a null display argument means to the
// functions that go through orDefault.
std::vector<lv_disp_t*> g_disps;
lv_disp_t* g_default = nullptr;

lv_disp_t* orDefault(lv_disp_t* d) { return d ? d : g_default; }

lv_obj_t* makeLayer(lv_disp_t* d) {
    lv_obj_t* layer = zel::lv::objCreate(&lv_obj_class, nullptr, d);
    layer->is_layer = true;
    layer->styles.clear();  // transparent: no theme look
    // Layers are transparent overlays: presses pass through to what is below.
    layer->flags &= ~static_cast<uint32_t>(LV_OBJ_FLAG_CLICKABLE);
    return layer;
}

// Shared by both ways of creating a display. The driver record is kept by pointer, not copied, so
// it must outlive the display; `own` is null when the caller keeps that duty. The resolution is
// checked before anything is allocated, so a refusal leaves no trace in the list.
lv_disp_t* registerDisplay(lv_disp_drv_t* drv, std::unique_ptr<lv_disp_drv_t> own) {
    ZEL_LV_ASSERT_UI_THREAD();
    if (drv == nullptr) {
        ZEL_LV_LOG_WARN("%s", "no display driver given");
        return nullptr;
    }
    if (drv->hor_res <= 0 || drv->ver_res <= 0) {
        ZEL_LV_LOG_WARN("invalid display resolution %dx%d", static_cast<int>(drv->hor_res),
                        static_cast<int>(drv->ver_res));
        return nullptr;
    }
    auto* d = new _lv_disp_t;
    d->driver = drv;
    d->own_driver = std::move(own);
    // From here displays() and a null display argument can reach the new display, although its
    // screens do not exist yet.
    g_disps.push_back(d);
    if (g_default == nullptr) g_default = d;
    d->act_scr = zel::lv::objCreate(&lv_obj_class, nullptr, d);
    d->top_layer = makeLayer(d);
    d->sys_layer = makeLayer(d);
    zel::lv::refrDisplayCreated(d);
    return d;
}

// The headless display's flush: the area's rows into its frame, at once
// acknowledged.
void headlessFlush(lv_disp_drv_t* drv, const lv_area_t* area, lv_color_t* px) {
    // Relies on user_data, which is filled in only after registration. The area is in rotated
    // coordinates, so the frame's row length is the current horizontal resolution. On a 320 wide
    // display, an area 10 wide at x1 = 10, y1 = 5 takes its second row from px[10] and puts it at
    // 6 * 320 + 10 = 1930.
    auto* d = static_cast<lv_disp_t*>(drv->user_data);
    const lv_coord_t w = lv_disp_get_hor_res(d);
    const lv_coord_t aw = zel::lv::areaWidth(*area);
    for (lv_coord_t y = area->y1; y <= area->y2; ++y)
        std::copy_n(&px[static_cast<size_t>(y - area->y1) * aw].full, aw,
                    d->frame.begin() + static_cast<std::ptrdiff_t>(y) * w + area->x1);
    lv_disp_flush_ready(drv);
    // Called after the copy, so the hook finds the area's new pixels already in the frame.
    if (d->flush_hook != nullptr) d->flush_hook(d, area, d->flushing_last, d->flush_hook_user);
}

}  // namespace

namespace zel::lv {

const std::vector<lv_disp_t*>& displays() { return g_disps; }

// Clears each pointer the display holds to this screen, so the getters return null rather than a
// dead object. No other screen is made active in its place.
void displayDetachScreen(lv_obj_t* scr) {
    lv_disp_t* d = scr->disp;
    if (d == nullptr) return;
    d->screens.erase(std::remove(d->screens.begin(), d->screens.end(), scr), d->screens.end());
    if (d->act_scr == scr) d->act_scr = nullptr;
    if (d->top_layer == scr) d->top_layer = nullptr;
    if (d->sys_layer == scr) d->sys_layer = nullptr;
}

// Runs in three passes over all displays: the refresh module lets go first, then the objects are
// deleted, then the display records. A DELETE handler can therefore still reach another display,
// because none is freed until every display's objects have been dealt with.
void displaysDeleteAll() {
    for (lv_disp_t* d : g_disps) zel::lv::refrDisplayDeleted(d);
    for (lv_disp_t* d : g_disps) {
        // DELETE handlers might create screens; keep going until none is left.
        for (int guard = 0; !d->screens.empty() && guard < 1000; ++guard) deleteTree(d->screens.front());
    }
    for (lv_disp_t* d : g_disps) delete d;
    g_disps.clear();
    g_default = nullptr;
}

}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

// The size counts pixels, not bytes. The buffers are only referenced and must outlive the record;
// drawing starts in buf1, and buf2 may be null, as for the headless display.
void lv_disp_draw_buf_init(lv_disp_draw_buf_t* draw_buf, void* buf1, void* buf2, uint32_t size_in_px_cnt) {
    if (draw_buf == nullptr) {
        ZEL_LV_LOG_WARN("%s", "no draw buffer record given");
        return;
    }
    *draw_buf = lv_disp_draw_buf_t{};
    draw_buf->buf1 = buf1;
    draw_buf->buf2 = buf2;
    draw_buf->buf_act = buf1;
    draw_buf->size = size_in_px_cnt;
}

// Overwrites the whole record, so call it before setting any field.
void lv_disp_drv_init(lv_disp_drv_t* driver) {
    if (driver == nullptr) {
        ZEL_LV_LOG_WARN("%s", "no display driver given");
        return;
    }
    *driver = lv_disp_drv_t{};
    driver->hor_res = 320;
    driver->ver_res = 240;
}

lv_disp_t* lv_disp_drv_register(lv_disp_drv_t* driver) { return registerDisplay(driver, nullptr); }

lv_disp_t* zel_lv_headless_display_create(lv_coord_t w, lv_coord_t h) {
    // The product is taken in 64 bits so it cannot overflow before the comparison. 16384 x 16384
    // is exactly 2^28 pixels and passes; one more column is refused.
    if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > (int64_t{1} << 28)) {
        ZEL_LV_LOG_WARN("invalid display resolution %dx%d", static_cast<int>(w), static_cast<int>(h));
        return nullptr;
    }
    auto drv = std::make_unique<lv_disp_drv_t>();
    lv_disp_drv_init(drv.get());
    drv->hor_res = w;
    drv->ver_res = h;
    drv->flush_cb = headlessFlush;
    auto draw_buf = std::make_unique<lv_disp_draw_buf_t>();
    std::vector<uint32_t> buf(static_cast<size_t>(w) * h);
    lv_disp_draw_buf_init(draw_buf.get(), buf.data(), nullptr, static_cast<uint32_t>(buf.size()));
    drv->draw_buf = draw_buf.get();
    // Taken before the call, since drv is empty once ownership has moved into registerDisplay.
    lv_disp_drv_t* raw = drv.get();
    lv_disp_t* d = registerDisplay(raw, std::move(drv));
    if (d == nullptr) return nullptr;
    raw->user_data = d;
    d->own_draw_buf = std::move(draw_buf);
    d->own_buf = std::move(buf);  // the vector's storage moves with it
    // Sized from own_buf because buf has just been moved from.
    d->frame.assign(d->own_buf.size(), 0xFFFFFFFFu);
    return d;
}

const lv_color_t* zel_lv_headless_display_frame(lv_disp_t* disp, lv_coord_t* w, lv_coord_t* h) {
    // Only headless creation sets own_draw_buf here, so it serves as the mark of a headless
    // display.
    if (disp == nullptr || disp->own_draw_buf == nullptr) return nullptr;
    if (w) *w = lv_disp_get_hor_res(disp);
    if (h) *h = lv_disp_get_ver_res(disp);
    // This is the live frame, not a copy. Its row length follows the rotation, so width and height
    // must be read again after a turn.
    return reinterpret_cast<const lv_color_t*>(disp->frame.data());
}

void zel_lv_headless_display_set_flush_hook(lv_disp_t* disp, zel_lv_flush_hook_t hook, void* user) {
    if (disp == nullptr || disp->own_draw_buf == nullptr) {
        ZEL_LV_LOG_WARN("%s", "a flush hook needs a headless display");
        return;
    }
    disp->flush_hook = hook;
    disp->flush_hook_user = user;
}

lv_point_t zel_lv_disp_screen_to_panel(lv_disp_t* disp, lv_point_t point) {
    lv_disp_t* d = orDefault(disp);
    if (d == nullptr) return point;
    return zel::lv::screenToPanel(d->driver, point);
}

// Numbers the screens of all displays in one sequence. With three screens on the first display,
// index 4 becomes 4 - 3 = 1, the second screen of the next display.
lv_obj_t* zel_lv_screen_at(uint32_t index) {
    for (lv_disp_t* d : g_disps) {
        if (index < d->screens.size()) return d->screens[index];
        index -= static_cast<uint32_t>(d->screens.size());
    }
    return nullptr;
}

lv_disp_t* lv_disp_get_default(void) { return g_default; }

lv_coord_t lv_disp_get_hor_res(lv_disp_t* disp) {
    lv_disp_t* d = orDefault(disp);
    if (d == nullptr) return 0;
    // Odd rotations are quarter turns and swap the sides: a 320x240 driver reports 240 across at
    // rotation 1 and 320 at rotation 2.
    return (d->driver->rotated & 1) ? d->driver->ver_res : d->driver->hor_res;
}

lv_coord_t lv_disp_get_ver_res(lv_disp_t* disp) {
    lv_disp_t* d = orDefault(disp);
    if (d == nullptr) return 0;
    return (d->driver->rotated & 1) ? d->driver->hor_res : d->driver->ver_res;
}

void lv_disp_set_rotation(lv_disp_t* disp, uint8_t rotation) {
    lv_disp_t* d = orDefault(disp);
    if (d == nullptr) {
        ZEL_LV_LOG_WARN("%s", "no display");
        return;
    }
    if (rotation > 3) {
        ZEL_LV_LOG_WARN("invalid rotation %u (0-3)", static_cast<unsigned>(rotation));
        return;
    }
    // Stored before `full` is computed, because the resolution getters read it.
    d->driver->rotated = rotation & 3u;
    lv_area_t full{0, 0, lv_disp_get_hor_res(d) - 1, lv_disp_get_ver_res(d) - 1};
    // The old picture does not fit the new orientation: all of it is
    // drawn again (a headless frame starts blank in the new shape).
    if (d->own_draw_buf != nullptr) std::fill(d->frame.begin(), d->frame.end(), 0xFFFFFFFFu);
    // Pending areas are in the old orientation's coordinates, and the full area covers them
    // anyway.
    d->inv_areas.clear();
    invalidateArea(d, full);
    // Remembers each resized screen for the events sent at the end. The serial tells it apart from
    // a later object at the same address.
    struct Resized {
        lv_obj_t* scr;
        uint64_t serial;
        lv_area_t old;
    };
    std::vector<Resized> resized;
    for (lv_obj_t* s : d->screens) {
        // A half turn or a square display leaves the size as it was, so those screens get no new
        // layout and no event.
        if (areaWidth(s->coords) == areaWidth(full) && areaHeight(s->coords) == areaHeight(full)) continue;
        resized.push_back({s, s->serial, s->coords});
        s->coords = full;
        for (lv_obj_t* c : s->children) markLayoutDirty(c);
    }
    // Layout is settled before any event goes out, so handlers see final coordinates. The events
    // walk the separate list because a handler may delete or create screens.
    settleAll();
    for (auto& r : resized)
        if (isLive(r.scr) && r.scr->serial == r.serial) lv_event_send(r.scr, LV_EVENT_SIZE_CHANGED, &r.old);
}

// Null without a display, and also after the active screen has been detached, so callers must
// check. The two layer getters below behave alike.
lv_obj_t* lv_disp_get_scr_act(lv_disp_t* disp) {
    lv_disp_t* d = orDefault(disp);
    return d ? d->act_scr : nullptr;
}

lv_obj_t* lv_disp_get_layer_top(lv_disp_t* disp) {
    lv_disp_t* d = orDefault(disp);
    return d ? d->top_layer : nullptr;
}

lv_obj_t* lv_disp_get_layer_sys(lv_disp_t* disp) {
    lv_disp_t* d = orDefault(disp);
    return d ? d->sys_layer : nullptr;
}

}  // extern "C"
