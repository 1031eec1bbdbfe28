// The desktop host on SDL's dummy video driver: window size and picture,
// input pushed as SDL events the way a person's input arrives, screenshots,
// replay files and the option parser. Time moves only through the harness.
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "LvTestKit.h"
#include "scenes.h"
#include "support/TestSupport.h"
#include "zel_board_input.h"
#include "zel_sim.h"

using namespace zel::lvkit;

namespace {

// Owns one decoded picture, so its pixels are released even when an ASSERT leaves the test early.
// The image starts zeroed because the destructor also runs when nothing was decoded. Don't copy
// it: both copies would free the same image.
struct Decoded {
    zel_lv_img_t img{};
    ~Decoded() { zel_lv_img_free(&img); }
};

// A test calls open() with its options, builds widgets on the active screen, queues SDL events and
// then calls run(). Queued input and replay steps take effect as run() moves the time, so
// expectations come after it.
class SimHost : public ::testing::Test {
protected:
    // The driver name has to be in the environment before a host opens SDL. The process id in the
    // folder name keeps test processes running side by side apart. No host is opened here, since
    // the tests choose their own options.
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        const char* tmp = std::getenv("TMPDIR");
        dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/zel-sim-test-" + std::to_string(getpid());
        zel_test::makeFolders(dir);
    }
    void TearDown() override {
        // The host goes before the folder it writes its pictures to. Tests that have already
        // called close() are fine, because a second call finds nothing left to do.
        close();
        zel_test::removeTree(dir);
    }
    // Takes things down in the reverse order of open(): the host first, then the input devices and
    // the board, and the harness last. May be called repeatedly, which lets a test open several
    // hosts in a row. It leaves quits as it was.
    void close() {
        host.reset();
        if (kit) {
            kit->dropDevices();
            zel_simboard_deinit();
            kit.reset();
        }
    }
    // Opens a host; the graphics layer runs on the harness's fake tick.
    void open(zel::sim::Options o) {
        // Without a folder of its own the host would put its pictures outside the test folder,
        // where TearDown does not clean up.
        if (o.shotDir.empty()) o.shotDir = dir;
        // The harness comes before the host, so that the graphics layer and its fake tick exist
        // when the host opens.
        kit = std::make_unique<Harness>(0, 0);
        host = std::make_unique<zel::sim::Host>(o);
        std::string err;
        // A failed ASSERT inside this helper returns from open() alone; the calling test carries
        // on with its next line.
        ASSERT_TRUE(host->open(&err)) << err;
        host->setQuitCallback([this] { ++quits; });
    }
    // SDL copies the event into its queue and returns 1; 0 would mean that a filter dropped it.
    // The host sees it at the next run().
    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
    // Sends the key press alone, without a matching SDL_KEYUP.
    void key(SDL_Keycode k, Uint16 mod = 0) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k;
        e.key.keysym.mod = mod;
        push(e);
    }
    // Takes window pixels, not logical ones: at scale 2 the logical point (60, 40) is passed as
    // (120, 80). Motion and button events keep their coordinates in different members of the SDL
    // union, hence the two branches.
    void mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        push(e);
    }
    void run(uint32_t ms) { kit->advance(ms); }
    // Needs an open host, as the box is put on the active screen. Position and size are in logical
    // pixels.
    lv_obj_t* box(lv_coord_t x, lv_coord_t y, lv_coord_t w, lv_coord_t h) {
        lv_obj_t* o = lv_obj_create(lv_scr_act());
        lv_obj_set_pos(o, x, y);
        lv_obj_set_size(o, w, h);
        return o;
    }

    std::string dir;
    std::unique_ptr<Harness> kit;
    std::unique_ptr<zel::sim::Host> host;
    // Counts calls of the quit callback over all hosts of one test. A test that waits for a second
    // quit has to set it back to 0 first.
    int quits = 0;
};

}  // namespace

TEST(SimOptions, ParseTakesItsOwnAndChecksValues) {
    // A row with ok false is checked for its refusal and an error text alone, so its numbers mean
    // nothing. rest is what must remain for the program's own parser, without the program name.
    struct Case {
        std::vector<std::string> args;
        bool ok;
        int w, h, rotation, scale;
        std::vector<std::string> rest;
    };
    const Case cases[] = {
        {{"--size", "320x240", "--scene", "x", "--rotation", "90", "--scale", "2"}, true, 320, 240, 90, 2, {"--scene", "x"}},
        {{"--screenshot", "a.png", "--pages", "d"}, true, 800, 480, 0, 0, {"--pages", "d"}},
        {{"--size", "320"}, false, 0, 0, 0, 0, {}},
        {{"--size", "0x10"}, false, 0, 0, 0, 0, {}},
        {{"--rotation", "45"}, false, 0, 0, 0, 0, {}},
        {{"--rotation", "360"}, false, 0, 0, 0, 0, {}},
        {{"--scale", "5"}, false, 0, 0, 0, 0, {}},
        {{"--scale", "1x"}, false, 0, 0, 0, 0, {}},
        {{"--replay"}, false, 0, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        // The pointers in argv lead into these strings, so the vector must be complete before the
        // first one is taken; growing it later would leave them dangling.
        std::vector<std::string> store = {"prog"};
        store.insert(store.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (auto& s : store) argv.push_back(s.data());
        argv.push_back(nullptr);
        // parseArgs lowers this count as it takes its options out. The first row starts with 9
        // entries and ends with 3: prog, --scene and x.
        int argc = int(store.size());
        zel::sim::Options o;
        std::string err;
        const bool ok = zel::sim::parseArgs(argc, argv.data(), o, err);
        ASSERT_EQ(ok, c.ok) << c.args[0] << " " << err;
        if (!ok) {
            EXPECT_FALSE(err.empty());
            continue;
        }
        EXPECT_EQ(o.width, c.w);
        EXPECT_EQ(o.height, c.h);
        EXPECT_EQ(o.rotation, c.rotation);
        EXPECT_EQ(o.scale, c.scale);
        std::vector<std::string> rest(argv.begin() + 1, argv.begin() + argc);
        EXPECT_EQ(rest, c.rest);
        // The closing null moves down with the shortened list, as code that walks argv to its end
        // relies on it. In the first row it ends up at index 3.
        EXPECT_EQ(argv[size_t(argc)], nullptr);
    }
}

TEST_F(SimHost, WindowShowsTheFrameAtEveryScaleAndRotation) {
    // The window size is the logical 320 x 240, turned first and then scaled: rotation 90 gives
    // 240 x 320, and scale 2 makes that 480 x 640.
    struct Case {
        int rotation, scale, winW, winH;
    } const cases[] = {{0, 1, 320, 240}, {90, 1, 240, 320}, {0, 2, 640, 480}, {90, 2, 480, 640}};
    for (const Case& c : cases) {
        zel::sim::Options o;
        o.width = 320;
        o.height = 240;
        o.rotation = c.rotation;
        o.scale = c.scale;
        open(o);
        zel::lvscenes::find("plain_page")->build(lv_scr_act());
        run(50);
        EXPECT_EQ(host->windowWidth(), c.winW);
        EXPECT_EQ(host->windowHeight(), c.winH);
        EXPECT_GE(host->framesPresented(), 1u);
        const std::string png = dir + "/w.png";
        ASSERT_TRUE(host->screenshot(png)) << "rotation " << c.rotation << " scale " << c.scale;
        Decoded shot;
        ASSERT_EQ(zel_lv_img_decode_file(png.c_str(), 1u << 24, &shot.img), ZEL_LV_IMG_OK);
        // The size is asserted before the pixel loop, which indexes the picture by the expected
        // width and height and would otherwise read past its end.
        ASSERT_EQ(int(shot.img.w), c.winW);
        ASSERT_EQ(int(shot.img.h), c.winH);
        lv_coord_t fw = 0, fh = 0;
        const lv_color_t* frame = zel_lv_headless_display_frame(lv_disp_get_default(), &fw, &fh);
        // The frame is already turned, so its width is 240 at rotation 90, and scaling is the one
        // step left between frame and window.
        ASSERT_EQ(fw * c.scale, c.winW);
        // Mismatches are counted and reported once, as one failed expectation per pixel would
        // flood the output.
        size_t wrong = 0;
        for (int y = 0; y < c.winH; ++y)
            for (int x = 0; x < c.winW; ++x) {
                // Each frame pixel fills a square of scale x scale window pixels: at scale 2 the
                // window pixel (5, 3) must show frame pixel (2, 1). Alpha is forced to opaque
                // before the comparison.
                const uint32_t want = frame[size_t(y / c.scale) * size_t(fw) + size_t(x / c.scale)].full | 0xFF000000u;
                if (shot.img.argb[size_t(y) * size_t(c.winW) + size_t(x)] != want) ++wrong;
            }
        EXPECT_EQ(wrong, 0u) << "rotation " << c.rotation << " scale " << c.scale;
        // Turned at run time: the window takes the new shape.
        lv_disp_set_rotation(lv_disp_get_default(), c.rotation ? 0 : 1);
        run(50);
        // The turn switches between 0 and 90 degrees, so the expected width and height trade
        // places: 640 x 480 becomes 480 x 640.
        EXPECT_EQ(host->windowWidth(), c.winH);
        EXPECT_EQ(host->windowHeight(), c.winW);
        close();
    }
}

TEST_F(SimHost, MouseClicksAndDragsWhereThePictureShows) {
    // Both rotations use the same window points. A press must therefore be mapped through the
    // picture as it is shown, not through the unturned panel.
    for (int rotation : {0, 90}) {
        zel::sim::Options o;
        o.width = 320;
        o.height = 240;
        o.rotation = rotation;
        o.scale = 2;
        open(o);
        lv_obj_t* b = box(20, 20, 80, 40);
        Recorder rec;
        rec.attach(b);
        run(40);
        // The button's logical centre (60, 40), in window pixels at scale 2.
        mouse(SDL_MOUSEBUTTONDOWN, 120, 80);
        // Time passes between press and release so that the pointer is read while it is down.
        run(kReadPeriod);
        mouse(SDL_MOUSEBUTTONUP, 120, 80);
        run(kReadPeriod * 2);
        EXPECT_EQ(rec.count(LV_EVENT_CLICKED), 1u) << "rotation " << rotation;

        lv_obj_t* s = lv_slider_create(lv_scr_act());
        lv_obj_set_pos(s, 20, 120);
        lv_obj_set_size(s, 180, 20);
        run(40);
        EXPECT_EQ(lv_bar_get_value(s), 0);
        // The press lands near the left end of the slider, which spans x 20 to 200, at half its
        // height.
        mouse(SDL_MOUSEBUTTONDOWN, 2 * 30, 2 * 130);
        run(kReadPeriod);
        // The pointer travels in steps of 20 with a read after each, so the slider sees a drag
        // rather than a jump.
        for (int x = 40; x <= 180; x += 20) {
            mouse(SDL_MOUSEMOTION, 2 * x, 2 * 130);
            run(kReadPeriod);
        }
        mouse(SDL_MOUSEBUTTONUP, 2 * 180, 2 * 130);
        run(kReadPeriod * 2);
        // The drag ends at x 180, 160 of 180 pixels along, or about 89 on the default range of 0
        // to 100. The limit of 70 leaves room for the theme's padding and the knob.
        EXPECT_GT(lv_bar_get_value(s), 70) << "rotation " << rotation;
        close();
    }
}

TEST_F(SimHost, KeysReachTheGlobalGroup) {
    open(zel::sim::Options{});
    lv_group_t* g = get_global_group();
    lv_obj_t* a = box(10, 10, 60, 30);
    lv_obj_t* b = box(100, 10, 60, 30);
    lv_obj_t* c = box(200, 10, 60, 30);
    lv_obj_t* d = box(300, 10, 60, 30);
    for (lv_obj_t* o : {a, b, c, d}) lv_group_add_obj(g, o);
    lv_group_focus_obj(a);
    Recorder rec;
    rec.setCodes({LV_EVENT_KEY, LV_EVENT_CLICKED});
    for (lv_obj_t* o : {a, b, c, d}) rec.attach(o);
    run(40);

    // Typed text: one KEY per character, packed UTF-8, then Backspace.
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    // Four bytes but two characters: the letter and one three-byte character. With Backspace that
    // makes three KEY events, where sending byte by byte would make five.
    std::snprintf(t.text.text, sizeof t.text.text, "%s", "a\xE4\xB8\xAD");
    push(t);
    key(SDLK_BACKSPACE);
    run(kReadPeriod * 8);
    EXPECT_EQ(rec.count(LV_EVENT_KEY), 3u);  // the values: TypedCharactersArePackedUtf8

    // Right moves the focus on; Enter clicks the focused object.
    key(SDLK_RIGHT);
    run(kReadPeriod * 3);
    EXPECT_EQ(lv_group_get_focused(g), b);
    key(SDLK_RETURN);
    run(kReadPeriod * 4);
    EXPECT_EQ(rec.count(LV_EVENT_CLICKED), 1u);

    // Three quick notches (one event): three focus moves, none lost.
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    // A negative y turns the wheel towards the user, which moves the focus forward through the
    // group.
    w.wheel.y = -3;
    push(w);
    run(kReadPeriod * 8);
    EXPECT_EQ(lv_group_get_focused(g), a);  // b -> c -> d -> a (the group wraps)
}

TEST_F(SimHost, TypedCharactersArePackedUtf8) {
    open(zel::sim::Options{});
    lv_obj_t* a = box(10, 10, 60, 30);
    lv_obj_t* b = box(100, 10, 60, 30);
    // b is added before a, so that Shift+Tab has a member to step back to from a.
    lv_group_add_obj(get_global_group(), b);
    lv_group_add_obj(get_global_group(), a);
    lv_group_focus_obj(a);
    std::vector<uint32_t> got;
    lv_obj_add_event_cb(
        a, [](lv_event_t* e) {
            auto* out = static_cast<std::vector<uint32_t>*>(lv_event_get_user_data(e));
            // For LV_EVENT_KEY the event's parameter points to the 32-bit key value.
            out->push_back(*static_cast<uint32_t*>(lv_event_get_param(e)));
        },
        LV_EVENT_KEY, &got);
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    std::snprintf(t.text.text, sizeof t.text.text, "%s", "a\xE4\xB8\xAD");
    push(t);
    key(SDLK_DELETE);
    run(kReadPeriod * 10);
    // The first UTF-8 byte goes into the lowest byte: E4, B8, AD become 0xE4 + (0xB8 << 8) + (0xAD
    // << 16) = 0xADB8E4.
    EXPECT_EQ(got, (std::vector<uint32_t>{0x61u, 0xADB8E4u, LV_KEY_DEL}));
    // Tab and Shift+Tab move the group's focus.
    key(SDLK_TAB, KMOD_LSHIFT);
    run(kReadPeriod * 3);
    EXPECT_EQ(lv_group_get_focused(get_global_group()), b);
    key(SDLK_TAB);
    run(kReadPeriod * 3);
    EXPECT_EQ(lv_group_get_focused(get_global_group()), a);
}

TEST_F(SimHost, ScreenshotKeyAndQuit) {
    open(zel::sim::Options{});
    run(40);
    key(SDLK_F12);
    // Both presses wait in the queue for the same run(), and each must still get a picture with
    // its own number.
    key(SDLK_F12);
    run(20);
    EXPECT_TRUE(zel_test::pathExists(dir + "/zel-sim-001.png"));
    EXPECT_TRUE(zel_test::pathExists(dir + "/zel-sim-002.png"));
    EXPECT_EQ(host->nextShotPath(), dir + "/zel-sim-003.png");
    SDL_Event q{};
    q.type = SDL_QUIT;
    push(q);
    // A second quit request must not call the callback again.
    push(q);
    run(20);
    EXPECT_EQ(quits, 1);
}

TEST_F(SimHost, ReplayTakesAPersonsPath) {
    const std::string script = dir + "/steps.txt";
    const std::string shot = dir + "/after.png";  // a shot goes into the shot folder
    // The temporary stream closes at the end of the statement, so the whole script is on disk
    // before the host reads it.
    std::ofstream(script) << "# a click, a key, a shot\nclick 60 40\nkey Right\nshot after.png\nquit\n";
    zel::sim::Options o;
    o.replay = script;
    // The boxes can be built after the host has read the script, because its steps play only as
    // time advances.
    open(o);
    lv_obj_t* a = box(20, 20, 80, 40);
    lv_obj_t* b = box(200, 20, 80, 40);
    lv_group_add_obj(get_global_group(), a);
    lv_group_add_obj(get_global_group(), b);
    Recorder rec;
    rec.attach(a);
    // The loop ends at the script's quit. The limit of 40 reads turns a stuck replay into a failed
    // expectation instead of a hang.
    for (int i = 0; i < 40 && quits == 0; ++i) run(kReadPeriod);
    EXPECT_EQ(rec.count(LV_EVENT_CLICKED), 1u);
    EXPECT_EQ(lv_group_get_focused(get_global_group()), b);
    EXPECT_TRUE(zel_test::pathExists(shot));
    EXPECT_TRUE(host->replayFinished());
    EXPECT_EQ(host->replayErrors(), 0);
    EXPECT_EQ(quits, 1);
}

TEST_F(SimHost, AReplaysShotIsWrittenAsAPngNamedAfterIt) {
    // A name ending in .png, in either case, is kept. Any other name gets .png added behind it, so
    // photo.jpg becomes photo.jpg.png and its own ending is not replaced.
    struct Case {
        const char* name;     // after `shot`
        const char* written;  // in the shot folder
    } const cases[] = {
        {"home", "home.png"},
        {"kept.png", "kept.png"},
        {"upper.PNG", "upper.PNG"},
        {"photo.jpg", "photo.jpg.png"},
        {"two.dots", "two.dots.png"},
    };
    const std::string script = dir + "/shots.txt";
    {
        // The inner block closes the file before the host opens it.
        std::ofstream f(script);
        for (const Case& c : cases) f << "shot " << c.name << "\n";
        f << "quit\n";
    }
    zel::sim::Options o;
    o.replay = script;
    open(o);
    for (int i = 0; i < 40 && quits == 0; ++i) run(kReadPeriod);
    ASSERT_TRUE(host->replayFinished());
    EXPECT_EQ(host->replayErrors(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.written;
        EXPECT_TRUE(zel_test::pathExists(path));
        Decoded shot;
        EXPECT_EQ(zel_lv_img_decode_file(path.c_str(), 1u << 24, &shot.img), ZEL_LV_IMG_OK) << "a PNG";
        // Where an ending was added, the bare name must not exist as well, or the shot would have
        // been written twice.
        if (std::string(c.written) != c.name) {
            EXPECT_FALSE(zel_test::pathExists(dir + "/" + c.name));
        }
    }
}

TEST_F(SimHost, ReplayTypesATextLongerThanOneTextEvent) {
    // 38 bytes; an SDL text event holds 31, and the cut falls inside the
    // second of the three-byte characters.
    const std::string text = "0123456789abcdefghijklmnopqrstuvw\xE4\xB8\xAD\xE6\x96\x87";
    const std::string script = dir + "/typed.txt";
    std::ofstream(script) << "text " << text << "\n";
    zel::sim::Options o;
    o.replay = script;
    open(o);
    lv_obj_t* a = lv_textarea_create(lv_scr_act());
    lv_group_add_obj(get_global_group(), a);
    lv_group_focus_obj(a);
    std::vector<uint32_t> got;
    lv_obj_add_event_cb(
        a, [](lv_event_t* e) {
            static_cast<std::vector<uint32_t>*>(lv_event_get_user_data(e))
                ->push_back(*static_cast<uint32_t*>(lv_event_get_param(e)));
        },
        LV_EVENT_KEY, &got);
    // The text has 33 single-byte characters and two three-byte ones, so 35 KEY events are due.
    // The larger limit allows for keys that reach the field over many reads.
    for (int i = 0; i < 200 && got.size() < 35; ++i) run(kReadPeriod);
    EXPECT_EQ(got, zel::sim::packedChars(text.c_str()));
    // The events alone would not show whether the field took the characters, so its content is
    // compared byte for byte too.
    EXPECT_EQ(std::string(lv_textarea_get_text(a)), text);
    EXPECT_EQ(host->replayErrors(), 0);
}

TEST_F(SimHost, PacedStepsPlayOneAtATime) {
    // A program that waits between steps hands them over one by one and
    // learns when each one's input has been read.
    open(zel::sim::Options{});
    lv_obj_t* a = box(20, 20, 80, 40);
    Recorder rec;
    rec.attach(a);
    run(40);
    // Nothing has been sent yet, so the input must count as read; otherwise a waiting program
    // could never hand over its first step.
    EXPECT_TRUE(host->inputIdle());
    zel::sim::ReplayStep click;
    click.kind = zel::sim::ReplayStep::Click;
    click.x1 = 60;
    click.y1 = 40;
    ASSERT_TRUE(host->playStep(click));
    // The step has been accepted but no time has passed, so its press and release are still
    // waiting to be read.
    EXPECT_FALSE(host->inputIdle());
    for (int i = 0; i < 20 && !host->inputIdle(); ++i) run(kReadPeriod);
    EXPECT_TRUE(host->inputIdle());
    EXPECT_EQ(rec.count(LV_EVENT_CLICKED), 1u);
    // Shots and quits are the program's; a point off the screen is no input.
    zel::sim::ReplayStep shot;
    shot.kind = zel::sim::ReplayStep::Shot;
    shot.text = dir + "/no.png";
    EXPECT_FALSE(host->playStep(shot));
    // The default screen is 800 wide, so its columns run from 0 to 799 and 800 is the first one
    // outside. y1 is still the valid 40 from before.
    click.x1 = 800;
    EXPECT_FALSE(host->playStep(click));
    run(kReadPeriod * 4);
    EXPECT_FALSE(zel_test::pathExists(dir + "/no.png"));
    EXPECT_EQ(rec.count(LV_EVENT_CLICKED), 1u);
    EXPECT_EQ(quits, 0);
}

TEST_F(SimHost, ReplayFileReadsIntoStepsWithTheirLines) {
    using zel::sim::ReplayStep;
    const std::string script = dir + "/visit.txt";
    std::ofstream(script) << "# a visit\n\nclick 60 40\r\ndrag 1 2 3 4\nwheel -2\nkey ShiftTab\ntext zel 12\n"
                             "shot home\nquit\n";
    std::vector<ReplayStep> steps;
    std::string err;
    ASSERT_TRUE(zel::sim::parseReplay(script, steps, &err)) << err;
    ASSERT_EQ(steps.size(), 7u);
    const struct {
        ReplayStep::Kind kind;
        int line;
        const char* source;
        // For the steps with numbers, n repeats the first one: 60 for the click, 1 for the drag
        // and -2 for the wheel.
        int x1, y1, x2, y2, n;
        const char* text;
    } want[] = {
        {ReplayStep::Click, 3, "click 60 40", 60, 40, 0, 0, 60, ""},
        {ReplayStep::Drag, 4, "drag 1 2 3 4", 1, 2, 3, 4, 1, ""},
        {ReplayStep::Wheel, 5, "wheel -2", -2, 0, 0, 0, -2, ""},
        {ReplayStep::Key, 6, "key ShiftTab", 0, 0, 0, 0, 0, ""},
        {ReplayStep::Text, 7, "text zel 12", 0, 0, 0, 0, 0, "zel 12"},
        {ReplayStep::Shot, 8, "shot home", 0, 0, 0, 0, 0, "home"},
        {ReplayStep::Quit, 9, "quit", 0, 0, 0, 0, 0, ""},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(want[i].source);
        EXPECT_EQ(steps[i].kind, want[i].kind);
        EXPECT_EQ(steps[i].line, want[i].line);
        EXPECT_EQ(steps[i].source, want[i].source);
        EXPECT_EQ(steps[i].x1, want[i].x1);
        EXPECT_EQ(steps[i].y1, want[i].y1);
        EXPECT_EQ(steps[i].x2, want[i].x2);
        EXPECT_EQ(steps[i].y2, want[i].y2);
        EXPECT_EQ(steps[i].n, want[i].n);
        EXPECT_EQ(steps[i].text, want[i].text);
    }
    // What the keys do on the board, the same for a replay and the keyboard.
    uint32_t keypad = 0;
    int encoder = 0;
    // Index 3 is the ShiftTab step. boardKey answers through two outputs, and the one a key does
    // not use is set to 0: the Return check below finds keypad back at 0 after LV_KEY_PREV.
    ASSERT_TRUE(zel::sim::boardKey(steps[3].key, steps[3].mod, &keypad, &encoder));
    EXPECT_EQ(keypad, uint32_t(LV_KEY_PREV));
    EXPECT_EQ(encoder, 0);
    ASSERT_TRUE(zel::sim::boardKey(SDLK_RETURN, 0, &keypad, &encoder));
    EXPECT_EQ(keypad, 0u);
    EXPECT_EQ(encoder, 1);
    // False means that the key is not meant for the board; F12 belongs to the window, which takes
    // a screenshot.
    EXPECT_FALSE(zel::sim::boardKey(SDLK_F12, 0, &keypad, &encoder));

    // A bad line names itself and leaves what was read before untouched.
    std::ofstream(script) << "click 5 5\nclick 5\n";
    EXPECT_FALSE(zel::sim::parseReplay(script, steps, &err));
    EXPECT_NE(err.find("visit.txt:2: not a replay step: click 5"), std::string::npos) << err;
    // Still the seven steps of the first file, not the one good click that precedes the bad line
    // in the second.
    EXPECT_EQ(steps.size(), 7u);
}

TEST_F(SimHost, TheReplayOwnsThePointerWhileItPlays) {
    // The person's click on c comes while the replay types (its click on a
    // waits for the typed keys): it is not the replay's, so it is ignored.
    // Once the replay has ended, the person's pointer counts again.
    const std::string script = dir + "/steps.txt";
    std::ofstream(script) << "text abcdef\nclick 60 40\n";
    zel::sim::Options o;
    o.replay = script;
    open(o);
    lv_obj_t* a = box(20, 20, 80, 40);
    lv_obj_t* c = box(20, 150, 80, 40);
    lv_obj_t* field = lv_textarea_create(lv_scr_act());
    // The field stands away from both click points, so neither click can land on it.
    lv_obj_set_pos(field, 400, 20);
    lv_group_add_obj(get_global_group(), field);
    lv_group_focus_obj(field);
    Recorder recA, recC;
    recA.attach(a);
    recC.attach(c);
    // The middle of c, which covers y 150 to 190.
    mouse(SDL_MOUSEBUTTONDOWN, 60, 170);
    run(kReadPeriod);
    mouse(SDL_MOUSEBUTTONUP, 60, 170);
    run(kReadPeriod);
    // The person's pointer also comes to rest away from a; the replay's click must go to its own
    // point regardless.
    mouse(SDL_MOUSEMOTION, 300, 220);
    for (int i = 0; i < 40 && !host->replayFinished(); ++i) run(kReadPeriod);
    // Gives the last step's release time to be read and turned into a click before the counts are
    // checked.
    run(kReadPeriod * 2);
    ASSERT_TRUE(host->replayFinished());
    EXPECT_EQ(recA.count(LV_EVENT_CLICKED), 1u);
    EXPECT_EQ(recC.count(LV_EVENT_CLICKED), 0u);

    mouse(SDL_MOUSEBUTTONDOWN, 60, 170);
    run(kReadPeriod);
    mouse(SDL_MOUSEBUTTONUP, 60, 170);
    run(kReadPeriod * 2);
    EXPECT_EQ(recC.count(LV_EVENT_CLICKED), 1u);
    EXPECT_EQ(host->replayErrors(), 0);
}

TEST_F(SimHost, BadReplayLinesStopBeforeAnythingOpens) {
    const std::pair<const char*, const char*> bad[] = {
        {"jump 1 2\n", "unknown step"}, {"click 1\n", "missing coordinate"}, {"click 1 2 3\n", "extra value"},
        {"key Hyper\n", "unknown key"}, {"wheel 0\n", "no notch"},          {"shot\n", "no name"},
        // F12 is the window's own key (its screenshot), not the board's.
        {"key F12\n", "the window's key"},
        // A shot's name is a file name in the pictures folder, not a path.
        {"shot ../x\n", "a folder up"}, {"shot a/b\n", "a folder down"}, {"shot /tmp/x\n", "absolute"},
        {"shot ..\n", "the folder above"},
    };
    for (const auto& [text, why] : bad) {
        const std::string script = dir + "/bad.txt";
        std::ofstream(script) << "click 5 5\n" << text;
        zel::sim::Options o;
        o.replay = script;
        // Built directly rather than through open(), so no harness exists: the script must be
        // refused before the graphics layer is needed.
        zel::sim::Host h(o);
        std::string err;
        EXPECT_FALSE(h.open(&err)) << why;
        EXPECT_TRUE(h.badReplay()) << why;
        EXPECT_NE(err.find(":2:"), std::string::npos) << why << ": " << err;
        // Drops the newline, since the error quotes the line without it. The message must then end
        // in a colon, a space and this line.
        const std::string line = std::string(text).substr(0, std::strlen(text) - 1);
        EXPECT_EQ(err.substr(err.size() - line.size() - 2), ": " + line) << why << ": " << err;
        EXPECT_FALSE(h.isOpen());
    }
    zel::sim::Options o;
    // A script that does not exist is reported as a bad replay too, not as a failure of the
    // display.
    o.replay = dir + "/missing.txt";
    zel::sim::Host h(o);
    std::string err;
    EXPECT_FALSE(h.open(&err));
    EXPECT_TRUE(h.badReplay());
}

TEST_F(SimHost, AQuotedLineIsShortWhateverItsBytes) {
    // Every refused line is quoted by its first 80 characters at most: a
    // byte that starts no character (a stray continuation byte, a sequence
    // cut short, a control character) is one, written as its escape.
    const std::string esc80 = [] {
        std::string e;
        // "click " takes 6 of the 80 characters, which leaves 74. Each stray byte counts as one
        // character although its escape is four bytes long.
        for (int i = 0; i < 74; ++i) e += "\\x80";
        return e;
    }();
    std::string han;
    // Three bytes each but one character each, so 74 of them again fill the quote. This shows that
    // characters are counted, not bytes.
    for (int i = 0; i < 74; ++i) han += "\xE4\xB8\xAD";
    const struct {
        std::string line;
        std::string quoted;  // empty: only its length is checked
    } cases[] = {
        {"click " + std::string(100000, '\x80'), "click " + esc80 + "..."},
        {"click " + std::string(3000, '\xFF'), ""},
        {"click " + [] {
             std::string cut;
             for (int i = 0; i < 1000; ++i) cut += "\xE4\xB8";
             return cut;
         }(),
         ""},
        {"click " + han + han, "click " + han + "..."},
        {"jump \x01\x1B[2J", "jump \\x01\\x1B[2J"},
    };
    for (const auto& c : cases) {
        const std::string script = dir + "/odd.txt";
        // Binary mode keeps the odd bytes exactly as they are on every platform.
        std::ofstream(script, std::ios::binary) << c.line << "\n";
        std::vector<zel::sim::ReplayStep> steps;
        std::string err;
        ASSERT_FALSE(zel::sim::parseReplay(script, steps, &err));
        // The longest message allowed: the path, 60 bytes for the line number and wording, 80
        // characters of at most four bytes, and the three dots.
        EXPECT_LE(err.size(), script.size() + 60 + 80 * 4 + 3) << err.substr(0, 200);
        // The search starts behind the path, so a colon in the folder's name cannot mislead it.
        // The first match ends the line number and the next one ends the wording; what follows is
        // the quote.
        const size_t at = err.find(": ", script.size() + 1);
        ASSERT_NE(at, std::string::npos) << err;
        const std::string quote = err.substr(err.find(": ", at + 2) + 2);
        if (!c.quoted.empty()) {
            EXPECT_EQ(quote, c.quoted);
        }
        // Control characters must have been escaped, while bytes above 0x7F are allowed because
        // whole UTF-8 characters are quoted as they are.
        for (unsigned char b : quote) EXPECT_TRUE(b >= 0x20 && b != 0x7F) << int(b);
    }
}

TEST_F(SimHost, AReplayLineIsMeasuredWithoutItsLineEnd) {
    // "text " is 5 bytes, so this line has exactly the longest length allowed, and one more x
    // takes it over.
    const std::string longest = "text " + std::string(zel::sim::kReplayMaxLineBytes - 5, 'x');
    const struct {
        std::string line;
        const char* end;
        bool taken;
    } cases[] = {
        {longest, "\n", true},
        {longest, "\r\n", true},
        {longest + "x", "\n", false},
        {longest + "x", "\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.line.size()) + (c.end[0] == '\r' ? " bytes, CRLF" : " bytes, LF"));
        const std::string script = dir + "/long.txt";
        // The quit behind the long line shows that reading goes on correctly after it: a taken
        // file must give two steps.
        std::ofstream(script, std::ios::binary) << c.line << c.end << "quit" << c.end;
        std::vector<zel::sim::ReplayStep> steps;
        std::string err;
        EXPECT_EQ(zel::sim::parseReplay(script, steps, &err), c.taken) << err;
        if (c.taken) {
            ASSERT_EQ(steps.size(), 2u);
            EXPECT_EQ(steps[0].text.size(), zel::sim::kReplayMaxLineBytes - 5);
        } else {
            EXPECT_NE(err.find("a line longer than"), std::string::npos) << err;
        }
    }
}

TEST_F(SimHost, AReplayedTextReachingNoFieldIsAnError) {
    const std::string script = dir + "/typed.txt";
    std::ofstream(script) << "text lost\nquit\n";
    zel::sim::Options o;
    o.replay = script;
    open(o);
    // The box is not added to the group, so it cannot receive keys either.
    lv_obj_t* a = box(10, 10, 60, 30);  // nothing focused takes the keys
    Recorder rec;
    rec.setCodes({LV_EVENT_KEY});
    rec.attach(a);
    for (int i = 0; i < 200 && quits == 0; ++i) run(kReadPeriod);
    EXPECT_EQ(quits, 1);
    // The four lost characters count as one error for the step, and the replay still goes on to
    // its quit.
    EXPECT_EQ(host->replayErrors(), 1);
    EXPECT_EQ(rec.count(LV_EVENT_KEY), 0u);
}

namespace {

// A column of 30 rows, 60 px each, in a 200 x 400 list that scrolls.
std::vector<lv_obj_t*> scrollingList() {
    lv_obj_t* list = lv_obj_create(lv_scr_act());
    lv_obj_set_pos(list, 0, 0);
    lv_obj_set_size(list, 200, 400);
    // The column stacks the rows in order of creation. At 60 pixels each they need at least 1800,
    // far more than the list's height of 400, so there is plenty to scroll.
    lv_obj_set_flex_flow(list, LV_FLEX_FLOW_COLUMN);
    std::vector<lv_obj_t*> rows;
    for (int i = 0; i < 30; ++i) {
        lv_obj_t* row = lv_obj_create(list);
        lv_obj_set_size(row, 160, 60);
        rows.push_back(row);
    }
    return rows;
}

// Finds the row under a screen point, with the edges of its area included, or null when the point
// lies in a gap or outside the list. The areas move with the scrolling, so the answer holds for
// the current position alone.
lv_obj_t* rowAt(const std::vector<lv_obj_t*>& rows, lv_coord_t x, lv_coord_t y) {
    for (lv_obj_t* r : rows) {
        lv_area_t a;
        lv_obj_get_coords(r, &a);
        if (x >= a.x1 && x <= a.x2 && y >= a.y1 && y <= a.y2) return r;
    }
    return nullptr;
}

}  // namespace

TEST_F(SimHost, AClickAfterADragLandsWhereTheScrollingStopped) {
    // A quick flick throws the list on after the finger has left; the click
    // after it must reach the row that rests under the point once the list
    // has stopped, the same every time, and must not stop the list early.
    const std::string script = dir + "/flick.txt";
    std::ofstream(script) << "drag 100 380 100 60\nclick 100 200\nquit\n";

    // Where the flick alone leaves the list, and which row then lies under
    // the click's point.
    std::ofstream(dir + "/alone.txt") << "drag 100 380 100 60\nquit\n";
    zel::sim::Options o;
    o.replay = dir + "/alone.txt";
    open(o);
    std::vector<lv_obj_t*> rows = scrollingList();
    lv_obj_t* list = lv_obj_get_parent(rows[0]);
    // The quit may arrive while the list is still moving, so the loop waits for both. Measuring
    // earlier would give a position the list does not rest at.
    for (int i = 0; i < 400 && (quits == 0 || lv_obj_is_scrolling(list)); ++i) run(kReadPeriod);
    ASSERT_FALSE(lv_obj_is_scrolling(list));
    const lv_coord_t restsAt = lv_obj_get_scroll_y(list);
    // The finger itself moves 380 - 60 = 320 pixels; anything beyond that comes from the throw.
    // Without a throw the test would prove nothing about waiting.
    ASSERT_GT(restsAt, 320) << "the flick threw the list beyond the drag";
    lv_obj_t* under = rowAt(rows, 100, 200);
    ASSERT_NE(under, nullptr);
    // The row is kept as an index because these objects belong to the first host; the second one
    // builds its own list.
    const size_t intended = size_t(std::find(rows.begin(), rows.end(), under) - rows.begin());
    close();
    // Left at 1, the count would end the second loop before its first read.
    quits = 0;

    o.replay = script;
    open(o);
    rows = scrollingList();
    list = lv_obj_get_parent(rows[0]);
    std::vector<Recorder> recs(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) recs[i].attach(rows[i]);
    for (int i = 0; i < 400 && quits == 0; ++i) run(kReadPeriod);
    ASSERT_EQ(quits, 1);
    // The same resting place as without the click shows that the click did not catch the list
    // while it was moving.
    EXPECT_EQ(lv_obj_get_scroll_y(list), restsAt);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(recs[i].count(LV_EVENT_CLICKED), i == intended ? 1u : 0u) << "row " << i;
    EXPECT_EQ(host->replayErrors(), 0);
}
