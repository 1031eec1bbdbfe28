/* Compiled as C99: the board library includes these headers from plain C. */
#include "lvgl.h"
#include "zel_lvgl_ext.h"

static int g_clicks;

static void on_click(lv_event_t * e)
{
    /* Registered for all events, so creation, layout and other events arrive here as well and must
       not be counted. */
    if(lv_event_get_code(e) == LV_EVENT_CLICKED) g_clicks++;
}

static void on_timer(lv_timer_t * t)
{
    (void)t;
}

/* Returns a negative code that tells which check failed, or else the click count times 10000 plus
   the object's width: one click and a width of 512 give 10512. The counter is static, so a second
   call in the same process adds to it. The library must be running with an active screen. */
int zel_lvgl_c_smoke(void)
{
    lv_obj_t * o = lv_obj_create(lv_scr_act());
    lv_timer_t * t = lv_timer_create(on_timer, 50, NULL);
    lv_color_t c = lv_color_hex(0x123456);
    lv_obj_set_size(o, LV_PCT(50), 20);
    lv_obj_add_event_cb(o, on_click, LV_EVENT_ALL, NULL);
    /* The handler runs inside this call, so the click is counted before the next line. */
    lv_event_send(o, LV_EVENT_CLICKED, NULL);
    lv_timer_del(t);
    {
        lv_draw_rect_dsc_t rect;
        lv_point_t sz;
        lv_draw_rect_dsc_init(&rect);
        lv_obj_set_layout(o, LV_LAYOUT_FLEX);
        lv_obj_set_flex_flow(o, LV_FLEX_FLOW_ROW_WRAP);
        lv_obj_scroll_to_y(o, 0, LV_ANIM_OFF);
        lv_txt_get_size(&sz, LV_SYMBOL_OK, LV_FONT_DEFAULT, 0, 0, 100, LV_TEXT_FLAG_NONE);
        if(rect.bg_grad.stops_count != 2 || sz.y <= 0) return -2;
    }
    {
        lv_obj_t * m = lv_meter_create(o);
        lv_meter_scale_t * sc = lv_meter_add_scale(m);
        lv_meter_indicator_t * nd = lv_meter_add_needle_line(m, sc, 7, c, 0);
        lv_obj_t * tb = lv_table_create(o);
        lv_obj_t * tv = lv_tileview_create(o);
        uint16_t row, col;
        lv_meter_set_indicator_value(m, nd, 5);
        lv_table_set_cell_value_fmt(tb, 1, 1, "%d", 3);
        lv_table_set_selected_cell(tb, 1, 0);
        lv_table_get_selected_cell(tb, &row, &col);
        lv_tileview_add_tile(tv, 0, 0, LV_DIR_HOR);
        /* Reads a nested struct field from C as well as calling functions, so the record layout
           has to be visible to plain C. */
        if(nd->type_data.needle_line.width != 7 || row != 1 || lv_tileview_get_tile_act(tv) == NULL) return -3;
        {
            lv_obj_t * mp = lv_ffmpeg_player_create(o);
            int fw = 0, fh = 0, ffps = 0;
            lv_ffmpeg_player_set_cmd(mp, LV_FFMPEG_PLAYER_CMD_STOP);
            if(lv_ffmpeg_player_get_companion(mp) == NULL ||
               lv_ffmpeg_get_frame_num_by_path("x.mp4", &fw, &fh, &ffps) != 0) return -5;
            lv_obj_del(lv_ffmpeg_player_get_companion(mp));
        }
        {
            lv_obj_t * ch = lv_chart_create(o);
            lv_chart_series_t * se = lv_chart_add_series(ch, c, LV_CHART_AXIS_PRIMARY_Y);
            lv_chart_set_next_value(ch, se, 5);
            /* The first value added to a new series is expected in slot 0. */
            if(lv_chart_get_y_array(ch, se)[0] != 5 || lv_chart_get_tick_dsc(ch, 0) == NULL) return -4;
            lv_obj_del(ch);
        }
        lv_obj_del(m);
        lv_obj_del(tb);
        lv_obj_del(tv);
    }
    /* The six-digit colour fills the lower three bytes and the top byte is full opacity, so
       0x123456 becomes 0xFF123456 with red 0x12. */
    if(c.full != 0xFF123456u || c.ch.red != 0x12) return -1;
    return g_clicks * 10000 + lv_obj_get_width(o);
}
