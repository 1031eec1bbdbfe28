/*
 * Checks rendering by reading pixels back, once from a snapshot of a slider and once from a canvas
 * buffer. Both parts run even if the first fails, and the temporary widgets are deleted before the
 * result is returned.
 */
#include "render_demo.h"

#include <cstdio>
#include <vector>

#include "lvgl.h"

namespace demo {

bool showRendering() {
    lv_obj_t* scr = lv_scr_act();
    if (scr == nullptr) return false;
    // A slider at 70 %: its snapshot shows the accent indicator left of the
    // knob and the grey track right of it.
    lv_obj_t* slider = lv_slider_create(scr);
    lv_obj_set_size(slider, 200, 12);
    lv_bar_set_value(slider, 70, LV_ANIM_OFF);
    lv_img_dsc_t* snap = lv_snapshot_take(slider, LV_IMG_CF_TRUE_COLOR_ALPHA);
    bool snapOk = false;
    if (snap != nullptr) {
        const auto* px = reinterpret_cast<const uint32_t*>(snap->data);
        // At 70 of 100 the indicator ends about 140 pixels along the 200-pixel slider, so columns
        // 40 and 180 of row 6 lie on either side of the knob.
        const uint32_t left = px[6 * snap->header.w + 40], right = px[6 * snap->header.w + 180];
        std::printf("tour: slider snapshot %ux%u, indicator #%06X, track #%06X\n", snap->header.w, snap->header.h,
                    left & 0xFFFFFFu, right & 0xFFFFFFu);
        // The two colours must differ, and the top byte, the alpha, must show the indicator as
        // fully opaque.
        snapOk = left != right && (left >> 24) == 0xFF;
        lv_snapshot_free(snap);
    }
    lv_obj_del(slider);

    // A canvas: a black two-pixel frame and a word on white.
    std::vector<uint32_t> buf(120 * 40, 0xFFFFFFFFu);
    lv_obj_t* canvas = lv_canvas_create(scr);
    lv_canvas_set_buffer(canvas, buf.data(), 120, 40, LV_IMG_CF_TRUE_COLOR_ALPHA);
    lv_draw_rect_dsc_t frame;
    lv_draw_rect_dsc_init(&frame);
    frame.bg_opa = LV_OPA_TRANSP;
    frame.border_width = 2;
    frame.border_color = lv_color_hex(0x000000);
    lv_canvas_draw_rect(canvas, 0, 0, 120, 40, &frame);
    lv_draw_label_dsc_t text;
    lv_draw_label_dsc_init(&text);
    lv_canvas_draw_text(canvas, 8, 10, 100, &text, "zel");
    int ink = 0;
    // Starts 4 pixels in from each edge so that the 2-pixel frame is not counted as text.
    for (int y = 4; y < 36; ++y)
        for (int x = 4; x < 116; ++x) ink += (buf[y * 120 + x] & 0xFF) < 0x80;
    const bool canvasOk = (buf[0] & 0xFFFFFF) == 0 && (buf[20 * 120 + 60] & 0xFFFFFF) != 0 && ink > 0;
    std::printf("tour: canvas frame %s, text ink %d pixels\n", (buf[0] & 0xFFFFFF) == 0 ? "black" : "MISSING", ink);
    lv_obj_del(canvas);
    return snapOk && canvasOk;
}

}  // namespace demo
