// test-labels: platform_lvgl arm
// Draw descriptors (layouts and defaults), the draw-part event records and
// the draw-mask list.
#include "LvTestKit.h"

#include <cstring>
#include <string>
#include <vector>

extern "C" {
int zel_draw_layout(long* out);
int zel_draw_bits(int which, unsigned* byte_out);
}

using zel::lvkit::LvKitTest;

namespace {

TEST(DrawLayout, OffsetsAndSizesAsTheMirroredRecordsExpect) {
    // Sizes and offsets in bytes, in the order of draw_layout_check.c (the
    // table in lv_draw.h), on the 64-bit targets and on 32-bit ARM, where
    // pointers take 4 bytes and 4-byte alignment.
    const std::vector<long> want64 = {
        // rectangle: size, then radius .. shadow_opa
        112, 0, 4, 5, 8, 12, 16, 20, 24, 28, 32, 40, 48, 52, 53, 54, 56, 60, 64, 68, 72, 76, 80, 84, 88, 92, 96, 100,
        104,
        // label: size, font .. flag
        56, 0, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 45, 46, 47,
        // line
        20, 0, 4, 8, 12, 16,
        // arc
        32, 0, 4, 8, 10, 16, 24,
        // image draw descriptor: size, angle, zoom, pivot, recolor, recolor_opa, opa, frame_id
        28, 0, 2, 4, 12, 16, 17, 20,
        // image header and descriptor
        4, 16, 4, 8};
    const std::vector<long> want32 = {
        100, 0, 4, 5, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 45, 46, 48, 52, 56, 60, 64, 68, 72, 76, 80, 84, 88, 92, 96,
        48, 0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 41, 42, 43,
        20, 0, 4, 8, 12, 16,
        20, 0, 4, 8, 10, 12, 16,
        28, 0, 2, 4, 12, 16, 17, 20,
        4, 12, 4, 8};
    static_assert(sizeof(void*) == 8 || sizeof(void*) == 4, "a table for this target's pointers");
    const std::vector<long>& want = sizeof(void*) == 8 ? want64 : want32;
    long got[128];
    const int n = zel_draw_layout(got);
    ASSERT_EQ(static_cast<size_t>(n), want.size());
    for (int i = 0; i < n; ++i) EXPECT_EQ(got[i], want[static_cast<size_t>(i)]) << "entry " << i;
    // The C++ view of the same records.
    EXPECT_EQ(static_cast<long>(sizeof(lv_draw_rect_dsc_t)), want[0]);
    EXPECT_EQ(static_cast<long>(sizeof(lv_draw_label_dsc_t)), want[29]);
    EXPECT_EQ(sizeof(lv_obj_draw_part_dsc_t) % sizeof(void*), 0u);
}

TEST(DrawLayout, BitFieldsFillTheirByteFromTheLowBit) {
    const struct {
        const char* name;
        unsigned byte;
    } cases[] = {
        {"gradient dir 5, dither 6", 5u | 6u << 3},
        {"border post 1, side 31", 1u | 31u << 1},
        {"label decor 5, blend 3", 5u | 3u << 3},
        {"line blend 2, round start, raw end", 2u | 1u << 2 | 1u << 4},
        {"arc blend 3, rounded", 3u | 1u << 2},
        {"image blend 9", 9u},
        {"image antialias", 1u},
        {"image header cf 5, w 2047, h 14", 5u | 2047u << 10 | 14u << 21},
    };
    for (int i = 0; i < 8; ++i) {
        unsigned byte = 0;
        EXPECT_TRUE(zel_draw_bits(i, &byte)) << cases[i].name;
        EXPECT_EQ(byte, cases[i].byte) << cases[i].name;
    }
}

class Draw : public LvKitTest {};

TEST_F(Draw, InitialisersGiveTheLibraryDefaults) {
    constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;
    lv_draw_rect_dsc_t r;
    std::memset(&r, 0xA5, sizeof r);
    lv_draw_rect_dsc_init(&r);
    // A list's selected item before any style: white, square corners.
    EXPECT_EQ(r.bg_color.full, kWhite);
    EXPECT_EQ(r.radius, 0);
    EXPECT_EQ(r.bg_opa, LV_OPA_COVER);
    EXPECT_EQ(r.bg_grad.stops[0].color.full, kWhite);
    EXPECT_EQ(r.bg_grad.stops[0].frac, 0);
    EXPECT_EQ(r.bg_grad.stops[1].color.full, kBlack);
    EXPECT_EQ(r.bg_grad.stops[1].frac, 255);
    EXPECT_EQ(r.bg_grad.stops_count, 2);
    EXPECT_EQ(r.bg_grad.dir, LV_GRAD_DIR_NONE);
    EXPECT_EQ(r.bg_grad.dither, 0u);
    EXPECT_EQ(r.border_color.full, kBlack);
    EXPECT_EQ(r.shadow_color.full, kBlack);
    EXPECT_EQ(r.border_opa, LV_OPA_COVER);
    EXPECT_EQ(r.outline_opa, LV_OPA_COVER);
    EXPECT_EQ(r.shadow_opa, LV_OPA_COVER);
    EXPECT_EQ(r.bg_img_opa, LV_OPA_COVER);
    EXPECT_EQ(r.bg_img_recolor_opa, 0);
    EXPECT_EQ(r.border_side, LV_BORDER_SIDE_FULL);
    EXPECT_EQ(r.border_post, 0u);
    EXPECT_EQ(r.bg_img_symbol_font, LV_FONT_DEFAULT);
    EXPECT_EQ(r.bg_img_src, nullptr);
    EXPECT_EQ(r.border_width + r.outline_width + r.outline_pad + r.shadow_width + r.shadow_ofs_x + r.shadow_ofs_y +
                  r.shadow_spread,
              0);

    lv_draw_label_dsc_t l;
    std::memset(&l, 0xA5, sizeof l);
    lv_draw_label_dsc_init(&l);
    EXPECT_EQ(l.font, LV_FONT_DEFAULT);
    EXPECT_EQ(l.color.full, kBlack);
    EXPECT_EQ(l.opa, LV_OPA_COVER);
    EXPECT_EQ(l.sel_start, static_cast<uint32_t>(LV_DRAW_LABEL_NO_TXT_SEL));
    EXPECT_EQ(l.sel_end, static_cast<uint32_t>(LV_DRAW_LABEL_NO_TXT_SEL));
    EXPECT_EQ(l.letter_space + l.line_space + l.ofs_x + l.ofs_y, 0);
    EXPECT_EQ(l.flag, LV_TEXT_FLAG_NONE);
    EXPECT_EQ(l.decor, 0u);

    lv_draw_line_dsc_t ln;
    std::memset(&ln, 0xA5, sizeof ln);
    lv_draw_line_dsc_init(&ln);
    EXPECT_EQ(ln.color.full, kBlack);
    EXPECT_EQ(ln.width, 1);
    EXPECT_EQ(ln.opa, LV_OPA_COVER);
    EXPECT_EQ(ln.dash_width + ln.dash_gap, 0);
    EXPECT_EQ(ln.round_start + ln.round_end + ln.raw_end, 0u);

    lv_draw_arc_dsc_t a;
    std::memset(&a, 0xA5, sizeof a);
    lv_draw_arc_dsc_init(&a);
    EXPECT_EQ(a.color.full, kBlack);
    EXPECT_EQ(a.width, 1);
    EXPECT_EQ(a.opa, LV_OPA_COVER);
    EXPECT_EQ(a.start_angle + a.end_angle, 0);
    EXPECT_EQ(a.img_src, nullptr);
    EXPECT_EQ(a.rounded, 0u);

    lv_draw_img_dsc_t im;
    std::memset(&im, 0xA5, sizeof im);
    lv_draw_img_dsc_init(&im);
    EXPECT_EQ(im.zoom, 256);
    EXPECT_EQ(im.angle, 0);
    EXPECT_EQ(im.opa, LV_OPA_COVER);
    EXPECT_EQ(im.recolor_opa, 0);
    EXPECT_EQ(im.antialias, 1u);
    EXPECT_EQ(im.frame_id, 0);
    EXPECT_EQ(im.pivot.x + im.pivot.y, 0);

    // NULL: a warning, no fault.
    kit().clearLog();
    lv_draw_rect_dsc_init(nullptr);
    EXPECT_EQ(kit().warnings(), 1u);
    lv_area_t area{0, 0, 9, 9};
    lv_draw_rect(nullptr, &r, &area);
}

// A chart-like hook: reads the tick's id and value, writes its text.
struct Seen {
    uint32_t id = 0;
    int32_t value = 0;
    bool matched = false;
};

void tickLabelHook(lv_event_t* e) {
    auto* seen = static_cast<Seen*>(lv_event_get_user_data(e));
    lv_obj_draw_part_dsc_t* dsc = lv_event_get_draw_part_dsc(e);
    if (dsc == nullptr || !lv_obj_draw_part_check_type(dsc, &lv_obj_class, 3)) return;
    seen->matched = true;
    seen->id = dsc->id;
    seen->value = dsc->value;
    lv_snprintf(dsc->text, dsc->text_length, "%d.%d kPa", static_cast<int>(dsc->value / 10),
                static_cast<int>(dsc->value % 10));
}

TEST_F(Draw, DrawPartRecordsReachTheHooks) {
    lv_obj_t* obj = lv_obj_create(lv_scr_act());
    Seen seen;
    lv_obj_add_event_cb(obj, tickLabelHook, LV_EVENT_DRAW_PART_BEGIN, &seen);
    char text[8] = "0";
    lv_draw_label_dsc_t label;
    lv_draw_label_dsc_init(&label);
    lv_obj_draw_part_dsc_t dsc{};
    dsc.class_p = &lv_obj_class;
    dsc.type = 3;
    dsc.part = LV_PART_TICKS;
    dsc.id = 2;
    dsc.value = 1234;
    dsc.text = text;
    dsc.text_length = sizeof text;
    dsc.label_dsc = &label;
    lv_event_send(obj, LV_EVENT_DRAW_PART_BEGIN, &dsc);
    EXPECT_TRUE(seen.matched);
    EXPECT_EQ(seen.id, 2u);
    EXPECT_EQ(seen.value, 1234);
    EXPECT_STREQ(text, "123.4 k");  // cut to the buffer, terminated

    // Another type or class is not this hook's.
    seen = Seen{};
    dsc.type = 4;
    lv_event_send(obj, LV_EVENT_DRAW_PART_BEGIN, &dsc);
    EXPECT_FALSE(seen.matched);
    EXPECT_FALSE(lv_obj_draw_part_check_type(&dsc, &lv_canvas_class, 4));
    EXPECT_TRUE(lv_obj_draw_part_check_type(&dsc, &lv_obj_class, 4));
    EXPECT_FALSE(lv_obj_draw_part_check_type(nullptr, &lv_obj_class, 4));
}

struct CtxSeen {
    lv_draw_ctx_t* ctx = nullptr;
    lv_obj_draw_part_dsc_t* part = nullptr;
};
void ctxHook(lv_event_t* e) {
    auto* s = static_cast<CtxSeen*>(lv_event_get_user_data(e));
    s->ctx = lv_event_get_draw_ctx(e);
    s->part = lv_event_get_draw_part_dsc(e);
}

TEST_F(Draw, DrawContextOnlyFromDrawEvents) {
    lv_obj_t* obj = lv_obj_create(lv_scr_act());
    CtxSeen s;
    lv_obj_add_event_cb(obj, ctxHook, LV_EVENT_DRAW_MAIN_BEGIN, &s);
    auto* fakeCtx = reinterpret_cast<lv_draw_ctx_t*>(&s);
    lv_event_send(obj, LV_EVENT_DRAW_MAIN_BEGIN, fakeCtx);
    EXPECT_EQ(s.ctx, fakeCtx);
    EXPECT_EQ(s.part, nullptr);  // not a draw-part event
}

// ------------------------------------------------------------------ masks

class Masks : public LvKitTest {
protected:
    void TearDown() override {
        while (lv_draw_mask_get_cnt() > 0)
            for (int16_t i = 0; i < _LV_MASK_MAX_NUM; ++i) lv_draw_mask_remove_id(i);
        LvKitTest::TearDown();
    }
};

TEST_F(Masks, InitFillsTheParameterBlocks) {
    const lv_area_t area{20, 40, 120, 90};
    lv_draw_mask_fade_param_t fade;
    lv_draw_mask_fade_init(&fade, &area, 255, 40, 0, 90);
    EXPECT_EQ(fade.dsc.type, LV_DRAW_MASK_TYPE_FADE);
    EXPECT_EQ(fade.cfg.coords.x1, 20);
    EXPECT_EQ(fade.cfg.coords.y2, 90);
    EXPECT_EQ(fade.cfg.opa_top, 255);
    EXPECT_EQ(fade.cfg.y_bottom, 90);

    lv_draw_mask_line_param_t line;
    lv_draw_mask_line_points_init(&line, 1, 2, 3, 4, LV_DRAW_MASK_LINE_SIDE_BOTTOM);
    EXPECT_EQ(line.cfg.p2.y, 4);
    EXPECT_EQ(line.cfg.side, LV_DRAW_MASK_LINE_SIDE_BOTTOM);
    lv_draw_mask_line_angle_init(&line, 10, 10, 90, LV_DRAW_MASK_LINE_SIDE_LEFT);
    EXPECT_EQ(line.cfg.p1.x, 10);
    EXPECT_EQ(line.cfg.p2.x, 10);  // straight down
    EXPECT_GT(line.cfg.p2.y, 10);

    lv_draw_mask_radius_param_t radius;
    lv_draw_mask_radius_init(&radius, &area, 8, true);
    EXPECT_EQ(radius.cfg.radius, 8);
    EXPECT_EQ(radius.cfg.outer, 1);
    lv_draw_mask_angle_param_t angle;
    lv_draw_mask_angle_init(&angle, 5, 6, 30, 150);
    EXPECT_EQ(angle.cfg.vertex_p.y, 6);
    EXPECT_EQ(angle.cfg.end_angle, 150);
    const lv_opa_t map[4] = {0, 64, 128, 255};
    lv_draw_mask_map_param_t m;
    lv_draw_mask_map_init(&m, &area, map);
    EXPECT_EQ(m.cfg.map, map);

    // The polygon keeps its own copy of the points.
    std::vector<lv_point_t> pts{{0, 0}, {10, 0}, {5, 8}};
    lv_draw_mask_polygon_param_t poly;
    lv_draw_mask_polygon_init(&poly, pts.data(), 3);
    pts.assign(3, lv_point_t{99, 99});
    EXPECT_EQ(poly.cfg.point_cnt, 3);
    EXPECT_EQ(poly.cfg.points[2].y, 8);
    lv_draw_mask_free_param(&poly);
    EXPECT_EQ(poly.cfg.points, nullptr);
    lv_draw_mask_free_param(&poly);  // harmless twice
    lv_draw_mask_free_param(&fade);  // nothing to free
    lv_draw_mask_free_param(nullptr);
}

TEST_F(Masks, SlotsAddRemoveAndCount) {
    std::vector<lv_draw_mask_fade_param_t> params(_LV_MASK_MAX_NUM + 1);
    const lv_area_t area{0, 0, 9, 9};
    int owner = 0;
    EXPECT_FALSE(lv_draw_mask_is_any(&area));
    for (int i = 0; i < _LV_MASK_MAX_NUM; ++i) {
        lv_draw_mask_fade_init(&params[i], &area, 255, 0, 0, 9);
        EXPECT_EQ(lv_draw_mask_add(&params[i], i % 2 ? &owner : nullptr), i);
    }
    EXPECT_EQ(lv_draw_mask_get_cnt(), _LV_MASK_MAX_NUM);
    kit().clearLog();
    EXPECT_EQ(lv_draw_mask_add(&params[_LV_MASK_MAX_NUM], nullptr), LV_MASK_ID_INV);  // the 17th
    EXPECT_TRUE(lv_draw_mask_is_any(&area));

    // A removed slot is free for the next add.
    EXPECT_EQ(lv_draw_mask_remove_id(3), &params[3]);
    EXPECT_EQ(lv_draw_mask_remove_id(3), nullptr);
    EXPECT_EQ(lv_draw_mask_remove_id(-1), nullptr);
    EXPECT_EQ(lv_draw_mask_remove_id(16), nullptr);
    EXPECT_EQ(lv_draw_mask_add(&params[_LV_MASK_MAX_NUM], nullptr), 3);

    // Every mask of one custom id goes; the last one's block comes back.
    EXPECT_EQ(lv_draw_mask_remove_custom(&owner), &params[15]);
    EXPECT_EQ(lv_draw_mask_get_cnt(), 9);  // slot 3 came back without the custom id
    EXPECT_EQ(lv_draw_mask_remove_custom(&owner), nullptr);
    EXPECT_EQ(lv_draw_mask_remove_custom(nullptr), &params[14]);
    EXPECT_EQ(lv_draw_mask_get_cnt(), 0);
    EXPECT_FALSE(lv_draw_mask_is_any(&area));
}

}  // namespace
