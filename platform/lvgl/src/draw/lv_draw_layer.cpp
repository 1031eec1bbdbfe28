// Transform layers: an object with a zoom or a turn draws itself and its
// subtree into a scratch layer in its own frame, which is painted back
// through its matrix. Only the part of the layer that lands in the area
// being drawn is rendered, so a large zoom costs that area. Points and
// areas go through the same matrices for hit testing and invalidation.
#include "draw/lv_draw_ctx.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zel::lv {
namespace draw {
namespace {

constexpr double kLayerTenthDeg = 3.14159265358979323846 / 1800.0;
// The largest layer made (pixels): far beyond any panel.
constexpr int64_t kMaxLayerPixels = int64_t(4096) * 4096;

}  // namespace

bool objMatrix(const lv_obj_t* obj, cairo_matrix_t* m) {
    const lv_coord_t zoom = getStyle(obj, LV_PART_MAIN, PROP_TRANSFORM_ZOOM).num;
    const lv_coord_t angle = getStyle(obj, LV_PART_MAIN, PROP_TRANSFORM_ANGLE).num;
    if ((zoom == 256 || zoom <= 0) && angle % 3600 == 0) return false;
    const double z = zoom <= 0 ? 1.0 : zoom / 256.0;
    const double px = obj->coords.x1 + getStyle(obj, LV_PART_MAIN, PROP_TRANSFORM_PIVOT_X).num;
    const double py = obj->coords.y1 + getStyle(obj, LV_PART_MAIN, PROP_TRANSFORM_PIVOT_Y).num;
    cairo_matrix_init_translate(m, px, py);
    cairo_matrix_rotate(m, (angle % 3600) * kLayerTenthDeg);
    cairo_matrix_scale(m, z, z);
    cairo_matrix_translate(m, -px, -py);
    return true;
}

lv_area_t mapArea(const cairo_matrix_t& m, const lv_area_t& a) {
    // Pixel edges, so that an untransformed area maps onto itself.
    const double xs[2] = {static_cast<double>(a.x1), a.x2 + 1.0};
    const double ys[2] = {static_cast<double>(a.y1), a.y2 + 1.0};
    double x1 = HUGE_VAL, y1 = HUGE_VAL, x2 = -HUGE_VAL, y2 = -HUGE_VAL;
    for (double x : xs)
        for (double y : ys) {
            double tx = x, ty = y;
            cairo_matrix_transform_point(&m, &tx, &ty);
            x1 = std::min(x1, tx);
            y1 = std::min(y1, ty);
            x2 = std::max(x2, tx);
            y2 = std::max(y2, ty);
        }
    // Rounding noise of a quarter turn must not widen the box by a pixel.
    constexpr double eps = 1e-6;
    auto clampC = [](double v) {
        return static_cast<lv_coord_t>(std::clamp(v, double(LV_COORD_MIN), double(LV_COORD_MAX)));
    };
    return {clampC(std::floor(x1 + eps)), clampC(std::floor(y1 + eps)), clampC(std::ceil(x2 - eps) - 1),
            clampC(std::ceil(y2 - eps) - 1)};
}

void paintLayer(lv_draw_ctx_t* ctx, const cairo_matrix_t& m, const lv_area_t& clip, const lv_area_t& bounds,
                const std::function<void(lv_draw_ctx_t* layer, const lv_area_t& layerClip)>& drawInto) {
    if (ctx == nullptr || ctx->cr == nullptr) return;
    lv_area_t area;
    if (!areaIntersect(&area, clip, mapArea(m, bounds)) || !areaIntersect(&area, area, ctx->buf_area)) return;
    cairo_matrix_t inv = m;
    if (cairo_matrix_invert(&inv) != CAIRO_STATUS_SUCCESS) return;
    // One more pixel each way for the filter's neighbours.
    lv_area_t part;
    if (!areaIntersect(&part, areaGrow(mapArea(inv, area), 1), bounds)) return;
    const int64_t pixels = int64_t(areaWidth(part)) * areaHeight(part);
    if (pixels > kMaxLayerPixels) {
        ZEL_LV_LOG_ERROR("a transformed object needs a layer of %lld pixels: not drawn", static_cast<long long>(pixels));
        return;
    }
    std::vector<uint32_t> px(static_cast<size_t>(pixels), 0u);
    {
        Canvas layer(px.data(), part);
        if (!layer.ok()) return;
        drawInto(layer.ctx(), part);
    }
    cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(px.data()),
                                                             CAIRO_FORMAT_ARGB32, areaWidth(part), areaHeight(part),
                                                             areaWidth(part) * 4);
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        paint(ctx, LV_BLEND_MODE_NORMAL, area, [&](cairo_t* cr) {
            cairo_transform(cr, &m);
            cairo_set_source_surface(cr, s, part.x1, part.y1);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
            cairo_paint(cr);
        });
    }
    cairo_surface_destroy(s);
}

}  // namespace draw

bool objUntransformPoint(const lv_obj_t* obj, lv_point_t* p) {
    cairo_matrix_t m;
    if (!draw::objMatrix(obj, &m) || cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) return false;
    // The pixel's centre, back to the pixel that holds it.
    double x = p->x + 0.5, y = p->y + 0.5;
    cairo_matrix_transform_point(&m, &x, &y);
    p->x = static_cast<lv_coord_t>(std::floor(std::clamp(x, double(LV_COORD_MIN), double(LV_COORD_MAX))));
    p->y = static_cast<lv_coord_t>(std::floor(std::clamp(y, double(LV_COORD_MIN), double(LV_COORD_MAX))));
    return true;
}

bool objTransformArea(const lv_obj_t* obj, lv_area_t* a) {
    cairo_matrix_t m;
    if (!draw::objMatrix(obj, &m)) return false;
    *a = draw::mapArea(m, *a);
    return true;
}

}  // namespace zel::lv
