// Internal structures of the graphics layer, shared by its modules (objects,
// styles, layout, events, timers, displays) and by later modules that extend
// them (styles and animations, input devices and groups, widget classes).
// Not part of the public C API.
#pragma once

#include "lvgl.h"
#include "zel_lvgl_ext.h"

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <vector>

namespace zel::lv {
struct ObjExt;
}

// ------------------------------------------------------------------ classes

// What a class says about itself for focus handling: inherit from the base
// class, or an explicit yes/no.
enum ZelLvClassAttr : uint8_t {
    ZEL_LV_CLASS_ATTR_INHERIT = 0,
    ZEL_LV_CLASS_ATTR_TRUE = 1,
    ZEL_LV_CLASS_ATTR_FALSE = 2,
};

struct _lv_obj_class_t {
    const lv_obj_class_t* base_class;
    // Run base class first on creation, most derived first on deletion.
    void (*constructor_cb)(const lv_obj_class_t* class_p, lv_obj_t* obj);
    void (*destructor_cb)(const lv_obj_class_t* class_p, lv_obj_t* obj);
    // Sees every event sent to an object of this class before the user
    // callbacks. Call zel::lv::classEventBase to pass it on to the base class.
    void (*event_cb)(const lv_obj_class_t* class_p, lv_event_t* e);
    // Default main-part width and height (0 = ask the base class).
    lv_coord_t width_def;
    lv_coord_t height_def;
    uint8_t editable;   // ZelLvClassAttr
    uint8_t group_def;  // ZelLvClassAttr
    const char* name;
    // Makes the per-object data of this class (nullptr: none of its own).
    // objCreate uses the most derived class's factory before any
    // constructor runs, so a derived class's data type derives from its
    // base's and each constructor finds its part ready.
    zel::lv::ObjExt* (*ext_create)();
};

namespace zel::lv {

// ------------------------------------------------------------------ styles

// Property ids under the names the geometry code uses.
#define ZEL_LV_PROP_ENUM(name, ID, num, kind, ctype, def, inh, lay, ext) PROP_##ID = num,
enum StyleProp : uint16_t {
    PROP_INV = 0,
    ZEL_LV_STYLE_PROPS(ZEL_LV_PROP_ENUM)
};
#undef ZEL_LV_PROP_ENUM

enum class ValueKind : uint8_t { Coord, Int, Opa, Color, Pointer, Bool };

using StyleValue = lv_style_value_t;

struct StylePropInfo {
    uint16_t id;
    const char* name;
    ValueKind kind;
    StyleValue def;
    bool inherited;
    bool affectsLayout;
    bool extDraw;  // a change may widen what the object draws past its box
};

// The row of `prop`, or nullptr for an unknown property.
const StylePropInfo* stylePropInfo(uint16_t prop);

struct LocalStyle {
    lv_style_selector_t selector;
    uint16_t prop;
    StyleValue value;
};

// A shared style added to an object (the theme's included).
struct ObjStyle {
    lv_style_t* style;
    lv_style_selector_t selector;
};

inline lv_part_t selectorPart(lv_style_selector_t s) { return s & 0xFF0000u; }
inline lv_state_t selectorState(lv_style_selector_t s) { return static_cast<lv_state_t>(s & 0xFFFFu); }

void setLocalStyle(lv_obj_t* obj, uint16_t prop, StyleValue v, lv_style_selector_t selector);
// The resolved value of `prop` for `part` in the object's current state:
// local values and added styles, then (inherited properties) the own main
// part and the ancestors, then the default.
StyleValue getStyle(const lv_obj_t* obj, lv_part_t part, uint16_t prop);
// As getStyle, with the object in `state` instead of its current state.
StyleValue getStyleInState(const lv_obj_t* obj, lv_part_t part, lv_state_t state, uint16_t prop);
inline int32_t styleNum(const lv_obj_t* obj, uint16_t prop) { return getStyle(obj, LV_PART_MAIN, prop).num; }
// Stores `prop` in a shared style (replacing its value).
void styleSetProp(lv_style_t* style, uint16_t prop, StyleValue v);
// A shared style's value of `prop`; false when it has none.
bool styleFind(const lv_style_t* style, uint16_t prop, StyleValue* out);
// Reacts to a state change: layout and STYLE_CHANGED where a value applies
// or stops applying.
void styleStateChanged(lv_obj_t* obj, lv_state_t prev);
// Adds the default theme's styles to a new object, before any other style.
void themeApply(lv_obj_t* obj);
// The input method's look for its key area or its candidate area; called
// right after the area is made, so every later style overrides it.
void themeApplyIme(lv_obj_t* area, bool candidates);
// While > 0 (an object is being constructed) style changes send no
// STYLE_CHANGED; values and layout stay exact.
void styleQuietBegin();
void styleQuietEnd();
void themeDeinit();
// Ends every animation (lv_deinit).
void animDeinit();

// ------------------------------------------------------------------ objects

// Per-widget data a widget class attaches in its constructor.
struct ObjExt {
    virtual ~ObjExt() = default;
};

struct EventDsc {
    lv_event_cb_t cb;
    lv_event_code_t filter;
    void* user_data;
    bool removed;  // removed while a dispatch was walking the list
};

}  // namespace zel::lv

struct _lv_event_dsc_t : zel::lv::EventDsc {};

struct _lv_obj_t {
    const lv_obj_class_t* class_p = nullptr;
    lv_obj_t* parent = nullptr;
    std::vector<lv_obj_t*> children;  // z-order: the last is on top
    lv_disp_t* disp = nullptr;        // screens and layers only
    lv_area_t coords{0, 0, -1, -1};   // outer box, absolute
    lv_point_t scroll{0, 0};
    uint32_t flags = 0;
    lv_state_t state = LV_STATE_DEFAULT;
    void* user_data = nullptr;
    lv_coord_t ext_click_pad = 0;
    std::vector<zel::lv::LocalStyle> local_styles;
    std::vector<zel::lv::ObjStyle> styles;  // added shared styles, in order of adding
    std::vector<std::unique_ptr<_lv_event_dsc_t>> events;
    uint32_t event_depth = 0;      // dispatches currently walking `events`
    bool events_need_compact = false;
    uint64_t serial = 0;           // tells a new object at a reused address apart
    bool layout_inv = false;       // own size/position must be recomputed
    bool scr_layout_inv = false;   // screens: something below is dirty
    bool being_deleted = false;
    bool is_layer = false;         // top or system layer of its display
    bool laid_out = false;         // has had its size computed once
    uint32_t size_stamp = 0;       // settle run that recorded size_old
    lv_area_t size_old{0, 0, -1, -1};
    // A width or height the parent's layout gave this object (a flex grow
    // item): kept by the size refresh until the object leaves the layout.
    bool w_layout = false;
    bool h_layout = false;
    // Scrolling attributes and state.
    uint8_t scrollbar_mode = LV_SCROLLBAR_MODE_AUTO;
    uint8_t scroll_dir = LV_DIR_ALL;
    uint8_t snap_x = LV_SCROLL_SNAP_NONE;
    uint8_t snap_y = LV_SCROLL_SNAP_NONE;
    bool scroll_by_indev = false;  // a pointer drags it, or its momentum runs
    uint8_t scroll_anims = 0;      // running scroll animations
    // How far the object draws past its box (outline, shadow, transform),
    // as its classes answered REFR_EXT_DRAW_SIZE.
    lv_coord_t ext_draw_size = 0;
    bool redraw_held = false;  // a style redraw waits for style refresh
    std::unique_ptr<zel::lv::ObjExt> ext;
};

namespace zel::lv {

// ------------------------------------------------------------------ logging

void logf(int level, const char* file, int line, const char* func, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));

#define ZEL_LV_LOG_TRACE(...) ::zel::lv::logf(LV_LOG_LEVEL_TRACE, __FILE__, __LINE__, __func__, __VA_ARGS__)
#define ZEL_LV_LOG_INFO(...) ::zel::lv::logf(LV_LOG_LEVEL_INFO, __FILE__, __LINE__, __func__, __VA_ARGS__)
#define ZEL_LV_LOG_WARN(...) ::zel::lv::logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, __func__, __VA_ARGS__)
#define ZEL_LV_LOG_ERROR(...) ::zel::lv::logf(LV_LOG_LEVEL_ERROR, __FILE__, __LINE__, __func__, __VA_ARGS__)

// A NULL object argument: logged, and the caller returns.
#define ZEL_LV_CHECK_OBJ(obj, ...)                          \
    do {                                                    \
        if ((obj) == nullptr) {                             \
            ZEL_LV_LOG_WARN("%s", "object is NULL");        \
            return __VA_ARGS__;                             \
        }                                                   \
    } while (0)

// The library has one user-interface thread: the one that called lv_init.
// Debug builds check it where misuse would corrupt the tree.
void assertUiThread(const char* func);
#ifndef NDEBUG
#define ZEL_LV_ASSERT_UI_THREAD() ::zel::lv::assertUiThread(__func__)
#else
#define ZEL_LV_ASSERT_UI_THREAD() ((void)0)
#endif

// ------------------------------------------------------------------ objects

// parent NULL creates a screen on `disp` (NULL: the default display).
lv_obj_t* objCreate(const lv_obj_class_t* class_p, lv_obj_t* parent, lv_disp_t* disp = nullptr);
bool isLive(const lv_obj_t* obj);

// An object captured before a callback that may delete it; the serial tells
// a new object at the same address apart.
struct ObjRef {
    lv_obj_t* obj;
    uint64_t serial;
    explicit ObjRef(lv_obj_t* o) : obj(o), serial(o ? o->serial : 0) {}
    bool alive() const { return obj != nullptr && isLive(obj) && obj->serial == serial; }
    // Alive and not on its way out.
    bool usable() const { return alive() && !obj->being_deleted; }
};
bool isScreen(const lv_obj_t* obj);  // screens and layers: no parent
lv_obj_t* screenOf(const lv_obj_t* obj);
// Deletes `obj` and its subtree without the layer protection (lv_deinit).
void deleteTree(lv_obj_t* obj);

// Called for every deleted object after its DELETE event, while it is still
// valid. Registering the same hook twice keeps one entry.
using DeleteHook = void (*)(lv_obj_t* obj);
void addDeleteHook(DeleteHook hook);

bool classAttr(const lv_obj_class_t* class_p, uint8_t lv_obj_class_t::*attr);

// ------------------------------------------------------------------ events

// Runs the base class's handler of `class_p` for `e` (a class handler passes
// events on to its base with it).
void classEventBase(const lv_obj_class_t* class_p, lv_event_t* e);
// Marks dispatches whose target or current target is `obj` as deleted.
void markEventsDeleted(const lv_obj_t* obj);

// ------------------------------------------------------------------ layout

using LayoutCb = void (*)(lv_obj_t* obj, void* user_data);
// Registers a layout algorithm and returns its id for lv_obj_set_layout
// (ids start at 1).
uint32_t layoutRegister(LayoutCb cb, void* user_data);
void layoutRegistryClear();

void markLayoutDirty(lv_obj_t* obj);
// Settles pending layout of obj's screen unless a layout update is running.
void settleFor(const lv_obj_t* obj);
void settleAll();
bool layoutRunning();
// Scroll offset of `obj`'s content (children move by -offset).
void setScrollOffset(lv_obj_t* obj, lv_coord_t x, lv_coord_t y);
// The content box: the outer box less border and padding.
lv_area_t contentBox(const lv_obj_t* obj);
// `v` limited by the object's min/max width (hor) or height.
lv_coord_t clampToMinMax(const lv_obj_t* obj, bool hor, lv_coord_t v);
// True when obj's parent has a layout that places it.
bool layoutPositioned(const lv_obj_t* obj);
// A layout gives obj a width (hor) or height: a real size change, kept until
// obj leaves the layout.
void setLayoutSize(lv_obj_t* obj, bool hor, lv_coord_t size);
// The content width `o` gets from its own width rule (or the layout's
// width), while its height may still be measured: what wrapped text fits in.
lv_coord_t contentWidthFor(const lv_obj_t* o);
// Drops a size mark set by setLayoutSize (the object is laid out afresh).
void clearLayoutSize(lv_obj_t* obj, bool hor);

// ------------------------------------------------------------------ flex and scrolling

void flexRegister();  // lv_init: flex, then grid
void drawMasksClear();  // lv_deinit: forgets every installed mask
// The installed masks' parameter blocks in slot order; their count.
int drawMasksInstalled(void* out[_LV_MASK_MAX_NUM]);
// The content offsets that put the content back inside its limits (0 when
// inside) along x (hor) or y.
lv_coord_t scrollLimitShift(lv_obj_t* obj, bool hor);
// Moves the content by (dx, dy) at once (positive: towards right/bottom) and
// sends SCROLL. LV_RES_INV when a handler deleted obj.
lv_res_t scrollByRaw(lv_obj_t* obj, lv_coord_t dx, lv_coord_t dy);
// The content shift along one axis that lines the nearest snappable child up
// with the snap line once the content has moved by `shift` first; 0 without
// snapping or snappable children.
lv_coord_t scrollSnapShift(lv_obj_t* obj, bool hor, lv_coord_t shift);
// For a one-child-per-gesture scroll: the scroll positions that line up the
// snappable children next to the one lined up now (lo <= hi).
bool scrollOneRange(lv_obj_t* obj, bool hor, lv_coord_t* lo, lv_coord_t* hi);
// Scroll activity: SCROLL_BEGIN when the first source starts, SCROLL_END
// when the last one stops. LV_RES_INV when a handler deleted obj.
lv_res_t scrollIndevBegin(lv_obj_t* obj);
lv_res_t scrollIndevEnd(lv_obj_t* obj);
// Deletes the scroll animations of obj (SCROLL_END when nothing else moves it).
void scrollAnimStop(lv_obj_t* obj);
// Shifts `obj` and its subtree by (dx, dy).
void moveSubtree(lv_obj_t* obj, lv_coord_t dx, lv_coord_t dy);

inline lv_coord_t areaWidth(const lv_area_t& a) { return a.x2 - a.x1 + 1; }
inline lv_coord_t areaHeight(const lv_area_t& a) { return a.y2 - a.y1 + 1; }

// ------------------------------------------------------------------ displays and timers

const std::vector<lv_disp_t*>& displays();
void displaysDeleteAll();  // deletes every object (DELETE events) and display
void displayDetachScreen(lv_obj_t* scr);
void timersDeleteAll();
size_t timerCount();
bool initialized();

// ------------------------------------------------------------------ refresh

// Marks what `obj` shows (its box grown by its extra draw size, clipped by
// its ancestors and the screen) for redrawing; nothing for a hidden object
// or one on a screen its display does not show.
void invalidateObj(const lv_obj_t* obj);
// Marks an area of `disp` (screen coordinates) for redrawing.
void invalidateArea(lv_disp_t* disp, const lv_area_t& area);
// Asks the object's classes again how far it draws past its box
// (REFR_EXT_DRAW_SIZE), invalidating the old and the new extent.
void refreshExtDrawSize(lv_obj_t* obj, bool invalidate = true);
// A style or state change of `obj` while style refresh is off: its redraw
// is held until refresh is switched on again.
void holdStyleRedraw(const lv_obj_t* obj);
void releaseStyleRedraws();
bool styleRefreshEnabled();
// A display's refresh machinery: made at registration, gone with it.
void refrDisplayCreated(lv_disp_t* disp);
void refrDisplayDeleted(lv_disp_t* disp);
void refrDeinit();
// Test hooks: the display's dirty areas; the walk's start at the top-most
// covering object (on by default); the longest wait for a flush (ms).
std::vector<lv_area_t> dirtyAreas(const lv_disp_t* disp);
void setCoverCheck(bool on);
void setFlushWaitMs(uint32_t ms);
// Points between the panel (the driver's unrotated resolution) and the
// screen (what objects see): the pointer turns panel points to the screen,
// the flush of a software-rotated display turns areas back to the panel.
lv_point_t panelToScreen(const lv_disp_drv_t* drv, lv_point_t pt);
lv_point_t screenToPanel(const lv_disp_drv_t* drv, lv_point_t pt);
namespace draw {
// The pixel boundary: straight 0xAARRGGBB to cairo's premultiplied ARGB32
// and back, `n` words; src and dst may be the same. The only way straight
// pixels enter or leave the renderer.
void premultiply(const uint32_t* src, uint32_t* dst, size_t n);
void unpremultiply(const uint32_t* src, uint32_t* dst, size_t n);
}  // namespace draw
// Draws obj and its subtree into ctx as a refresh does (its draw events, its
// zoom and turn), within `clip` (screen coordinates); nothing when hidden.
void drawSubtree(lv_obj_t* obj, lv_draw_ctx_t* ctx, const lv_area_t& clip);
// The base class's drawing, extra draw size and cover check (its event
// handler passes those events on here).
void objDrawEvent(lv_event_t* e);
// The box an object's own drawing uses: its outer box grown by
// transform_width / transform_height (shrunk when negative); children,
// layout and hit testing keep the outer box.
lv_area_t objDrawBox(const lv_obj_t* obj);
// How far a part's rectangle (its shadow, outline) reaches past its area.
lv_coord_t partRectReach(const lv_obj_t* obj, lv_part_t part);
// An arc descriptor from the style of `part` as the object shows it now (its
// opa applied, the colour through its colour filter).
void initArcDsc(lv_obj_t* obj, lv_part_t part, lv_draw_arc_dsc_t* dsc);
// Line and label descriptors from the style of `part` in the same way (the
// label's font: the style's, else the default font).
void initLineDsc(lv_obj_t* obj, lv_part_t part, lv_draw_line_dsc_t* dsc);
void initLabelDsc(lv_obj_t* obj, lv_part_t part, lv_draw_label_dsc_t* dsc);
// A draw-part record for part `part` of `class_p`'s type `type`, drawn
// through `ctx`; everything else empty.
void drawPartInit(lv_obj_draw_part_dsc_t* d, lv_draw_ctx_t* ctx, const lv_obj_class_t* class_p, uint32_t type,
                  uint32_t part);
// Through an object's zoom and turn: a screen point back into its own
// frame (hit testing), an area of its frame out to what holds it
// (invalidation). False, unchanged, when it has neither.
bool objUntransformPoint(const lv_obj_t* obj, lv_point_t* p);
bool objTransformArea(const lv_obj_t* obj, lv_area_t* a);

// The answer of a COVER_CHECK event (its param): whether the object alone
// paints every pixel of `area` opaquely.
enum CoverRes : uint8_t { COVER_RES_COVER = 0, COVER_RES_NOT_COVER = 1, COVER_RES_MASKED = 2 };
struct CoverCheckInfo {
    CoverRes res;
    const lv_area_t* area;
};

inline bool areaIntersect(lv_area_t* out, const lv_area_t& a, const lv_area_t& b) {
    out->x1 = a.x1 > b.x1 ? a.x1 : b.x1;
    out->y1 = a.y1 > b.y1 ? a.y1 : b.y1;
    out->x2 = a.x2 < b.x2 ? a.x2 : b.x2;
    out->y2 = a.y2 < b.y2 ? a.y2 : b.y2;
    return out->x1 <= out->x2 && out->y1 <= out->y2;
}
inline bool areaInside(const lv_area_t& in, const lv_area_t& out) {
    return in.x1 >= out.x1 && in.y1 >= out.y1 && in.x2 <= out.x2 && in.y2 <= out.y2;
}
inline lv_area_t areaGrow(const lv_area_t& a, lv_coord_t by) { return {a.x1 - by, a.y1 - by, a.x2 + by, a.y2 + by}; }

}  // namespace zel::lv

struct _lv_disp_t {
    lv_disp_drv_t* driver = nullptr;
    std::unique_ptr<lv_disp_drv_t> own_driver;  // headless displays
    // Headless displays: their draw buffer and the frame the flush fills
    // (logical orientation).
    std::unique_ptr<lv_disp_draw_buf_t> own_draw_buf;
    std::vector<uint32_t> own_buf;
    std::vector<uint32_t> frame;
    zel_lv_flush_hook_t flush_hook = nullptr;
    void* flush_hook_user = nullptr;
    bool flushing_last = false;  // the band being flushed ends its refresh
    // Refresh: the areas to redraw, those invalidated while drawing, the
    // timer, and a scratch surface for software rotation.
    std::vector<lv_area_t> inv_areas;
    std::vector<lv_area_t> inv_later;
    bool drawing = false;
    bool warned_no_buffer = false;
    lv_timer_t* refr_timer = nullptr;
    std::vector<uint32_t> rot_scratch;
    lv_obj_t* act_scr = nullptr;
    lv_obj_t* top_layer = nullptr;
    lv_obj_t* sys_layer = nullptr;
    std::vector<lv_obj_t*> screens;  // every screen and layer of this display
};
