// Style properties: the property table, shared styles, local values per
// selector, their resolution and what a change sets off (layout, the
// STYLE_CHANGED event). Geometry setters of the object API write these same
// properties.
#include "lv_internal.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>

namespace zel::lv {
namespace {

// Resolves the value an object shows for a style property and spreads the consequences of changing
// one. Shared styles are growable arrays of Entry records that objects refer to by pointer, while
// local values sit in the object itself. findOwn picks among both, and getStyleInState adds
// inheritance, class sizes and table defaults. Changes made on an object gather in an Effect,
// which applyEffect turns into dirty layout, redraws and events, subject to the global refresh
// switch and the quiet counter. Writing into a shared style notifies no object.
StyleValue numValue(int32_t v) {
    StyleValue s;
    s.num = v;
    return s;
}
StyleValue ptrValue(const void* p) {
    StyleValue s;
    s.ptr = p;
    return s;
}
StyleValue colorValue(uint32_t word) {
    StyleValue s;
    s.color.full = word;
    return s;
}

// The row macro pastes a row's kind onto ZEL_LV_DEF_ and ZEL_LV_KIND_, so a new kind needs one
// macro of each. A COORD row, for instance, gets numValue(def) and ValueKind::Coord.
#define ZEL_LV_DEF_COORD(d) numValue(d)
#define ZEL_LV_DEF_INT(d) numValue(d)
#define ZEL_LV_DEF_OPA(d) numValue(d)
#define ZEL_LV_DEF_BOOL(d) numValue(d)
#define ZEL_LV_DEF_COLOR(d) colorValue(d)
#define ZEL_LV_DEF_PTR(d) ptrValue(d)
#define ZEL_LV_KIND_COORD ValueKind::Coord
#define ZEL_LV_KIND_INT ValueKind::Int
#define ZEL_LV_KIND_OPA ValueKind::Opa
#define ZEL_LV_KIND_BOOL ValueKind::Bool
#define ZEL_LV_KIND_COLOR ValueKind::Color
#define ZEL_LV_KIND_PTR ValueKind::Pointer
#define ZEL_LV_PROP_ROW(name, ID, num, kind, ctype, def, inh, lay, ext) \
    {num, #name, ZEL_LV_KIND_##kind, ZEL_LV_DEF_##kind(def), inh != 0, lay != 0, ext != 0},

// Must stay defined above kIndex, whose initialiser reads the row ids: objects in one source file
// are initialised in the order of their definition.
const StylePropInfo kProps[] = {ZEL_LV_STYLE_PROPS(ZEL_LV_PROP_ROW)};

// Property id -> row, for ids below 256 (every built-in one).
const std::array<const StylePropInfo*, 256> kIndex = [] {
    // Ids without a row stay null, which is how stylePropInfo reports an unknown property.
    std::array<const StylePropInfo*, 256> idx{};
    for (const auto& row : kProps)
        if (row.id < idx.size()) idx[row.id] = &row;
    return idx;
}();

// One switch for all objects, not one per object or display.
bool g_refreshEnabled = true;
int g_quiet = 0;  // objects under construction

struct Entry {
    lv_style_prop_t prop;
    StyleValue value;
};

// The props block is untyped outside this file. Its first prop_cnt entries are valid, and the
// pointer must be fetched again after styleSetProp has grown the block.
Entry* entries(const lv_style_t* s) { return static_cast<Entry*>(s->props); }

// A default of 0 means "not set here", so the search moves on to the base class: a class with
// width_def 0 whose base has 100 yields 100. If the chain ends without a value, the size is 0.
int32_t classSize(const lv_obj_class_t* c, bool width) {
    for (; c != nullptr; c = c->base_class) {
        lv_coord_t v = width ? c->width_def : c->height_def;
        if (v != 0) return v;
    }
    return 0;
}

// Each state bit the selector names must be set in `state`; extra bits in `state` do no harm.
// Selector state 0x21 against state 0x20 leaves 0x01 and does not apply, while selector state 0
// always applies.
bool applies(lv_style_selector_t sel, lv_state_t state) { return (selectorState(sel) & ~state) == 0; }

// What a set of changed properties touches.
struct Effect {
    bool any = false;
    bool layout = false;         // the object's own geometry or its children's
    bool inherited = false;      // descendants may resolve differently
    bool inheritedLayout = false;
    bool extDraw = false;        // how far it draws past its box

    void add(uint16_t prop) {
        any = true;
        const StylePropInfo* info = stylePropInfo(prop);
        // An unknown id still counts as a change, so it leads to a redraw and an event, but it
        // adds no layout or inheritance work.
        if (info == nullptr) return;
        extDraw |= info->extDraw;
        layout |= info->affectsLayout;
        inherited |= info->inherited;
        inheritedLayout |= info->inherited && info->affectsLayout;
    }
    void addStyle(const lv_style_t* s) {
        // Set even for a style with no properties, so adding or removing an empty style still
        // redraws and sends the event.
        any = true;
        for (uint16_t i = 0; i < s->prop_cnt; ++i) add(entries(s)[i].prop);
    }
};

void markDescendantsDirty(lv_obj_t* obj) {
    for (lv_obj_t* c : obj->children) {
        markLayoutDirty(c);
        markDescendantsDirty(c);
    }
}

// Records the serial beside each pointer, so a later check can tell the object from another one
// that has since taken the same address.
void collectDescendants(lv_obj_t* obj, std::vector<std::pair<lv_obj_t*, uint64_t>>& out) {
    for (lv_obj_t* c : obj->children) {
        out.emplace_back(c, c->serial);
        collectDescendants(c, out);
    }
}

void invalidateDescendants(const lv_obj_t* obj) {
    for (const lv_obj_t* c : obj->children) {
        invalidateObj(c);
        invalidateDescendants(c);
    }
}

// Geometry follows at once (marked dirty, settled on the next read); the
// event and the redraw only when refresh is on (the redraw is held, not
// lost, while it is off).
void applyEffect(lv_obj_t* obj, const Effect& e) {
    if (!e.any) return;
    if (e.layout) {
        markLayoutDirty(obj);
        if (obj->parent) markLayoutDirty(obj->parent);  // its content size may follow
        for (lv_obj_t* c : obj->children) markLayoutDirty(c);
        // The loop above reached direct children; an inherited layout property can change the
        // geometry of deeper levels too.
        if (e.inheritedLayout) markDescendantsDirty(obj);
    }
    // Stands after the layout marks on purpose: an object under construction still gets its
    // geometry settled, but sends no event and asks for no redraw.
    if (g_quiet > 0) return;
    if (!g_refreshEnabled) {
        holdStyleRedraw(obj);
        if (e.extDraw) refreshExtDrawSize(obj, false);
        return;
    }
    if (e.extDraw) refreshExtDrawSize(obj);  // invalidates the old and new extent
    invalidateObj(obj);
    if (e.inherited) invalidateDescendants(obj);
    // Handlers may delete anything: remember who to tell, check each first.
    std::vector<std::pair<lv_obj_t*, uint64_t>> targets{{obj, obj->serial}};
    if (e.inherited) collectDescendants(obj, targets);
    // isLive must come first, because reading the serial of a freed object would be invalid. The
    // checks run again before each send, since the previous handler may have deleted later
    // targets.
    for (const auto& [o, serial] : targets)
        if (isLive(o) && o->serial == serial && !o->being_deleted) lv_event_send(o, LV_EVENT_STYLE_CHANGED, nullptr);
}

// The best candidate of `obj` itself for (part, prop): the highest state
// value among the values that apply in `state`; at an equal state a local
// value beats added styles, a later-added style an earlier one.
bool findOwn(const lv_obj_t* obj, lv_part_t part, uint16_t prop, StyleValue* out, lv_state_t state) {
    bool found = false;
    uint32_t best = 0;
    for (const auto& l : obj->local_styles) {
        // The part must match exactly here; falling back to the main part is left to
        // getStyleInState.
        if (l.prop != prop || selectorPart(l.selector) != part || !applies(l.selector, state)) continue;
        uint32_t st = selectorState(l.selector);
        if (!found || st > best) {
            found = true;
            best = st;
            *out = l.value;
        }
    }
    // Walks from the newest style to the oldest, so that with the strict comparison below the
    // later-added one keeps its place at an equal state.
    for (auto it = obj->styles.rbegin(); it != obj->styles.rend(); ++it) {
        if (selectorPart(it->selector) != part || !applies(it->selector, state)) continue;
        uint32_t st = selectorState(it->selector);
        // Compares the numeric state across both sources: with state 0x20 active, an added style
        // for 0x20 replaces a local value for state 0, but not a local value for 0x20.
        if (found && st <= best) continue;
        StyleValue v;
        if (!styleFind(it->style, prop, &v)) continue;
        found = true;
        best = st;
        *out = v;
    }
    return found;
}

}  // namespace

bool styleRefreshEnabled() { return g_refreshEnabled; }

// Begin and end calls nest through the counter, so each begin needs its matching end before events
// and redraws resume.
void styleQuietBegin() { ++g_quiet; }
void styleQuietEnd() { --g_quiet; }

const StylePropInfo* stylePropInfo(uint16_t prop) { return prop < kIndex.size() ? kIndex[prop] : nullptr; }

// Returns false and leaves `out` untouched when the style lacks the property. `style` must not be
// null.
bool styleFind(const lv_style_t* style, uint16_t prop, StyleValue* out) {
    const Entry* e = entries(style);
    for (uint16_t i = 0; i < style->prop_cnt; ++i)
        if (e[i].prop == prop) {
            *out = e[i].value;
            return true;
        }
    return false;
}

void setLocalStyle(lv_obj_t* obj, uint16_t prop, StyleValue v, lv_style_selector_t selector) {
    const StylePropInfo* info = stylePropInfo(prop);
    if (info == nullptr) {
        ZEL_LV_LOG_WARN("unknown style property %u", static_cast<unsigned>(prop));
        return;
    }
    // Keeps at most one value per selector and property pair; the same property under another
    // selector is a separate entry.
    auto it = std::find_if(obj->local_styles.begin(), obj->local_styles.end(),
                           [&](const LocalStyle& l) { return l.selector == selector && l.prop == prop; });
    if (it != obj->local_styles.end())
        it->value = v;
    else
        obj->local_styles.push_back({selector, prop, v});
    // The effect is applied even if the value is unchanged or the selector does not match the
    // current state.
    Effect e;
    e.add(prop);
    applyEffect(obj, e);
}

StyleValue getStyle(const lv_obj_t* obj, lv_part_t part, uint16_t prop) {
    return getStyleInState(obj, part, obj->state, prop);
}

// As the object would show it in `state`; ancestors a value is inherited
// from keep their own states.
StyleValue getStyleInState(const lv_obj_t* obj, lv_part_t part, lv_state_t state, uint16_t prop) {
    const StylePropInfo* info = stylePropInfo(prop);
    const bool inherited = info != nullptr && info->inherited;
    StyleValue v;
    for (const lv_obj_t* o = obj; o != nullptr;) {
        // The requested state holds for the object itself, including its main part after the
        // fallback below.
        if (findOwn(o, part, prop, &v, o == obj ? state : o->state)) return v;
        if (!inherited) break;
        if (part != LV_PART_MAIN) {
            part = LV_PART_MAIN;  // a part falls back to its own object's main part first
            continue;
        }
        o = o->parent;
    }
    if (part == LV_PART_MAIN && (prop == PROP_WIDTH || prop == PROP_HEIGHT))
        return numValue(classSize(obj->class_p, prop == PROP_WIDTH));
    return info ? info->def : numValue(0);
}

// Expects obj->state to hold the new state already, with `prev` the old one. Only entries that
// start or stop applying are counted, even where a stronger value hides them.
void styleStateChanged(lv_obj_t* obj, lv_state_t prev) {
    Effect e;
    for (const auto& l : obj->local_styles)
        if (applies(l.selector, prev) != applies(l.selector, obj->state)) e.add(l.prop);
    for (const auto& s : obj->styles)
        if (applies(s.selector, prev) != applies(s.selector, obj->state)) e.addStyle(s.style);
    applyEffect(obj, e);
}

}  // namespace zel::lv

using namespace zel::lv;

namespace {

// LV_PART_ANY and LV_STATE_ANY act as wildcards in `want`; otherwise the state must be equal, not
// merely contained as in applies().
bool selectorMatches(lv_style_selector_t have, lv_style_selector_t want) {
    lv_part_t wp = selectorPart(want);
    lv_state_t ws = selectorState(want);
    return (wp == LV_PART_ANY || selectorPart(have) == wp) && (ws == LV_STATE_ANY || selectorState(have) == ws);
}

}  // namespace

namespace zel::lv {

void styleSetProp(lv_style_t* style, uint16_t prop, StyleValue v) {
    Entry* e = entries(style);
    for (uint16_t i = 0; i < style->prop_cnt; ++i)
        if (e[i].prop == prop) {
            e[i].value = v;
            return;
        }
    // Capacity goes 4, 8, 16 and so on. With no block yet, realloc receives null and acts as
    // malloc.
    if (style->prop_cnt == style->prop_cap) {
        uint16_t cap = style->prop_cap ? static_cast<uint16_t>(style->prop_cap * 2) : 4;
        void* grown = std::realloc(style->props, sizeof(Entry) * cap);
        if (grown == nullptr) {
            ZEL_LV_LOG_ERROR("%s", "out of memory: style property not stored");
            return;
        }
        // Stored only after success: when realloc fails, the old block stays valid and the style
        // keeps its earlier properties.
        style->props = grown;
        style->prop_cap = cap;
    }
    // Fetches the entries again because realloc may have moved the block that `e` points to.
    entries(style)[style->prop_cnt++] = {prop, v};
}

}  // namespace zel::lv

extern "C" {

// Overwrites the fields without freeing props, so a style that already holds properties goes
// through lv_style_reset instead.
void lv_style_init(lv_style_t* style) {
    if (style == nullptr) {
        ZEL_LV_LOG_WARN("%s", "style is NULL");
        return;
    }
    *style = lv_style_t{};
}

void lv_style_reset(lv_style_t* style) {
    if (style == nullptr) {
        ZEL_LV_LOG_WARN("%s", "style is NULL");
        return;
    }
    // Objects keep plain pointers to their styles, so one still attached simply reads as empty
    // after this.
    std::free(style->props);
    *style = lv_style_t{};
}

void lv_obj_add_style(lv_obj_t* obj, lv_style_t* style, lv_style_selector_t selector) {
    ZEL_LV_CHECK_OBJ(obj);
    if (style == nullptr) {
        ZEL_LV_LOG_WARN("%s", "style is NULL: nothing added");
        return;
    }
    // Stores the pointer, not a copy: the style must outlive its use by the object. Adding the
    // same style twice makes two entries.
    obj->styles.push_back({style, selector});
    Effect e;
    e.addStyle(style);
    applyEffect(obj, e);
}

void lv_obj_remove_style(lv_obj_t* obj, lv_style_t* style, lv_style_selector_t selector) {
    ZEL_LV_CHECK_OBJ(obj);
    Effect e;
    auto& added = obj->styles;
    for (auto it = added.begin(); it != added.end();) {
        if ((style == nullptr || it->style == style) && selectorMatches(it->selector, selector)) {
            // Must run before the erase, which invalidates the iterator. If nothing matches, the
            // effect stays empty and applyEffect does nothing.
            e.addStyle(it->style);
            it = added.erase(it);
        } else {
            ++it;
        }
    }
    // A null style means whatever matches the selector, and that takes in local values too.
    if (style == nullptr) {
        auto& local = obj->local_styles;
        for (auto it = local.begin(); it != local.end();) {
            if (selectorMatches(it->selector, selector)) {
                e.add(it->prop);
                it = local.erase(it);
            } else {
                ++it;
            }
        }
    }
    applyEffect(obj, e);
}

void lv_obj_set_local_style_prop(lv_obj_t* obj, lv_style_prop_t prop, lv_style_value_t value,
                                 lv_style_selector_t selector) {
    ZEL_LV_CHECK_OBJ(obj);
    setLocalStyle(obj, prop, value, selector);
}

// Looks for the exact selector among local values, without state matching, added styles or
// inheritance. A null `value` makes it a plain existence test.
lv_res_t lv_obj_get_local_style_prop(lv_obj_t* obj, lv_style_prop_t prop, lv_style_value_t* value,
                                     lv_style_selector_t selector) {
    ZEL_LV_CHECK_OBJ(obj, LV_RES_INV);
    for (const auto& l : obj->local_styles)
        if (l.prop == prop && l.selector == selector) {
            if (value) *value = l.value;
            return LV_RES_OK;
        }
    return LV_RES_INV;
}

lv_style_value_t lv_obj_get_style_prop(const lv_obj_t* obj, lv_part_t part, lv_style_prop_t prop) {
    ZEL_LV_CHECK_OBJ(obj, numValue(0));
    if (stylePropInfo(prop) == nullptr) {
        ZEL_LV_LOG_WARN("unknown style property %u", static_cast<unsigned>(prop));
        return numValue(0);
    }
    return getStyle(obj, part, prop);
}

lv_style_value_t zel_lv_obj_get_style_prop_in_state(const lv_obj_t* obj, lv_part_t part, lv_state_t state,
                                                    lv_style_prop_t prop) {
    ZEL_LV_CHECK_OBJ(obj, numValue(0));
    if (stylePropInfo(prop) == nullptr) {
        ZEL_LV_LOG_WARN("unknown style property %u", static_cast<unsigned>(prop));
        return numValue(0);
    }
    return getStyleInState(obj, part, state, prop);
}

lv_color_t lv_obj_get_style_bg_img_recolor_filtered(const lv_obj_t* obj, uint32_t part) {
    ZEL_LV_CHECK_OBJ(obj, stylePropInfo(PROP_BG_IMG_RECOLOR)->def.color);
    lv_color_t c = getStyle(obj, part, PROP_BG_IMG_RECOLOR).color;
    auto* dsc = static_cast<const lv_color_filter_dsc_t*>(getStyle(obj, part, PROP_COLOR_FILTER_DSC).ptr);
    lv_opa_t opa = static_cast<lv_opa_t>(getStyle(obj, part, PROP_COLOR_FILTER_OPA).num);
    // The filter and its opacity are resolved for the same part as the colour; without a callback
    // or at opacity 0 the colour passes through unchanged.
    if (dsc != nullptr && dsc->filter_cb != nullptr && opa > 0) c = dsc->filter_cb(dsc, c, opa);
    return c;
}

void lv_obj_enable_style_refresh(bool en) {
    const bool was = g_refreshEnabled;
    g_refreshEnabled = en;
    // Releases held redraws only on the change from off to on, so repeated enabling does nothing
    // more.
    if (en && !was) releaseStyleRedraws();
}

}  // extern "C"
