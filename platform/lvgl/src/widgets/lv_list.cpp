// The list: a scrollable flex column of list buttons, each an optional
// icon and a text. The plain button class exists as their base.
#include <cstring>

#include "lv_internal.h"
#include "widgets/lv_label_internal.h"

namespace zel::lv {
namespace {

// Per-object data of buttons; list buttons extend it.
struct BtnExt : ObjExt {};
// Adds no data, but keeps the record types in the same order of descent as lv_list_btn_class and
// lv_btn_class.
struct ListBtnExt : BtnExt {};

ObjExt* makeBtnExt() { return new BtnExt; }
ObjExt* makeListBtnExt() { return new ListBtnExt; }

// A button's content does not scroll, but the button itself is scrolled into view when it gets the
// focus.
void btnConstructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_add_flag(obj, LV_OBJ_FLAG_SCROLL_ON_FOCUS | LV_OBJ_FLAG_CLICKABLE);
}

void listConstructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_obj_set_layout(obj, LV_LAYOUT_FLEX);
    lv_obj_set_flex_flow(obj, LV_FLEX_FLOW_COLUMN);
}

// Lays the children out in a row from its start and centres them across it, so an icon and a text
// of different heights line up.
void listBtnConstructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_obj_set_layout(obj, LV_LAYOUT_FLEX);
    lv_obj_set_flex_flow(obj, LV_FLEX_FLOW_ROW);
    lv_obj_set_flex_align(obj, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
}

}  // namespace
}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

const lv_obj_class_t lv_btn_class = {
    &lv_obj_class, btnConstructor, nullptr, nullptr, LV_SIZE_CONTENT, LV_SIZE_CONTENT, ZEL_LV_CLASS_ATTR_INHERIT,
    ZEL_LV_CLASS_ATTR_TRUE, "lv_btn", makeBtnExt,
};

// The null in the last place means that the list brings no record type of its own.
const lv_obj_class_t lv_list_class = {
    &lv_obj_class, listConstructor, nullptr, nullptr, 260, 300, ZEL_LV_CLASS_ATTR_INHERIT,
    ZEL_LV_CLASS_ATTR_INHERIT, "lv_list", nullptr,
};

const lv_obj_class_t lv_list_btn_class = {
    &lv_btn_class, listBtnConstructor, nullptr, nullptr, LV_PCT(100), LV_SIZE_CONTENT, ZEL_LV_CLASS_ATTR_INHERIT,
    ZEL_LV_CLASS_ATTR_INHERIT, "lv_list_btn", makeListBtnExt,
};

lv_obj_t* lv_list_create(lv_obj_t* parent) { return objCreate(&lv_list_class, parent); }

// The icon is created before the label because the row places children in order of creation.
// Either may be null and is then left out; with both null the button is empty.
lv_obj_t* lv_list_add_btn(lv_obj_t* list, const void* icon, const char* txt) {
    ZEL_LV_CHECK_OBJ(list, nullptr);
    lv_obj_t* btn = objCreate(&lv_list_btn_class, list);
    if (btn == nullptr) return nullptr;
    if (icon != nullptr) {
        lv_obj_t* img = lv_img_create(btn);
        lv_img_set_src(img, icon);
    }
    if (txt != nullptr) {
        lv_obj_t* label = lv_label_create(btn);
        lv_label_set_text(label, txt);
        lv_label_set_long_mode(label, LV_LABEL_LONG_SCROLL_CIRCULAR);
        // The label takes the width the icon leaves, which gives the circular scrolling a bounded
        // space to run in.
        lv_obj_set_flex_grow(label, 1);
    }
    return btn;
}

// Gives the text of the first child that is a label, passing over an icon. A button without one
// gives an empty string, not null. The list is ignored, so the button's parent is not checked.
const char* lv_list_get_btn_text(lv_obj_t* list, lv_obj_t* btn) {
    (void)list;
    ZEL_LV_CHECK_OBJ(btn, "");
    for (lv_obj_t* child : btn->children)
        if (lv_obj_check_type(child, &lv_label_class)) return lv_label_get_text(child);
    return "";
}

}  // extern "C"
