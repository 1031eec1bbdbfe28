// Draw descriptors and their defaults, the draw-part event records.
#include "lv_internal.h"

#include <cstring>

namespace {

// Fills draw descriptors with usable defaults and hands event handlers the records that draw
// events carry. Each init function clears the whole struct first and then sets the fields whose
// default is not zero, so a field not named there starts at 0 or NULL. The event getters check the
// event code before casting its untyped parameter.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;

lv_color_t word(uint32_t w) {
    lv_color_t c;
    c.full = w;
    return c;
}

// Returns true when the caller must stop. The caller passes its own `__func__`, since here that
// would name this helper; the logged file and line are still this helper's.
bool nullDsc(const void* dsc, const char* func) {
    if (dsc != nullptr) return false;
    zel::lv::logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "%s", "descriptor is NULL");
    return true;
}

}  // namespace

extern "C" {

void lv_draw_rect_dsc_init(lv_draw_rect_dsc_t* dsc) {
    if (nullDsc(dsc, __func__)) return;
    std::memset(dsc, 0, sizeof *dsc);
    dsc->bg_color = word(kWhite);
    // Both stops are filled in although the direction is NONE, so a caller that sets only `dir`
    // keeps white at 0 and black at 255.
    dsc->bg_grad.stops[0].color = word(kWhite);
    dsc->bg_grad.stops[0].frac = 0;
    dsc->bg_grad.stops[1].color = word(kBlack);
    dsc->bg_grad.stops[1].frac = 0xFF;
    dsc->bg_grad.stops_count = 2;
    dsc->bg_grad.dir = LV_GRAD_DIR_NONE;
    dsc->border_color = word(kBlack);
    dsc->shadow_color = word(kBlack);
    dsc->bg_opa = LV_OPA_COVER;
    dsc->bg_img_opa = LV_OPA_COVER;
    dsc->outline_opa = LV_OPA_COVER;
    dsc->border_opa = LV_OPA_COVER;
    dsc->shadow_opa = LV_OPA_COVER;
    dsc->bg_img_symbol_font = LV_FONT_DEFAULT;
    dsc->border_side = LV_BORDER_SIDE_FULL;
}

void lv_draw_label_dsc_init(lv_draw_label_dsc_t* dsc) {
    if (nullDsc(dsc, __func__)) return;
    std::memset(dsc, 0, sizeof *dsc);
    dsc->opa = LV_OPA_COVER;
    dsc->color = word(kBlack);
    dsc->font = LV_FONT_DEFAULT;
    // The clearing left 0 here, which is a valid text position, so "no selection" needs its own
    // marker at both ends.
    dsc->sel_start = LV_DRAW_LABEL_NO_TXT_SEL;
    dsc->sel_end = LV_DRAW_LABEL_NO_TXT_SEL;
    dsc->sel_color = word(kBlack);
    dsc->sel_bg_color = word(0xFF2196F3u);
    dsc->bidi_dir = LV_BASE_DIR_LTR;
}

void lv_draw_line_dsc_init(lv_draw_line_dsc_t* dsc) {
    if (nullDsc(dsc, __func__)) return;
    std::memset(dsc, 0, sizeof *dsc);
    dsc->width = 1;
    dsc->opa = LV_OPA_COVER;
    dsc->color = word(kBlack);
}

// `img_src` stays NULL from the clearing, which makes drawArc paint with `color`.
void lv_draw_arc_dsc_init(lv_draw_arc_dsc_t* dsc) {
    if (nullDsc(dsc, __func__)) return;
    std::memset(dsc, 0, sizeof *dsc);
    dsc->width = 1;
    dsc->opa = LV_OPA_COVER;
    dsc->color = word(kBlack);
}

void lv_draw_img_dsc_init(lv_draw_img_dsc_t* dsc) {
    if (nullDsc(dsc, __func__)) return;
    std::memset(dsc, 0, sizeof *dsc);
    dsc->recolor = word(kBlack);
    dsc->opa = LV_OPA_COVER;
    // 256 is 1x; the cleared 0 would be no size at all.
    dsc->zoom = 256;
    dsc->antialias = 1;
}

lv_obj_draw_part_dsc_t* lv_event_get_draw_part_dsc(lv_event_t* e) {
    if (e == nullptr) return nullptr;
    if (e->code != LV_EVENT_DRAW_PART_BEGIN && e->code != LV_EVENT_DRAW_PART_END) {
        ZEL_LV_LOG_WARN("%s", "not a draw-part event");
        return nullptr;
    }
    // This is the sender's own record, not a copy: what a BEGIN handler changes in it is what
    // drawPart then draws with.
    return static_cast<lv_obj_draw_part_dsc_t*>(e->param);
}

// Draw-part events are refused too, because their parameter is a part record and not a context.
lv_draw_ctx_t* lv_event_get_draw_ctx(lv_event_t* e) {
    if (e == nullptr) return nullptr;
    switch (e->code) {
    case LV_EVENT_DRAW_MAIN_BEGIN:
    case LV_EVENT_DRAW_MAIN:
    case LV_EVENT_DRAW_MAIN_END:
    case LV_EVENT_DRAW_POST_BEGIN:
    case LV_EVENT_DRAW_POST:
    case LV_EVENT_DRAW_POST_END: return static_cast<lv_draw_ctx_t*>(e->param);
    default:
        ZEL_LV_LOG_WARN("%s", "not a draw event");
        return nullptr;
    }
}

// Classes are compared by address, so a part sent under a base class does not match a derived one.
bool lv_obj_draw_part_check_type(lv_obj_draw_part_dsc_t* dsc, const lv_obj_class_t* class_p, uint32_t type) {
    return dsc != nullptr && dsc->class_p == class_p && dsc->type == type;
}

}  // extern "C"
