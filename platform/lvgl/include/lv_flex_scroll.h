/*
 * Graphics layer: the flex layout and scrolling. Included by lvgl.h before
 * the style declarations (the flex style properties use these types); valid
 * C99 and C++. User-interface thread only.
 */
/* Included alone, it takes lvgl.h first, which brings this file in at its
 * own place. */
#include "lvgl.h"

#ifndef ZEL_LV_FLEX_SCROLL_H
#define ZEL_LV_FLEX_SCROLL_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- directions */

typedef uint8_t lv_dir_t;
enum {
    LV_DIR_NONE = 0x00,
    LV_DIR_LEFT = (1 << 0),
    LV_DIR_RIGHT = (1 << 1),
    LV_DIR_TOP = (1 << 2),
    LV_DIR_BOTTOM = (1 << 3),
    LV_DIR_HOR = LV_DIR_LEFT | LV_DIR_RIGHT,
    LV_DIR_VER = LV_DIR_TOP | LV_DIR_BOTTOM,
    LV_DIR_ALL = LV_DIR_HOR | LV_DIR_VER
};

/* ---------------------------------------------------------------- flex */

/* Layout ids for lv_obj_set_layout, valid after lv_init (the same after each
 * init). A grid container keeps its children where their styles put them. */
extern uint16_t LV_LAYOUT_FLEX;
extern uint16_t LV_LAYOUT_GRID;

#define _LV_FLEX_COLUMN (1 << 0)
#define _LV_FLEX_WRAP (1 << 2)
#define _LV_FLEX_REVERSE (1 << 3)

typedef uint8_t lv_flex_flow_t;
enum {
    LV_FLEX_FLOW_ROW = 0x00,
    LV_FLEX_FLOW_COLUMN = _LV_FLEX_COLUMN,
    LV_FLEX_FLOW_ROW_WRAP = LV_FLEX_FLOW_ROW | _LV_FLEX_WRAP,
    LV_FLEX_FLOW_ROW_REVERSE = LV_FLEX_FLOW_ROW | _LV_FLEX_REVERSE,
    LV_FLEX_FLOW_ROW_WRAP_REVERSE = LV_FLEX_FLOW_ROW | _LV_FLEX_WRAP | _LV_FLEX_REVERSE,
    LV_FLEX_FLOW_COLUMN_WRAP = LV_FLEX_FLOW_COLUMN | _LV_FLEX_WRAP,
    LV_FLEX_FLOW_COLUMN_REVERSE = LV_FLEX_FLOW_COLUMN | _LV_FLEX_REVERSE,
    LV_FLEX_FLOW_COLUMN_WRAP_REVERSE = LV_FLEX_FLOW_COLUMN | _LV_FLEX_WRAP | _LV_FLEX_REVERSE
};

typedef uint8_t lv_flex_align_t;
enum {
    LV_FLEX_ALIGN_START = 0,
    LV_FLEX_ALIGN_END = 1,
    LV_FLEX_ALIGN_CENTER = 2,
    LV_FLEX_ALIGN_SPACE_EVENLY = 3,
    LV_FLEX_ALIGN_SPACE_AROUND = 4,
    LV_FLEX_ALIGN_SPACE_BETWEEN = 5
};

/* The flow and the flex layout: the object becomes a flex container. */
void lv_obj_set_flex_flow(lv_obj_t * obj, lv_flex_flow_t flow);
/* main_place: along the flow in each track; cross_place: the items inside
 * their track; track_place: the tracks in the container. */
void lv_obj_set_flex_align(lv_obj_t * obj, lv_flex_align_t main_place, lv_flex_align_t cross_place,
                           lv_flex_align_t track_place);
/* Items with grow > 0 share their track's free space in proportion. */
void lv_obj_set_flex_grow(lv_obj_t * obj, uint8_t grow);

/* ---------------------------------------------------------------- scrolling */

typedef uint8_t lv_scrollbar_mode_t;
enum {
    LV_SCROLLBAR_MODE_OFF = 0,    /* never shown */
    LV_SCROLLBAR_MODE_ON = 1,     /* always shown */
    LV_SCROLLBAR_MODE_ACTIVE = 2, /* while a pointer scrolls the object */
    LV_SCROLLBAR_MODE_AUTO = 3    /* when the content is larger than the view */
};

typedef uint8_t lv_scroll_snap_t;
enum {
    LV_SCROLL_SNAP_NONE = 0,
    LV_SCROLL_SNAP_START = 1,
    LV_SCROLL_SNAP_END = 2,
    LV_SCROLL_SNAP_CENTER = 3
};

void lv_obj_set_scrollbar_mode(lv_obj_t * obj, lv_scrollbar_mode_t mode);
lv_scrollbar_mode_t lv_obj_get_scrollbar_mode(const lv_obj_t * obj);
void lv_obj_set_scroll_dir(lv_obj_t * obj, lv_dir_t dir);
lv_dir_t lv_obj_get_scroll_dir(const lv_obj_t * obj);
void lv_obj_set_scroll_snap_x(lv_obj_t * obj, lv_scroll_snap_t align);
void lv_obj_set_scroll_snap_y(lv_obj_t * obj, lv_scroll_snap_t align);
lv_scroll_snap_t lv_obj_get_scroll_snap_x(const lv_obj_t * obj);
lv_scroll_snap_t lv_obj_get_scroll_snap_y(const lv_obj_t * obj);

/* How far the content reaches past the view on each side: top is how far
 * the object can still scroll down (the area above the view), bottom the
 * area below; negative when scrolled past the content. */
lv_coord_t lv_obj_get_scroll_top(lv_obj_t * obj);
lv_coord_t lv_obj_get_scroll_bottom(lv_obj_t * obj);
lv_coord_t lv_obj_get_scroll_left(lv_obj_t * obj);
lv_coord_t lv_obj_get_scroll_right(lv_obj_t * obj);
/* Where a running scroll animation ends; the current position otherwise. */
void lv_obj_get_scroll_end(lv_obj_t * obj, lv_point_t * end);

/* Programmatic scrolls go exactly where asked, also outside the content.
 * scroll_by moves the content by (dx, dy): positive values reveal what is
 * left of and above the view. */
void lv_obj_scroll_by(lv_obj_t * obj, lv_coord_t dx, lv_coord_t dy, lv_anim_enable_t anim_en);
void lv_obj_scroll_to(lv_obj_t * obj, lv_coord_t x, lv_coord_t y, lv_anim_enable_t anim_en);
void lv_obj_scroll_to_x(lv_obj_t * obj, lv_coord_t x, lv_anim_enable_t anim_en);
void lv_obj_scroll_to_y(lv_obj_t * obj, lv_coord_t y, lv_anim_enable_t anim_en);
/* Scrolls the parent by the least amount that shows obj inside its content
 * box; _recursive does so for every scrollable ancestor. */
void lv_obj_scroll_to_view(lv_obj_t * obj, lv_anim_enable_t anim_en);
void lv_obj_scroll_to_view_recursive(lv_obj_t * obj, lv_anim_enable_t anim_en);
/* True while a pointer drags it, momentum or snapping runs, or a scroll
 * animation runs. */
bool lv_obj_is_scrolling(const lv_obj_t * obj);
/* Scrolls so that the snappable child nearest to the snap line lines up. */
void lv_obj_update_snap(lv_obj_t * obj, lv_anim_enable_t anim_en);
/* Absolute areas of the scrollbars; (0, 0, -1, -1) for one not shown. */
void lv_obj_get_scrollbar_area(lv_obj_t * obj, lv_area_t * hor, lv_area_t * ver);
void lv_obj_scrollbar_invalidate(lv_obj_t * obj);
/* Brings a position outside the content back inside, then re-snaps. */
void lv_obj_readjust_scroll(lv_obj_t * obj, lv_anim_enable_t anim_en);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZEL_LV_FLEX_SCROLL_H */
