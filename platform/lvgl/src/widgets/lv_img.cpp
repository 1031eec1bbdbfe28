// The image object: a file, symbol or descriptor source shown at its own
// size, zoomed and turned when asked (drawn by lv_img_draw.cpp).
#include "widgets/lv_img_internal.h"

#include <algorithm>

#include "img/lv_img_cache_internal.h"

namespace zel::lv {
namespace {

// Holds an image object's source, offsets, angle, zoom, pivot and antialias flag, and answers the
// events that size and paint it. Each public setter fetches the object's ImgExt, stores a value
// and then invalidates the object. Sources go through imgSetSrc, which stores the kind and size
// that imgEvent later reports as the self size. Painting and the reach past the object are worked
// out from the same fields by imgDrawMain and imgExtDrawSize.
ObjExt* makeImgExt() { return new ImgExt; }

void imgConstructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_CLICKABLE | LV_OBJ_FLAG_SCROLLABLE);
}

lv_point_t imgSymbolSize(const lv_obj_t* obj, const char* text) {
    auto* font = static_cast<const lv_font_t*>(getStyle(obj, LV_PART_MAIN, PROP_TEXT_FONT).ptr);
    lv_point_t size{0, 0};
    // LV_COORD_MAX with the expand flag keeps the text from wrapping, so only its own line breaks
    // start new lines.
    lv_txt_get_size(&size, text, font ? font : LV_FONT_DEFAULT, styleNum(obj, PROP_TEXT_LETTER_SPACE),
                    styleNum(obj, PROP_TEXT_LINE_SPACE), LV_COORD_MAX, LV_TEXT_FLAG_EXPAND);
    return size;
}

lv_point_t imgOwnSize(const lv_obj_t* obj, const ImgExt* m) {
    if (m->src_kind == static_cast<uint8_t>(img::SrcKind::Symbol)) return imgSymbolSize(obj, m->src_text.c_str());
    return {m->w, m->h};
}

// The base class runs first, so its rectangle lies beneath the picture. If the event comes back
// marked deleted, the target is not touched again.
void imgEvent(const lv_obj_class_t* class_p, lv_event_t* e) {
    classEventBase(class_p, e);
    if (e->deleted) return;
    if (e->code == LV_EVENT_DRAW_MAIN) {
        imgDrawMain(e->current_target, static_cast<lv_draw_ctx_t*>(e->param));
        return;
    }
    if (e->code == LV_EVENT_REFR_EXT_DRAW_SIZE) {
        auto* s = static_cast<lv_coord_t*>(e->param);
        // Taking the larger value keeps a reach the base class has already reported.
        if (s != nullptr) *s = std::max(*s, imgExtDrawSize(e->current_target));
        return;
    }
    if (e->code != LV_EVENT_GET_SELF_SIZE) return;
    auto* p = static_cast<lv_point_t*>(e->param);
    const ImgExt* m = imgExt(e->current_target);
    if (p == nullptr || m == nullptr) return;
    const lv_point_t s = imgOwnSize(e->current_target, m);
    p->x = std::max(p->x, s.x);
    p->y = std::max(p->y, s.y);
}

}  // namespace

ImgExt* imgExt(const lv_obj_t* obj) {
    // The class check is what makes the cast valid, because the ext is an ImgExt only for this
    // class and those built on it, such as one holding a GifExt.
    if (obj == nullptr || !lv_obj_has_class(obj, &lv_img_class)) return nullptr;
    return static_cast<ImgExt*>(obj->ext.get());
}

// Stores the source, then its size, then the pivot, and only then refreshes the object, since each
// step reads what the one before has set. The ext passed in must be the object's own.
void imgSetSrc(lv_obj_t* obj, ImgExt* m, const void* src) {
    const img::SrcKind kind = img::srcKind(src);
    m->src_kind = static_cast<uint8_t>(kind);
    m->w = m->h = 0;
    switch (kind) {
    case img::SrcKind::File:
    case img::SrcKind::Symbol:
        // Copied first: the caller's text may be the stored one.
        m->src_text = std::string(static_cast<const char*>(src));
        // src points into src_text's own buffer, so any later change to src_text must set src
        // again.
        m->src = m->src_text.c_str();
        break;
    case img::SrcKind::Variable: m->src = src; break;
    case img::SrcKind::None: m->src = nullptr; break;
    }
    if (kind == img::SrcKind::File || kind == img::SrcKind::Variable) {
        // Both start at zero, so a size that is not filled in stays 0 and imgDrawMain draws
        // nothing.
        uint32_t w = 0, h = 0;
        img::srcInfo(m->src, &w, &h);
        m->w = static_cast<lv_coord_t>(w);
        m->h = static_cast<lv_coord_t>(h);
    }
    if (kind != img::SrcKind::File && kind != img::SrcKind::Symbol) m->src_text.clear();
    const lv_point_t s = imgOwnSize(obj, m);
    // Each new source moves the pivot back to the middle, for example {50, 25} for a 101 by 50
    // picture. A custom pivot therefore has to be set after the source.
    m->pivot = {static_cast<lv_coord_t>(s.x / 2), static_cast<lv_coord_t>(s.y / 2)};
    lv_obj_refresh_self_size(obj);
    lv_obj_invalidate(obj);
    lv_obj_refresh_ext_draw_size(obj);
}

}  // namespace zel::lv

using namespace zel::lv;

namespace {

ImgExt* imgOrWarn(const lv_obj_t* obj, const char* func) {
    ImgExt* m = imgExt(obj);
    if (m == nullptr) zel::lv::logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "%s", "not an image");
    return m;
}

}  // namespace

extern "C" {

// Both default sizes are LV_SIZE_CONTENT, so an image without a given size takes the one imgEvent
// reports.
const lv_obj_class_t lv_img_class = {
    &lv_obj_class, imgConstructor, nullptr, imgEvent, LV_SIZE_CONTENT, LV_SIZE_CONTENT,
    ZEL_LV_CLASS_ATTR_FALSE, ZEL_LV_CLASS_ATTR_FALSE, "lv_img", makeImgExt,
};

lv_obj_t* lv_img_create(lv_obj_t* parent) { return objCreate(&lv_img_class, parent); }

void lv_img_set_src(lv_obj_t* obj, const void* src) {
    ImgExt* m = imgOrWarn(obj, __func__);
    if (m == nullptr) return;
    imgSetSrc(obj, m, src);
}

const void* lv_img_get_src(lv_obj_t* obj) {
    ImgExt* m = imgOrWarn(obj, __func__);
    return m ? m->src : nullptr;
}

void lv_img_set_offset_x(lv_obj_t* obj, lv_coord_t x) {
    ImgExt* m = imgOrWarn(obj, __func__);
    if (m == nullptr) return;
    m->offset_x = x;
    lv_obj_invalidate(obj);
    lv_obj_refresh_ext_draw_size(obj);
}

void lv_img_set_offset_y(lv_obj_t* obj, lv_coord_t y) {
    ImgExt* m = imgOrWarn(obj, __func__);
    if (m == nullptr) return;
    m->offset_y = y;
    lv_obj_invalidate(obj);
    lv_obj_refresh_ext_draw_size(obj);
}

lv_coord_t lv_img_get_offset_x(lv_obj_t* obj) {
    ImgExt* m = imgOrWarn(obj, __func__);
    return m ? m->offset_x : 0;
}

lv_coord_t lv_img_get_offset_y(lv_obj_t* obj) {
    ImgExt* m = imgOrWarn(obj, __func__);
    return m ? m->offset_y : 0;
}

void lv_img_set_angle(lv_obj_t* obj, int16_t angle) {
    ImgExt* m = imgOrWarn(obj, __func__);
    if (m == nullptr) return;
    // Angles are tenths of a degree, brought into 0 to 3599. The remainder keeps the sign in C++,
    // so -450 stays -450 and then becomes 3150.
    int32_t a = angle % 3600;
    if (a < 0) a += 3600;
    m->angle = static_cast<uint16_t>(a);
    lv_obj_invalidate(obj);
    lv_obj_refresh_ext_draw_size(obj);
}

uint16_t lv_img_get_angle(lv_obj_t* obj) {
    ImgExt* m = imgOrWarn(obj, __func__);
    return m ? m->angle : 0;
}

void lv_img_set_zoom(lv_obj_t* obj, uint16_t zoom) {
    ImgExt* m = imgOrWarn(obj, __func__);
    if (m == nullptr) return;
    // A zoom of 256 is the natural size, and 0 would scale the picture to nothing, so the smallest
    // value kept is 1.
    m->zoom = zoom == 0 ? 1 : zoom;
    lv_obj_invalidate(obj);
    lv_obj_refresh_ext_draw_size(obj);
}

uint16_t lv_img_get_zoom(lv_obj_t* obj) {
    ImgExt* m = imgOrWarn(obj, __func__);
    return m ? m->zoom : LV_IMG_ZOOM_NONE;
}

void lv_img_set_pivot(lv_obj_t* obj, lv_coord_t x, lv_coord_t y) {
    ImgExt* m = imgOrWarn(obj, __func__);
    if (m == nullptr) return;
    m->pivot = {x, y};
    lv_obj_invalidate(obj);
    lv_obj_refresh_ext_draw_size(obj);
}

void lv_img_get_pivot(lv_obj_t* obj, lv_point_t* pivot) {
    ImgExt* m = imgOrWarn(obj, __func__);
    if (pivot == nullptr) return;
    *pivot = m ? m->pivot : lv_point_t{0, 0};
}

void lv_img_set_antialias(lv_obj_t* obj, bool antialias) {
    ImgExt* m = imgOrWarn(obj, __func__);
    if (m == nullptr) return;
    m->antialias = antialias;
    // Antialiasing does not change how far the picture reaches, so a redraw is enough.
    lv_obj_invalidate(obj);
}

bool lv_img_get_antialias(lv_obj_t* obj) {
    ImgExt* m = imgOrWarn(obj, __func__);
    return m ? m->antialias : true;
}

}  // extern "C"
