// test-labels: board arm
// The device start-up against the fakes: logging, the display driver and
// its framebuffer, the event-device discovery and readers, the tick.
#include <tslib.h>

#include <cstring>
#include <deque>
#include <fstream>

#include "LvTestKit.h"
#include "board/support/BoardTest.h"
#include "board/support/SpiDecoder.h"
#include "display/board_display_internal.h"
#include "display/board_launcher_internal.h"
#include "display/board_params_internal.h"
#include "input/board_input_internal.h"
#include "mi_fake.h"
#include "zel_board_input.h"
#include "zel_board_launcher.h"
#include "zel_board_panel.h"
#include "zel_envstore.h"
#include "zlog.h"

using namespace zel_board_test;

namespace {

// tslib's three calls: samples queued by the test.
struct FakeTslib {
    // When set, setup returns null, as a touch library that cannot open its device would; the call
    // is still counted.
    bool refuseSetup = false;
    int setups = 0;
    int closes = 0;
    std::deque<zel_ts_point> samples;
} g_ts;

// The returned handle is only the address of g_ts used as a non-null token; the read and close
// fakes ignore it, so it must never be used as a real tsdev.
tsdev* fakeTsSetup(const char*, int) {
    g_ts.setups++;
    return g_ts.refuseSetup ? nullptr : reinterpret_cast<tsdev*>(&g_ts);
}
// Hands out one sample per call however large nr is, and 0 once the queue is empty, so a reader
// that loops until 0 drains the queue and ends with the newest sample.
int fakeTsRead(tsdev*, zel_ts_point* s, int nr) {
    if (nr < 1 || g_ts.samples.empty()) return 0;
    *s = g_ts.samples.front();
    g_ts.samples.pop_front();
    return 1;
}
// Counts the call so that a test can tell whether shutting down released the handle.
int fakeTsClose(tsdev*) {
    g_ts.closes++;
    return 0;
}
// The members are filled by position: setup, read, close. A change to the order in zel_tslib_ops
// has to be followed here.
const zel_tslib_ops kFakeTslib = {fakeTsSetup, fakeTsRead, fakeTsClose};

// The two links differ in the bus part of the path (usb or i2c), and the discovery test expects
// the device class to follow it.
const char* kUsbLink = "../../devices/platform/soc/1f2a0000.usb/usb1/1-1/1-1:1.0/input/input2";
const char* kI2cLink = "../../devices/platform/soc/1f223000.i2c/i2c-1/1-0038/input/input1";

// A touch screen is described by BTN_TOUCH together with absolute X and Y axes. The maxima are the
// highest raw values, so a range of 4096 steps is given as 4095.
FakeKernel::EventDevice touchDevice(const char* link, int xmax, int ymax) {
    FakeKernel::EventDevice d;
    d.link = link;
    d.types = {EV_SYN, EV_KEY, EV_ABS};
    d.keys = {BTN_TOUCH};
    d.axes = {ABS_X, ABS_Y};
    d.absX.maximum = xmax;
    d.absY.maximum = ymax;
    return d;
}
// A mouse has relative motion and no absolute axes, which tells it from a touch screen on the same
// USB link.
FakeKernel::EventDevice mouseDevice() {
    FakeKernel::EventDevice d;
    d.link = kUsbLink;
    d.types = {EV_SYN, EV_KEY, EV_REL};
    d.keys = {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE};
    return d;
}

input_event ev(uint16_t type, uint16_t code, int32_t value) { return FakeKernel::event(type, code, value); }

// Fixture that puts the board's global state back to its beginning around each test, and starts
// and stops the launcher with its output captured.
class Launcher : public BoardTest {
protected:
    // The base set-up comes first because the steps after it use the fake kernel and the test's
    // own file tree. The modules keep their state in globals, so they are reset here and again in
    // TearDown.
    void SetUp() override {
        BoardTest::SetUp();
        kernel().emulateSysfs();
        // The path in use is copied before it is replaced, so that TearDown can put it back for
        // tests outside this fixture.
        char old[4096];
        zel_env_get_path(old, sizeof old);
        oldEnv_ = old;
        zel_env_set_path(full("/env.json").c_str());
        useVirtualClock();
        // g_ts outlives a single test; assigning a fresh object clears the counters, the refusal
        // flag and leftover samples before the table is installed.
        g_ts = FakeTslib{};
        zel_tslib_install(&kFakeTslib);
        zel_evdev_reset();
        zel_board_display_reset();
        zel_board_tick_reset();
        kit_ = std::make_unique<zel::lvkit::Harness>(0, 0);
        // Writes a rule that sends my_cat from DEBUG upwards to a file in the test's tree, which
        // zlogText() reads back. Tests that need another configuration overwrite or remove it
        // before start().
        zlogConf("my_cat.DEBUG \"" + full("/zel.log") + "\"\n");
    }
    // The launcher is stopped before kit_ and the modules beneath it are torn down. A test that
    // already called stop() has cleared started_, so the de-initialisation does not run twice.
    void TearDown() override {
        if (started_) stop();
        kit_.reset();
        user_spi_deinit();
        zel_evdev_reset();
        zel_board_display_reset();
        zel_board_tick_reset();
        zel_tslib_install(nullptr);
        zel_env_set_path(oldEnv_.c_str());
        BoardTest::TearDown();
    }

    // The rules are appended after the section header, so the caller supplies whole lines with
    // their own line ends.
    void zlogConf(const std::string& rules) { put("/customer/zlog.conf", "[global]\n\n[rules]\n" + rules); }
    // A log that was never created reads as empty text, so a search in it simply finds nothing.
    std::string zlogText() const { return exists("/zel.log") ? get("/zel.log") : std::string(); }

    // launcherInit with its standard output captured into printed_.
    void start(int rotation = 0) {
        zel_test::StdoutCapture out;
        launcherInit(0, 0, rotation);
        // Taking the text ends up in printed_, which holds the output of the latest start() or
        // stop() only; check it before calling the other.
        printed_ = out.take();
        started_ = true;
    }
    void stop() {
        zel_test::StdoutCapture out;
        launcherDeInit();
        printed_ = out.take();
        started_ = false;
    }

    // The pointer devices in registration order, with their readers.
    std::vector<lv_indev_t*> pointers() const {
        // The button, encoder and keypad inputs that start-up also registers are left out, so
        // index 0 is the first discovered pointer device.
        std::vector<lv_indev_t*> out;
        for (lv_indev_t* i = lv_indev_get_next(nullptr); i != nullptr; i = lv_indev_get_next(i))
            if (lv_indev_get_type(i) == LV_INDEV_TYPE_POINTER) out.push_back(i);
        return out;
    }
    // Calls the driver's read callback directly instead of waiting for the layer's timer, so one
    // call is exactly one read. The data starts zeroed, so a field the callback leaves alone reads
    // as 0.
    static lv_indev_data_t read(lv_indev_t* indev) {
        lv_indev_data_t data{};
        lv_indev_drv_t* drv = zel_lv_indev_get_driver(indev);
        drv->read_cb(drv, &data);
        return data;
    }
    // Event-device readers carry their node path in user_data. The tslib reader has none, and its
    // null is turned into an empty string so that paths can be compared as text.
    static std::string pathOf(lv_indev_t* indev) {
        const void* p = zel_lv_indev_get_driver(indev)->user_data;
        return p ? static_cast<const char*>(p) : "";
    }
    static bool hidden(lv_obj_t* o) { return lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN); }

    std::unique_ptr<zel::lvkit::Harness> kit_;
    std::string printed_;
    // True between start() and stop(); TearDown and the tests that loop over several start-ups use
    // it to decide whether a stop is due.
    bool started_ = false;
    std::string oldEnv_;
};

// Splits the fake's call log into lines. The text is a heap copy owned by the caller, hence the
// free() at the end; a last piece without a line end would be dropped.
std::vector<std::string> fakeLog() {
    char* text = mi_fake_log_text();
    std::vector<std::string> lines;
    std::string line;
    for (const char* p = text; p && *p; ++p) {
        if (*p == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += *p;
        }
    }
    free(text);
    return lines;
}

// Compares only the beginning of a line, so a test may leave out trailing arguments it does not
// care about.
bool logHas(const std::string& prefix) {
    for (const std::string& l : fakeLog())
        if (l.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

// ------------------------------------------------------------------ start-up

TEST_F(Launcher, StartUpWithoutEventNodes) {
    start();
    lv_group_t* g = get_global_group();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(lv_group_get_default(), g);
    // With no event nodes only the three fixed inputs may appear. The comparison covers their
    // order as well, so an extra pointer device would fail it.
    std::vector<lv_indev_type_t> types;
    for (lv_indev_t* i = lv_indev_get_next(nullptr); i != nullptr; i = lv_indev_get_next(i))
        types.push_back(lv_indev_get_type(i));
    EXPECT_EQ(types, (std::vector<lv_indev_type_t>{LV_INDEV_TYPE_ENCODER, LV_INDEV_TYPE_BUTTON, LV_INDEV_TYPE_KEYPAD}));
    lv_obj_t* cur = get_encoder_cursor();
    ASSERT_NE(cur, nullptr);
    EXPECT_EQ(lv_obj_get_parent(cur), lv_layer_sys());
    EXPECT_TRUE(hidden(cur));
    EXPECT_FALSE(lv_obj_has_flag(cur, LV_OBJ_FLAG_CLICKABLE));
    EXPECT_TRUE(lv_obj_has_flag(cur, 0x60000));
    EXPECT_EQ(cursor_obj, nullptr);
    EXPECT_EQ(fb_getini_sta(), 0) << "the display comes up at the first flush";
    // The system call being the last one logged shows that no display or panel call followed it
    // during start-up.
    const auto log = fakeLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "MI_SYS_Init()");

    // The encoder is bound and enabled: a posted step moves the focus.
    lv_obj_t* a = lv_obj_create(lv_scr_act());
    lv_obj_t* b = lv_obj_create(lv_scr_act());
    // The group focuses the first object added to it, so a holds the focus before the step and b
    // must hold it afterwards.
    lv_group_add_obj(g, a);
    lv_group_add_obj(g, b);
    send_encoder_key(3);
    // The virtual clock has to move on first, or the encoder's read timer would not be due when
    // the handler runs.
    clock().advanceMs(40);
    lv_timer_handler();
    EXPECT_EQ(lv_group_get_focused(g), b);

    EXPECT_EQ(lv_disp_get_hor_res(nullptr), 800);
    EXPECT_EQ(lv_disp_get_ver_res(nullptr), 480);
    // The buffer size counts pixels: 800 * 480 = 384000, and at 4 bytes each that is 1536000
    // bytes, a full screen in one buffer.
    EXPECT_EQ(zel_board_draw_buf()->size * 4u, 1536000u);
    EXPECT_NE(zel_board_draw_buf()->buf1, nullptr);
    EXPECT_EQ(zel_board_draw_buf()->buf2, nullptr);
    EXPECT_EQ(zel_board_disp_drv()->flush_cb, &fbdev_flush);

    EXPECT_NE(zlogText().find("ZEL POWERUP\n"), std::string::npos) << zlogText();
    EXPECT_TRUE(exists(std::string(FakeKernel::kPwmChip) + "/pwm0")) << "backlight set up";
    EXPECT_TRUE(exists(std::string(FakeKernel::kPwmChip) + "/pwm1")) << "beeper set up";
    EXPECT_EQ(fnt_app_default.font, nullptr) << "no font file: start-up goes on";
    EXPECT_EQ(fnt_app_default.weight, 14);
    // tslib is opened only for an I2C touch screen, and there is none here.
    EXPECT_EQ(g_ts.setups, 0);
}

TEST_F(Launcher, RotationCodes) {
    // Only the exact values 90, 180 and 270 have a code of their own; the others, 45, -90 and 360
    // among them, fall back to 0 instead of being rounded or wrapped.
    const struct {
        int degrees;
        unsigned code;
    } cases[] = {{0, 0}, {90, 1}, {180, 2}, {270, 3}, {45, 0}, {-90, 0}, {360, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        start(c.degrees);
        EXPECT_EQ(zel_board_disp_drv()->sw_rotate, 1u);
        EXPECT_EQ(zel_board_disp_drv()->rotated, c.code);
        // Odd codes are the quarter turns, where width and height change places: code 1 or 3 gives
        // a horizontal resolution of 480, code 0 or 2 keeps 800.
        EXPECT_EQ(lv_disp_get_hor_res(nullptr), c.code & 1 ? 480 : 800);
        stop();
    }
}

TEST_F(Launcher, DefaultFontFromTheCustomerFolder) {
    const std::string font = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    // The test needs a real font file to load, so it is skipped on a machine without one rather
    // than failed.
    if (!zel_test::pathExists(font)) GTEST_SKIP() << "fonts-wqy-microhei is not installed";
    makeDirs("/customer/prm/fnt");
    zel_test::writeFile(full("/customer/prm/fnt/wenquanyiweimihei.ttf"), zel_test::readFile(font));
    start();
    ASSERT_NE(fnt_app_default.font, nullptr);
    EXPECT_GT(lv_font_get_line_height(fnt_app_default.font), 10);
    stop();
    // The pointer has to be cleared along with the font, otherwise the next start-up would find a
    // pointer to freed memory.
    EXPECT_EQ(fnt_app_default.font, nullptr) << "destroyed";
    start();
    EXPECT_NE(fnt_app_default.font, nullptr) << "made again at the next start-up";
}

// A damaged parameter file's panel size never sizes the draw buffer: a side
// of 0 or over the largest panel the board drives gives the default panel.
TEST_F(Launcher, PanelSizesOutsideTheBoardsRangeUseTheDefaultPanel) {
    // A mouse is present so that the last check of each case can show that input discovery still
    // ran after the panel size was replaced.
    kernel().addEventDevice("event0", mouseDevice());
    // 1920 is the largest side accepted and 1921 the first refused. A side missing from the file
    // keeps its default, hence "a 0x480 panel". One bad side discards both: 1024x0 gives 800x480,
    // not 1024x480.
    const struct {
        const char* cfginfo;
        const char* warning;  // null: none
        int w, h;
    } cases[] = {
        {"[display]\ndisp_Width=65535\ndisp_Height=65535\n", "a 65535x65535 panel", 800, 480},
        {"[display]\ndisp_Width=0\n", "a 0x480 panel", 800, 480},
        {"[display]\ndisp_Width=1024\ndisp_Height=0\n", "a 1024x0 panel", 800, 480},
        {"[display]\ndisp_Width=1921\ndisp_Height=1080\n", "a 1921x1080 panel", 800, 480},
        {"[display]\ndisp_Width=1080\ndisp_Height=1920\n", nullptr, 1080, 1920},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cfginfo);
        if (started_) stop();
        // The resets run before the new file is written, so that the case is decided by its own
        // cfginfo.ini and not by parameters or devices kept from the previous case.
        zel_evdev_reset();
        zel_board_params_reset();
        put("/customer/cfginfo.ini", c.cfginfo);
        start();
        const size_t warned = printed_.find("[zel] hal_init: ");
        if (c.warning) {
            ASSERT_NE(warned, std::string::npos) << printed_;
            // Cuts out the text from the marker to the end of its line, so the whole message is
            // compared and not just a part of it.
            EXPECT_EQ(printed_.substr(warned, printed_.find('\n', warned) - warned),
                      std::string("[zel] hal_init: ") + c.warning +
                          " is beyond what the board drives (1 to 1920 pixels a side), the default panel is used");
            // Searching again from one character past the first hit finds any second warning.
            EXPECT_EQ(printed_.find("[zel] hal_init: ", warned + 1), std::string::npos) << "one line";
            EXPECT_STREQ(stPanelParam.m_pPanelName, "AT070TN92");
        } else {
            EXPECT_EQ(warned, std::string::npos) << printed_;
        }
        EXPECT_EQ(stPanelParam.u16Width, c.w);
        EXPECT_EQ(stPanelParam.u16Height, c.h);
        EXPECT_EQ(lv_disp_get_hor_res(nullptr), c.w);
        EXPECT_EQ(lv_disp_get_ver_res(nullptr), c.h);
        // The buffer must follow the size finally chosen, for instance 1080 * 1920 = 2073600
        // pixels, and not the size in the file.
        EXPECT_EQ(zel_board_draw_buf()->size, static_cast<uint32_t>(c.w * c.h));
        EXPECT_NE(zel_board_draw_buf()->buf1, nullptr);
        EXPECT_EQ(pointers().size(), 1u) << "the mouse found";
    }
}

// Fails for whatever size is asked, which is how the test produces a draw buffer that cannot be
// allocated.
void* refuseAlloc(size_t) { return nullptr; }

// Without memory for the draw buffer nothing is registered that would draw
// into a null buffer, and the failure is said.
TEST_F(Launcher, ADrawBufferThatCannotBeHadStopsTheDisplay) {
    kernel().addEventDevice("event0", mouseDevice());
    // The refusing allocator is in place only during start() and the former one goes back before
    // the checks, so later tests allocate normally.
    const zel_draw_buf_alloc_fn old = zel_board_draw_buf_alloc_install(refuseAlloc);
    start();
    zel_board_draw_buf_alloc_install(old);
    EXPECT_NE(printed_.find("[zel] hal_init: no memory for the 800x480 draw buffer, start-up failed: no display, no "
                            "input devices\n"),
              std::string::npos)
        << printed_;
    EXPECT_EQ(lv_disp_get_default(), nullptr);
    EXPECT_EQ(lv_indev_get_next(nullptr), nullptr);
    EXPECT_EQ(cursor_obj, nullptr);
    // Running the timers with no display and no inputs registered shows that nothing was left
    // behind that would draw or read.
    clock().advanceMs(40);
    lv_timer_handler();
    EXPECT_EQ(fakeLog().back(), "MI_SYS_Init()") << "the rest of start-up ran";
}

// ------------------------------------------------------------------ logging

TEST_F(Launcher, LogLevelsAndVerbatimText) {
    start();
    // Levels 0 to 3 map to DEBUG, INFO, WARN and ERROR. The values on either side, -1 and 4, are
    // dropped. The last case holds format characters, which must come out unchanged.
    const struct {
        int8_t level;
        const char* text;
        const char* line;  // what zlog writes; null: dropped
    } cases[] = {
        {3, "three", "ERROR  f.c:7 three\n"},
        {2, "two", "WARN   f.c:7 two\n"},
        {1, "one", "INFO   f.c:7 one\n"},
        {0, "zero", "DEBUG  f.c:7 zero\n"},
        {4, "four", nullptr},
        {-1, "minus", nullptr},
        {3, "50%d%% and %s done", "ERROR  f.c:7 50%d%% and %s done\n"},
    };
    // No arguments are passed besides the text, so a hook that used it as a format string would
    // read arguments that do not exist.
    for (const auto& c : cases) lv_zlog_cb(c.level, "f.c", 7, "fn", c.text);
    // The file is read once after the whole batch, so a dropped text is looked for among the lines
    // that were written.
    const std::string text = zlogText();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.line)
            EXPECT_NE(text.find(c.line), std::string::npos) << text;
        else
            EXPECT_EQ(text.find(c.text), std::string::npos) << text;
    }
    // The layer's own warnings arrive through the hook.
    lv_disp_set_rotation(nullptr, 9);
    EXPECT_NE(zlogText().find("invalid rotation 9"), std::string::npos);
}

TEST_F(Launcher, LoggingWithoutZlogGoesOn) {
    // The two failures are distinct: without a file zlog cannot initialise at all, while the
    // second file is readable but has a rule for other_cat only, and the category step fails.
    const struct {
        const char* conf;  // null: no file
        const char* printed;
    } cases[] = {{nullptr, "zlog init failed\n"}, {"other_cat.DEBUG >stdout\n", "zlog get cat fail\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        ::remove(full("/customer/zlog.conf").c_str());
        if (c.conf) zlogConf(c.conf);
        start();
        // Position 0 means that the failure is reported before anything else is printed.
        EXPECT_EQ(printed_.find(c.printed), 0u) << printed_;
        EXPECT_NE(printed_.find("ZEL POWERUP\n"), std::string::npos) << "to standard output";
        EXPECT_NE(get_global_group(), nullptr) << "start-up went on";
        zel_test::StdoutCapture out;
        // Without a category the text goes to standard output as it is, with a line end added and
        // no level or file prefix; the percent sign must survive here too.
        lv_zlog_cb(2, "f.c", 1, "fn", "a later 100% line");
        EXPECT_EQ(out.take(), "a later 100% line\n");
        stop();
    }
}

// ------------------------------------------------------------------ tick

TEST_F(Launcher, TickFollowsTheMonotonicClockAndWraps) {
    // The tick counts from its first reading after the reset in SetUp, so it begins at 0 whatever
    // the clock shows.
    EXPECT_EQ(custom_tick_get(), 0u);
    clock().advanceMs(1500);
    EXPECT_EQ(custom_tick_get(), 1500u);
    // The clock stood at 1500, so this brings the total to 2^32 + 7 ms, of which a 32-bit tick
    // keeps 7.
    clock().advanceMs((uint64_t{1} << 32) - 1500 + 7);
    EXPECT_EQ(custom_tick_get(), 7u) << "wrapped and counting on";

    start();
    EXPECT_EQ(lv_tick_get(), custom_tick_get()) << "the layer reads the board's tick";
    clock().advanceMs(250);
    // start() does not restart the tick: the 7 from before plus 250 gives 257.
    EXPECT_EQ(lv_tick_get(), 257u);
}

// ------------------------------------------------------------------ discovery

TEST_F(Launcher, DiscoveryByBusAndKind) {
    // This keyboard also reports BTN_LEFT but has no relative axes, so the button alone must not
    // make it a mouse.
    FakeKernel::EventDevice keyboard;
    keyboard.link = kUsbLink;
    keyboard.types = {EV_SYN, EV_KEY};
    keyboard.keys = {KEY_A, KEY_B, BTN_LEFT};
    // BTN_TOUCH without absolute axes is not enough for a touch screen; on the I2C bus this is
    // classed as I2COther.
    FakeKernel::EventDevice i2cButtons;
    i2cButtons.link = kI2cLink;
    i2cButtons.types = {EV_SYN, EV_KEY};
    i2cButtons.keys = {BTN_TOUCH};
    // Has the full abilities of a touch screen but no bus link, so its class stays empty and it
    // gets no reader.
    FakeKernel::EventDevice noLink = touchDevice("", 4095, 4095);

    kernel().addEventDevice("event0", touchDevice(kUsbLink, 4095, 4095));
    kernel().addEventDevice("event1", touchDevice(kI2cLink, 4095, 4095));
    kernel().addEventDevice("event2", mouseDevice());
    kernel().addEventDevice("event3", keyboard);
    kernel().addEventDevice("event4", i2cButtons);
    kernel().addEventDevice("event5", noLink);

    const struct {
        const char* name;
        const char* cls;
    } classes[] = {{"event0", "USBTouch"}, {"event1", "I2CTouch"}, {"event2", "USBMouse"},
                   {"event3", "USBKey"},   {"event4", "I2COther"}, {"event5", ""}};
    for (const auto& c : classes) {
        char text[20];
        // The buffer is filled with x first, so the comparison fails unless the function writes
        // its own terminator, even for the empty class.
        std::memset(text, 'x', sizeof text);
        zel_test::StdoutCapture out(2);
        get_device_full_info(c.name, text);
        EXPECT_STREQ(text, c.cls) << c.name;
    }

    start();
    std::vector<std::string> paths;
    std::vector<void (*)(lv_indev_drv_t*, lv_indev_data_t*)> readers;
    for (lv_indev_t* p : pointers()) {
        paths.push_back(pathOf(p));
        readers.push_back(zel_lv_indev_get_driver(p)->read_cb);
    }
    // Only three of the six devices become pointers: the keyboard, the I2C buttons and the device
    // without a link are passed over. The empty path belongs to the I2C touch screen, which is
    // read through tslib.
    EXPECT_EQ(paths, (std::vector<std::string>{"/dev/input/event0", "", "/dev/input/event2"}));
    EXPECT_EQ(readers, (std::vector<void (*)(lv_indev_drv_t*, lv_indev_data_t*)>{
                           evdev_read_usb_touch, evdev_read_iic_touch, evdev_read_usb_mouse}));
    EXPECT_EQ(g_ts.setups, 1);
    // The table holds the nodes read directly, event0 and event2; the tslib device takes no place
    // in it.
    EXPECT_EQ(evdev_mapping_count(), 2);
    EXPECT_GE(evdev_get_fd("/dev/input/event0"), 0);
    // -1 is the answer for a path that is not in the table, as well as for one that is mapped but
    // closed.
    EXPECT_EQ(evdev_get_fd("/dev/input/event3"), -1);
    ASSERT_NE(cursor_obj, nullptr);
    EXPECT_EQ(lv_obj_get_parent(cursor_obj), lv_layer_sys());
    EXPECT_EQ(lv_img_get_src(cursor_obj), &mouse_cursor_icon);
}

TEST_F(Launcher, TwoMiceAndAFullTable) {
    kernel().addEventDevice("event0", mouseDevice());
    kernel().addEventDevice("event1", mouseDevice());
    // Three touch screens after the two mice make five devices, one more than the four places in
    // the table.
    for (int i = 2; i < 5; ++i) kernel().addEventDevice("event" + std::to_string(i), touchDevice(kUsbLink, 99, 99));
    start();
    const auto ps = pointers();
    ASSERT_EQ(ps.size(), 5u) << "every device gets its driver";
    // A full table does not stop registration: the fifth device still has a driver, but no
    // descriptor behind it, so its reader has to cope with that.
    EXPECT_EQ(evdev_mapping_count(), 4);
    EXPECT_EQ(evdev_get_fd("/dev/input/event4"), -1) << "the fifth is not added";
    EXPECT_NE(printed_.find("/dev/input/event4"), std::string::npos) << printed_;
    // Both mice got a cursor; cursor_obj is the last one's.
    lv_obj_t* first = lv_obj_get_child(lv_layer_sys(), 0);
    lv_obj_t* second = lv_obj_get_child(lv_layer_sys(), 1);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(lv_obj_check_type(first, &lv_img_class));
    EXPECT_NE(first, cursor_obj);
    EXPECT_EQ(second, cursor_obj);
    // The fifth reports its last point without a descriptor.
    const lv_indev_data_t d = read(ps[4]);
    EXPECT_EQ(d.state, LV_INDEV_STATE_RELEASED);
}

TEST_F(Launcher, TouchSetupAndAxisFailures) {
    FakeKernel::EventDevice noAxes = touchDevice(kUsbLink, 99, 99);
    // The axis query fails for the USB screen and, below, setup fails for the I2C one, so both
    // ways of opening a touch device are refused in one start-up.
    noAxes.refuseAbs = true;
    kernel().addEventDevice("event0", noAxes);
    kernel().addEventDevice("event1", touchDevice(kI2cLink, 99, 99));
    g_ts.refuseSetup = true;
    // Descriptor 2 is captured here because the axis error goes to standard error, while start()
    // captures standard output on its own.
    zel_test::StdoutCapture err(2);
    start();
    EXPECT_NE(err.take().find("ioctl X axis"), std::string::npos);
    EXPECT_NE(printed_.find("evdev_init [78] ts_setup call fail\n"), std::string::npos) << printed_;
    EXPECT_EQ(pointers().size(), 2u) << "registered all the same";
    // A screen whose axis range is unknown cannot be scaled to the panel, and it is left without a
    // descriptor.
    EXPECT_EQ(evdev_get_fd("/dev/input/event0"), -1);
    // Reading must work with neither a descriptor nor a tslib handle, and must not report a press.
    for (lv_indev_t* p : pointers()) EXPECT_EQ(read(p).state, LV_INDEV_STATE_RELEASED);
}

// ------------------------------------------------------------------ readers

TEST_F(Launcher, UsbTouchMapsEachScreensOwnRange) {
    // The two screens have different ranges, so a range shared between them would scale one of
    // them wrongly.
    kernel().addEventDevice("event0", touchDevice(kUsbLink, 4095, 2047));
    kernel().addEventDevice("event1", touchDevice(kUsbLink, 1023, 599));
    start();
    const auto ps = pointers();
    ASSERT_EQ(ps.size(), 2u);
    // The expected points fit raw * size / (maximum + 1): 2048 * 800 / 4096 = 400 on the first
    // screen, 512 * 800 / 1024 = 400 on the second. Raw values outside the range are ignored and
    // not clamped, so 5000 and -3 leave the point at 400, 240.
    const struct {
        size_t dev;
        std::vector<input_event> events;
        lv_point_t point;
        lv_indev_state_t state;
    } steps[] = {
        {0, {ev(EV_ABS, ABS_X, 4095), ev(EV_ABS, ABS_Y, 2047), ev(EV_KEY, BTN_TOUCH, 1)}, {799, 479}, LV_INDEV_STATE_PRESSED},
        {0, {ev(EV_ABS, ABS_X, 2048), ev(EV_ABS, ABS_Y, 1024)}, {400, 240}, LV_INDEV_STATE_PRESSED},
        {0, {ev(EV_ABS, ABS_X, 5000), ev(EV_ABS, ABS_Y, -3)}, {400, 240}, LV_INDEV_STATE_PRESSED},  // out of range
        {0, {ev(EV_KEY, BTN_TOUCH, 2)}, {400, 240}, LV_INDEV_STATE_PRESSED},  // other values ignored
        {0, {ev(EV_ABS, ABS_X, 0), ev(EV_ABS, ABS_Y, 0), ev(EV_KEY, BTN_LEFT, 0)}, {0, 0}, LV_INDEV_STATE_RELEASED},
        {1, {ev(EV_ABS, ABS_X, 1023), ev(EV_ABS, ABS_Y, 300), ev(EV_KEY, BTN_TOUCH, 1)}, {799, 240}, LV_INDEV_STATE_PRESSED},
        {1, {ev(EV_ABS, ABS_X, 512)}, {400, 240}, LV_INDEV_STATE_PRESSED},
        {0, {ev(EV_ABS, ABS_X, 2048), ev(EV_ABS, ABS_Y, 2047)}, {400, 479}, LV_INDEV_STATE_PRESSED},
        {0, {}, {400, 479}, LV_INDEV_STATE_PRESSED},  // nothing new
    };
    int n = 0;
    // The steps build on each other and must stay in order. The press state is common to the
    // screens: the first one is released in the fifth step, yet it reports pressed in the eighth
    // without a key event, after the second was pressed.
    for (const auto& s : steps) {
        SCOPED_TRACE(n++);
        // With no events nothing is sent, and the read has to return the last point and state.
        if (!s.events.empty()) kernel().sendEvents("event" + std::to_string(s.dev), s.events);
        const lv_indev_data_t d = read(ps[s.dev]);
        EXPECT_EQ(d.point.x, s.point.x);
        EXPECT_EQ(d.point.y, s.point.y);
        EXPECT_EQ(d.state, s.state);
    }
}

TEST_F(Launcher, MouseSpeedRotationAndHotPlug) {
    kernel().addEventDevice("event0", mouseDevice());
    kernel().addEventDevice("event1", touchDevice(kUsbLink, 799, 479));
    // The points checked below are in the panel's unrotated 800x480 coordinates, so at 90 degrees
    // the mouse's y motion changes x, up to 799.
    start(90);
    const auto ps = pointers();
    ASSERT_EQ(ps.size(), 2u);
    lv_indev_t* mouse = ps[0];
    lv_indev_t* touch = ps[1];
    // Queues the events and reads once; that single read must consume the whole batch.
    auto move = [&](std::vector<input_event> events) {
        kernel().sendEvents("event0", events);
        return read(mouse);
    };
    // At 90 degrees x moves the point up: +5 -> y - 5.
    lv_indev_data_t d = move({ev(EV_REL, REL_X, -100)});
    EXPECT_EQ(d.point.x, 0);
    EXPECT_EQ(d.point.y, 100);
    d = move({ev(EV_REL, REL_X, 5)});
    EXPECT_EQ(d.point.y, 95);
    d = move({ev(EV_REL, REL_Y, 30)});
    EXPECT_EQ(d.point.x, 30);
    EXPECT_EQ(d.point.y, 95);
    EXPECT_FALSE(hidden(cursor_obj)) << "the mouse shows the cursor";

    // The middle button steps the speed on each edge: 1 -> 3 per click.
    d = move({ev(EV_KEY, BTN_MIDDLE, 1), ev(EV_KEY, BTN_MIDDLE, 0), ev(EV_REL, REL_Y, 2)});
    // Press and release each add 1, so the speed is 3 and a move of 2 counts as 6: 30 + 6 = 36.
    EXPECT_EQ(d.point.x, 36);
    // Three more clicks are six edges, 3 to 9, so the single step after them moves 36 + 9 = 45.
    for (int i = 0; i < 3; ++i) move({ev(EV_KEY, BTN_MIDDLE, 1), ev(EV_KEY, BTN_MIDDLE, 0)});
    d = move({ev(EV_REL, REL_Y, 1)});
    EXPECT_EQ(d.point.x, 45) << "speed 9";
    // The press takes the speed to 10, the highest, and the release wraps it to 1, so the step
    // moves 45 + 1 = 46.
    d = move({ev(EV_KEY, BTN_MIDDLE, 1), ev(EV_KEY, BTN_MIDDLE, 0), ev(EV_REL, REL_Y, 1)});
    EXPECT_EQ(d.point.x, 46) << "from 9 back to 1";
    d = move({ev(EV_KEY, BTN_LEFT, 1)});
    EXPECT_EQ(d.state, LV_INDEV_STATE_PRESSED);
    d = move({ev(EV_KEY, BTN_LEFT, 0), ev(EV_REL, REL_Y, 5000)});
    EXPECT_EQ(d.state, LV_INDEV_STATE_RELEASED);
    EXPECT_EQ(d.point.x, 799) << "clamped";

    // A touch hides the cursor; a touch point moves on from where it is.
    kernel().sendEvents("event1", {ev(EV_ABS, ABS_X, 10), ev(EV_ABS, ABS_Y, 20)});
    // The touch axes alone, without a press, are enough to hide the cursor.
    read(touch);
    EXPECT_TRUE(hidden(cursor_obj));

    // Unplugged: the position stays; plugged back: opened again.
    kernel().unplugEventDevice("event0");
    d = read(mouse);
    // The mouse keeps its own last point, 799, 95, although the USB touch read in between
    // delivered 10, 20.
    EXPECT_EQ(d.point.x, 799);
    EXPECT_EQ(d.point.y, 95);
    // The failed read has closed the descriptor, but the device stays registered, which lets a
    // later read try the path again.
    EXPECT_EQ(evdev_get_fd("/dev/input/event0"), -1);
    kernel().replugEventDevice("event0");
    // This read opens the node again, before the next move is sent to it.
    read(mouse);
    EXPECT_GE(evdev_get_fd("/dev/input/event0"), 0);
    d = move({ev(EV_REL, REL_Y, -9)});
    // The speed is still 1, so the move of -9 takes 799 to 790, and the mouse's motion brings the
    // cursor back.
    EXPECT_EQ(d.point.x, 790);
    EXPECT_FALSE(hidden(cursor_obj));
}

// Moves of any 32-bit size at any speed and rotation put the pointer on the
// edge they head for.
TEST_F(Launcher, MouseMovesOfAnySizeStopAtTheEdge) {
    kernel().addEventDevice("event0", mouseDevice());
    // Where a positive REL_X and REL_Y go on the unrotated panel: the
    // coordinate moved (0 x, 1 y) and its direction.
    const struct {
        // At 90 degrees, for example, a positive REL_X lowers y (axis 1, direction -1) and a
        // positive REL_Y raises x (axis 0, direction 1).
        int degrees;
        int xAxis, xDir, yAxis, yDir;
    } rotations[] = {{0, 0, 1, 1, 1}, {90, 1, -1, 0, 1}, {180, 0, -1, 1, -1}, {270, 1, 1, 0, -1}};
    // The extremes catch a negation or an addition that overflows, since INT32_MIN has no positive
    // counterpart in 32 bits. The quarter values fit by themselves but overflow once multiplied by
    // the speed 10.
    const int32_t values[] = {INT32_MAX, INT32_MIN, INT32_MAX / 4, INT32_MIN / 4};
    const int32_t size[2] = {800, 480};
    for (const auto& rot : rotations) {
        if (started_) stop();
        // Besides the device table this puts the point back to 0, 0 and the speed back to 1, which
        // the expected values below start from.
        zel_evdev_reset();
        start(rot.degrees);
        lv_indev_t* mouse = pointers().at(0);
        // The expected point. Only the moved coordinate is updated, so a move that spills into the
        // other axis is noticed.
        int32_t at[2] = {0, 0};
        for (int speed : {1, 10}) {
            if (speed == 10) {
                // Nine edges of the middle button: 1 -> 10.
                std::vector<input_event> edges;
                // Even numbers are presses and odd ones releases, so the edges alternate: five
                // presses and four releases. They are read together with the next move.
                for (int i = 0; i < 9; i++) edges.push_back(ev(EV_KEY, BTN_MIDDLE, i % 2 == 0));
                kernel().sendEvents("event0", edges);
            }
            for (uint16_t code : {REL_X, REL_Y}) {
                for (int32_t v : values) {
                    SCOPED_TRACE(std::to_string(rot.degrees) + " speed " + std::to_string(speed) + " code " +
                                 std::to_string(code) + " value " + std::to_string(v));
                    const int axis = code == REL_X ? rot.xAxis : rot.yAxis;
                    // The sign of the value is combined with the rotation: at 180 degrees a
                    // negative REL_X has direction -1 * -1 = 1 and must end at x = 799.
                    const int dir = (code == REL_X ? rot.xDir : rot.yDir) * (v > 0 ? 1 : -1);
                    at[axis] = dir > 0 ? size[axis] - 1 : 0;
                    kernel().sendEvents("event0", {ev(EV_REL, code, v)});
                    const lv_indev_data_t d = read(mouse);
                    EXPECT_EQ(d.point.x, at[0]);
                    EXPECT_EQ(d.point.y, at[1]);
                }
            }
        }
    }
}

// An event that reaches a node in two pieces is applied once whole, and the
// events after it are read in step.
TEST_F(Launcher, EventsSplitAcrossReadsArriveWhole) {
    kernel().addEventDevice("event0", mouseDevice());
    // The raw range equals the panel size, so touch values map to themselves and the expected
    // point can be read straight from the events.
    kernel().addEventDevice("event1", touchDevice(kUsbLink, 799, 479));
    start();
    const auto ps = pointers();
    ASSERT_EQ(ps.size(), 2u);
    const struct {
        const char* node;
        size_t dev;
        input_event split;
        std::vector<input_event> after;
        lv_point_t before, point;
        lv_indev_state_t state;
    } cases[] = {
        {"event0", 0, ev(EV_REL, REL_X, 5), {ev(EV_REL, REL_Y, 7), ev(EV_KEY, BTN_LEFT, 1)}, {0, 0}, {5, 7},
         LV_INDEV_STATE_PRESSED},
        {"event1", 1, ev(EV_ABS, ABS_X, 300), {ev(EV_ABS, ABS_Y, 200), ev(EV_KEY, BTN_TOUCH, 1)}, {0, 0}, {300, 200},
         LV_INDEV_STATE_PRESSED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&c.split);
        // 10 bytes are less than one input_event, whether its time fields are 32 or 64 bits wide,
        // so the first read finds only a fragment.
        kernel().sendBytes(c.node, bytes, 10);
        lv_indev_data_t d = read(ps[c.dev]);
        EXPECT_EQ(d.point.x, c.before.x) << "not whole yet";
        EXPECT_EQ(d.point.y, c.before.y);
        // The remainder and the following whole events go out in one write. If the reader had
        // thrown the fragment away, the events behind it would be cut at the wrong places.
        std::vector<unsigned char> rest(bytes + 10, bytes + sizeof(input_event));
        const auto* after = reinterpret_cast<const unsigned char*>(c.after.data());
        rest.insert(rest.end(), after, after + c.after.size() * sizeof(input_event));
        kernel().sendBytes(c.node, rest.data(), rest.size());
        d = read(ps[c.dev]);
        EXPECT_EQ(d.point.x, c.point.x);
        EXPECT_EQ(d.point.y, c.point.y);
        EXPECT_EQ(d.state, c.state);
    }
}

TEST_F(Launcher, I2cTouchSamplesThroughTslib) {
    kernel().addEventDevice("event0", touchDevice(kI2cLink, 99, 99));
    kernel().addEventDevice("event1", mouseDevice());
    start();
    lv_indev_t* touch = pointers().at(0);
    lv_indev_t* mouse = pointers().at(1);
    // Both samples are taken in one read and the later one wins. The third number decides the
    // state: any value above 0, such as 5, is a press and 0 is a release.
    g_ts.samples = {{100, 200, 1}, {110, 210, 5}};
    lv_indev_data_t d = read(touch);
    EXPECT_EQ(d.point.x, 110);
    EXPECT_EQ(d.point.y, 210);
    EXPECT_EQ(d.state, LV_INDEV_STATE_PRESSED);
    EXPECT_TRUE(hidden(cursor_obj));
    g_ts.samples = {{120, 230, 0}};
    d = read(touch);
    EXPECT_EQ(d.point.x, 120);
    EXPECT_EQ(d.state, LV_INDEV_STATE_RELEASED);
    d = read(touch);
    EXPECT_EQ(d.point.y, 230) << "no sample: the last values";
    // The mouse goes on from the last touch point.
    kernel().sendEvents("event1", {ev(EV_REL, REL_X, 3)});
    // Unlike the USB touch screen, the tslib reader leaves its point to the mouse: 120 + 3 = 123.
    d = read(mouse);
    EXPECT_EQ(d.point.x, 123);
    EXPECT_EQ(d.point.y, 230);
}

// ------------------------------------------------------------------ display bring-up and flush

class LauncherDisplay : public Launcher {
protected:
    // lineLength and memLen are in bytes and are independent of the resolution, so a test can make
    // padded lines or memory that is too short. The reference lets it set panning or refusals
    // before the first flush opens the device.
    FakeKernel::Framebuffer& addFb(uint32_t bpp, uint32_t lineLength, size_t memLen, uint32_t xres = 800,
                                   uint32_t yres = 480) {
        return kernel().addFramebuffer("/dev/fb0", xres, yres, bpp, lineLength, memLen);
    }
    // One flush as the renderer makes it.
    void flush(const lv_area_t& a, std::vector<uint32_t>& px) {
        lv_disp_drv_t* drv = zel_board_disp_drv();
        // The renderer sets both flags before calling the flush callback and waits until they are
        // cleared; a flush that returns without clearing them would stall drawing.
        drv->draw_buf->flushing = 1;
        drv->draw_buf->flushing_last = 1;
        fbdev_flush(drv, &a, reinterpret_cast<lv_color_t*>(px.data()));
        EXPECT_EQ(drv->draw_buf->flushing, 0) << "acknowledged";
        EXPECT_EQ(drv->draw_buf->flushing_last, 0);
    }
    static std::vector<uint32_t> pixels(const lv_area_t& a) {
        // Area corners are inclusive, hence the + 1: 0, 0, 1, 1 is four pixels.
        std::vector<uint32_t> px(static_cast<size_t>(a.x2 - a.x1 + 1) * static_cast<size_t>(a.y2 - a.y1 + 1));
        // The multiplication comes before the shift and scatters the index over the colour bits,
        // so neighbouring pixels differ and a copy shifted by a pixel or a row is noticed. The top
        // byte is always 0xFF.
        for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
        return px;
    }
};

TEST_F(LauncherDisplay, FirstFlushBringsTheDisplayUp) {
    auto& fb = addFb(32, 3200, 3200 * 480);
    // Stored before start-up, so that the value is there to be read when the display comes up.
    ASSERT_EQ(setEnvVar("backlight", "70"), 0);
    start();
    // Drops the calls made by start(), so the log holds only what the first flush causes.
    mi_fake_log_clear();
    lv_area_t a{0, 0, 1, 1};
    auto px = pixels(a);
    std::string printed;
    {
        zel_test::StdoutCapture out;
        flush(a, px);
        printed = out.take();
    }
    EXPECT_EQ(fb_getini_sta(), 1);
    EXPECT_NE(printed.find("[zel] The framebuffer device was opened successfully.\n"), std::string::npos) << printed;
    EXPECT_TRUE(logHas("MI_DISP_SetPubAttr(0, bg=0x7F007F intf=6 sync=32 vact=480 vbb=19 vfb=22 hact=800 hbb=36 "
                       "hfb=210 hpw=10 vpw=4 fps=61)"))
        << mi_fake_log_text();
    EXPECT_TRUE(logHas("MI_DISP_SetInputPortAttr(0, 0, win=(0, 0, 800, 480) src=800x480)"));
    EXPECT_TRUE(logHas("MI_PANEL_Init(0)"));
    EXPECT_TRUE(logHas("MI_PANEL_SetPanelParam(\"AT070TN92\", link=0, 800x480)"));
    EXPECT_FALSE(logHas("MI_PANEL_SetMipiDsiConfig"));
    // The duty cycle may be written several times on the way; the last write is the one in effect.
    const auto duty = kernel().writesTo(std::string(FakeKernel::kPwmChip) + "/pwm0/duty_cycle");
    ASSERT_FALSE(duty.empty());
    EXPECT_EQ(duty.back().data, "70") << "the stored backlight";
    EXPECT_EQ(fb.maps, 1);
    // 8 bytes are the two pixels of the first row; the second row lies 3200 bytes further on.
    EXPECT_EQ(std::memcmp(fb.mem, px.data(), 8), 0);

    // Later flushes do not bring it up again.
    mi_fake_log_clear();
    flush(a, px);
    // An empty log and a single mapping show that the bring-up is tied to the first flush and is
    // not repeated.
    EXPECT_EQ(mi_fake_log_count(), 0u);
    EXPECT_EQ(fb.maps, 1);
}

TEST_F(LauncherDisplay, PanelVariantsAtBringUp) {
    const struct {
        const char* name;
        const char* cfginfo;   // /customer/cfginfo.ini [display], null: none
        const char* configIni; // /misc/config.ini [panel] with "dispout" = panel, null: none
        // The same panel name is used on both links: on TTL its set-up goes out as SPI words, on
        // MIPI none are sent and the DSI configuration is called instead.
        size_t spiWords;
        bool mipi;
        const char* fps;
        MI_S32 failCode;      // injected into MI_DISP_EnableInputPort
    } cases[] = {
        {"SPI_INIT on TTL", "disp_name=BH_SPI_INIT\n", nullptr, 47 + 201, false, "fps=61", 0},
        {"SPI_INIT on MIPI", nullptr, "m_pPanelName=BH_SPI_INIT\neLinkType=11\nm_pCmdBuff={0x29}\n", 0, true, "fps=61", 0},
        {"no totals", "disp_HTotal=0\n", nullptr, 0, false, "fps=0)", 0},
        {"port refused", nullptr, nullptr, 0, false, "fps=61", static_cast<MI_S32>(0xA00F2003)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::remove(full("/customer/cfginfo.ini").c_str());
        ::remove(full("/misc/config.ini").c_str());
        ::remove(full("/env.json").c_str());
        // The files are removed and the parameters forgotten before the case writes its own, so no
        // setting from an earlier case is left over.
        zel_board_params_reset();
        if (c.cfginfo) put("/customer/cfginfo.ini", std::string("[display]\n") + c.cfginfo);
        if (c.configIni) {
            put("/misc/config.ini", std::string("[panel]\n") + c.configIni);
            ASSERT_EQ(setEnvVar("dispout", "panel"), 0);
        }
        start();
        // Cleared after start(), as is the kernel trace below, so the counts cover hwInit() alone.
        mi_fake_log_clear();
        if (c.failCode) mi_fake_fail("MI_DISP_EnableInputPort", 1, c.failCode);
        kernel().clearTrace();
        int rc = 0;
        std::string printed;
        {
            zel_test::StdoutCapture out;
            // Called directly and not through a flush, because the flush callback does not hand on
            // the return code.
            rc = hwInit();
            printed = out.take();
        }
        EXPECT_EQ(spiWords(kernel().writes()).size(), c.spiWords);
        EXPECT_EQ(logHas("MI_PANEL_SetMipiDsiConfig"), c.mipi);
        char* text = mi_fake_log_text();
        // With a horizontal total of 0 the frame rate cannot be worked out and is given as 0. The
        // closing bracket in that case's text pins the number to exactly 0.
        EXPECT_NE(std::string(text).find(c.fps), std::string::npos) << text;
        free(text);
        // In the cases without an injected failure the expected code is 0, so this also checks
        // that they succeed.
        EXPECT_EQ(rc, c.failCode) << "the first failing code";
        if (c.failCode) {
            EXPECT_NE(printed.find("[zel] MI_DISP_EnableInputPort 0,0 error 0xA00F2003"), std::string::npos) << printed;
            EXPECT_TRUE(logHas("MI_DISP_SetInputPortSyncMode")) << "every step still runs";
            EXPECT_TRUE(logHas("MI_PANEL_SetPanelParam"));
        }
        stop();
    }
}

TEST_F(LauncherDisplay, FlushedPixelsLandAtTheirBytesOnly) {
    // A virtual screen larger than the visible one, panned by (8, 2).
    const uint32_t line = (800 + 16) * 4;
    // Memory for 484 lines of 816 pixels: the 800x480 view lies inside it with a margin on each
    // side, where a misplaced write would show.
    auto& fb = addFb(32, line, line * 484);
    fb.var.xoffset = 8;
    fb.var.yoffset = 2;
    start();
    // The areas lie inside, hang over one edge, cover the whole screen, or miss it altogether:
    // right of it, above and left of it, and below it.
    const lv_area_t areas[] = {
        {10, 20, 13, 22},     {-3, 5, 2, 7},     {796, 5, 805, 6},   {100, -4, 101, 1},
        {100, 477, 102, 490}, {-5, -5, 900, 600}, {800, 0, 810, 5},   {-10, -10, -1, -1},
        {0, 480, 5, 490},
    };
    for (const lv_area_t& a : areas) {
        SCOPED_TRACE(testing::Message() << a.x1 << "," << a.y1 << " " << a.x2 << "," << a.y2);
        // Cleared for each area, so that pixels of the previous one cannot hide a missing copy.
        std::memset(fb.mem, 0, fb.memLen);
        auto px = pixels(a);
        flush(a, px);
        std::vector<uint8_t> want(fb.memLen, 0);
        // The source row keeps the full width of the area even when it is clipped. For the area
        // from x = -3 to 2 the width is 6, and the first visible pixel of a row is number 3.
        const int32_t aw = a.x2 - a.x1 + 1;
        for (int32_t y = std::max(a.y1, 0); y <= std::min(a.y2, 479); ++y)
            for (int32_t x = std::max(a.x1, 0); x <= std::min(a.x2, 799); ++x) {
                const uint32_t v = px[static_cast<size_t>((y - a.y1) * aw + (x - a.x1))];
                std::memcpy(&want[static_cast<size_t>(y + 2) * line + static_cast<size_t>(x + 8) * 4], &v, 4);
            }
        EXPECT_EQ(std::memcmp(fb.mem, want.data(), fb.memLen), 0);
    }
}

TEST_F(LauncherDisplay, DepthsShortMemoryAndVsync) {
    // 16 bits: nothing copied, acknowledged all the same.
    {
        auto& fb = addFb(16, 1600, 1600 * 480);
        start();
        lv_area_t a{0, 0, 9, 9};
        auto px = pixels(a);
        flush(a, px);
        // Counts the zero bytes: the number equals the memory size only if nothing at all was
        // written.
        EXPECT_EQ(std::count(fb.mem, fb.mem + fb.memLen, 0), static_cast<long>(fb.memLen));
        stop();
    }
    // 24 bits: blue, green, red per pixel.
    {
        // The bring-up flag survives stop(), so without this reset the next flush would skip
        // opening the new framebuffer and only acknowledge.
        zel_board_display_reset();
        auto& fb = addFb(24, 2400, 2400 * 480);
        start();
        lv_area_t a{1, 1, 2, 1};
        std::vector<uint32_t> px = {0xFF112233u, 0xFFA0B0C0u};
        flush(a, px);
        const uint8_t want[] = {0x33, 0x22, 0x11, 0xC0, 0xB0, 0xA0};
        // The area starts at x = 1, y = 1, so one line of 2400 bytes plus one pixel of 3 bytes.
        // The two pixels take 6 bytes, and the bytes just before and after them, at +2 and +9,
        // must stay 0.
        EXPECT_EQ(std::memcmp(fb.mem + 2400 + 3, want, sizeof want), 0);
        EXPECT_EQ(fb.mem[2400 + 2], 0);
        EXPECT_EQ(fb.mem[2400 + 9], 0);
        // The last row of a full flush stays inside the mapping.
        lv_area_t all{0, 0, 799, 479};
        auto big = pixels(all);
        flush(all, big);
        // The last byte of the mapping is the red part of the last pixel, bits 16 to 23.
        EXPECT_EQ(fb.mem[fb.memLen - 1], static_cast<uint8_t>(big.back() >> 16));
        stop();
    }
    // Memory shorter than the visible area: the guard page is never touched.
    {
        zel_board_display_reset();
        // Room for 100 full lines and 1000 bytes of the next, which is 250 whole pixels; the flush
        // covers 480 lines and has to stop there.
        auto& fb = addFb(32, 3200, 3200 * 100 + 1000);
        start();
        lv_area_t all{0, 0, 799, 479};
        auto big = pixels(all);
        flush(all, big);
        EXPECT_EQ(std::memcmp(fb.mem + 3200 * 100, &big[800 * 100], 1000), 0) << "whole pixels up to the end";
        stop();
    }
    // Vsync only without rotation; a refusal is printed and the copy goes on.
    const struct {
        int rotation;
        bool refuse;
        // Two flushes are made per case, so 2 means one wait for each of them; refused requests
        // are counted as well.
        int vsyncs;
        bool printed;
    } cases[] = {{0, false, 2, false}, {0, true, 2, true}, {90, false, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        zel_board_display_reset();
        auto& fb = addFb(32, 3200, 3200 * 480);
        fb.refuseVsync = c.refuse;
        start(c.rotation);
        lv_area_t a{0, 0, 0, 0};
        // One pixel is enough here, since the case is about the wait and only needs to show that
        // the copy followed it.
        std::vector<uint32_t> px = {0xFF010203u};
        std::string printed;
        {
            zel_test::StdoutCapture out;
            flush(a, px);
            flush(a, px);
            printed = out.take();
        }
        EXPECT_EQ(fb.vsyncs, c.vsyncs);
        EXPECT_EQ(printed.find("VSync failed.\n") != std::string::npos, c.printed) << printed;
        EXPECT_EQ(std::memcmp(fb.mem, px.data(), 4), 0);
        stop();
    }
}

TEST_F(LauncherDisplay, NoFramebufferOnlyAcknowledges) {
    start();
    lv_area_t a{0, 0, 3, 3};
    auto px = pixels(a);
    zel_test::StdoutCapture err(2);
    flush(a, px);
    // The error goes to standard error, and the flush() helper has already checked that the buffer
    // was acknowledged.
    EXPECT_NE(err.take().find("Error: cannot open framebuffer device"), std::string::npos);
    // The flag is set even though opening failed, so it tells that the bring-up was attempted and
    // not that there is a picture.
    EXPECT_EQ(fb_getini_sta(), 1);
}

TEST_F(LauncherDisplay, TheLayerDrawsIntoTheFramebuffer) {
    auto& fb = addFb(32, 3200, 3200 * 480);
    start();
    lv_obj_set_style_bg_color(lv_scr_act(), lv_color_hex(0x123456), 0);
    // Moves the clock far enough for the refresh timer to be due, so the handler draws and flushes
    // by itself.
    clock().advanceMs(100);
    lv_timer_handler();
    EXPECT_EQ(fb_getini_sta(), 1);
    uint32_t centre = 0;
    std::memcpy(&centre, fb.mem + 240 * 3200 + 400 * 4, 4);
    // The top byte is masked off because only the colour is of interest.
    EXPECT_EQ(centre & 0xFFFFFFu, 0x123456u);
}

TEST_F(LauncherDisplay, DeInitAndStartAgain) {
    auto& fb = addFb(32, 3200, 3200 * 480);
    kernel().addEventDevice("event0", touchDevice(kI2cLink, 99, 99));
    kernel().addEventDevice("event1", mouseDevice());
    start();
    lv_area_t a{0, 0, 0, 0};
    std::vector<uint32_t> px = {0xFF0000FFu};
    // Brings the display up and maps the framebuffer, so that stop() has something to undo.
    flush(a, px);
    ASSERT_EQ(fb.maps, 1);
    stop();
    EXPECT_NE(printed_.find("launcherDeInit()\n"), std::string::npos);
    EXPECT_NE(printed_.find("framebuffer exit"), std::string::npos);
    EXPECT_EQ(fb.unmaps, 1);
    // The I2C touch screen opened tslib at start-up, so exactly one close is due.
    EXPECT_EQ(g_ts.closes, 1) << "tslib closed";
    EXPECT_EQ(zlog_get_category("my_cat"), nullptr) << "zlog finished";
    EXPECT_EQ(cursor_obj, nullptr);
    EXPECT_EQ(get_global_group(), nullptr);

    // Started again without zel_board_display_reset(), which the other tests call between
    // start-ups; that is what leaves the bring-up flag set.
    start();
    EXPECT_NE(get_global_group(), nullptr);
    EXPECT_EQ(fb_getini_sta(), 1) << "the flag stays set";
    mi_fake_log_clear();
    // A colour different from the first one, so that a copy into the framebuffer would be seen.
    px[0] = 0xFF00FF00u;
    flush(a, px);
    EXPECT_EQ(mi_fake_log_count(), 0u) << "not brought up again";
    EXPECT_EQ(fb.maps, 1);
    uint32_t first = 0;
    // The fake's memory keeps its content after the unmapping, so the pixel from before the stop
    // is still there to compare.
    std::memcpy(&first, fb.mem, 4);
    EXPECT_EQ(first, 0xFF0000FFu) << "only acknowledged";
}

}  // namespace
