// Test kit of the graphics layer: a started library with a headless display
// and a fake tick, a fake pointer and keypad, and an event recorder. Time
// moves only through advance(); nothing sleeps.
//
// A click test:
//
//   class ButtonClick : public zel::lvkit::LvKitTest {};
//
//   TEST_F(ButtonClick, ClickSequence) {
//       lv_obj_t* b = lv_obj_create(lv_scr_act());
//       lv_obj_set_pos(b, 10, 10);
//       lv_obj_set_size(b, 100, 40);
//       zel::lvkit::Recorder rec;
//       rec.attach(b);
//       pointer().click(50, 30);
//       // A click-focusable object is focused by the press.
//       EXPECT_EQ(rec.codes(), (std::vector<lv_event_code_t>{LV_EVENT_PRESSED, LV_EVENT_FOCUSED,
//                                LV_EVENT_PRESSING, LV_EVENT_RELEASED, LV_EVENT_SHORT_CLICKED,
//                                LV_EVENT_CLICKED}));
//   }
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lvgl.h"
#include "zel_lvgl_ext.h"

namespace zel::lvkit {

// How often the layer reads each input device (ms).
constexpr uint32_t kReadPeriod = LV_INDEV_DEF_READ_PERIOD;

// The fake tick every harness installs.
uint32_t now();

struct LogLine {
    int level;
    std::string func;
    std::string text;
};

class Harness;

// A pointer device fed by the test. Each call runs one reading (it moves the
// tick by one read period).
class FakePointer {
public:
    explicit FakePointer(Harness& h);
    ~FakePointer();
    FakePointer(const FakePointer&) = delete;
    FakePointer& operator=(const FakePointer&) = delete;

    void press(lv_coord_t x, lv_coord_t y);
    void move(lv_coord_t x, lv_coord_t y);
    void release();
    void click(lv_coord_t x, lv_coord_t y);
    // Holds for `hold_ms` (default: past the long-press time), then releases.
    void long_press(lv_coord_t x, lv_coord_t y, uint32_t hold_ms = 450);
    // Presses at `from`, moves in `steps` equal steps to `to`, releases.
    void drag(lv_point_t from, lv_point_t to, int steps);
    lv_indev_t* indev() const { return indev_; }
    lv_indev_drv_t& driver() { return drv_; }

private:
    static void read(lv_indev_drv_t* drv, lv_indev_data_t* data);
    Harness& h_;
    lv_indev_drv_t drv_{};
    lv_indev_t* indev_ = nullptr;
    lv_point_t point_{0, 0};
    bool pressed_ = false;
};

// A keypad device fed by the test, bound to a group.
class FakeKeypad {
public:
    FakeKeypad(Harness& h, lv_group_t* group);
    ~FakeKeypad();
    FakeKeypad(const FakeKeypad&) = delete;
    FakeKeypad& operator=(const FakeKeypad&) = delete;

    // Press and release of `k`, one reading each.
    void key(uint32_t k);
    void press(uint32_t k);
    void release();
    lv_indev_t* indev() const { return indev_; }

private:
    static void read(lv_indev_drv_t* drv, lv_indev_data_t* data);
    Harness& h_;
    lv_indev_drv_t drv_{};
    lv_indev_t* indev_ = nullptr;
    uint32_t key_ = 0;
    bool pressed_ = false;
};

// lv_init, an optional headless display, the fake tick and log capture;
// lv_deinit when destroyed. One harness at a time.
class Harness {
public:
    // w or h 0: no display (a simulated board makes its own).
    Harness(lv_coord_t w, lv_coord_t h);
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Moves the tick in steps of at most one read period, running
    // lv_timer_handler after each step, then the after-pass hook.
    void advance(uint32_t ms);
    // What an application's main loop does after each pass of the layer
    // (null: nothing).
    void setAfterPass(std::function<void()> hook) { afterPass_ = std::move(hook); }
    // The fake pointer and keypad, made on first use (keypad: bound to
    // `group`, NULL = the default group).
    FakePointer& pointer();
    FakeKeypad& keypad(lv_group_t* group = nullptr);
    // Deletes the fake devices now (before an lv_deinit made elsewhere).
    void dropDevices();

    lv_disp_t* disp() const { return disp_; }
    const std::vector<LogLine>& log() const;
    size_t warnings() const;
    void clearLog();

private:
    lv_disp_t* disp_ = nullptr;
    std::function<void()> afterPass_;
    std::unique_ptr<FakePointer> pointer_;
    std::unique_ptr<FakeKeypad> keypad_;
};

// One recorded event.
struct Event {
    lv_obj_t* obj;  // the target
    lv_event_code_t code;
    void* param;
    uint32_t tick;
    bool operator==(const Event& o) const { return obj == o.obj && code == o.code && param == o.param; }
};
std::ostream& operator<<(std::ostream& os, const Event& e);

// Records the events of the objects it is attached to. By default only the
// input codes (pressed .. released, key, focused, defocused, value changed,
// cancel); pass codes to record others.
class Recorder {
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void attach(lv_obj_t* obj);
    void setCodes(std::set<lv_event_code_t> codes) { codes_ = std::move(codes); }
    const std::vector<Event>& events() const { return events_; }
    std::vector<lv_event_code_t> codes() const;
    std::vector<lv_event_code_t> codesOf(const lv_obj_t* obj) const;
    size_t count(lv_event_code_t code) const;
    void clear() { events_.clear(); }

private:
    static void onEvent(lv_event_t* e);
    uintptr_t id_;
    std::set<lv_event_code_t> codes_;
    std::vector<Event> events_;
};

// Drags the slider's knob from its value to `value` (one reading per step)
// and releases.
void dragSliderTo(FakePointer& pointer, lv_obj_t* slider, int32_t value, int steps = 4);
// Presses the arc's ring at its value's angle and drags along the ring to
// `angle` (degrees in the arc's own frame: 0 at the right, clockwise, before
// the arc's `rotation`) in steps of at most 10 degrees, one reading each;
// then releases.
void dragArcTo(FakePointer& pointer, lv_obj_t* arc, int angle, int rotation = 0);

// The screen point in the middle of the table's cell (row, col), the
// layout brought up to date first.
lv_point_t table_cell_centre(lv_obj_t* table, uint16_t row, uint16_t col);
// Clicks the roller's row `index` (counted among its options) when it is
// within the visible rows, as a user picking it.
void pickRollerRow(FakePointer& pointer, lv_obj_t* roller, uint16_t index);
// Opens the dropdown by clicking its box, then clicks option `index` in
// its list (which must show it).
void pickDropdownOption(FakePointer& pointer, lv_obj_t* dropdown, uint16_t index);
// Clicks the button-matrix button whose text is `text`; false when none has
// it.
bool clickBtnmatrixText(FakePointer& pointer, lv_obj_t* btnm, const char* text);
// Clicks the key of the default input method showing `text`: the key area
// first, then the candidate area while shown. False when the input method
// is hidden or shows no such key.
bool ime_tap(FakePointer& pointer, const char* text);

// A copy of what a headless display shows: w x h words 0xFFRRGGBB.
struct Frame {
    lv_coord_t w = 0;
    lv_coord_t h = 0;
    std::vector<uint32_t> px;
    uint32_t at(lv_coord_t x, lv_coord_t y) const { return px[static_cast<size_t>(y) * w + x]; }
    // The RGB of a pixel (alpha dropped), 0xRRGGBB.
    uint32_t rgb(lv_coord_t x, lv_coord_t y) const { return at(x, y) & 0xFFFFFFu; }
    // True when every pixel of the area (inclusive) has colour rgb.
    bool all(const lv_area_t& a, uint32_t rgb) const;
    // How many pixels of the area (inclusive) `pick` takes.
    int count(const lv_area_t& a, bool (*pick)(uint32_t)) const;
};
// The headless display's frame (NULL: the default display) after
// lv_refr_now.
Frame refreshAndGrab(lv_disp_t* disp = nullptr);
Frame grab(lv_disp_t* disp = nullptr);
// Largest per-channel difference between two colours.
int channelDiff(uint32_t a, uint32_t b);
// Whether a pixel is ink: red, green and blue of 0x..RRGGBB all below
// 0x80 (alpha ignored).
bool dark(uint32_t c);
// Whether a pixel is a strong red: red above 0x90, green and blue below
// 0x60 (alpha ignored).
bool red(uint32_t c);

// Compares a frame with tests/platform/lvgl/golden/<name>.png, every
// channel within `tolerance`. On a difference the frame and a picture of
// the differing pixels are left in <build>/golden-out. With
// ZEL_UPDATE_GOLDENS=1 in the environment the golden is written instead.
void expectGolden(const Frame& frame, const std::string& name, int tolerance = 3);
// Reads a PNG written by save_png (or any RGBA PNG) into a frame; empty on
// failure.
Frame readPng(const std::string& path);

// gtest fixture: a harness with a display of the given size per test.
class LvKitTest : public ::testing::Test {
protected:
    explicit LvKitTest(lv_coord_t w = 800, lv_coord_t h = 480) : w_(w), h_(h) {}
    void SetUp() override { kit_ = std::make_unique<Harness>(w_, h_); }
    void TearDown() override { kit_.reset(); }

    Harness& kit() { return *kit_; }
    void advance(uint32_t ms) { kit_->advance(ms); }
    FakePointer& pointer() { return kit_->pointer(); }
    FakeKeypad& keypad(lv_group_t* group = nullptr) { return kit_->keypad(group); }
    // A w x h object at (x, y) on `parent` (NULL: the active screen).
    static lv_obj_t* box(lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w, lv_coord_t h);

private:
    lv_coord_t w_;
    lv_coord_t h_;
    std::unique_ptr<Harness> kit_;
};

}  // namespace zel::lvkit
