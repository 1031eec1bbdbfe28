/*
 * Runs the graphics library on a hand-moved clock and feeds it made-up input, so a test can act
 * and then look at events, log lines or pixels. The fake devices only store a point or key and a
 * pressed state; the library collects these through the read callbacks while Harness::advance
 * moves the tick and runs the timer handler. The widget helpers turn a widget's geometry into
 * screen points and send them through the same pointer. Tick, log and recorder registry are
 * file-wide state, because the library's callbacks are plain functions. Frames are copied out as
 * 32-bit words and compared pixel by pixel with stored PNGs.
 */
#include "LvTestKit.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <map>
#include <ostream>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace zel::lvkit {

namespace {

uint32_t g_tick = 0;
uint32_t fakeTick() { return g_tick; }

// Outlives the harness that filled it: the next Harness constructor or clearLog() empties it.
std::vector<LogLine> g_log;
void captureLog(int8_t level, const char*, uint32_t, const char* func, const char* text) {
    g_log.push_back({level, func ? func : "", text ? text : ""});
}

// Recorders by id: a callback left on an object after its recorder is gone
// finds no entry instead of a dangling pointer.
std::map<uintptr_t, Recorder*> g_recorders;
// Ids count upwards and are not handed out again, so a callback left over from an old recorder
// cannot reach a newer one.
uintptr_t g_nextRecorderId = 1;

// Still registered? (A device deleted by lv_deinit elsewhere is not.)
bool registered(const lv_indev_t* i) {
    // The list is searched by address and `i` is not dereferenced, so it may be null or already
    // deleted. After lv_deinit there is no list to walk, hence the check first.
    if (!lv_is_initialized()) return false;
    for (lv_indev_t* d = lv_indev_get_next(nullptr); d != nullptr; d = lv_indev_get_next(d))
        if (d == i) return true;
    return false;
}

}  // namespace

uint32_t now() { return g_tick; }

// ------------------------------------------------------------------ pointer

FakePointer::FakePointer(Harness& h) : h_(h) {
    // The library keeps a pointer to drv_, not a copy, so this object must stay in place for as
    // long as the device is registered.
    lv_indev_drv_init(&drv_);
    drv_.type = LV_INDEV_TYPE_POINTER;
    drv_.read_cb = read;
    drv_.user_data = this;
    indev_ = lv_indev_drv_register(&drv_);
}

FakePointer::~FakePointer() {
    if (registered(indev_)) lv_indev_delete(indev_);
}

void FakePointer::read(lv_indev_drv_t* drv, lv_indev_data_t* data) {
    auto* self = static_cast<FakePointer*>(drv->user_data);
    data->point = self->point_;
    data->state = self->pressed_ ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
}

void FakePointer::press(lv_coord_t x, lv_coord_t y) {
    // State is set before time moves, because the reading happens inside advance(); the other way
    // round the library would see the old state.
    point_ = {x, y};
    pressed_ = true;
    h_.advance(kReadPeriod);
}

void FakePointer::move(lv_coord_t x, lv_coord_t y) {
    point_ = {x, y};
    h_.advance(kReadPeriod);
}

void FakePointer::release() {
    // The point is left alone, so the release is reported where the pointer last was.
    pressed_ = false;
    h_.advance(kReadPeriod);
}

void FakePointer::click(lv_coord_t x, lv_coord_t y) {
    press(x, y);
    release();
}

void FakePointer::long_press(lv_coord_t x, lv_coord_t y, uint32_t hold_ms) {
    press(x, y);
    // press() has already spent one read period, so the hold lasts that much longer than hold_ms.
    h_.advance(hold_ms);
    release();
}

void FakePointer::drag(lv_point_t from, lv_point_t to, int steps) {
    press(from.x, from.y);
    // At least one step, which also keeps the division below away from zero.
    steps = std::max(steps, 1);
    // Each point is worked out from `from`, so rounding does not add up: x from 10 to 25 in 4
    // steps gives 13, 17, 21, 25.
    for (int s = 1; s <= steps; ++s)
        move(from.x + (to.x - from.x) * s / steps, from.y + (to.y - from.y) * s / steps);
    release();
}

// ------------------------------------------------------------------ keypad

FakeKeypad::FakeKeypad(Harness& h, lv_group_t* group) : h_(h) {
    lv_indev_drv_init(&drv_);
    drv_.type = LV_INDEV_TYPE_KEYPAD;
    drv_.read_cb = read;
    drv_.user_data = this;
    indev_ = lv_indev_drv_register(&drv_);
    // Registration can yield null, for instance without a display; the destructor copes, as
    // registered(nullptr) is false.
    if (indev_ != nullptr) lv_indev_set_group(indev_, group ? group : lv_group_get_default());
}

FakeKeypad::~FakeKeypad() {
    if (registered(indev_)) lv_indev_delete(indev_);
}

void FakeKeypad::read(lv_indev_drv_t* drv, lv_indev_data_t* data) {
    auto* self = static_cast<FakeKeypad*>(drv->user_data);
    data->key = self->key_;
    data->state = self->pressed_ ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
}

void FakeKeypad::key(uint32_t k) {
    press(k);
    release();
}

void FakeKeypad::press(uint32_t k) {
    key_ = k;
    pressed_ = true;
    h_.advance(kReadPeriod);
}

void FakeKeypad::release() {
    pressed_ = false;
    h_.advance(kReadPeriod);
}

// ------------------------------------------------------------------ harness

Harness::Harness(lv_coord_t w, lv_coord_t h) {
    // Every harness starts from the same tick, so recorded times do not depend on the tests run
    // before.
    g_tick = 1000;
    g_log.clear();
    // Clock and log capture go in ahead of lv_init, so what the library logs while starting is
    // kept too.
    zel_lv_tick_set_source(fakeTick);
    lv_log_register_print_cb(captureLog);
    lv_init();
    if (w > 0 && h > 0) disp_ = zel_lv_headless_display_create(w, h);
}

Harness::~Harness() {
    // Done by hand because the members would otherwise be destroyed after this body, when the
    // library is already shut down.
    dropDevices();
    lv_deinit();
    // Unhooked only after lv_deinit, so messages from the shutdown still land in the log.
    lv_log_register_print_cb(nullptr);
    zel_lv_tick_set_source(nullptr);
}

void Harness::advance(uint32_t ms) {
    // With a read period of 30, advance(70) makes steps of 30, 30 and 10, so three passes.
    // advance(0) runs none.
    for (uint32_t done = 0; done < ms;) {
        uint32_t d = std::min(kReadPeriod, ms - done);
        g_tick += d;
        done += d;
        lv_timer_handler();
        if (afterPass_) afterPass_();
    }
}

FakePointer& Harness::pointer() {
    if (!pointer_) pointer_ = std::make_unique<FakePointer>(*this);
    return *pointer_;
}

FakeKeypad& Harness::keypad(lv_group_t* group) {
    // `group` counts only when the keypad is made; later calls return the existing one with its
    // first group until dropDevices().
    if (!keypad_) keypad_ = std::make_unique<FakeKeypad>(*this, group);
    return *keypad_;
}

void Harness::dropDevices() {
    // References handed out earlier by pointer() and keypad() dangle after this; the next call
    // makes a new device.
    pointer_.reset();
    keypad_.reset();
}

const std::vector<LogLine>& Harness::log() const { return g_log; }

size_t Harness::warnings() const {
    // Counts the warning level alone; errors are not included.
    return static_cast<size_t>(
        std::count_if(g_log.begin(), g_log.end(), [](const LogLine& l) { return l.level == LV_LOG_LEVEL_WARN; }));
}

void Harness::clearLog() { g_log.clear(); }

// ------------------------------------------------------------------ recorder

std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << "{obj " << static_cast<const void*>(e.obj) << ", code " << static_cast<int>(e.code) << ", param "
              << e.param << "}";
}

Recorder::Recorder()
    : id_(g_nextRecorderId++),
      codes_{LV_EVENT_PRESSED,   LV_EVENT_PRESSING, LV_EVENT_PRESS_LOST, LV_EVENT_SHORT_CLICKED,
             LV_EVENT_LONG_PRESSED, LV_EVENT_LONG_PRESSED_REPEAT, LV_EVENT_CLICKED, LV_EVENT_RELEASED,
             LV_EVENT_KEY,       LV_EVENT_FOCUSED,  LV_EVENT_DEFOCUSED,  LV_EVENT_VALUE_CHANGED,
             LV_EVENT_CANCEL} {
    g_recorders[id_] = this;
}

Recorder::~Recorder() { g_recorders.erase(id_); }

void Recorder::attach(lv_obj_t* obj) {
    // The user data is the id itself cast to a pointer, not an address to follow. Listening to all
    // codes and filtering in onEvent lets setCodes() work after attaching. Attaching an object
    // twice records its events twice.
    lv_obj_add_event_cb(obj, onEvent, LV_EVENT_ALL, reinterpret_cast<void*>(id_));
}

void Recorder::onEvent(lv_event_t* e) {
    auto it = g_recorders.find(reinterpret_cast<uintptr_t>(lv_event_get_user_data(e)));
    if (it == g_recorders.end()) return;
    Recorder* r = it->second;
    // Each attached object records the events aimed at it, not bubbled ones.
    if (lv_event_get_current_target(e) != lv_event_get_target(e)) return;
    if (r->codes_.count(lv_event_get_code(e)) == 0) return;
    // The target is kept as a bare address: once the object is deleted it still serves for
    // comparing, but not for use.
    r->events_.push_back({lv_event_get_target(e), lv_event_get_code(e), lv_event_get_param(e), g_tick});
}

std::vector<lv_event_code_t> Recorder::codes() const {
    std::vector<lv_event_code_t> out;
    for (const auto& e : events_) out.push_back(e.code);
    return out;
}

std::vector<lv_event_code_t> Recorder::codesOf(const lv_obj_t* obj) const {
    std::vector<lv_event_code_t> out;
    for (const auto& e : events_)
        if (e.obj == obj) out.push_back(e.code);
    return out;
}

size_t Recorder::count(lv_event_code_t code) const {
    return static_cast<size_t>(
        std::count_if(events_.begin(), events_.end(), [code](const Event& e) { return e.code == code; }));
}

// ------------------------------------------------------------------ fixture

lv_obj_t* LvKitTest::box(lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w, lv_coord_t h) {
    lv_obj_t* o = lv_obj_create(parent ? parent : lv_scr_act());
    // Position and size reach the object's coordinates at the next layout update, so advance or
    // update the layout before reading them.
    lv_obj_set_pos(o, x, y);
    lv_obj_set_size(o, w, h);
    return o;
}

}  // namespace zel::lvkit

// ------------------------------------------------------------------ value objects

namespace zel::lvkit {
namespace {

lv_point_t sliderPoint(lv_obj_t* slider, int32_t value) {
    lv_area_t c;
    lv_obj_get_coords(slider, &c);
    const int64_t min = lv_bar_get_min_value(slider), max = lv_bar_get_max_value(slider);
    // Never 0, so a slider whose minimum equals its maximum does not divide by zero.
    const int64_t range = std::max<int64_t>(max - min, 1);
    const bool hor = (c.x2 - c.x1) >= (c.y2 - c.y1);
    if (hor) {
        const lv_coord_t l = lv_obj_get_style_pad_left(slider, LV_PART_MAIN);
        const lv_coord_t r = lv_obj_get_style_pad_right(slider, LV_PART_MAIN);
        const int64_t len = (c.x2 - c.x1 + 1) - l - r;
        // Rounds up, so that a truncating division back gives the same value. For 33 of 0..100 on
        // 150 pixels: (4950 + 99) / 100 = 50, and 50 * 100 / 150 = 33, whereas pixel 49 would give
        // 32.
        const int64_t pos = ((value - min) * len + range - 1) / range;
        return {static_cast<lv_coord_t>(c.x1 + l + pos), (c.y1 + c.y2) / 2};
    }
    const lv_coord_t t = lv_obj_get_style_pad_top(slider, LV_PART_MAIN);
    const lv_coord_t b = lv_obj_get_style_pad_bottom(slider, LV_PART_MAIN);
    const int64_t len = (c.y2 - c.y1 + 1) - t - b;
    const int64_t pos = ((value - min) * len + range - 1) / range;
    // Vertical values grow upwards, so the offset is taken from the bottom edge.
    return {(c.x1 + c.x2) / 2, static_cast<lv_coord_t>(c.y2 - b - pos)};
}

lv_point_t arcPoint(lv_obj_t* arc, double angle) {
    lv_area_t c;
    lv_obj_get_coords(arc, &c);
    const lv_coord_t l = lv_obj_get_style_pad_left(arc, LV_PART_MAIN), t = lv_obj_get_style_pad_top(arc, LV_PART_MAIN);
    const lv_coord_t r = std::min(c.x2 - c.x1 + 1 - l - lv_obj_get_style_pad_right(arc, LV_PART_MAIN),
                                  c.y2 - c.y1 + 1 - t - lv_obj_get_style_pad_bottom(arc, LV_PART_MAIN)) / 2;
    // Middle of the drawn ring, half its width in from the outer edge. A 100 x 100 arc without
    // padding and with width 10 has r 50 and ring 45, so angle 0 lies at (x1 + 95, y1 + 50).
    // Screen y grows downwards, which makes growing angles run clockwise.
    const double ring = r - lv_obj_get_style_arc_width(arc, LV_PART_MAIN) / 2.0;
    const double rad = angle * 3.14159265358979323846 / 180.0;
    return {static_cast<lv_coord_t>(std::lround(c.x1 + l + r + ring * std::cos(rad))),
            static_cast<lv_coord_t>(std::lround(c.y1 + t + r + ring * std::sin(rad)))};
}

}  // namespace

void dragSliderTo(FakePointer& pointer, lv_obj_t* slider, int32_t value, int steps) {
    // Both points come from the coordinates as they stand, so the layout must be up to date before
    // the call.
    lv_point_t from = sliderPoint(slider, lv_bar_get_value(slider));
    lv_point_t to = sliderPoint(slider, value);
    pointer.drag(from, to, steps);
}

void dragArcTo(FakePointer& pointer, lv_obj_t* arc, int angle, int rot) {
    const int start = lv_arc_get_bg_angle_start(arc);
    int from = lv_arc_get_angle_end(arc);
    // In reverse mode the value's end of the indicator is its start angle.
    if (lv_arc_get_mode(arc) == LV_ARC_MODE_REVERSE) from = lv_arc_get_angle_start(arc);
    // Walk the short way inside the background, counted from its start.
    auto rel = [&](int a) { return ((a - start) % 360 + 360) % 360; };
    // With a background starting at 135, angle 45 becomes 270 and angle 135 becomes 0. Going
    // between them then passes through the whole background instead of jumping the gap.
    int cur = rel(from);
    const int target = rel(angle);
    lv_point_t p = arcPoint(arc, cur + start + rot);
    pointer.press(p.x, p.y);
    while (cur != target) {
        // The last step is shortened to land exactly on the target, which ends the loop: 25
        // degrees go as 10, 10, 5.
        cur += std::max(-10, std::min(10, target - cur));
        p = arcPoint(arc, cur + start + rot);
        pointer.move(p.x, p.y);
    }
    pointer.release();
}

lv_point_t table_cell_centre(lv_obj_t* table, uint16_t row, uint16_t col) {
    lv_obj_update_layout(table);
    lv_area_t a;
    lv_obj_get_coords(table, &a);
    const lv_coord_t border = lv_obj_get_style_border_width(table, LV_PART_MAIN);
    lv_coord_t x = a.x1 + border + lv_obj_get_style_pad_left(table, LV_PART_MAIN);
    lv_coord_t y = a.y1 + border + lv_obj_get_style_pad_top(table, LV_PART_MAIN);
    // Adds up the columns before `col`; with widths 80 and 120, column 1 has its centre at 80 + 60
    // = 140. Scrolling is not counted, so the table must be unscrolled.
    for (uint16_t c = 0; c < col; ++c) x += lv_table_get_col_width(table, c);
    for (uint16_t r = 0; r < row; ++r) y += lv_table_get_row_height(table, r);
    return {static_cast<lv_coord_t>(x + lv_table_get_col_width(table, col) / 2),
            static_cast<lv_coord_t>(y + lv_table_get_row_height(table, row) / 2)};
}

void pickRollerRow(FakePointer& pointer, lv_obj_t* roller, uint16_t index) {
    lv_area_t a;
    lv_obj_get_coords(roller, &a);
    const auto* font = static_cast<const lv_font_t*>(lv_obj_get_style_text_font(roller, LV_PART_MAIN));
    const lv_coord_t rowH = lv_font_get_line_height(font) + lv_obj_get_style_text_line_space(roller, LV_PART_MAIN);
    // Signed, because the wanted row may lie above the selected one, which sits in the middle:
    // from 3 to 1 with rows of 30 pixels clicks 60 above the centre.
    const int rows = static_cast<int>(index) - static_cast<int>(lv_roller_get_selected(roller));
    pointer.click((a.x1 + a.x2) / 2, static_cast<lv_coord_t>((a.y1 + a.y2) / 2 + rows * rowH));
}

void pickDropdownOption(FakePointer& pointer, lv_obj_t* dropdown, uint16_t index) {
    lv_area_t box;
    lv_obj_get_coords(dropdown, &box);
    lv_obj_t* list = lv_dropdown_get_list(dropdown);
    // Clicked only while the list is closed, since a click on an open dropdown closes it. The
    // list's coordinates are read afterwards, when opening has placed it.
    if (lv_obj_has_flag(list, LV_OBJ_FLAG_HIDDEN)) pointer.click((box.x1 + box.x2) / 2, (box.y1 + box.y2) / 2);
    lv_area_t la;
    lv_obj_get_coords(list, &la);
    const auto* font = static_cast<const lv_font_t*>(lv_obj_get_style_text_font(list, LV_PART_MAIN));
    const lv_coord_t rowH = lv_font_get_line_height(font) + lv_obj_get_style_text_line_space(list, LV_PART_MAIN);
    // Top of option 0, which moves up as the list is scrolled. With top 100 and rows of 20, option
    // 2 is clicked at 100 + 40 + 10 = 150.
    const lv_coord_t top = la.y1 + lv_obj_get_style_border_width(list, LV_PART_MAIN) +
                           lv_obj_get_style_pad_top(list, LV_PART_MAIN) - lv_obj_get_scroll_y(list);
    pointer.click((la.x1 + la.x2) / 2, static_cast<lv_coord_t>(top + index * rowH + rowH / 2));
}

bool clickBtnmatrixText(FakePointer& pointer, lv_obj_t* btnm, const char* text) {
    const uint16_t n = lv_btnmatrix_get_btn_count(btnm);
    for (uint16_t id = 0; id < n; ++id) {
        const char* t = lv_btnmatrix_get_btn_text(btnm, id);
        if (t == nullptr || std::strcmp(t, text) != 0) continue;
        lv_area_t a, o;
        lv_btnmatrix_get_btn_area(btnm, id, &a);
        lv_obj_get_coords(btnm, &o);
        // Button areas are relative to the matrix, so its corner is added: a matrix at x 50 with a
        // button from 10 to 29 is clicked at 69.
        pointer.click(static_cast<lv_coord_t>(o.x1 + (a.x1 + a.x2) / 2), static_cast<lv_coord_t>(o.y1 + (a.y1 + a.y2) / 2));
        return true;
    }
    return false;
}

bool ime_tap(FakePointer& pointer, const char* text) {
    lv_obj_t* ime = zel_ime_get_def();
    if (ime == nullptr || lv_obj_has_flag(ime, LV_OBJ_FLAG_HIDDEN)) return false;
    lv_obj_update_layout(ime);
    for (uint32_t i = 0; i < 2; ++i) {
        // Relies on the first two children being the button matrices to search; a missing child
        // comes back null and is passed over.
        lv_obj_t* area = lv_obj_get_child(ime, static_cast<int32_t>(i));
        if (area != nullptr && !lv_obj_has_flag(area, LV_OBJ_FLAG_HIDDEN) && clickBtnmatrixText(pointer, area, text))
            return true;
    }
    return false;
}

// ------------------------------------------------------------------ frames

bool Frame::all(const lv_area_t& a, uint32_t rgbWant) const {
    // The area must lie inside the frame, as pixels are read without a bounds check. An area with
    // no pixels counts as matching.
    for (lv_coord_t y = a.y1; y <= a.y2; ++y)
        for (lv_coord_t x = a.x1; x <= a.x2; ++x)
            if (rgb(x, y) != rgbWant) return false;
    return true;
}

int Frame::count(const lv_area_t& a, bool (*pick)(uint32_t)) const {
    int n = 0;
    for (lv_coord_t y = a.y1; y <= a.y2; ++y)
        for (lv_coord_t x = a.x1; x <= a.x2; ++x) n += pick(rgb(x, y)) ? 1 : 0;
    return n;
}

Frame grab(lv_disp_t* disp) {
    Frame f;
    if (disp == nullptr) disp = lv_disp_get_default();
    const lv_color_t* px = zel_lv_headless_display_frame(disp, &f.w, &f.h);
    // Without a frame px stays empty; check that before reading pixels.
    if (px == nullptr) return f;
    f.px.resize(static_cast<size_t>(f.w) * f.h);
    for (size_t i = 0; i < f.px.size(); ++i) f.px[i] = px[i].full;
    return f;
}

Frame refreshAndGrab(lv_disp_t* disp) {
    // Draws at once without moving the fake tick, so timers and animations get no further.
    lv_refr_now(disp);
    return grab(disp);
}

int channelDiff(uint32_t a, uint32_t b) {
    int d = 0;
    // Covers all four bytes, alpha included: 0xFF102030 against 0xFF132020 differs by 3 and 16,
    // giving 16.
    for (int s = 0; s < 32; s += 8)
        d = std::max(d, std::abs(static_cast<int>((a >> s) & 0xFFu) - static_cast<int>((b >> s) & 0xFFu)));
    return d;
}

bool dark(uint32_t c) { return ((c >> 16) & 0xFF) < 0x80 && ((c >> 8) & 0xFF) < 0x80 && (c & 0xFF) < 0x80; }

bool red(uint32_t c) { return ((c >> 16) & 0xFF) > 0x90 && ((c >> 8) & 0xFF) < 0x60 && (c & 0xFF) < 0x60; }

Frame readPng(const std::string& path) {
    Frame f;
    int w = 0, h = 0, n = 0;
    // Asking for 4 channels makes the stride below fixed, whatever the file holds; a picture
    // without alpha gets 255.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (data == nullptr) return f;
    f.w = w;
    f.h = h;
    f.px.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < f.px.size(); ++i) {
        const unsigned char* p = data + i * 4;
        // Reorders bytes R, G, B, A into the word layout of a frame: 10 20 30 FF becomes
        // 0xFF102030.
        f.px[i] = (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
    stbi_image_free(data);
    return f;
}

void expectGolden(const Frame& frame, const std::string& name, int tolerance) {
    const std::string golden = std::string(ZEL_LVKIT_GOLDEN_DIR) + "/" + name + ".png";
    const char* update = std::getenv("ZEL_UPDATE_GOLDENS");
    // Only the exact value "1" updates. Nothing is compared then, so look at the new picture
    // before keeping it.
    if (update != nullptr && std::string(update) == "1") {
        ::mkdir(ZEL_LVKIT_GOLDEN_DIR, 0777);
        EXPECT_TRUE(save_png(golden.c_str(), frame.px.data(), static_cast<uint32_t>(frame.w),
                             static_cast<uint32_t>(frame.h), false))
            << golden;
        return;
    }
    const Frame want = readPng(golden);
    // A failed ASSERT leaves only this function; the calling test goes on. The size checks must
    // precede the loop, which uses one index for both pictures.
    ASSERT_FALSE(want.px.empty()) << "no golden " << golden << " (ZEL_UPDATE_GOLDENS=1 writes it)";
    ASSERT_EQ(want.w, frame.w) << name;
    ASSERT_EQ(want.h, frame.h) << name;
    size_t bad = 0;
    int worst = 0;
    // The difference picture starts white, and pixels beyond the tolerance turn red.
    std::vector<uint32_t> diff(frame.px.size(), 0xFFFFFFFFu);
    for (size_t i = 0; i < frame.px.size(); ++i) {
        const int d = channelDiff(frame.px[i], want.px[i]);
        // Taken before the tolerance test: with tolerance 3 a difference of 3 passes and 4 counts
        // as bad.
        worst = std::max(worst, d);
        if (d > tolerance) {
            ++bad;
            diff[i] = 0xFFFF0000u;
        }
    }
    // Pictures left by an earlier failure are not removed when the comparison passes.
    if (bad == 0) return;
    const std::string out = std::string(ZEL_LVKIT_OUT_DIR);
    ::mkdir(out.c_str(), 0777);
    save_png((out + "/" + name + ".actual.png").c_str(), frame.px.data(), static_cast<uint32_t>(frame.w),
             static_cast<uint32_t>(frame.h), false);
    save_png((out + "/" + name + ".diff.png").c_str(), diff.data(), static_cast<uint32_t>(frame.w),
             static_cast<uint32_t>(frame.h), false);
    ADD_FAILURE() << name << ": " << bad << " pixels differ from the golden (worst channel difference " << worst
                  << "); see " << out;
}

}  // namespace zel::lvkit
