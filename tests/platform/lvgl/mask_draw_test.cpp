// Masks, lines, arcs and polygons as drawn: probes on small frames.
#include "LvTestKit.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "draw/lv_draw_ctx.h"
#include "lv_internal.h"

using namespace zel::lvkit;

namespace {

// Checks what draw masks, lines, arcs and polygons leave on screen by reading single pixels of
// small rendered frames. The usual scene is a black rectangle on a white screen: where the
// installed masks keep it the pixel reads black, where they cut it the white shows through, and
// partial opacity gives a grey. Masks live in numbered slots outside the objects, so a test
// installs them either around a whole refresh or from a draw event handler. A parameter block has
// to outlive its slot: remove the mask first, then release the block. Arcs and polygons are drawn
// by internal functions called from such a handler, with some frames also compared to golden
// images.
constexpr uint32_t kWhite = 0xFFFFFF;

// Strips what would round, inset or blur an object's edges, so that its fill covers exactly the
// area given by its position and size. Zero padding also puts a child at (0, 0) on the parent's
// own corner, which the clip-corner test relies on.
void flat(lv_obj_t* o) {
    lv_obj_set_style_radius(o, 0, 0);
    lv_obj_set_style_border_width(o, 0, 0);
    lv_obj_set_style_pad_top(o, 0, 0);
    lv_obj_set_style_pad_bottom(o, 0, 0);
    lv_obj_set_style_pad_left(o, 0, 0);
    lv_obj_set_style_pad_right(o, 0, 0);
    lv_obj_set_style_shadow_width(o, 0, 0);
    lv_obj_clear_flag(o, LV_OBJ_FLAG_SCROLLABLE);
}

// A null parent means the active screen. The position is relative to the parent: a 40 x 40 child
// at (0, 0) of a box at (4, 4) covers 4 to 43 on both axes.
lv_obj_t* rect(lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w, lv_coord_t h, uint32_t rgb) {
    lv_obj_t* o = lv_obj_create(parent ? parent : lv_scr_act());
    flat(o);
    lv_obj_set_pos(o, x, y);
    lv_obj_set_size(o, w, h);
    lv_obj_set_style_bg_color(o, lv_color_hex(rgb), 0);
    lv_obj_set_style_bg_opa(o, LV_OPA_COVER, 0);
    return o;
}

class MaskDraw : public LvKitTest {
protected:
    // The size is a parameter so that a derived fixture can ask for a larger display, as WideMask
    // does.
    explicit MaskDraw(lv_coord_t w = 64, lv_coord_t h = 64) : LvKitTest(w, h) {}
    // The screen must be opaque white, because the probes read white as "the mask removed the
    // rectangle here".
    void SetUp() override {
        LvKitTest::SetUp();
        lv_obj_t* s = lv_scr_act();
        flat(s);
        lv_obj_set_style_bg_color(s, lv_color_hex(kWhite), 0);
        lv_obj_set_style_bg_opa(s, LV_OPA_COVER, 0);
    }
    // Some tests end with masks still installed, such as the sixteen fades of the slot limit test.
    // The slots are emptied before the base fixture takes the rest down.
    void TearDown() override {
        // The tests own their parameter blocks (gone by now): only the
        // slots are emptied.
        for (int16_t i = 0; i < _LV_MASK_MAX_NUM; ++i) lv_draw_mask_remove_id(i);
        LvKitTest::TearDown();
    }
    // Tests often change only a mask or a callback between two frames, and no object is touched.
    // Invalidating the whole screen has every pixel drawn again under the current masks.
    Frame frame() {
        lv_obj_invalidate(lv_scr_act());
        return refreshAndGrab();
    }
    // Reads the lowest colour byte only, which is enough for black on white, where the three
    // channels are equal.
    static int grey(const Frame& f, lv_coord_t x, lv_coord_t y) { return static_cast<int>(f.rgb(x, y) & 0xFF); }
};

// ------------------------------------------------------------------ mask kinds

TEST_F(MaskDraw, EachKindKeepsItsPart) {
    struct Probe {
        lv_coord_t x, y;
        int value;  // 0 black (kept), 255 white (masked), else ±3
    };
    // One mask set-up with its probes. The install function puts an owner for each parameter block
    // into the vector it is given, so the blocks are released when the row is done.
    struct Row {
        const char* what;
        std::function<void(std::vector<std::shared_ptr<void>>&)> install;
        std::vector<Probe> probes;
    };
    // The deleter calls lv_draw_mask_free_param and does not delete the block, so it fits the
    // static blocks below. It releases only what the init call attached to them.
    auto add = [](std::vector<std::shared_ptr<void>>& keep, auto* param) {
        keep.emplace_back(param, [](void* p) { lv_draw_mask_free_param(p); });
        lv_draw_mask_add(param, nullptr);
    };
    // The blocks must still exist when the frame is drawn, after the install lambda has returned.
    // Some serve two rows (line[0], fade, radius), which works because a row's slots are emptied
    // and its blocks released before the next row installs.
    static lv_draw_mask_line_param_t line[4];
    static lv_draw_mask_angle_param_t angle;
    static lv_draw_mask_fade_param_t fade, fade2;
    static lv_draw_mask_radius_param_t radius;
    static lv_draw_mask_polygon_param_t poly;
    static lv_draw_mask_map_param_t map;
    static uint8_t mapBytes[16];
    const Row rows[] = {
        {"angle 0 to 90",
         [&](auto& k) {
             // Angles run clockwise from the right, as y grows downwards, so 0 to 90 is the lower
             // right quarter: (48, 48) is kept and the other three quarters are masked.
             lv_draw_mask_angle_init(&angle, 32, 32, 0, 90);
             add(k, &angle);
         },
         {{48, 48, 0}, {16, 16, 255}, {48, 16, 255}, {16, 48, 255}}},
        {"line top",
         [&](auto& k) {
             lv_draw_mask_line_points_init(&line[0], 0, 32, 63, 32, LV_DRAW_MASK_LINE_SIDE_TOP);
             add(k, &line[0]);
         },
         {{32, 10, 0}, {32, 50, 255}}},
        {"line bottom",
         [&](auto& k) {
             lv_draw_mask_line_points_init(&line[1], 0, 32, 63, 32, LV_DRAW_MASK_LINE_SIDE_BOTTOM);
             add(k, &line[1]);
         },
         {{32, 10, 255}, {32, 50, 0}}},
        {"line left",
         [&](auto& k) {
             lv_draw_mask_line_points_init(&line[2], 32, 0, 32, 63, LV_DRAW_MASK_LINE_SIDE_LEFT);
             add(k, &line[2]);
         },
         {{10, 32, 0}, {50, 32, 255}}},
        {"line right",
         [&](auto& k) {
             lv_draw_mask_line_points_init(&line[3], 32, 0, 32, 63, LV_DRAW_MASK_LINE_SIDE_RIGHT);
             add(k, &line[3]);
         },
         {{10, 32, 255}, {50, 32, 0}}},
        {"line by angle 45, bottom",
         [&](auto& k) {
             // With y downwards, 45 degrees through (32, 32) is the line y = x. (10, 50) lies
             // below it and is kept, (50, 10) lies above it and is masked.
             lv_draw_mask_line_angle_init(&line[0], 32, 32, 45, LV_DRAW_MASK_LINE_SIDE_BOTTOM);
             add(k, &line[0]);
         },
         {{10, 50, 0}, {50, 10, 255}}},
        {"fade 255 at 10 to 0 at 50",
         [&](auto& k) {
             const lv_area_t a{0, 0, 63, 63};
             // Rows above y 10 keep full opacity and rows below y 50 get none. At y 30, halfway,
             // the opacity is about 127, so black over white gives a grey near 127.
             lv_draw_mask_fade_init(&fade, &a, 255, 10, 0, 50);
             add(k, &fade);
         },
         {{32, 5, 0}, {32, 30, 127}, {32, 55, 255}}},
        {"map: the area's bytes, nothing outside",
         [&](auto& k) {
             const lv_area_t a{10, 10, 13, 13};
             // Sets the first two bytes of each row of four, so columns 10 and 11 are kept and 12
             // and 13 masked. The pixel (11, 13) reads byte 3 * 4 + 1 = 13, and 13 % 4 is 1, hence
             // kept.
             for (int i = 0; i < 16; ++i) mapBytes[i] = (i % 4) < 2 ? 255 : 0;
             lv_draw_mask_map_init(&map, &a, mapBytes);
             add(k, &map);
         },
         {{10, 10, 0}, {11, 13, 0}, {12, 10, 255}, {30, 30, 255}}},
        {"triangle polygon",
         [&](auto& k) {
             // These points are gone once the lambda returns, before the frame is drawn, so the
             // row also depends on the mask holding its own copy.
             const lv_point_t pts[] = {{10, 10}, {50, 10}, {30, 50}};
             lv_draw_mask_polygon_init(&poly, pts, 3);
             add(k, &poly);
         },
         {{30, 23, 0}, {5, 5, 255}, {10, 45, 255}}},
        {"radius",
         [&](auto& k) {
             const lv_area_t a{8, 8, 55, 55};
             // The corner pixel (8, 8) is about 14 pixels from the corner's arc centre near (18,
             // 18), more than the radius of 10, so it is cut. Everything outside the box is cut
             // too, as (4, 32) shows; the inverted row expects the exact opposite at the same
             // probes.
             lv_draw_mask_radius_init(&radius, &a, 10, false);
             add(k, &radius);
         },
         {{32, 32, 0}, {8, 8, 255}, {4, 32, 255}}},
        {"inverted radius",
         [&](auto& k) {
             const lv_area_t a{8, 8, 55, 55};
             lv_draw_mask_radius_init(&radius, &a, 10, true);
             add(k, &radius);
         },
         {{32, 32, 255}, {8, 8, 0}, {4, 32, 0}}},
        {"two masks multiply",
         [&](auto& k) {
             const lv_area_t a{0, 0, 63, 63};
             // Equal opacities at both ends make a constant fade. Two of 128 multiply to 128 * 128
             // / 255, about 64, so black over white reads 255 - 64 = 191.
             lv_draw_mask_fade_init(&fade, &a, 128, 0, 128, 63);
             lv_draw_mask_fade_init(&fade2, &a, 128, 0, 128, 63);
             add(k, &fade);
             add(k, &fade2);
         },
         {{32, 32, 255 - 64}}},
    };
    rect(nullptr, 0, 0, 64, 64, 0x000000);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<std::shared_ptr<void>> keep;
        r.install(keep);
        const Frame f = frame();
        // The slots are emptied here, before keep releases the blocks at the end of the iteration;
        // the other way round, a slot would point at a released block. All slots are walked
        // because install does not report the ids it was given.
        for (int16_t i = 0; i < _LV_MASK_MAX_NUM; ++i) lv_draw_mask_remove_id(i);
        for (const Probe& p : r.probes) EXPECT_NEAR(grey(f, p.x, p.y), p.value, 3) << p.x << "," << p.y;
    }
    EXPECT_EQ(lv_draw_mask_get_cnt(), 0);
}

// Wide enough to hold the fade's right edge at column 120 and a probe just past it.
class WideMask : public MaskDraw {
protected:
    WideMask() : MaskDraw(160, 100) {}
};

TEST_F(WideMask, InclusiveAreasReadExactlyTheirBytes) {
    rect(nullptr, 0, 0, 160, 100, 0x000000);
    // A fade area from (20, 40) to (120, 90): columns 20 to 120 change.
    lv_draw_mask_fade_param_t fade;
    const lv_area_t fa{20, 40, 120, 90};
    // Opacity 0 at both ends removes the rectangle on the rows from 40 to 90, so at y 60 the
    // result depends on the column alone. Outside its columns a fade changes nothing, whereas a
    // map also masks what lies outside its area.
    lv_draw_mask_fade_init(&fade, &fa, 0, 40, 0, 90);
    const int16_t id = lv_draw_mask_add(&fade, nullptr);
    Frame f = frame();
    // Removed before the map is installed, since installed masks multiply and the fade would spoil
    // the next frame.
    lv_draw_mask_remove_id(id);
    EXPECT_EQ(f.rgb(19, 60), 0u);
    EXPECT_EQ(f.rgb(20, 60), kWhite);
    EXPECT_EQ(f.rgb(120, 60), kWhite);
    EXPECT_EQ(f.rgb(121, 60), 0u);

    // A 3 x 2 map area names inclusive corners: 4 x 3 bytes, the last one
    // deciding the pixel at its bottom-right corner. The buffer holds
    // exactly those bytes (the address sanitizer sees a read past them).
    auto bytes = std::make_unique<uint8_t[]>(12);
    std::memset(bytes.get(), 0, 12);
    // Byte 11 is row 2, column 3 of the 4-wide map: (32 - 30) * 4 + (33 - 30). Its left neighbour
    // (32, 32) reads byte 10, which is 0, so a row width taken as 3 would show up in the probes.
    bytes[11] = 255;
    lv_draw_mask_map_param_t map;
    const lv_area_t ma{30, 30, 33, 32};
    lv_draw_mask_map_init(&map, &ma, bytes.get());
    const int16_t mid = lv_draw_mask_add(&map, nullptr);
    f = frame();
    lv_draw_mask_remove_id(mid);
    EXPECT_EQ(f.rgb(33, 32), 0u);
    EXPECT_EQ(f.rgb(32, 32), kWhite);
    EXPECT_EQ(f.rgb(30, 30), kWhite);
}

TEST_F(MaskDraw, TheSeventeenthMaskIsRefusedAndChangesNothing) {
    rect(nullptr, 0, 0, 64, 64, 0x000000);
    // Sized once and not grown afterwards, because the slots keep pointers to the elements.
    std::vector<lv_draw_mask_fade_param_t> fades(17);
    const lv_area_t all{0, 0, 63, 63};
    for (int i = 0; i < 16; ++i) {
        // A constant 255 keeps every pixel, so sixteen of them leave the rectangle fully black.
        // The ids are expected in order, 0 to 15.
        lv_draw_mask_fade_init(&fades[i], &all, 255, 0, 255, 63);
        EXPECT_EQ(lv_draw_mask_add(&fades[i], nullptr), i);
    }
    const Frame with16 = frame();
    const lv_area_t left{0, 0, 31, 63};
    // This one would wipe the left half to white if it were installed, so an unchanged frame
    // proves the refusal. The last check makes sure that half was black to begin with.
    lv_draw_mask_fade_init(&fades[16], &left, 0, 0, 0, 63);
    EXPECT_EQ(lv_draw_mask_add(&fades[16], nullptr), LV_MASK_ID_INV);
    EXPECT_EQ(frame().px, with16.px);
    EXPECT_EQ(with16.rgb(10, 10), 0u);
}

TEST_F(MaskDraw, AMaskLeftInstalledIsWarnedOncePerRefresh) {
    rect(nullptr, 0, 0, 64, 64, 0x000000);
    lv_draw_mask_fade_param_t fade;
    const lv_area_t all{0, 0, 63, 63};
    lv_draw_mask_fade_init(&fade, &all, 128, 0, 128, 63);
    lv_draw_mask_add(&fade, nullptr);
    // Clears messages from the set-up, so the count covers just the one refresh that follows.
    kit().clearLog();
    frame();
    EXPECT_EQ(kit().warnings(), 1u);
}

// Only the first of two images drawn in one refresh is masked by a handler
// that installs at DRAW_MAIN_BEGIN and removes and forgets at DRAW_MAIN_END.
struct OnceMask {
    // State shared by both images' handlers. The id is LV_MASK_ID_INV while no mask is installed,
    // and used turns true once the first mask has been removed.
    lv_draw_mask_radius_param_t param;
    int16_t id = LV_MASK_ID_INV;
    bool used = false;
};
// Runs before each image's main drawing and installs the mask only while the store is unused. The
// radius of 100 exceeds half of the 20-pixel side and is held to that half, so the image is cut to
// a circle: its corner goes and its centre stays.
void onceBegin(lv_event_t* e) {
    auto* m = static_cast<OnceMask*>(lv_event_get_user_data(e));
    if (m->used) return;
    lv_obj_t* o = lv_event_get_target(e);
    lv_area_t a;
    lv_obj_get_coords(o, &a);
    lv_draw_mask_radius_init(&m->param, &a, 100, false);
    m->id = lv_draw_mask_add(&m->param, nullptr);
}
// Removing the mask returns its parameter block, which is then released. Resetting the id matters
// for the second image: its begin handler installs nothing, and this one must then return early
// instead of removing a slot it does not own.
void onceEnd(lv_event_t* e) {
    auto* m = static_cast<OnceMask*>(lv_event_get_user_data(e));
    if (m->id == LV_MASK_ID_INV) return;
    lv_draw_mask_free_param(lv_draw_mask_remove_id(m->id));
    m->id = LV_MASK_ID_INV;
    m->used = true;
}

TEST_F(MaskDraw, OnlyTheFirstImageOfARefreshIsMasked) {
    std::vector<uint32_t> px(20 * 20, 0xFF000000u);
    // The descriptor only points at the pixels, so px has to stay alive until the frame is drawn.
    // Each pixel is four bytes, opaque black.
    lv_img_dsc_t d{{LV_IMG_CF_TRUE_COLOR_ALPHA, 0, 0, 20, 20}, 20 * 20 * 4, reinterpret_cast<const uint8_t*>(px.data())};
    OnceMask store;
    lv_obj_t* a = lv_img_create(lv_scr_act());
    lv_img_set_src(a, &d);
    lv_obj_set_pos(a, 4, 4);
    // Created second and therefore drawn second, as siblings are drawn in creation order; the
    // first image uses up the store.
    lv_obj_t* b = lv_img_create(lv_scr_act());
    lv_img_set_src(b, &d);
    lv_obj_set_pos(b, 34, 34);
    for (lv_obj_t* o : {a, b}) {
        lv_obj_add_event_cb(o, onceBegin, LV_EVENT_DRAW_MAIN_BEGIN, &store);
        lv_obj_add_event_cb(o, onceEnd, LV_EVENT_DRAW_MAIN_END, &store);
    }
    const Frame f = frame();
    EXPECT_EQ(f.rgb(4, 4), kWhite) << "the first image's corner is masked";
    EXPECT_EQ(f.rgb(14, 14), 0u);
    EXPECT_EQ(f.rgb(34, 34), 0u) << "the second is not";
    EXPECT_EQ(lv_draw_mask_get_cnt(), 0);
}

// The fade under a line segment, as a draw handler of a test object: a
// line mask keeping the bottom, a fade from 255 down to 0, a rectangle in
// the line colour at opacity 51.
void fadeUnderSegment(lv_event_t* e) {
    lv_obj_t* o = lv_event_get_target(e);
    lv_draw_ctx_t* ctx = lv_event_get_draw_ctx(e);
    lv_area_t c;
    lv_obj_get_coords(o, &c);
    const lv_point_t p1{c.x1 + 4, c.y1 + 20}, p2{c.x1 + 44, c.y1 + 10};
    auto* line = static_cast<lv_draw_mask_line_param_t*>(lv_mem_alloc(sizeof(lv_draw_mask_line_param_t)));
    lv_draw_mask_line_points_init(line, p1.x, p1.y, p2.x, p2.y, LV_DRAW_MASK_LINE_SIDE_BOTTOM);
    const int16_t lineId = lv_draw_mask_add(line, nullptr);
    auto* fade = static_cast<lv_draw_mask_fade_param_t*>(lv_mem_alloc(sizeof(lv_draw_mask_fade_param_t)));
    const lv_coord_t h = c.y2 - c.y1 + 1;
    // For a 64-pixel-high object at y 0 the fade starts at 64 / 8 = 8 with full opacity and
    // reaches zero on the last row, 63.
    lv_draw_mask_fade_init(fade, &c, LV_OPA_COVER, c.y1 + h / 8, LV_OPA_TRANSP, c.y2);
    const int16_t fadeId = lv_draw_mask_add(fade, nullptr);
    lv_draw_rect_dsc_t d;
    lv_draw_rect_dsc_init(&d);
    d.bg_opa = 51;
    d.bg_color = lv_color_hex(0x0000FF);
    // Spans from the higher of the two points down to the object's bottom; the line mask then cuts
    // off the part above the segment. The end column p2.x is left out, here giving x 4 to 43, and
    // std::max keeps at least one column if both points share an x.
    const lv_area_t a{p1.x, std::min(p1.y, p2.y), std::max<lv_coord_t>(p2.x - 1, p1.x), c.y2};
    lv_draw_rect(ctx, &d, &a);
    // Each mask leaves its slot before its block is released. lv_draw_mask_free_param does not
    // give back the block itself, hence the lv_mem_free calls for the two allocations.
    lv_draw_mask_free_param(lv_draw_mask_remove_id(lineId));
    lv_draw_mask_free_param(lv_draw_mask_remove_id(fadeId));
    lv_mem_free(line);
    lv_mem_free(fade);
}

TEST_F(MaskDraw, TheFadeUnderALineSegment) {
    lv_obj_t* o = rect(nullptr, 0, 0, 64, 64, kWhite);
    lv_obj_add_event_cb(o, fadeUnderSegment, LV_EVENT_DRAW_MAIN_END, nullptr);
    const uint8_t before = lv_draw_mask_get_cnt();
    const Frame f = frame();
    EXPECT_EQ(lv_draw_mask_get_cnt(), before);
    // The segment runs from (4, 20) to (44, 10): at x 24 it is at y 15.
    EXPECT_EQ(f.rgb(24, 12), kWhite) << "above the line";
    // Just below it: 51/255 of the colour, under the fade from 255 at y 8
    // to 0 at y 63.
    const uint32_t just = f.rgb(24, 18);
    // Worked through in whole numbers: 255 - 255 * 10 / 55 = 209, and 51 * 209 / 255 = 41, so the
    // red channel should be near 214. Blue stays at 255 because both the white ground and the fill
    // have it in full.
    const int fadeAt18 = 255 - 255 * (18 - 8) / (63 - 8);
    EXPECT_NEAR(static_cast<int>(just >> 16), 255 - 51 * fadeAt18 / 255, 3) << std::hex << just;
    EXPECT_EQ(just & 0xFF, 0xFFu);
    EXPECT_EQ(f.rgb(24, 63), kWhite) << "nothing near the bottom";
}

// ------------------------------------------------------------------ lines

TEST_F(MaskDraw, LineObjects) {
    // A line object keeps a pointer to its points and is deleted only by the next clean or at
    // tear-down, so the arrays are static to outlast their blocks.
    static const lv_point_t flatPts[] = {{0, 10}, {50, 10}};
    // Deletes the previous block's line first, so each frame shows one line only and no style
    // carries over.
    auto line = [](const lv_point_t* pts, uint16_t n) {
        lv_obj_clean(lv_scr_act());
        lv_obj_t* l = lv_line_create(lv_scr_act());
        lv_line_set_points(l, pts, n);
        lv_obj_set_pos(l, 4, 4);
        lv_obj_set_style_line_color(l, lv_color_hex(0x000000), 0);
        return l;
    };
    {
        SCOPED_TRACE("width 5, fixed size");
        lv_obj_t* l = line(flatPts, 2);
        lv_obj_set_size(l, 60, 20);
        lv_obj_set_style_line_width(l, 5, 0);
        const Frame f = frame();
        // Width 5 centred on y 10 covers rows 8 to 12 of the object, which sits at y 4.
        for (lv_coord_t y = 4 + 8; y <= 4 + 12; ++y) EXPECT_EQ(f.rgb(4 + 25, y), 0u) << y;
        EXPECT_EQ(f.rgb(4 + 25, 4 + 7), kWhite);
        EXPECT_EQ(f.rgb(4 + 25, 4 + 13), kWhite);
        lv_obj_update_layout(l);
        EXPECT_EQ(lv_obj_get_width(l), 60);
        EXPECT_EQ(lv_obj_get_height(l), 20);
    }
    {
        SCOPED_TRACE("dashes 4 / 2");
        lv_obj_t* l = line(flatPts, 2);
        lv_obj_set_style_line_width(l, 1, 0);
        lv_obj_set_style_line_dash_width(l, 4, 0);
        lv_obj_set_style_line_dash_gap(l, 2, 0);
        const Frame f = frame();
        // Dash and gap repeat every 6 pixels, so each pixel must match the one 6 further on. The
        // loop stops where x + 6 would pass the line's end at 54.
        for (lv_coord_t x = 4; x < 4 + 44; ++x) EXPECT_EQ(f.rgb(x, 14), f.rgb(x + 6, 14)) << x;
        int ink = 0;
        // Counts over one full period, so the result does not depend on where the first dash
        // starts.
        for (lv_coord_t x = 4; x < 10; ++x) ink += f.rgb(x, 14) == 0;
        EXPECT_EQ(ink, 4);
    }
    {
        SCOPED_TRACE("rounded ends reach half the width past the points");
        lv_obj_t* l = line(flatPts, 2);
        lv_obj_set_size(l, 60, 24);
        lv_obj_set_style_line_width(l, 6, 0);
        lv_obj_set_style_line_rounded(l, true, 0);
        lv_obj_set_style_pad_left(l, 0, 0);
        // Moves the line right to leave room for the start cap. The cap reaches about 3 pixels
        // past x 8, outside the object's own area, and must still be drawn.
        lv_obj_set_x(l, 8);
        const Frame f = frame();
        EXPECT_NE(f.rgb(8 + 50 + 2, 14), kWhite);
        EXPECT_EQ(f.rgb(8 + 50 + 5, 14), kWhite);
        EXPECT_NE(f.rgb(8 - 2, 14), kWhite) << "past the start too";
    }
    {
        SCOPED_TRACE("y-invert: (0, 0) at the bottom edge");
        static const lv_point_t pts[] = {{0, 0}, {40, 0}};
        lv_obj_t* l = line(pts, 2);
        lv_obj_set_size(l, 50, 20);
        lv_obj_set_style_line_width(l, 2, 0);
        // The flip is measured from the object's height: with 20 rows starting at y 4, a point at
        // y 0 lands at the bottom edge near row 23.
        lv_line_set_y_invert(l, true);
        const Frame f = frame();
        EXPECT_NE(f.rgb(20, 4 + 19), kWhite);
        EXPECT_EQ(f.rgb(20, 4), kWhite);
        EXPECT_EQ(f.rgb(20, 4 + 15), kWhite);
    }
    {
        SCOPED_TRACE("a polyline at 128 has no darker joint");
        static const lv_point_t pts[] = {{0, 20}, {20, 20}, {20, 40}};
        lv_obj_t* l = line(pts, 3);
        lv_obj_set_style_line_width(l, 4, 0);
        lv_obj_set_style_line_opa(l, 128, 0);
        const Frame f = frame();
        const uint32_t plain = f.rgb(4 + 10, 4 + 20);
        // Black at 128 over white leaves 127. Were the two segments blended one after the other,
        // the joint would be covered twice and read about 63.
        EXPECT_NEAR(static_cast<int>(plain & 0xFF), 127, 2);
        EXPECT_EQ(f.rgb(4 + 20, 4 + 20), plain) << "the joint";
    }
}

// ------------------------------------------------------------------ arcs and polygons

// Draws with the internal primitives from a draw handler.
struct Prim {
    std::function<void(lv_draw_ctx_t*)> draw;
};
// Looks the function up through the pointer at each draw, so a test can swap it between frames
// without registering again. It must be set before the first refresh, since calling an empty
// std::function throws.
void primDraw(lv_event_t* e) {
    static_cast<Prim*>(lv_event_get_user_data(e))->draw(lv_event_get_draw_ctx(e));
}

TEST_F(MaskDraw, ArcsAndPolygons) {
    lv_obj_t* host = rect(nullptr, 0, 0, 64, 64, kWhite);
    Prim prim;
    lv_obj_add_event_cb(host, primDraw, LV_EVENT_DRAW_MAIN_END, &prim);
    lv_draw_arc_dsc_t arc;
    lv_draw_arc_dsc_init(&arc);
    arc.width = 10;
    auto drawn = [&](std::function<void(lv_draw_ctx_t*)> d) {
        prim.draw = std::move(d);
        return frame();
    };
    // The width is taken inwards from the radius, so the ring covers distances 20 to 30 from the
    // centre; 27 is inside it and the centre stays empty.
    Frame f = drawn([&](lv_draw_ctx_t* c) { zel::lv::draw::drawArc(c, &arc, {32, 32}, 30, 0, 360); });
    EXPECT_EQ(f.rgb(32 + 27, 32), 0u) << "a full ring";
    EXPECT_EQ(f.rgb(32, 32 - 27), 0u);
    EXPECT_EQ(f.rgb(32, 32), kWhite);
    f = drawn([&](lv_draw_ctx_t* c) { zel::lv::draw::drawArc(c, &arc, {32, 32}, 30, 90, 90); });
    EXPECT_EQ(f.rgb(32, 32 + 27), kWhite) << "equal angles: nothing";
    arc.rounded = 1;
    // The end is smaller than the start, so the arc runs clockwise past 360: 270 degrees over the
    // top, leaving the gap at the bottom.
    f = drawn([&](lv_draw_ctx_t* c) { zel::lv::draw::drawArc(c, &arc, {32, 32}, 30, 135, 45); });
    expectGolden(f, "arc_135_45_rounded");
    EXPECT_EQ(f.rgb(32, 32 - 27), 0u) << "through 270";
    EXPECT_EQ(f.rgb(32, 32 + 27), kWhite) << "not through 90";
    arc.rounded = 0;
    arc.width = 40;
    f = drawn([&](lv_draw_ctx_t* c) { zel::lv::draw::drawArc(c, &arc, {32, 32}, 20, 0, 90); });
    EXPECT_EQ(f.rgb(34, 34), 0u) << "a width above the radius fills the sector";
    EXPECT_EQ(f.rgb(28, 28), kWhite);

    lv_draw_rect_dsc_t poly;
    lv_draw_rect_dsc_init(&poly);
    poly.bg_color = lv_color_hex(0x000000);
    const lv_point_t tri[] = {{10, 10}, {50, 10}, {30, 50}};
    f = drawn([&](lv_draw_ctx_t* c) { zel::lv::draw::drawPolygon(c, &poly, tri, 3); });
    expectGolden(f, "polygon_triangle");
    EXPECT_EQ(f.rgb(30, 20), 0u);
    EXPECT_EQ(f.rgb(10, 40), kWhite);
    // Two points enclose no area, so the whole frame is checked for white.
    f = drawn([&](lv_draw_ctx_t* c) { zel::lv::draw::drawPolygon(c, &poly, tri, 2); });
    for (uint32_t p : f.px) ASSERT_EQ(p & 0xFFFFFFu, kWhite) << "two points: nothing";
    poly.bg_grad.dir = LV_GRAD_DIR_VER;
    poly.bg_grad.stops[0].color = lv_color_hex(0xFF0000);
    poly.bg_grad.stops[1].color = lv_color_hex(0x0000FF);
    const lv_point_t penta[] = {{32, 4}, {60, 24}, {50, 58}, {14, 58}, {4, 24}};
    f = drawn([&](lv_draw_ctx_t* c) { zel::lv::draw::drawPolygon(c, &poly, penta, 5); });
    expectGolden(f, "polygon_gradient_pentagon");
    // Compares the red channel alone, near the top and near the bottom of the shape, which spans y
    // 4 to 58.
    EXPECT_GT(f.rgb(32, 10) >> 16, f.rgb(32, 55) >> 16) << "red at the top";
}

// The black child has square corners and covers the whole parent, so the pixel (4, 4) shows
// whether the parent's radius also clips its children. White there means that neither the child
// nor the green parent was painted.
TEST_F(MaskDraw, ClipCornerKeepsChildrenInsideTheRoundedBox) {
    lv_obj_t* parent = rect(nullptr, 4, 4, 40, 40, 0x00FF00);
    lv_obj_set_style_radius(parent, 10, 0);
    lv_obj_set_style_clip_corner(parent, true, 0);
    rect(parent, 0, 0, 40, 40, 0x000000);
    Frame f = frame();
    EXPECT_EQ(f.rgb(4, 4), kWhite);
    EXPECT_EQ(f.rgb(24, 24), 0u);
    lv_obj_set_style_clip_corner(parent, false, 0);
    f = frame();
    EXPECT_EQ(f.rgb(4, 4), 0u) << "without it the child covers the corner";
}

}  // namespace
