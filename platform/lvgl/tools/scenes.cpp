#include "scenes.h"

#include <cstring>

namespace zel::lvscenes {
namespace {

void padAll(lv_obj_t* o, lv_coord_t v) {
    lv_obj_set_style_pad_top(o, v, 0);
    lv_obj_set_style_pad_bottom(o, v, 0);
    lv_obj_set_style_pad_left(o, v, 0);
    lv_obj_set_style_pad_right(o, v, 0);
}

// A plain object with every look of its own (no theme border or radius).
lv_obj_t* plain(lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w, lv_coord_t h, uint32_t bg) {
    lv_obj_t* o = lv_obj_create(parent);
    lv_obj_set_pos(o, x, y);
    lv_obj_set_size(o, w, h);
    lv_obj_set_style_radius(o, 0, 0);
    lv_obj_set_style_border_width(o, 0, 0);
    padAll(o, 0);
    lv_obj_set_style_bg_color(o, lv_color_hex(bg), 0);
    lv_obj_set_style_bg_opa(o, LV_OPA_COVER, 0);
    return o;
}

// A page as project pages style themselves: a gradient background, a
// border of 2 drawn before the children and padding of minus the border,
// so a child at (0, 0) covers the border's corner.
void plainPage(lv_obj_t* scr) {
    lv_obj_set_style_bg_color(scr, lv_color_hex(0xF4F4F4), 0);
    lv_obj_t* page = plain(scr, 20, 20, 280, 200, 0xDDE6F0);
    lv_obj_set_style_bg_grad_color(page, lv_color_hex(0x8FA8C8), 0);
    lv_obj_set_style_bg_grad_dir(page, LV_GRAD_DIR_VER, 0);
    lv_obj_set_style_border_width(page, 2, 0);
    lv_obj_set_style_border_color(page, lv_color_hex(0x203040), 0);
    lv_obj_set_style_border_post(page, false, 0);
    padAll(page, -2);
    plain(page, 0, 0, 120, 60, 0xC03030);
    lv_obj_t* button = plain(page, 150, 120, 100, 50, 0x2E7D32);
    lv_obj_set_style_radius(button, 8, 0);
    lv_obj_set_style_outline_width(button, 3, 0);
    lv_obj_set_style_outline_pad(button, 2, 0);
    lv_obj_set_style_outline_color(button, lv_color_hex(0x1E88E5), 0);
}

// Gradients, corners, border sides and blend modes side by side.
void shapes(lv_obj_t* scr) {
    lv_obj_set_style_bg_color(scr, lv_color_hex(0xFFFFFF), 0);
    lv_obj_t* hor = plain(scr, 10, 10, 140, 60, 0xFF0000);
    lv_obj_set_style_bg_grad_color(hor, lv_color_hex(0x0000FF), 0);
    lv_obj_set_style_bg_grad_dir(hor, LV_GRAD_DIR_HOR, 0);
    lv_obj_set_style_bg_main_stop(hor, 64, 0);
    lv_obj_set_style_bg_grad_stop(hor, 192, 0);
    lv_obj_t* ver = plain(scr, 170, 10, 140, 60, 0xFFFF00);
    lv_obj_set_style_bg_grad_color(ver, lv_color_hex(0x008000), 0);
    lv_obj_set_style_bg_grad_dir(ver, LV_GRAD_DIR_VER, 0);
    lv_obj_t* round = plain(scr, 10, 90, 80, 60, 0x3060C0);
    lv_obj_set_style_radius(round, 16, 0);
    lv_obj_set_style_border_width(round, 4, 0);
    lv_obj_set_style_border_color(round, lv_color_hex(0x000000), 0);
    lv_obj_t* bottom = plain(scr, 110, 90, 80, 60, 0xE0E0E0);
    lv_obj_set_style_radius(bottom, 10, 0);
    lv_obj_set_style_border_width(bottom, 5, 0);
    lv_obj_set_style_border_color(bottom, lv_color_hex(0xC00000), 0);
    lv_obj_set_style_border_side(bottom, LV_BORDER_SIDE_BOTTOM, 0);
    lv_obj_t* sides = plain(scr, 210, 90, 80, 60, 0xE0E0E0);
    lv_obj_set_style_border_width(sides, 5, 0);
    lv_obj_set_style_border_color(sides, lv_color_hex(0x0000C0), 0);
    lv_obj_set_style_border_side(sides, LV_BORDER_SIDE_LEFT | LV_BORDER_SIDE_RIGHT, 0);
    lv_obj_t* base = plain(scr, 10, 170, 300, 60, 0x404040);
    const lv_blend_mode_t modes[] = {LV_BLEND_MODE_NORMAL, LV_BLEND_MODE_ADDITIVE, LV_BLEND_MODE_SUBTRACTIVE,
                                     LV_BLEND_MODE_MULTIPLY};
    for (int i = 0; i < 4; ++i) {
        lv_obj_t* o = plain(base, 10 + i * 72, 10, 60, 40, 0x808080);
        lv_obj_set_style_blend_mode(o, modes[i], 0);
    }
}

// One row of a settings panel: a wrapping row holding a label and the
// widget the caller puts beside it.
lv_obj_t* settingsRow(lv_obj_t* panel, const char* text) {
    lv_obj_t* row = lv_obj_create(panel);
    lv_obj_set_size(row, LV_PCT(100), LV_SIZE_CONTENT);
    lv_obj_set_layout(row, LV_LAYOUT_FLEX);
    lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW_WRAP);
    lv_obj_set_flex_align(row, LV_FLEX_ALIGN_SPACE_BETWEEN, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    padAll(row, 6);
    lv_obj_set_style_border_width(row, 0, 0);
    lv_obj_set_style_radius(row, 4, 0);
    lv_obj_clear_flag(row, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_t* label = lv_label_create(row);
    lv_label_set_text(label, text);
    return row;
}

// A settings panel as the setting pages lay it out: a flex column of rows,
// each a wrapping row of a label and a switch, slider, bar or LED, in the
// theme's look; one row hidden, taking no space.
void settings(lv_obj_t* scr) {
    lv_obj_t* panel = lv_obj_create(scr);
    lv_obj_set_pos(panel, 10, 10);
    lv_obj_set_size(panel, 300, 220);
    lv_obj_set_layout(panel, LV_LAYOUT_FLEX);
    lv_obj_set_flex_flow(panel, LV_FLEX_FLOW_COLUMN);
    padAll(panel, 8);
    lv_obj_set_style_pad_row(panel, 4, 0);

    lv_obj_t* slider = lv_slider_create(settingsRow(panel, "Brightness"));
    lv_obj_set_width(slider, 120);
    lv_bar_set_value(slider, 70, LV_ANIM_OFF);
    lv_obj_t* sound = lv_switch_create(settingsRow(panel, "Sound"));
    lv_obj_add_state(sound, LV_STATE_CHECKED);
    lv_obj_t* hidden = settingsRow(panel, "Service mode");
    lv_switch_create(hidden);
    lv_obj_add_flag(hidden, LV_OBJ_FLAG_HIDDEN);
    lv_switch_create(settingsRow(panel, "Screen lock"));
    lv_obj_t* bar = lv_bar_create(settingsRow(panel, "Storage"));
    lv_obj_set_size(bar, 120, 12);
    lv_bar_set_value(bar, 40, LV_ANIM_OFF);
    lv_obj_t* led = lv_led_create(settingsRow(panel, "Network"));
    lv_obj_set_size(led, 16, 16);
    lv_led_set_color(led, lv_color_hex(0x2E7D32));
}

// Canvases in each colour format and a QR code, all drawn as images are: a
// true-colour canvas with alpha holding a frame and a diagonal, a one-bit
// checkerboard in its two palette colours, a true-colour canvas zoomed and
// turned, and a code a scanner reads as "canvas scene".
void canvasQr(lv_obj_t* scr) {
    lv_obj_set_style_bg_color(scr, lv_color_hex(0xFFFFFF), 0);
    lv_obj_t* qr = lv_qrcode_create(scr, 120, lv_color_hex(0x102040), lv_color_hex(0xFFFFFF));
    lv_obj_set_pos(qr, 10, 10);
    lv_qrcode_update(qr, "canvas scene", 12);

    static uint32_t rgba[120 * 80];
    lv_obj_t* rich = lv_canvas_create(scr);
    lv_obj_set_pos(rich, 150, 10);
    lv_canvas_set_buffer(rich, rgba, 120, 80, LV_IMG_CF_TRUE_COLOR_ALPHA);
    lv_canvas_fill_bg(rich, lv_color_hex(0x3060C0), LV_OPA_COVER);
    lv_draw_rect_dsc_t frame;
    lv_draw_rect_dsc_init(&frame);
    frame.bg_color = lv_color_hex(0xFFD040);
    frame.border_color = lv_color_hex(0x000000);
    frame.border_width = 3;
    frame.radius = 6;
    lv_canvas_draw_rect(rich, 10, 10, 100, 60, &frame);
    lv_draw_line_dsc_t line;
    lv_draw_line_dsc_init(&line);
    line.color = lv_color_hex(0xC00000);
    line.width = 4;
    const lv_point_t diagonal[] = {{14, 66}, {106, 14}};
    lv_canvas_draw_line(rich, diagonal, 2, &line);

    static uint8_t bits[8 + 40 * 8];
    lv_obj_t* mono = lv_canvas_create(scr);
    lv_obj_set_pos(mono, 150, 110);
    lv_canvas_set_buffer(mono, bits, 60, 40, LV_IMG_CF_INDEXED_1BIT);
    lv_canvas_set_palette(mono, 0, lv_color_hex(0x2E7D32));
    lv_canvas_set_palette(mono, 1, lv_color_hex(0xE0F0E0));
    for (lv_coord_t y = 0; y < 40; ++y)
        for (lv_coord_t x = 0; x < 60; ++x) {
            lv_color_t index;
            index.full = ((x / 10 + y / 10) % 2) ? 1u : 0u;
            lv_canvas_set_px_color(mono, x, y, index);
        }

    static uint32_t rgb[40 * 40];
    lv_obj_t* turned = lv_canvas_create(scr);
    lv_obj_set_pos(turned, 250, 160);
    lv_canvas_set_buffer(turned, rgb, 40, 40, LV_IMG_CF_TRUE_COLOR);
    lv_canvas_fill_bg(turned, lv_color_hex(0x8E24AA), LV_OPA_COVER);
    for (lv_coord_t k = 0; k < 40; ++k) lv_canvas_set_px_color(turned, k, 20, lv_color_hex(0xFFFFFF));
    lv_img_set_zoom(turned, 320);
    lv_img_set_angle(turned, 300);
}

const Scene kScenes[] = {
    {"plain_page", "a page with a gradient, a border under a child, and a button with an outline", plainPage},
    {"shapes", "gradients, rounded corners, border sides and blend modes", shapes},
    {"settings", "a settings panel: rows of a label and a switch, slider, bar or LED, one hidden", settings},
    {"canvas_qr", "canvases in formats 5, 7 and 4 (zoomed and turned) and a QR code", canvasQr},
};

}  // namespace

const Scene* all(size_t* count) {
    if (count) *count = sizeof kScenes / sizeof kScenes[0];
    return kScenes;
}

const Scene* find(const char* name) {
    if (name == nullptr) return nullptr;
    for (const Scene& s : kScenes)
        if (std::strcmp(s.name, name) == 0) return &s;
    return nullptr;
}

}  // namespace zel::lvscenes
