// The tile view: a scrollable grid of tiles the size of its content box,
// swiped one tile at a time; the tile a swipe ends on becomes the active one.
#include "lv_internal.h"

#include <cmath>

namespace zel::lv {
namespace {

struct TileExt : ObjExt {
    uint8_t col = 0;
    uint8_t row = 0;
    lv_dir_t dir = LV_DIR_ALL;
};

struct TileviewExt : ObjExt {
    ObjRef act{nullptr};
};

ObjExt* makeTileExt() { return new TileExt; }
ObjExt* makeTileviewExt() { return new TileviewExt; }

bool isTile(const lv_obj_t* o) { return o != nullptr && o->class_p == &lv_tileview_tile_class; }
TileExt* tileExt(const lv_obj_t* o) { return static_cast<TileExt*>(o->ext.get()); }

TileviewExt* tileviewOrWarn(const lv_obj_t* obj, const char* func) {
    if (obj == nullptr || !lv_obj_has_class(obj, &lv_tileview_class)) {
        logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "%s", "not a tile view");
        return nullptr;
    }
    return static_cast<TileviewExt*>(obj->ext.get());
}

// The active tile: the one made active last while it is still a tile of
// this view, else the first tile added.
lv_obj_t* tileviewActive(const lv_obj_t* tv, const TileviewExt* x) {
    if (x->act.usable() && x->act.obj->parent == tv) return x->act.obj;
    for (lv_obj_t* c : tv->children)
        if (isTile(c) && !c->being_deleted) return c;
    return nullptr;
}

lv_obj_t* tileviewTileAt(const lv_obj_t* tv, int32_t col, int32_t row) {
    for (lv_obj_t* c : tv->children) {
        if (!isTile(c) || c->being_deleted) continue;
        const TileExt* t = tileExt(c);
        if (t->col == col && t->row == row) return c;
    }
    return nullptr;
}

void tileviewMakeActive(lv_obj_t* tv, TileviewExt* x, lv_obj_t* tile) {
    x->act = ObjRef(tile);
    lv_obj_set_scroll_dir(tv, tileExt(tile)->dir);
}

void tileviewScrollTo(lv_obj_t* tv, lv_obj_t* tile, lv_anim_enable_t anim) {
    const TileExt* t = tileExt(tile);
    lv_obj_scroll_to(tv, t->col * lv_obj_get_content_width(tv), t->row * lv_obj_get_content_height(tv), anim);
}

// Tiles sit at (column x content width, row x content height); a resize
// moves them and keeps the active one in view.
void tileviewPlace(lv_obj_t* tv, TileviewExt* x) {
    const lv_coord_t w = lv_obj_get_content_width(tv), h = lv_obj_get_content_height(tv);
    for (lv_obj_t* c : tv->children) {
        if (!isTile(c) || c->being_deleted) continue;
        const TileExt* t = tileExt(c);
        lv_obj_set_pos(c, t->col * w, t->row * h);
    }
    if (lv_obj_t* act = tileviewActive(tv, x)) tileviewScrollTo(tv, act, LV_ANIM_OFF);
}

// Where a scroll came to rest: the tile lined up there becomes the active
// one; only a change of tile is reported.
void tileviewScrollEnded(lv_obj_t* tv, TileviewExt* x) {
    const lv_coord_t w = lv_obj_get_content_width(tv), h = lv_obj_get_content_height(tv);
    if (w <= 0 || h <= 0) return;
    const int32_t col = static_cast<int32_t>(std::floor((lv_obj_get_scroll_x(tv) + w / 2.0) / w));
    const int32_t row = static_cast<int32_t>(std::floor((lv_obj_get_scroll_y(tv) + h / 2.0) / h));
    lv_obj_t* tile = tileviewTileAt(tv, col, row);
    if (tile == nullptr) return;
    if (tile == tileviewActive(tv, x)) {
        lv_obj_set_scroll_dir(tv, tileExt(tile)->dir);
        return;
    }
    tileviewMakeActive(tv, x, tile);
    lv_event_send(tv, LV_EVENT_VALUE_CHANGED, nullptr);
}

void tileviewConstructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_obj_add_flag(obj, LV_OBJ_FLAG_SCROLL_ONE);
    lv_obj_set_scroll_snap_x(obj, LV_SCROLL_SNAP_CENTER);
    lv_obj_set_scroll_snap_y(obj, LV_SCROLL_SNAP_CENTER);
}

void tileviewEvent(const lv_obj_class_t* class_p, lv_event_t* e) {
    classEventBase(class_p, e);
    if (e->deleted) return;
    lv_obj_t* tv = e->current_target;
    // Events of the tiles that bubble up are theirs, not the view's.
    if (e->target != tv) return;
    TileviewExt* x = static_cast<TileviewExt*>(tv->ext.get());
    switch (e->code) {
    case LV_EVENT_SIZE_CHANGED:
    case LV_EVENT_STYLE_CHANGED: tileviewPlace(tv, x); break;
    case LV_EVENT_SCROLL_END: tileviewScrollEnded(tv, x); break;
    default: break;
    }
}

}  // namespace
}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

const lv_obj_class_t lv_tileview_class = {
    &lv_obj_class, tileviewConstructor, nullptr, tileviewEvent, LV_PCT(100), LV_PCT(100),
    ZEL_LV_CLASS_ATTR_INHERIT, ZEL_LV_CLASS_ATTR_INHERIT, "lv_tileview", makeTileviewExt,
};

const lv_obj_class_t lv_tileview_tile_class = {
    &lv_obj_class, nullptr, nullptr, nullptr, LV_PCT(100), LV_PCT(100),
    ZEL_LV_CLASS_ATTR_INHERIT, ZEL_LV_CLASS_ATTR_INHERIT, "lv_tileview_tile", makeTileExt,
};

lv_obj_t* lv_tileview_create(lv_obj_t* parent) { return objCreate(&lv_tileview_class, parent); }

lv_obj_t* lv_tileview_add_tile(lv_obj_t* tv, uint8_t col, uint8_t row, lv_dir_t dir) {
    TileviewExt* x = tileviewOrWarn(tv, __func__);
    if (x == nullptr) return nullptr;
    const bool first = tileviewActive(tv, x) == nullptr;
    lv_obj_t* tile = objCreate(&lv_tileview_tile_class, tv);
    if (tile == nullptr) return nullptr;
    TileExt* t = tileExt(tile);
    t->col = col;
    t->row = row;
    t->dir = dir;
    settleFor(tv);
    lv_obj_set_pos(tile, col * lv_obj_get_content_width(tv), row * lv_obj_get_content_height(tv));
    if (first) tileviewMakeActive(tv, x, tile);
    return tile;
}

void lv_obj_set_tile_id(lv_obj_t* tv, uint32_t col, uint32_t row, lv_anim_enable_t anim_en) {
    TileviewExt* x = tileviewOrWarn(tv, __func__);
    if (x == nullptr || col > 0xFF || row > 0xFF) return;
    lv_obj_t* tile = tileviewTileAt(tv, static_cast<int32_t>(col), static_cast<int32_t>(row));
    if (tile == nullptr) return;
    tileviewMakeActive(tv, x, tile);
    settleFor(tv);
    tileviewScrollTo(tv, tile, anim_en);
}

lv_obj_t* lv_tileview_get_tile_act(lv_obj_t* obj) {
    TileviewExt* x = tileviewOrWarn(obj, __func__);
    return x ? tileviewActive(obj, x) : nullptr;
}

}  // extern "C"
