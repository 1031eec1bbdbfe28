/*
 * Graphics layer: the canvas (an image showing a caller's pixel buffer), the
 * QR-code object and snapshots. Included by lvgl.h; valid C99 and C++.
 * User-interface thread only.
 */
/* Included alone, it takes lvgl.h first, which brings this file in at its
 * own place. */
#include "lvgl.h"

#ifndef ZEL_LV_CANVAS_H
#define ZEL_LV_CANVAS_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- canvas */

extern const lv_obj_class_t lv_canvas_class;

lv_obj_t * lv_canvas_create(lv_obj_t * parent);
/* Shows `buf` (not copied, never freed) of w x h pixels in format cf:
 * LV_IMG_CF_TRUE_COLOR, _TRUE_COLOR_ALPHA or _INDEXED_1BIT; the object takes
 * that size. Other formats and sizes above 2047 are refused. The canvas is
 * an image (lv_img_class) whose source is its own descriptor: it is drawn,
 * zoomed, turned and recoloured as an image is. */
void lv_canvas_set_buffer(lv_obj_t * canvas, void * buf, lv_coord_t w, lv_coord_t h, lv_img_cf_t cf);
/* Formats 4 and 5 store the colour (in 5 its alpha byte is the pixel's
 * opacity); format 7 takes the colour's lowest bit as the palette index.
 * Points outside the buffer, and canvases without one, are ignored. */
void lv_canvas_set_px_color(lv_obj_t * canvas, lv_coord_t x, lv_coord_t y, lv_color_t c);
/* Format 5: the pixel's opacity. */
void lv_canvas_set_px_opa(lv_obj_t * canvas, lv_coord_t x, lv_coord_t y, lv_opa_t opa);
/* Formats 4 and 5: the colour with alpha byte 0xFF; format 7: the palette
 * colour; 0 outside the buffer. */
lv_color_t lv_canvas_get_px(lv_obj_t * canvas, lv_coord_t x, lv_coord_t y);
/* Format 7: palette entry 0 or 1. */
void lv_canvas_set_palette(lv_obj_t * canvas, uint8_t id, lv_color_t c);
/* Formats 4 and 5: every pixel the colour at opacity opa; 7: every pixel
 * index (colour & 1). */
void lv_canvas_fill_bg(lv_obj_t * canvas, lv_color_t color, lv_opa_t opa);
/* The canvas's image descriptor (NULL for a non-canvas). */
lv_img_dsc_t * lv_canvas_get_img(lv_obj_t * canvas);

/* Drawing into the buffer (the renderer's; pixels come later). */
void lv_canvas_transform(lv_obj_t * canvas, lv_img_dsc_t * img, int16_t angle, uint16_t zoom, lv_coord_t offset_x,
                         lv_coord_t offset_y, int32_t pivot_x, int32_t pivot_y, bool antialias);
void lv_canvas_blur_hor(lv_obj_t * canvas, const lv_area_t * area, uint16_t r);
void lv_canvas_blur_ver(lv_obj_t * canvas, const lv_area_t * area, uint16_t r);
void lv_canvas_draw_rect(lv_obj_t * canvas, lv_coord_t x, lv_coord_t y, lv_coord_t w, lv_coord_t h,
                         const lv_draw_rect_dsc_t * draw_dsc);
void lv_canvas_draw_text(lv_obj_t * canvas, lv_coord_t x, lv_coord_t y, lv_coord_t max_w,
                         lv_draw_label_dsc_t * draw_dsc, const char * txt);
void lv_canvas_draw_img(lv_obj_t * canvas, lv_coord_t x, lv_coord_t y, const void * src,
                        const lv_draw_img_dsc_t * draw_dsc);
void lv_canvas_draw_line(lv_obj_t * canvas, const lv_point_t points[], uint32_t point_cnt,
                         const lv_draw_line_dsc_t * draw_dsc);
void lv_canvas_draw_polygon(lv_obj_t * canvas, const lv_point_t points[], uint32_t point_cnt,
                            const lv_draw_rect_dsc_t * draw_dsc);
void lv_canvas_draw_arc(lv_obj_t * canvas, lv_coord_t x, lv_coord_t y, lv_coord_t r, int32_t start_angle,
                        int32_t end_angle, const lv_draw_arc_dsc_t * draw_dsc);

/* ---------------------------------------------------------------- QR code */

extern const lv_obj_class_t lv_qrcode_class;

/* A size x size canvas in format 7 (palette 0 dark, 1 light) whose buffer
 * it allocates with lv_mem_alloc; at deletion it frees the buffer it holds
 * then (one re-set with lv_canvas_set_buffer included). */
lv_obj_t * lv_qrcode_create(lv_obj_t * parent, lv_coord_t size, lv_color_t dark_color, lv_color_t light_color);
/* Encodes the bytes (binary, error correction medium, smallest version),
 * scaled by the largest whole factor that fits, centred. LV_RES_INV, with
 * a warning and the whole canvas light, when the data fit no code or the
 * code no canvas (a canvas without a buffer is left alone). */
lv_res_t lv_qrcode_update(lv_obj_t * qrcode, const void * data, uint32_t data_len);

/* ---------------------------------------------------------------- snapshots */

/* An image of the object's outer size in format 4 or 5 (at most 2047 a
 * side); NULL for an invalid or empty object. Free with lv_snapshot_free. */
lv_img_dsc_t * lv_snapshot_take(lv_obj_t * obj, lv_img_cf_t cf);
void lv_snapshot_free(lv_img_dsc_t * dsc);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZEL_LV_CANVAS_H */
