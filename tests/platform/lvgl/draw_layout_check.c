/* Compiled as C99: the descriptor layouts as a C compiler lays them out,
 * for the test to compare with the table the widget records mirror. */
#include <stddef.h>
#include <string.h>

#include "lvgl.h"

/* Converts to long so that offsets and sizes share one array. offsetof accepts nested members and
   array elements but not bit fields, which is why those are checked through their bytes in
   zel_draw_bits. */
#define OFF(T, f) ((long)offsetof(T, f))
/* The byte that follows field f of the record d (of type T), where the bit
 * fields after f begin on every target. */
#define BYTE_AFTER(T, f) (((unsigned char *)&d)[offsetof(T, f) + sizeof(d.f)])

/* Fills `out` with sizes and offsets in the order the test lists them;
 * returns how many. */
int zel_draw_layout(long * out)
{
    /* Serves as both the write index and the result. Nothing limits it, so the caller's array
       needs room for all 69 entries. */
    int n = 0;
    /* rectangle */
    out[n++] = (long)sizeof(lv_draw_rect_dsc_t);
    out[n++] = OFF(lv_draw_rect_dsc_t, radius);
    out[n++] = OFF(lv_draw_rect_dsc_t, blend_mode);
    out[n++] = OFF(lv_draw_rect_dsc_t, bg_opa);
    out[n++] = OFF(lv_draw_rect_dsc_t, bg_color);
    /* The stops are listed one by one, so the distance between the two colour offsets also fixes
       the size of one stop. */
    out[n++] = OFF(lv_draw_rect_dsc_t, bg_grad.stops[0].color);
    out[n++] = OFF(lv_draw_rect_dsc_t, bg_grad.stops[0].frac);
    out[n++] = OFF(lv_draw_rect_dsc_t, bg_grad.stops[1].color);
    out[n++] = OFF(lv_draw_rect_dsc_t, bg_grad.stops[1].frac);
    /* The last gradient entry that offsetof can reach: the direction and dither bit fields start
       in the byte after it. */
    out[n++] = OFF(lv_draw_rect_dsc_t, bg_grad.stops_count);
    /* A pointer, so its offset and those after it can differ between 32-bit and 64-bit targets. */
    out[n++] = OFF(lv_draw_rect_dsc_t, bg_img_src);
    out[n++] = OFF(lv_draw_rect_dsc_t, bg_img_symbol_font);
    out[n++] = OFF(lv_draw_rect_dsc_t, bg_img_recolor);
    out[n++] = OFF(lv_draw_rect_dsc_t, bg_img_opa);
    out[n++] = OFF(lv_draw_rect_dsc_t, bg_img_recolor_opa);
    out[n++] = OFF(lv_draw_rect_dsc_t, bg_img_tiled);
    out[n++] = OFF(lv_draw_rect_dsc_t, border_color);
    out[n++] = OFF(lv_draw_rect_dsc_t, border_width);
    out[n++] = OFF(lv_draw_rect_dsc_t, border_opa);
    out[n++] = OFF(lv_draw_rect_dsc_t, outline_color);
    out[n++] = OFF(lv_draw_rect_dsc_t, outline_width);
    out[n++] = OFF(lv_draw_rect_dsc_t, outline_pad);
    out[n++] = OFF(lv_draw_rect_dsc_t, outline_opa);
    out[n++] = OFF(lv_draw_rect_dsc_t, shadow_color);
    out[n++] = OFF(lv_draw_rect_dsc_t, shadow_width);
    out[n++] = OFF(lv_draw_rect_dsc_t, shadow_ofs_x);
    out[n++] = OFF(lv_draw_rect_dsc_t, shadow_ofs_y);
    out[n++] = OFF(lv_draw_rect_dsc_t, shadow_spread);
    /* The border's side and post flags are absent from this block because they are bit fields. */
    out[n++] = OFF(lv_draw_rect_dsc_t, shadow_opa);
    /* label */
    out[n++] = (long)sizeof(lv_draw_label_dsc_t);
    out[n++] = OFF(lv_draw_label_dsc_t, font);
    out[n++] = OFF(lv_draw_label_dsc_t, sel_start);
    out[n++] = OFF(lv_draw_label_dsc_t, sel_end);
    out[n++] = OFF(lv_draw_label_dsc_t, color);
    out[n++] = OFF(lv_draw_label_dsc_t, sel_color);
    out[n++] = OFF(lv_draw_label_dsc_t, sel_bg_color);
    out[n++] = OFF(lv_draw_label_dsc_t, line_space);
    out[n++] = OFF(lv_draw_label_dsc_t, letter_space);
    out[n++] = OFF(lv_draw_label_dsc_t, ofs_x);
    out[n++] = OFF(lv_draw_label_dsc_t, ofs_y);
    out[n++] = OFF(lv_draw_label_dsc_t, opa);
    out[n++] = OFF(lv_draw_label_dsc_t, bidi_dir);
    out[n++] = OFF(lv_draw_label_dsc_t, align);
    /* The decoration and blend mode bit fields follow this one, so its offset also tells where
       their byte lies. */
    out[n++] = OFF(lv_draw_label_dsc_t, flag);
    /* line */
    out[n++] = (long)sizeof(lv_draw_line_dsc_t);
    out[n++] = OFF(lv_draw_line_dsc_t, color);
    out[n++] = OFF(lv_draw_line_dsc_t, width);
    out[n++] = OFF(lv_draw_line_dsc_t, dash_width);
    out[n++] = OFF(lv_draw_line_dsc_t, dash_gap);
    out[n++] = OFF(lv_draw_line_dsc_t, opa);
    /* arc */
    out[n++] = (long)sizeof(lv_draw_arc_dsc_t);
    out[n++] = OFF(lv_draw_arc_dsc_t, color);
    out[n++] = OFF(lv_draw_arc_dsc_t, width);
    out[n++] = OFF(lv_draw_arc_dsc_t, start_angle);
    out[n++] = OFF(lv_draw_arc_dsc_t, end_angle);
    out[n++] = OFF(lv_draw_arc_dsc_t, img_src);
    out[n++] = OFF(lv_draw_arc_dsc_t, opa);
    /* image */
    out[n++] = (long)sizeof(lv_draw_img_dsc_t);
    out[n++] = OFF(lv_draw_img_dsc_t, angle);
    out[n++] = OFF(lv_draw_img_dsc_t, zoom);
    /* The offset of the whole point; its two coordinates are not listed separately. */
    out[n++] = OFF(lv_draw_img_dsc_t, pivot);
    out[n++] = OFF(lv_draw_img_dsc_t, recolor);
    out[n++] = OFF(lv_draw_img_dsc_t, recolor_opa);
    out[n++] = OFF(lv_draw_img_dsc_t, opa);
    out[n++] = OFF(lv_draw_img_dsc_t, frame_id);
    /* image descriptor */
    out[n++] = (long)sizeof(lv_img_header_t);
    /* The header consists of bit fields, so only its size is listed, and the fields after it are
       located within the full descriptor. */
    out[n++] = (long)sizeof(lv_img_dsc_t);
    out[n++] = OFF(lv_img_dsc_t, data_size);
    out[n++] = OFF(lv_img_dsc_t, data);
    /* Lets the caller check that its own list has the same length. The entries carry no names, so
       one added in the middle shifts all those after it, and the caller's list must change in
       step. */
    return n;
}

/* The byte that holds a record's bit fields after setting them all to
 * distinct values, and whether each reads back unchanged. `which`: 0 the
 * gradient, 1 the border, 2 the label, 3 the line, 4 the arc, 5 the image
 * blend mode, 6 antialias, 7 the image header. */
int zel_draw_bits(int which, unsigned * byte_out)
{
    int ok = 1;
    /* Each case declares its own record called d, because BYTE_AFTER refers to that name. Its
       result is an unsigned char, so cases 0 to 6 store a value from 0 to 255. */
    switch(which) {
        case 0: {
            lv_draw_rect_dsc_t d;
            /* Clearing the whole record first gives the unused bits of the reported byte a known
               value. Without it they would be leftover stack contents and the byte could vary
               between runs. */
            memset(&d, 0, sizeof d);
            d.bg_grad.dir = 5;
            d.bg_grad.dither = 6;
            /* The stop count is checked as well, to show that writing the bit fields left the
               neighbouring byte at 0. */
            ok = d.bg_grad.dir == 5 && d.bg_grad.dither == 6 && d.bg_grad.stops_count == 0;
            *byte_out = BYTE_AFTER(lv_draw_rect_dsc_t, bg_grad.stops_count);
            break;
        }
        case 1: {
            lv_draw_rect_dsc_t d;
            memset(&d, 0, sizeof d);
            d.border_post = 1;
            /* 0x1F sets five bits, so it reads back unchanged only if the field is at least five
               bits wide. */
            d.border_side = 0x1F;
            ok = d.border_post == 1 && d.border_side == 0x1F && d.border_opa == 0;
            *byte_out = BYTE_AFTER(lv_draw_rect_dsc_t, border_opa);
            break;
        }
        case 2: {
            lv_draw_label_dsc_t d;
            memset(&d, 0, sizeof d);
            d.decor = 5;
            d.blend_mode = 3;
            ok = d.decor == 5 && d.blend_mode == 3 && d.flag == 0;
            *byte_out = BYTE_AFTER(lv_draw_label_dsc_t, flag);
            break;
        }
        case 3: {
            lv_draw_line_dsc_t d;
            memset(&d, 0, sizeof d);
            d.blend_mode = 2;
            d.round_start = 1;
            /* Written as 0 between two flags set to 1, so a change in the order of the three flags
               shows up as a different byte. */
            d.round_end = 0;
            d.raw_end = 1;
            ok = d.blend_mode == 2 && d.round_start == 1 && d.round_end == 0 && d.raw_end == 1 && d.opa == 0;
            *byte_out = BYTE_AFTER(lv_draw_line_dsc_t, opa);
            break;
        }
        case 4: {
            lv_draw_arc_dsc_t d;
            memset(&d, 0, sizeof d);
            d.blend_mode = 3;
            d.rounded = 1;
            ok = d.blend_mode == 3 && d.rounded == 1 && d.opa == 0;
            *byte_out = BYTE_AFTER(lv_draw_arc_dsc_t, opa);
            break;
        }
        case 5: {
            lv_draw_img_dsc_t d;
            memset(&d, 0, sizeof d);
            /* 9 is 1001 in binary, so it survives only in a field of at least four bits. */
            d.blend_mode = 9;
            ok = d.blend_mode == 9 && d.opa == 0;
            *byte_out = BYTE_AFTER(lv_draw_img_dsc_t, opa);
            break;
        }
        case 6: {
            lv_draw_img_dsc_t d;
            memset(&d, 0, sizeof d);
            /* Checked apart from the blend mode because this flag lies in another byte, the one
               after frame_id instead of the one after opa. */
            d.antialias = 1;
            ok = d.antialias == 1 && d.frame_id == 0;
            *byte_out = BYTE_AFTER(lv_draw_img_dsc_t, frame_id);
            break;
        }
        /* Takes 7 and any other value not handled above. */
        default: {
            lv_img_dsc_t d;
            uint32_t word;
            memset(&d, 0, sizeof d);
            d.header.cf = 5;
            /* 2047 is eleven one bits, so a narrower width field would fail the read-back and an
               overlap would disturb the height or always_zero. */
            d.header.w = 2047;
            d.header.h = 14;
            ok = d.header.cf == 5 && d.header.w == 2047 && d.header.h == 14 && d.header.always_zero == 0;
            /* The header's fields span more than one byte, so its first four bytes are reported as
               one word. memcpy reads them without breaking the aliasing rules, and the result
               follows the byte order of the target. */
            memcpy(&word, &d.header, 4);
            *byte_out = word;
            break;
        }
    }
    /* 1 if the fields read back as written, else 0. The byte is stored in either case, so the
       caller can still compare it after a mismatch. */
    return ok;
}
