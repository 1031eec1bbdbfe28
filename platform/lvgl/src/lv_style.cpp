// Style properties: the property table, local values per selector and their
// resolution. Geometry setters of the object API write these same properties.
#include "lv_internal.h"

#include <algorithm>
#include <iterator>

namespace zel::lv {
namespace {

StyleValue num(int32_t v) {
    StyleValue s;
    s.num = v;
    return s;
}

// One row per property: id, name, value kind, default, affects layout.
const StylePropInfo kProps[] = {
    {PROP_WIDTH, "width", ValueKind::Coord, num(0), true},  // default: the class's size
    {PROP_MIN_WIDTH, "min_width", ValueKind::Coord, num(0), true},
    {PROP_MAX_WIDTH, "max_width", ValueKind::Coord, num(LV_COORD_MAX), true},
    {PROP_HEIGHT, "height", ValueKind::Coord, num(0), true},  // default: the class's size
    {PROP_MIN_HEIGHT, "min_height", ValueKind::Coord, num(0), true},
    {PROP_MAX_HEIGHT, "max_height", ValueKind::Coord, num(LV_COORD_MAX), true},
    {PROP_X, "x", ValueKind::Coord, num(0), true},
    {PROP_Y, "y", ValueKind::Coord, num(0), true},
    {PROP_ALIGN, "align", ValueKind::Enum, num(LV_ALIGN_DEFAULT), true},
    {PROP_TRANSLATE_X, "translate_x", ValueKind::Coord, num(0), true},
    {PROP_TRANSLATE_Y, "translate_y", ValueKind::Coord, num(0), true},
    {PROP_PAD_TOP, "pad_top", ValueKind::Coord, num(0), true},
    {PROP_PAD_BOTTOM, "pad_bottom", ValueKind::Coord, num(0), true},
    {PROP_PAD_LEFT, "pad_left", ValueKind::Coord, num(0), true},
    {PROP_PAD_RIGHT, "pad_right", ValueKind::Coord, num(0), true},
    {PROP_BORDER_WIDTH, "border_width", ValueKind::Coord, num(0), true},
};

bool shapesContentBox(uint16_t prop) {
    return prop == PROP_PAD_TOP || prop == PROP_PAD_BOTTOM || prop == PROP_PAD_LEFT || prop == PROP_PAD_RIGHT ||
           prop == PROP_BORDER_WIDTH;
}

int32_t classSize(const lv_obj_class_t* c, bool width) {
    for (; c != nullptr; c = c->base_class) {
        lv_coord_t v = width ? c->width_def : c->height_def;
        if (v != 0) return v;
    }
    return 0;
}

}  // namespace

const StylePropInfo* stylePropInfo(uint16_t prop) {
    for (const auto& row : kProps)
        if (row.id == prop) return &row;
    return nullptr;
}

void setLocalStyle(lv_obj_t* obj, uint16_t prop, StyleValue v, lv_style_selector_t selector) {
    const StylePropInfo* info = stylePropInfo(prop);
    if (info == nullptr) {
        ZEL_LV_LOG_WARN("unknown style property %u", static_cast<unsigned>(prop));
        return;
    }
    auto it = std::find_if(obj->local_styles.begin(), obj->local_styles.end(),
                           [&](const LocalStyle& l) { return l.selector == selector && l.prop == prop; });
    if (it != obj->local_styles.end())
        it->value = v;
    else
        obj->local_styles.push_back({selector, prop, v});
    if (info->affectsLayout) {
        markLayoutDirty(obj);
        if (obj->parent) markLayoutDirty(obj->parent);  // its content size may follow
        if (shapesContentBox(prop))
            for (lv_obj_t* c : obj->children) markLayoutDirty(c);
    }
}

StyleValue getStyle(const lv_obj_t* obj, lv_part_t part, uint16_t prop) {
    // Only the default state takes part in resolution so far.
    for (const auto& l : obj->local_styles)
        if (l.prop == prop && l.selector == part) return l.value;
    if (part == LV_PART_MAIN && (prop == PROP_WIDTH || prop == PROP_HEIGHT))
        return num(classSize(obj->class_p, prop == PROP_WIDTH));
    const StylePropInfo* info = stylePropInfo(prop);
    return info ? info->def : num(0);
}

}  // namespace zel::lv

using namespace zel::lv;

#define ZEL_LV_DEFINE_COORD_PROP(name, ID)                                                          \
    void lv_obj_set_style_##name(lv_obj_t* obj, lv_coord_t value, lv_style_selector_t selector) { \
        ZEL_LV_CHECK_OBJ(obj);                                                                    \
        StyleValue v;                                                                             \
        v.num = value;                                                                            \
        setLocalStyle(obj, ID, v, selector);                                                      \
    }                                                                                             \
    lv_coord_t lv_obj_get_style_##name(const lv_obj_t* obj, uint32_t part) {                      \
        ZEL_LV_CHECK_OBJ(obj, 0);                                                                 \
        return getStyle(obj, part, ID).num;                                                       \
    }

extern "C" {

ZEL_LV_DEFINE_COORD_PROP(x, PROP_X)
ZEL_LV_DEFINE_COORD_PROP(y, PROP_Y)
ZEL_LV_DEFINE_COORD_PROP(width, PROP_WIDTH)
ZEL_LV_DEFINE_COORD_PROP(height, PROP_HEIGHT)
ZEL_LV_DEFINE_COORD_PROP(min_width, PROP_MIN_WIDTH)
ZEL_LV_DEFINE_COORD_PROP(max_width, PROP_MAX_WIDTH)
ZEL_LV_DEFINE_COORD_PROP(min_height, PROP_MIN_HEIGHT)
ZEL_LV_DEFINE_COORD_PROP(max_height, PROP_MAX_HEIGHT)
ZEL_LV_DEFINE_COORD_PROP(translate_x, PROP_TRANSLATE_X)
ZEL_LV_DEFINE_COORD_PROP(translate_y, PROP_TRANSLATE_Y)
ZEL_LV_DEFINE_COORD_PROP(pad_top, PROP_PAD_TOP)
ZEL_LV_DEFINE_COORD_PROP(pad_bottom, PROP_PAD_BOTTOM)
ZEL_LV_DEFINE_COORD_PROP(pad_left, PROP_PAD_LEFT)
ZEL_LV_DEFINE_COORD_PROP(pad_right, PROP_PAD_RIGHT)
ZEL_LV_DEFINE_COORD_PROP(border_width, PROP_BORDER_WIDTH)

void lv_obj_set_style_align(lv_obj_t* obj, lv_align_t value, lv_style_selector_t selector) {
    ZEL_LV_CHECK_OBJ(obj);
    StyleValue v;
    v.num = value;
    setLocalStyle(obj, PROP_ALIGN, v, selector);
}

lv_align_t lv_obj_get_style_align(const lv_obj_t* obj, uint32_t part) {
    ZEL_LV_CHECK_OBJ(obj, LV_ALIGN_DEFAULT);
    return static_cast<lv_align_t>(getStyle(obj, part, PROP_ALIGN).num);
}

}  // extern "C"
