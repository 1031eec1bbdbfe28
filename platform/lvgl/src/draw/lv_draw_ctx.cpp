// The draw context over a buffer of screen pixels.
#include "draw/lv_draw_ctx.h"

namespace zel::lv::draw {

Canvas::Canvas(uint32_t* px, const lv_area_t& area, cairo_format_t format) {
    const int w = areaWidth(area), h = areaHeight(area);
    if (px == nullptr || w <= 0 || h <= 0) return;
    // ARGB32's (and RGB24's) stride is 4 bytes a pixel with no padding: the
    // compact buffer's own.
    ctx_.surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(px), format, w, h, w * 4);
    if (cairo_surface_status(ctx_.surface) != CAIRO_STATUS_SUCCESS) {
        ZEL_LV_LOG_ERROR("%s", "cannot make a drawing surface over the buffer");
        cairo_surface_destroy(ctx_.surface);
        ctx_.surface = nullptr;
        return;
    }
    cairo_surface_set_device_offset(ctx_.surface, -area.x1, -area.y1);
    ctx_.cr = cairo_create(ctx_.surface);
    ctx_.buf_area = area;
    ctx_.clip = area;
}

Canvas::~Canvas() {
    if (ctx_.cr != nullptr) cairo_destroy(ctx_.cr);
    if (ctx_.surface != nullptr) {
        cairo_surface_flush(ctx_.surface);
        cairo_surface_destroy(ctx_.surface);
    }
}

}  // namespace zel::lv::draw
