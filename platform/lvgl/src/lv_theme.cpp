// The layer's default theme: the look of screens and plain objects that
// nobody styled, and the gaps flex layouts use. Its styles are added to each
// new object before any other, so every other style or local value of the
// same state overrides them. Widget classes add their own entries here.
#include "lv_internal.h"

namespace zel::lv {
namespace {

constexpr uint32_t kTextColor = 0xFF212121u;
constexpr uint32_t kScreenColor = 0xFFF4F4F4u;
constexpr uint32_t kSurfaceColor = 0xFFFFFFFFu;
constexpr uint32_t kBorderColor = 0xFFD0D4D9u;
constexpr uint32_t kPressedColor = 0xFFE3E6EAu;
constexpr uint32_t kFocusColor = 0xFF1E88E5u;
constexpr uint32_t kScrollbarColor = 0xFF9AA0A6u;
constexpr uint32_t kBarTrackColor = 0xFFDCE1E6u;
constexpr uint32_t kAccentColor = 0xFF2196F3u;
constexpr uint32_t kDisabledColor = 0xFFC8CCD0u;
constexpr uint32_t kKnobColor = 0xFFFFFFFFu;

struct Theme {
    bool ready = false;
    lv_style_t screen{};
    lv_style_t obj{};
    lv_style_t pressed{};
    lv_style_t focusKey{};
    lv_style_t scrollbar{};
    lv_style_t bar{};          // bars and sliders: animated value changes
    lv_style_t barTrack{};     // a bar's or slider's rounded track
    lv_style_t barIndicator{}; // its filled part in the accent colour
    lv_style_t knobPressed{};  // a slider's knob grows while pressed
    lv_style_t arc{};          // arc widths of the background and indicator
    lv_style_t transp{};       // labels and images: no box of their own
    lv_style_t led{};          // a round light with a glow
    lv_style_t line{};         // a visible default line
    lv_style_t roller{};
    lv_style_t rollerSel{};
    lv_style_t btnKey{};       // a button matrix's keys: light caps with a rim    // the roller's selected row: an accent band, white text
    lv_style_t padZero{};     // tables and tile views: nothing around the content
    lv_style_t tableCell{};   // a table's cells: padding and a rule between rows
    lv_style_t cellPressed{};
    lv_style_t round{};       // meters: a round face
    lv_style_t meterKnob{};   // the dot over the needles' centre
    lv_style_t meterTicks{};
    lv_style_t taCursor{};
    lv_style_t chartBg{};      // division lines of a chart's plot
    lv_style_t chartSeries{};  // series lines and their points
    lv_style_t chartTicks{};    // a text area's cursor: a blinking bar left of the letter
    lv_style_t pressedDarken{};  // value widgets: pressed darkens what is pressed
    lv_style_t disabledGrey{};   // value widgets: disabled turns every colour grey
    lv_style_t sliderKnob{};     // a round knob in the accent colour
    lv_style_t switchTrack{};    // the switch's track off (grey) ...
    lv_style_t switchTrackOn{};  // ... and on (the accent)
    lv_style_t switchKnob{};     // a white knob inside the track
    lv_style_t switchKnobOn{};   // on: a white rim, so a knob of the track's colour shows
    lv_style_t arcTrack{};       // an arc's or spinner's background ring
    lv_style_t arcIndicator{};   // its indicator ring in the accent colour
    lv_style_t arcKnob{};        // the arc's knob: an accent dot over the ring
    lv_color_filter_dsc_t darken{};
    lv_color_filter_dsc_t grey{};
    lv_style_t imeKeys{};         // the input method's key area: a grey tray
    lv_style_t imeItems{};        // its keys: white caps
    lv_style_t imeItemsChecked{}; // checked keys in the accent colour
    lv_style_t imeCands{};        // the candidate strip: white, edge to edge
    lv_style_t imeCandItems{};    // candidates: plain text on the strip
};
Theme g_theme;

lv_color_t color(uint32_t word) {
    lv_color_t c;
    c.full = word;
    return c;
}

// `c` moved towards `to` by opa / 255.
lv_color_t themeMix(lv_color_t c, uint32_t to, lv_opa_t opa) {
    auto ch = [opa](uint32_t from, uint32_t target) {
        return (from * (255u - opa) + target * opa + 127u) / 255u;
    };
    return lv_color_make(static_cast<uint8_t>(ch(c.ch.red, (to >> 16) & 0xFFu)),
                         static_cast<uint8_t>(ch(c.ch.green, (to >> 8) & 0xFFu)), static_cast<uint8_t>(ch(c.ch.blue, to & 0xFFu)));
}
lv_color_t darkenFilter(const lv_color_filter_dsc_t*, lv_color_t c, lv_opa_t opa) { return themeMix(c, 0, opa); }
lv_color_t greyFilter(const lv_color_filter_dsc_t*, lv_color_t c, lv_opa_t opa) {
    return themeMix(c, kDisabledColor, opa);
}

void buildValueLooks(Theme& t) {
    t.darken.filter_cb = darkenFilter;
    t.grey.filter_cb = greyFilter;
    lv_style_init(&t.pressedDarken);
    lv_style_set_color_filter_dsc(&t.pressedDarken, &t.darken);
    lv_style_set_color_filter_opa(&t.pressedDarken, 50);
    lv_style_init(&t.disabledGrey);
    lv_style_set_color_filter_dsc(&t.disabledGrey, &t.grey);
    lv_style_set_color_filter_opa(&t.disabledGrey, 160);

    lv_style_init(&t.sliderKnob);
    lv_style_set_bg_color(&t.sliderKnob, color(kAccentColor));
    lv_style_set_bg_opa(&t.sliderKnob, LV_OPA_COVER);
    lv_style_set_radius(&t.sliderKnob, 0x7FFF);
    lv_style_set_border_color(&t.sliderKnob, color(kKnobColor));
    lv_style_set_border_width(&t.sliderKnob, 2);
    lv_style_set_pad_top(&t.sliderKnob, 3);
    lv_style_set_pad_bottom(&t.sliderKnob, 3);
    lv_style_set_pad_left(&t.sliderKnob, 3);
    lv_style_set_pad_right(&t.sliderKnob, 3);

    lv_style_init(&t.switchTrack);
    lv_style_set_bg_color(&t.switchTrack, color(kBarTrackColor));
    lv_style_set_bg_opa(&t.switchTrack, LV_OPA_COVER);
    lv_style_set_radius(&t.switchTrack, 0x7FFF);
    lv_style_init(&t.switchTrackOn);
    lv_style_set_bg_color(&t.switchTrackOn, color(kAccentColor));
    lv_style_init(&t.switchKnob);
    lv_style_set_bg_color(&t.switchKnob, color(kKnobColor));
    lv_style_set_bg_opa(&t.switchKnob, LV_OPA_COVER);
    lv_style_set_radius(&t.switchKnob, 0x7FFF);
    lv_style_set_pad_top(&t.switchKnob, -3);
    lv_style_set_pad_bottom(&t.switchKnob, -3);
    lv_style_set_pad_left(&t.switchKnob, -3);
    lv_style_set_pad_right(&t.switchKnob, -3);
    // A project may give the knob the colour of the track when on: the rim
    // keeps it visible there (on a white knob it changes nothing).
    lv_style_init(&t.switchKnobOn);
    lv_style_set_border_color(&t.switchKnobOn, color(kKnobColor));
    lv_style_set_border_opa(&t.switchKnobOn, LV_OPA_COVER);
    lv_style_set_border_width(&t.switchKnobOn, 2);

    lv_style_init(&t.arcTrack);
    lv_style_set_arc_color(&t.arcTrack, color(kBarTrackColor));
    lv_style_set_arc_rounded(&t.arcTrack, true);
    lv_style_init(&t.arcIndicator);
    lv_style_set_arc_color(&t.arcIndicator, color(kAccentColor));
    lv_style_set_arc_rounded(&t.arcIndicator, true);
    lv_style_init(&t.arcKnob);
    lv_style_set_bg_color(&t.arcKnob, color(kAccentColor));
    lv_style_set_bg_opa(&t.arcKnob, LV_OPA_COVER);
    lv_style_set_radius(&t.arcKnob, 0x7FFF);
    lv_style_set_border_color(&t.arcKnob, color(kKnobColor));
    lv_style_set_border_width(&t.arcKnob, 2);
    lv_style_set_pad_top(&t.arcKnob, 3);
    lv_style_set_pad_bottom(&t.arcKnob, 3);
    lv_style_set_pad_left(&t.arcKnob, 3);
    lv_style_set_pad_right(&t.arcKnob, 3);
}

void build(Theme& t) {
    lv_style_init(&t.screen);
    lv_style_set_bg_color(&t.screen, color(kScreenColor));
    lv_style_set_bg_opa(&t.screen, LV_OPA_COVER);
    lv_style_set_text_color(&t.screen, color(kTextColor));
    lv_style_set_text_font(&t.screen, LV_FONT_DEFAULT);

    lv_style_init(&t.obj);
    lv_style_set_bg_color(&t.obj, color(kSurfaceColor));
    lv_style_set_bg_opa(&t.obj, LV_OPA_COVER);
    lv_style_set_border_color(&t.obj, color(kBorderColor));
    lv_style_set_border_width(&t.obj, 2);
    lv_style_set_radius(&t.obj, 6);
    lv_style_set_pad_top(&t.obj, 12);
    lv_style_set_pad_bottom(&t.obj, 12);
    lv_style_set_pad_left(&t.obj, 12);
    lv_style_set_pad_right(&t.obj, 12);
    lv_style_set_pad_row(&t.obj, 8);
    lv_style_set_pad_column(&t.obj, 8);

    lv_style_init(&t.pressed);
    lv_style_set_bg_color(&t.pressed, color(kPressedColor));

    lv_style_init(&t.focusKey);
    lv_style_set_outline_color(&t.focusKey, color(kFocusColor));
    lv_style_set_outline_width(&t.focusKey, 2);
    lv_style_set_outline_pad(&t.focusKey, 2);

    lv_style_init(&t.scrollbar);
    lv_style_set_bg_color(&t.scrollbar, color(kScrollbarColor));
    lv_style_set_bg_opa(&t.scrollbar, 160);
    lv_style_set_radius(&t.scrollbar, 3);
    lv_style_set_width(&t.scrollbar, 5);
    lv_style_set_height(&t.scrollbar, 5);
    lv_style_set_pad_right(&t.scrollbar, 3);
    lv_style_set_pad_bottom(&t.scrollbar, 3);
    lv_style_init(&t.bar);
    lv_style_set_anim_time(&t.bar, 200);
    lv_style_init(&t.barTrack);
    lv_style_set_bg_color(&t.barTrack, color(kBarTrackColor));
    lv_style_set_bg_opa(&t.barTrack, LV_OPA_COVER);
    lv_style_set_radius(&t.barTrack, 0x7FFF);
    lv_style_init(&t.barIndicator);
    lv_style_set_bg_color(&t.barIndicator, color(kAccentColor));
    lv_style_set_bg_opa(&t.barIndicator, LV_OPA_COVER);
    lv_style_set_radius(&t.barIndicator, 0x7FFF);

    lv_style_init(&t.knobPressed);
    lv_style_set_transform_width(&t.knobPressed, 3);
    lv_style_set_transform_height(&t.knobPressed, 3);

    lv_style_init(&t.arc);
    lv_style_set_arc_width(&t.arc, 10);

    lv_style_init(&t.transp);
    lv_style_set_bg_opa(&t.transp, LV_OPA_TRANSP);

    lv_style_init(&t.led);
    lv_style_set_bg_opa(&t.led, LV_OPA_COVER);
    lv_style_set_radius(&t.led, 0x7FFF);  // as round as the box allows
    lv_style_set_shadow_width(&t.led, 10);
    lv_style_set_shadow_spread(&t.led, 2);

    lv_style_init(&t.btnKey);
    lv_style_set_bg_color(&t.btnKey, color(kScreenColor));
    lv_style_set_bg_opa(&t.btnKey, LV_OPA_COVER);
    lv_style_set_radius(&t.btnKey, 4);
    lv_style_set_border_width(&t.btnKey, 1);
    lv_style_set_border_color(&t.btnKey, color(kBorderColor));

    lv_style_init(&t.rollerSel);
    lv_style_set_bg_color(&t.rollerSel, color(kAccentColor));
    lv_style_set_bg_opa(&t.rollerSel, LV_OPA_COVER);
    lv_style_set_text_color(&t.rollerSel, color(kSurfaceColor));

    lv_style_init(&t.roller);
    lv_style_set_pad_top(&t.roller, 0);
    lv_style_set_pad_bottom(&t.roller, 0);

    lv_style_init(&t.padZero);
    lv_style_set_pad_top(&t.padZero, 0);
    lv_style_set_pad_bottom(&t.padZero, 0);
    lv_style_set_pad_left(&t.padZero, 0);
    lv_style_set_pad_right(&t.padZero, 0);
    lv_style_set_radius(&t.padZero, 0);

    lv_style_init(&t.tableCell);
    lv_style_set_pad_top(&t.tableCell, 8);
    lv_style_set_pad_bottom(&t.tableCell, 8);
    lv_style_set_pad_left(&t.tableCell, 8);
    lv_style_set_pad_right(&t.tableCell, 8);
    lv_style_set_border_width(&t.tableCell, 1);
    lv_style_set_border_color(&t.tableCell, color(kBorderColor));
    lv_style_set_border_side(&t.tableCell, LV_BORDER_SIDE_TOP | LV_BORDER_SIDE_BOTTOM);

    lv_style_init(&t.cellPressed);
    lv_style_set_bg_color(&t.cellPressed, color(kPressedColor));
    lv_style_set_bg_opa(&t.cellPressed, LV_OPA_COVER);

    lv_style_init(&t.round);
    lv_style_set_radius(&t.round, 0x7FFF);

    lv_style_init(&t.meterKnob);
    lv_style_set_bg_color(&t.meterKnob, color(kTextColor));
    lv_style_set_bg_opa(&t.meterKnob, LV_OPA_COVER);
    lv_style_set_radius(&t.meterKnob, 0x7FFF);
    lv_style_set_width(&t.meterKnob, 15);
    lv_style_set_height(&t.meterKnob, 15);

    lv_style_init(&t.meterTicks);
    lv_style_set_line_color(&t.meterTicks, color(kScrollbarColor));
    lv_style_set_text_color(&t.meterTicks, color(kTextColor));

    lv_style_init(&t.taCursor);
    lv_style_set_border_color(&t.taCursor, color(kFocusColor));
    lv_style_set_border_width(&t.taCursor, 2);
    lv_style_set_border_side(&t.taCursor, LV_BORDER_SIDE_LEFT);
    lv_style_set_anim_time(&t.taCursor, 400);

    lv_style_init(&t.chartBg);
    lv_style_set_line_color(&t.chartBg, color(kBorderColor));
    lv_style_set_line_width(&t.chartBg, 1);
    lv_style_set_pad_top(&t.chartBg, 8);
    lv_style_set_pad_bottom(&t.chartBg, 8);
    lv_style_set_pad_left(&t.chartBg, 8);
    lv_style_set_pad_right(&t.chartBg, 8);

    lv_style_init(&t.chartSeries);
    lv_style_set_line_width(&t.chartSeries, 2);
    lv_style_set_width(&t.chartSeries, 6);
    lv_style_set_height(&t.chartSeries, 6);
    lv_style_set_radius(&t.chartSeries, 3);
    lv_style_set_bg_opa(&t.chartSeries, LV_OPA_COVER);  // point dots and cursor dots
    lv_style_set_pad_column(&t.chartSeries, 2);

    lv_style_init(&t.chartTicks);
    lv_style_set_line_width(&t.chartTicks, 1);
    lv_style_set_line_color(&t.chartTicks, color(kScrollbarColor));
    lv_style_set_text_color(&t.chartTicks, color(kTextColor));
    lv_style_set_pad_top(&t.chartTicks, 3);
    lv_style_set_pad_bottom(&t.chartTicks, 3);
    lv_style_set_pad_left(&t.chartTicks, 3);
    lv_style_set_pad_right(&t.chartTicks, 3);

    lv_style_init(&t.line);
    lv_style_set_line_width(&t.line, 2);
    lv_style_set_line_color(&t.line, color(kTextColor));
    buildValueLooks(t);

    lv_style_init(&t.imeKeys);
    lv_style_set_bg_color(&t.imeKeys, color(kBarTrackColor));
    lv_style_set_bg_opa(&t.imeKeys, LV_OPA_COVER);
    lv_style_set_border_width(&t.imeKeys, 0);
    lv_style_set_radius(&t.imeKeys, 0);
    lv_style_set_pad_top(&t.imeKeys, 4);
    lv_style_set_pad_bottom(&t.imeKeys, 4);
    lv_style_set_pad_left(&t.imeKeys, 4);
    lv_style_set_pad_right(&t.imeKeys, 4);
    lv_style_set_pad_row(&t.imeKeys, 4);
    lv_style_set_pad_column(&t.imeKeys, 4);

    lv_style_init(&t.imeItems);
    lv_style_set_bg_color(&t.imeItems, color(kSurfaceColor));
    lv_style_set_bg_opa(&t.imeItems, LV_OPA_COVER);
    lv_style_set_radius(&t.imeItems, 4);
    lv_style_set_text_color(&t.imeItems, color(kTextColor));

    lv_style_init(&t.imeItemsChecked);
    lv_style_set_bg_color(&t.imeItemsChecked, color(kAccentColor));
    lv_style_set_text_color(&t.imeItemsChecked, color(kSurfaceColor));

    lv_style_init(&t.imeCands);
    lv_style_set_bg_color(&t.imeCands, color(kSurfaceColor));
    lv_style_set_bg_opa(&t.imeCands, LV_OPA_COVER);
    lv_style_set_border_width(&t.imeCands, 0);
    lv_style_set_radius(&t.imeCands, 0);
    lv_style_set_pad_top(&t.imeCands, 2);
    lv_style_set_pad_bottom(&t.imeCands, 2);
    lv_style_set_pad_left(&t.imeCands, 2);
    lv_style_set_pad_right(&t.imeCands, 2);
    lv_style_set_pad_column(&t.imeCands, 2);

    lv_style_init(&t.imeCandItems);
    lv_style_set_bg_opa(&t.imeCandItems, LV_OPA_TRANSP);
    lv_style_set_text_color(&t.imeCandItems, color(kTextColor));
    t.ready = true;
}

void add(lv_obj_t* obj, lv_style_t* s, lv_style_selector_t sel) { obj->styles.push_back({s, sel}); }

// Disabled value widgets grey every part's colours.
void addDisabled(lv_obj_t* obj) {
    for (lv_part_t part : {LV_PART_MAIN, LV_PART_INDICATOR, LV_PART_KNOB})
        add(obj, &g_theme.disabledGrey, part | LV_STATE_DISABLED);
}

}  // namespace

void themeApply(lv_obj_t* obj) {
    if (!g_theme.ready) build(g_theme);
    // Silent: the object is being created, nothing has seen it yet.
    if (obj->parent == nullptr) {
        add(obj, &g_theme.screen, LV_PART_MAIN);
    } else if (obj->class_p == &lv_obj_class || lv_obj_has_class(obj, &lv_btn_class) ||
               obj->class_p == &lv_list_class || obj->class_p == &lv_roller_class ||
               obj->class_p == &lv_dropdown_class || obj->class_p == &lv_dropdownlist_class ||
               obj->class_p == &lv_textarea_class) {
        // Boxes: the plain look, pressed and focus marks, a scrollbar.
        add(obj, &g_theme.obj, LV_PART_MAIN);
        // A text area keeps its own background while pressed: an input
        // method opened from code sends it a press that no release follows,
        // and the field would stay in the pressed grey for the whole edit.
        if (obj->class_p != &lv_textarea_class) add(obj, &g_theme.pressed, LV_PART_MAIN | LV_STATE_PRESSED);
        add(obj, &g_theme.focusKey, LV_PART_MAIN | LV_STATE_FOCUS_KEY);
        add(obj, &g_theme.scrollbar, LV_PART_SCROLLBAR);
        // The wheel's rows fill its height: no padding above and below.
        if (obj->class_p == &lv_dropdownlist_class) {
            add(obj, &g_theme.rollerSel, LV_PART_SELECTED | LV_STATE_CHECKED);
            add(obj, &g_theme.cellPressed, LV_PART_SELECTED | LV_STATE_PRESSED);
        }
        if (obj->class_p == &lv_roller_class) {
            add(obj, &g_theme.roller, LV_PART_MAIN);
            add(obj, &g_theme.rollerSel, LV_PART_SELECTED);
        }
        if (obj->class_p == &lv_textarea_class) add(obj, &g_theme.taCursor, LV_PART_CURSOR);
    } else if (lv_obj_has_class(obj, &lv_btnmatrix_class)) {
        // The keys' look only: the matrix's box keeps the plain layout.
        add(obj, &g_theme.focusKey, LV_PART_MAIN | LV_STATE_FOCUS_KEY);
        add(obj, &g_theme.btnKey, LV_PART_ITEMS);
        add(obj, &g_theme.cellPressed, LV_PART_ITEMS | LV_STATE_PRESSED);
        add(obj, &g_theme.rollerSel, LV_PART_ITEMS | LV_STATE_CHECKED);
        add(obj, &g_theme.pressedDarken, LV_PART_ITEMS | LV_STATE_CHECKED | LV_STATE_PRESSED);
        add(obj, &g_theme.disabledGrey, LV_PART_ITEMS | LV_STATE_DISABLED);
        add(obj, &g_theme.focusKey, LV_PART_ITEMS | LV_STATE_FOCUS_KEY);
    } else if (lv_obj_has_class(obj, &lv_table_class)) {
        add(obj, &g_theme.obj, LV_PART_MAIN);
        add(obj, &g_theme.padZero, LV_PART_MAIN);
        add(obj, &g_theme.focusKey, LV_PART_MAIN | LV_STATE_FOCUS_KEY);
        add(obj, &g_theme.scrollbar, LV_PART_SCROLLBAR);
        add(obj, &g_theme.tableCell, LV_PART_ITEMS);
        add(obj, &g_theme.cellPressed, LV_PART_ITEMS | LV_STATE_PRESSED);
    } else if (lv_obj_has_class(obj, &lv_chart_class)) {
        add(obj, &g_theme.obj, LV_PART_MAIN);
        add(obj, &g_theme.chartBg, LV_PART_MAIN);
        add(obj, &g_theme.scrollbar, LV_PART_SCROLLBAR);
        add(obj, &g_theme.chartSeries, LV_PART_ITEMS);
        add(obj, &g_theme.chartSeries, LV_PART_INDICATOR);
        add(obj, &g_theme.chartSeries, LV_PART_CURSOR);
        add(obj, &g_theme.chartTicks, LV_PART_TICKS);
    } else if (lv_obj_has_class(obj, &lv_meter_class)) {
        add(obj, &g_theme.obj, LV_PART_MAIN);
        add(obj, &g_theme.round, LV_PART_MAIN);
        add(obj, &g_theme.meterKnob, LV_PART_INDICATOR);
        add(obj, &g_theme.meterTicks, LV_PART_TICKS);
    } else if (lv_obj_has_class(obj, &lv_tileview_class) || obj->class_p == &lv_tileview_tile_class) {
        // Tile views show what their tiles hold: no box, edge to edge.
        add(obj, &g_theme.transp, LV_PART_MAIN);
        add(obj, &g_theme.padZero, LV_PART_MAIN);
        add(obj, &g_theme.scrollbar, LV_PART_SCROLLBAR);
    } else if (lv_obj_has_class(obj, &lv_bar_class)) {
        add(obj, &g_theme.bar, LV_PART_MAIN);
        add(obj, &g_theme.barTrack, LV_PART_MAIN);
        add(obj, &g_theme.barIndicator, LV_PART_INDICATOR);
        if (lv_obj_has_class(obj, &lv_slider_class)) {
            add(obj, &g_theme.sliderKnob, LV_PART_KNOB);
            add(obj, &g_theme.knobPressed, LV_PART_KNOB | LV_STATE_PRESSED);
            add(obj, &g_theme.pressedDarken, LV_PART_KNOB | LV_STATE_PRESSED);
            add(obj, &g_theme.focusKey, LV_PART_MAIN | LV_STATE_FOCUS_KEY);
        }
        addDisabled(obj);
    } else if (obj->class_p == &lv_switch_class) {
        add(obj, &g_theme.switchTrack, LV_PART_MAIN);
        add(obj, &g_theme.switchTrack, LV_PART_INDICATOR);
        add(obj, &g_theme.switchTrackOn, LV_PART_INDICATOR | LV_STATE_CHECKED);
        add(obj, &g_theme.switchKnob, LV_PART_KNOB);
        add(obj, &g_theme.switchKnobOn, LV_PART_KNOB | LV_STATE_CHECKED);
        add(obj, &g_theme.pressedDarken, LV_PART_KNOB | LV_STATE_PRESSED);
        add(obj, &g_theme.focusKey, LV_PART_MAIN | LV_STATE_FOCUS_KEY);
        addDisabled(obj);
    } else if (lv_obj_has_class(obj, &lv_label_class) || lv_obj_has_class(obj, &lv_img_class)) {
        add(obj, &g_theme.transp, LV_PART_MAIN);
    } else if (obj->class_p == &lv_led_class) {
        add(obj, &g_theme.led, LV_PART_MAIN);
    } else if (obj->class_p == &lv_line_class) {
        add(obj, &g_theme.line, LV_PART_MAIN);
    } else if (lv_obj_has_class(obj, &lv_arc_class)) {
        add(obj, &g_theme.arc, LV_PART_MAIN);
        add(obj, &g_theme.arc, LV_PART_INDICATOR);
        add(obj, &g_theme.arcTrack, LV_PART_MAIN);
        add(obj, &g_theme.arcIndicator, LV_PART_INDICATOR);
        // A spinner only turns: no knob, no focus.
        if (!lv_obj_has_class(obj, &lv_spinner_class)) {
            add(obj, &g_theme.arcKnob, LV_PART_KNOB);
            add(obj, &g_theme.pressedDarken, LV_PART_KNOB | LV_STATE_PRESSED);
            add(obj, &g_theme.focusKey, LV_PART_MAIN | LV_STATE_FOCUS_KEY);
            addDisabled(obj);
        }
    }
}

void themeApplyIme(lv_obj_t* area, bool candidates) {
    if (!g_theme.ready) build(g_theme);
    lv_obj_add_style(area, candidates ? &g_theme.imeCands : &g_theme.imeKeys, LV_PART_MAIN);
    lv_obj_add_style(area, candidates ? &g_theme.imeCandItems : &g_theme.imeItems, LV_PART_ITEMS);
    lv_obj_add_style(area, &g_theme.imeItemsChecked, LV_PART_ITEMS | LV_STATE_CHECKED);
    lv_obj_add_style(area, &g_theme.pressed, LV_PART_ITEMS | LV_STATE_PRESSED);
}

void themeDeinit() {
    if (!g_theme.ready) return;
    lv_style_reset(&g_theme.screen);
    lv_style_reset(&g_theme.obj);
    lv_style_reset(&g_theme.pressed);
    lv_style_reset(&g_theme.focusKey);
    lv_style_reset(&g_theme.scrollbar);
    lv_style_reset(&g_theme.bar);
    lv_style_reset(&g_theme.barTrack);
    lv_style_reset(&g_theme.barIndicator);
    lv_style_reset(&g_theme.knobPressed);
    lv_style_reset(&g_theme.arc);
    lv_style_reset(&g_theme.transp);
    lv_style_reset(&g_theme.led);
    lv_style_reset(&g_theme.line);
    lv_style_reset(&g_theme.roller);
    lv_style_reset(&g_theme.rollerSel);
    lv_style_reset(&g_theme.btnKey);
    lv_style_reset(&g_theme.padZero);
    lv_style_reset(&g_theme.tableCell);
    lv_style_reset(&g_theme.cellPressed);
    lv_style_reset(&g_theme.round);
    lv_style_reset(&g_theme.meterKnob);
    lv_style_reset(&g_theme.meterTicks);
    lv_style_reset(&g_theme.taCursor);
    lv_style_reset(&g_theme.chartBg);
    lv_style_reset(&g_theme.chartSeries);
    lv_style_reset(&g_theme.chartTicks);
    for (lv_style_t* st : {&g_theme.pressedDarken, &g_theme.disabledGrey, &g_theme.sliderKnob, &g_theme.switchTrack,
                           &g_theme.switchTrackOn, &g_theme.switchKnob, &g_theme.switchKnobOn, &g_theme.arcTrack, &g_theme.arcIndicator,
                           &g_theme.arcKnob})
        lv_style_reset(st);
    lv_style_reset(&g_theme.imeKeys);
    lv_style_reset(&g_theme.imeItems);
    lv_style_reset(&g_theme.imeItemsChecked);
    lv_style_reset(&g_theme.imeCands);
    lv_style_reset(&g_theme.imeCandItems);
    g_theme.ready = false;
}

}  // namespace zel::lv
