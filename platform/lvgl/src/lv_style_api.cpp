// The per-property C API, generated from the property table: the setters of
// shared styles and of local values, and the resolved getters.
#include "lv_internal.h"

#include <type_traits>

using namespace zel::lv;

namespace {

// Converts between the C types of the property table and the shared StyleValue, and stamps out
// three functions per table row on top of that. Setters pass through toValue into styleSetProp or
// setLocalStyle, and getters bring the result of getStyle back through fromValue. Both directions
// must pick the same StyleValue member for a type, or a value would be read from a field that was
// never written.
template <typename T>
StyleValue toValue(T v) {
    StyleValue s;
    if constexpr (std::is_same_v<T, lv_color_t>)
        s.color = v;
    else if constexpr (std::is_pointer_v<T>)
        s.ptr = v;
    else if constexpr (std::is_same_v<T, bool>)
        s.num = v ? 1 : 0;
    else
        s.num = static_cast<int32_t>(v);
    return s;
}

// Integers are narrowed to T without a range check: a stored 300 read as an 8-bit unsigned type
// gives 44. Pointer types need a const target, because static_cast cannot drop the const of s.ptr.
template <typename T>
T fromValue(const StyleValue& s) {
    if constexpr (std::is_same_v<T, lv_color_t>)
        return s.color;
    else if constexpr (std::is_pointer_v<T>)
        return static_cast<T>(s.ptr);
    else if constexpr (std::is_same_v<T, bool>)
        return s.num != 0;
    else
        return static_cast<T>(s.num);
}

// Gives getters their answer when the object check fails. The id must have a table row, since the
// lookup result is used without a null test.
template <typename T>
T defaultOf(uint16_t prop) {
    return fromValue<T>(stylePropInfo(prop)->def);
}

}  // namespace

// A typedef per row keeps `const void *`-style types usable as template
// arguments inside the macro.
#define ZEL_LV_DEFINE_STYLE_PROP(name, ID, num, kind, ctype, def, inh, lay, ext)                                \
    typedef ctype zel_lv_##name##_t;                                                                     \
    void lv_style_set_##name(lv_style_t* style, ctype value) {                                           \
        if (style == nullptr) {                                                                          \
            ZEL_LV_LOG_WARN("%s", "style is NULL");                                                      \
            return;                                                                                      \
        }                                                                                                \
        styleSetProp(style, LV_STYLE_##ID, toValue<zel_lv_##name##_t>(value));                           \
    }                                                                                                    \
    void lv_obj_set_style_##name(lv_obj_t* obj, ctype value, lv_style_selector_t selector) {             \
        ZEL_LV_CHECK_OBJ(obj);                                                                           \
        setLocalStyle(obj, LV_STYLE_##ID, toValue<zel_lv_##name##_t>(value), selector);                  \
    }                                                                                                    \
    ctype lv_obj_get_style_##name(const lv_obj_t* obj, uint32_t part) {                                  \
        ZEL_LV_CHECK_OBJ(obj, defaultOf<zel_lv_##name##_t>(LV_STYLE_##ID));                              \
        return fromValue<zel_lv_##name##_t>(getStyle(obj, part, LV_STYLE_##ID));                         \
    }

extern "C" {
// A row named bg_opa becomes lv_style_set_bg_opa, lv_obj_set_style_bg_opa and
// lv_obj_get_style_bg_opa, so a new row needs no code here unless its type needs its own
// conversion.
ZEL_LV_STYLE_PROPS(ZEL_LV_DEFINE_STYLE_PROP)
}  // extern "C"
