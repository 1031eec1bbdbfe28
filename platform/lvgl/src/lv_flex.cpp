// The flex layout: children placed in rows or columns (tracks), optionally
// wrapping, with main, cross and track placement and grow factors.
//
// It runs inside the settle loop after the container's own size and
// position are known, and writes the items' coordinates (not their style
// x/y); a grow item's main size is a layout-set size (setLayoutSize).
#include "lv_internal.h"

#include <algorithm>
#include <vector>

extern "C" {
uint16_t LV_LAYOUT_FLEX = 0;
uint16_t LV_LAYOUT_GRID = 0;
}

namespace zel::lv {
namespace {

struct Item {
    lv_obj_t* obj;
    lv_coord_t main;   // outer size along the flow (grow items: after growing)
    lv_coord_t cross;  // outer size across it
    uint8_t grow;
};

struct Track {
    size_t begin, end;  // items [begin, end)
    lv_coord_t mainSize = 0;
    lv_coord_t crossSize = 0;
};

lv_coord_t outerSize(const lv_obj_t* o, bool hor) { return hor ? areaWidth(o->coords) : areaHeight(o->coords); }

// Start offset and extra gap that distribute `free` pixels over `n` things.
void place(uint8_t how, lv_coord_t free, size_t n, lv_coord_t* start, lv_coord_t* gap) {
    *start = 0;
    *gap = 0;
    // One thing cannot be spread: it goes to the middle.
    if (n <= 1 && (how == LV_FLEX_ALIGN_SPACE_BETWEEN || how == LV_FLEX_ALIGN_SPACE_AROUND ||
                   how == LV_FLEX_ALIGN_SPACE_EVENLY))
        how = LV_FLEX_ALIGN_CENTER;
    const auto cnt = static_cast<lv_coord_t>(n);
    switch (how) {
    case LV_FLEX_ALIGN_END: *start = free; break;
    case LV_FLEX_ALIGN_CENTER: *start = free / 2; break;
    case LV_FLEX_ALIGN_SPACE_EVENLY:
        *gap = free / (cnt + 1);
        *start = *gap;
        break;
    case LV_FLEX_ALIGN_SPACE_AROUND:
        *gap = free / cnt;
        *start = *gap / 2;
        break;
    case LV_FLEX_ALIGN_SPACE_BETWEEN: *gap = free / (cnt - 1); break;
    default: break;
    }
}

// Shares `free` pixels among the grow items of [begin, end) in proportion to
// their factors; an item stopped by its min/max size keeps that size and the
// others share the rest.
void growItems(std::vector<Item>& items, size_t begin, size_t end, lv_coord_t free, bool row) {
    std::vector<size_t> open;
    for (size_t i = begin; i < end; ++i)
        if (items[i].grow > 0) open.push_back(i);
    while (!open.empty()) {
        int64_t sum = 0;
        for (size_t i : open) sum += items[i].grow;
        int64_t acc = 0;
        lv_coord_t given = 0;
        std::vector<size_t> next;
        bool clamped = false;
        for (size_t i : open) {
            int64_t before = free * acc / sum;
            acc += items[i].grow;
            auto want = static_cast<lv_coord_t>(free * acc / sum - before);
            lv_coord_t got = clampToMinMax(items[i].obj, row, std::max<lv_coord_t>(want, 0));
            items[i].main = got;
            if (got != want) {
                clamped = true;
                given += got;
            } else {
                next.push_back(i);
            }
        }
        if (!clamped) return;
        // The clamped items are final; share what is left among the others.
        free -= given;
        open.swap(next);
    }
}

void flexLayout(lv_obj_t* cont, void* /*user_data*/) {
    const uint8_t flow = static_cast<uint8_t>(styleNum(cont, PROP_FLEX_FLOW));
    const bool row = !(flow & _LV_FLEX_COLUMN);
    bool wrap = (flow & _LV_FLEX_WRAP) != 0;
    const bool reverse = (flow & _LV_FLEX_REVERSE) != 0;
    uint8_t mainPlace = static_cast<uint8_t>(styleNum(cont, PROP_FLEX_MAIN_PLACE));
    const uint8_t crossPlace = static_cast<uint8_t>(styleNum(cont, PROP_FLEX_CROSS_PLACE));
    uint8_t trackPlace = static_cast<uint8_t>(styleNum(cont, PROP_FLEX_TRACK_PLACE));
    const lv_coord_t gapMain = styleNum(cont, row ? PROP_PAD_COLUMN : PROP_PAD_ROW);
    const lv_coord_t gapCross = styleNum(cont, row ? PROP_PAD_ROW : PROP_PAD_COLUMN);

    const lv_area_t cb = contentBox(cont);
    const lv_coord_t maxMain = row ? areaWidth(cb) : areaHeight(cb);
    const lv_coord_t maxCross = row ? areaHeight(cb) : areaWidth(cb);
    // A container sized by its items has no free space to spread and no
    // edge to wrap at.
    const bool mainContent = cont->parent != nullptr && styleNum(cont, row ? PROP_WIDTH : PROP_HEIGHT) == LV_SIZE_CONTENT;
    const bool crossContent = cont->parent != nullptr && styleNum(cont, row ? PROP_HEIGHT : PROP_WIDTH) == LV_SIZE_CONTENT;
    if (mainContent) {
        wrap = false;
        mainPlace = LV_FLEX_ALIGN_START;
    }
    if (crossContent) trackPlace = LV_FLEX_ALIGN_START;

    std::vector<Item> items;
    items.reserve(cont->children.size());
    for (lv_obj_t* c : cont->children) {
        if (c->flags & (LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_IGNORE_LAYOUT | LV_OBJ_FLAG_FLOATING)) continue;
        auto grow = static_cast<uint8_t>(styleNum(c, PROP_FLEX_GROW));
        // A former grow item measures by its style again.
        if (grow == 0 && (row ? c->w_layout : c->h_layout)) clearLayoutSize(c, row);
        items.push_back({c, grow ? 0 : outerSize(c, row), outerSize(c, !row), grow});
    }
    if (reverse) std::reverse(items.begin(), items.end());
    if (items.empty()) return;

    // Tracks: grow items take no room when deciding where to wrap.
    std::vector<Track> tracks;
    for (size_t i = 0; i < items.size();) {
        Track t{i, i};
        lv_coord_t fixed = 0;
        for (; i < items.size(); ++i) {
            lv_coord_t add = (i > t.begin ? gapMain : 0) + items[i].main;
            if (wrap && i > t.begin && items[i].grow == 0 && fixed + add > maxMain) break;
            fixed += add;
        }
        t.end = i;
        lv_coord_t free = maxMain - fixed;
        bool anyGrow = std::any_of(items.begin() + t.begin, items.begin() + t.end, [](const Item& it) { return it.grow > 0; });
        if (anyGrow) {
            growItems(items, t.begin, t.end, std::max<lv_coord_t>(free, 0), row);
            fixed = 0;
            for (size_t k = t.begin; k < t.end; ++k) fixed += (k > t.begin ? gapMain : 0) + items[k].main;
        }
        t.mainSize = fixed;
        for (size_t k = t.begin; k < t.end; ++k) t.crossSize = std::max(t.crossSize, items[k].cross);
        tracks.push_back(t);
    }
    // A single line spans the whole cross size, unless that size follows
    // the items.
    if (!wrap && tracks.size() == 1 && !crossContent) tracks[0].crossSize = std::max(tracks[0].crossSize, maxCross);

    lv_coord_t allTracks = 0;
    for (size_t k = 0; k < tracks.size(); ++k) allTracks += (k ? gapCross : 0) + tracks[k].crossSize;
    lv_coord_t crossPos = 0, trackGap = 0;
    place(trackPlace, maxCross - allTracks, tracks.size(), &crossPos, &trackGap);

    const lv_coord_t originX = cb.x1 - cont->scroll.x;
    const lv_coord_t originY = cb.y1 - cont->scroll.y;
    bool moved = false;
    for (const Track& t : tracks) {
        lv_coord_t mainPos = 0, itemGap = 0;
        place(mainPlace, maxMain - t.mainSize, t.end - t.begin, &mainPos, &itemGap);
        for (size_t k = t.begin; k < t.end; ++k) {
            Item& it = items[k];
            lv_obj_t* o = it.obj;
            if (it.grow > 0) {
                moved |= it.main != outerSize(o, row);
                setLayoutSize(o, row, it.main);
            }
            lv_coord_t crossOfs = 0;
            if (crossPlace == LV_FLEX_ALIGN_END)
                crossOfs = t.crossSize - it.cross;
            else if (crossPlace == LV_FLEX_ALIGN_CENTER)
                crossOfs = (t.crossSize - it.cross) / 2;
            lv_coord_t m = mainPos, c = crossPos + crossOfs;
            lv_coord_t x = originX + (row ? m : c) + styleNum(o, PROP_TRANSLATE_X);
            lv_coord_t y = originY + (row ? c : m) + styleNum(o, PROP_TRANSLATE_Y);
            if (x != o->coords.x1 || y != o->coords.y1) {
                moveSubtree(o, x - o->coords.x1, y - o->coords.y1);
                moved = true;
            }
            mainPos += it.main + gapMain + itemGap;
        }
        crossPos += t.crossSize + gapCross + trackGap;
    }

    // A container sized by its content measured the items where they stood
    // before: measure again when they moved.
    if (moved && (mainContent || crossContent)) markLayoutDirty(cont);
}

}  // namespace

void flexRegister() {
    LV_LAYOUT_FLEX = static_cast<uint16_t>(layoutRegister(flexLayout, nullptr));
    // The grid is known by its id only: its containers place nothing.
    LV_LAYOUT_GRID = static_cast<uint16_t>(layoutRegister(nullptr, nullptr));
}

}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

void lv_obj_set_flex_flow(lv_obj_t* obj, lv_flex_flow_t flow) {
    ZEL_LV_CHECK_OBJ(obj);
    // A flow makes the object a flex container: programs set only the flow.
    lv_obj_set_style_flex_flow(obj, flow, 0);
    lv_obj_set_style_layout(obj, LV_LAYOUT_FLEX, 0);
}

void lv_obj_set_flex_align(lv_obj_t* obj, lv_flex_align_t main_place, lv_flex_align_t cross_place,
                           lv_flex_align_t track_place) {
    ZEL_LV_CHECK_OBJ(obj);
    lv_obj_set_style_flex_main_place(obj, main_place, 0);
    lv_obj_set_style_flex_cross_place(obj, cross_place, 0);
    lv_obj_set_style_flex_track_place(obj, track_place, 0);
}

void lv_obj_set_flex_grow(lv_obj_t* obj, uint8_t grow) {
    ZEL_LV_CHECK_OBJ(obj);
    lv_obj_set_style_flex_grow(obj, grow, 0);
}

}  // extern "C"
