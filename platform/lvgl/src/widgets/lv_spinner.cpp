// The spinner: an arc turned by two endless animations of its own.
#include "widgets/lv_value_internal.h"

namespace zel::lv {
namespace {

// The arguments of lv_spinner_create, read by the constructor.
uint32_t g_nextTime = 1000;
// Keeps its value after a create call, so both globals hold the last pair given, or 1000 and 60
// before the first.
uint32_t g_nextArcLength = 60;

ObjExt* makeSpinnerExt() { return new SpinnerExt; }

void endAngle(void* var, int32_t v) { lv_arc_set_end_angle(static_cast<lv_obj_t*>(var), static_cast<uint16_t>(v)); }
void startAngle(void* var, int32_t v) {
    lv_arc_set_start_angle(static_cast<lv_obj_t*>(var), static_cast<uint16_t>(v));
}

void spinnerConstructor(const lv_obj_class_t*, lv_obj_t* obj) {
    auto* s = static_cast<SpinnerExt*>(obj->ext.get());
    s->time = g_nextTime;
    s->arc_length = g_nextArcLength;
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_CLICKABLE);
    lv_arc_set_bg_angles(obj, 0, 360);
    lv_arc_set_rotation(obj, 270);
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, obj);
    lv_anim_set_exec_cb(&a, endAngle);
    lv_anim_set_repeat_count(&a, LV_ANIM_REPEAT_INFINITE);
    lv_anim_set_time(&a, s->time);
    // With arc_length 60 the end angle runs from 60 to 420 while the start angle runs from 0 to
    // 360: they are 60 apart at both ends of a round, so the repeat joins without a jump.
    lv_anim_set_values(&a, static_cast<int32_t>(s->arc_length), 360 + static_cast<int32_t>(s->arc_length));
    lv_anim_start(&a);
    // Set after the first start, so only the start angle eases and the arc's length varies within
    // a round. Object, time and endless repeat carry over from the first animation.
    lv_anim_set_path_cb(&a, lv_anim_path_ease_in_out);
    lv_anim_set_exec_cb(&a, startAngle);
    lv_anim_set_values(&a, 0, 360);
    lv_anim_start(&a);
}

}  // namespace
}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

const lv_obj_class_t lv_spinner_class = {
    &lv_arc_class, spinnerConstructor, nullptr, nullptr, 0, 0, ZEL_LV_CLASS_ATTR_FALSE, ZEL_LV_CLASS_ATTR_FALSE,
    "lv_spinner", makeSpinnerExt,
};

lv_obj_t* lv_spinner_create(lv_obj_t* parent, uint32_t time, uint32_t arc_length) {
    // Must come before objCreate, whose constructor signature has no room for these values.
    g_nextTime = time;
    g_nextArcLength = arc_length;
    return objCreate(&lv_spinner_class, parent);
}

}  // extern "C"
