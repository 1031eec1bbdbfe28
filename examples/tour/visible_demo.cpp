/*
 * Decides where the demo is shown and when it ends. parseArgs fills the globals, startBoard picks
 * a desktop window or the headless board from them, and stepsDone writes the pictures and says
 * whether to quit. A null g_host means headless, and code that needs the window tests it. Closing
 * the window may come before or after the scripted steps end, so the wish to quit is kept in a
 * flag that both sides look at. Failures on the way are only counted, and problems() reports the
 * sum.
 */
#include "visible_demo.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "base/IPageManager.h"
#include "base/AppRuntime.h"
#include "widgets/ZELWidget.h"
#include "gallery_demo.h"
#include "ota_demo.h"
#include "util/internal/DevicePath.h"
#include "wifi_list_demo.h"
#include "zel_board_input.h"
#include "zel_lvgl_ext.h"
#include "zel_sim.h"

namespace demo {

namespace {

// Set by --window and cleared again when startBoard falls back to the headless board.
bool g_window = false;
std::string g_pagesDir;
zel::sim::Options g_simOpts;
std::unique_ptr<zel::sim::Host> g_host;
// Together with g_quitAsked this settles both orders: a window closed during the steps is
// remembered until stepsDone, one closed later calls g_quit directly.
bool g_stepsDone = false;
bool g_quitAsked = false;
std::function<void()> g_quit;
int g_problems = 0;
// Lives outside the page, so the typed text is back when the second page is opened again.
std::string g_fieldText;
// Null while the second page is not built. The field's delete event clears it.
lv_obj_t* g_fieldLabel = nullptr;

zel::IPageManager* pages() { return zel::getRuntime()->getIPageMgr(); }

lv_obj_t* button(lv_obj_t* root, const char* text, lv_coord_t x, lv_coord_t y, lv_event_cb_t cb) {
    lv_obj_t* b = lv_obj_create(root);
    lv_obj_set_pos(b, x, y);
    lv_obj_set_size(b, 260, 60);
    lv_obj_set_style_bg_color(b, lv_color_hex(0x2f6fb0), 0);
    lv_obj_set_style_radius(b, 8, 0);
    // No user data is passed, so the callbacks have to reach what they need through globals.
    lv_obj_add_event_cb(b, cb, LV_EVENT_CLICKED, nullptr);
    lv_obj_t* l = lv_label_create(b);
    lv_label_set_text(l, text);
    lv_obj_set_style_text_color(l, lv_color_hex(0xffffff), 0);
    lv_obj_center(l);
    return b;
}

void title(lv_obj_t* root, const char* text) {
    lv_obj_t* l = lv_label_create(root);
    lv_label_set_text(l, text);
    lv_obj_set_pos(l, 40, 30);
}

// A typed character arrives packed, first UTF-8 byte lowest.
void fieldKey(lv_event_t* e) {
    const uint32_t key = *static_cast<const uint32_t*>(lv_event_get_param(e));
    if (key == LV_KEY_BACKSPACE) {
        // Removes one whole character: first the continuation bytes (binary 10xxxxxx), then the
        // lead byte. For "é", stored as C3 A9, A9 goes in the loop and C3 after it.
        while (!g_fieldText.empty() && (static_cast<unsigned char>(g_fieldText.back()) & 0xC0) == 0x80)
            g_fieldText.pop_back();
        if (!g_fieldText.empty()) g_fieldText.pop_back();
    } else if (key >= 0x20 && key != LV_KEY_DEL) {
        // "é" arrives as 0xA9C3: C3 is appended first, then A9, and the loop ends when nothing is
        // left. Plain "A" is 0x41 and takes one pass.
        for (uint32_t k = key; k != 0; k >>= 8) g_fieldText.push_back(static_cast<char>(k & 0xFF));
    }
    if (g_fieldLabel) lv_label_set_text(g_fieldLabel, g_fieldText.c_str());
}

// Opens each page in turn, draws it, saves the frame and closes it, so one page's picture does not
// depend on the page before. A picture that cannot be written is counted and the loop goes on.
void writePages() {
    ::mkdir(g_pagesDir.c_str(), 0755);
    const std::vector<std::string>& names = pageNames();
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        // The OTA page shows the settings the demo stored under its root.
        const bool otaRoot = name == "$PageOTA" && !otaDeviceRoot().empty();
        // The device root is global, so it is changed only while the page opens and put back
        // before anything else runs.
        const std::string oldRoot = otaRoot ? zel::util::internal::setDeviceRoot(otaDeviceRoot()) : std::string();
        if (!name.empty()) pages()->open(name, 1, nullptr);
        if (name == "$PageWifiTest") fillWifiListForPicture(pages()->getCurrentPage());
        if (otaRoot) zel::util::internal::setDeviceRoot(oldRoot);
        // Draws at once. Otherwise the frame read below could still show the previous page.
        lv_refr_now(nullptr);
        lv_coord_t w = 0, h = 0;
        const lv_color_t* px = zel_lv_headless_display_frame(lv_disp_get_default(), &w, &h);
        // "$PageSetting" is written as "PageSetting".
        const std::string shown = name.empty() ? "home" : name[0] == '$' ? name.substr(1) : name;
        char file[64];
        // Numbered from 1 in the order of pageNames(): the home page gives "01-home.png" and
        // "$PageSetting", the third name, "03-PageSetting.png".
        std::snprintf(file, sizeof file, "%02zu-%s.png", i + 1, shown.c_str());
        const std::string path = g_pagesDir + "/" + file;
        // A missing frame is treated like a failed write.
        if (px && save_png(path.c_str(), px, uint32_t(w), uint32_t(h), false)) {
            std::printf("tour: page %s written to %s\n", name.empty() ? "home" : name.c_str(), path.c_str());
        } else {
            std::printf("tour: page %s NOT written to %s\n", name.empty() ? "home" : name.c_str(), path.c_str());
            ++g_problems;
        }
        // The home page has the empty name. It was not opened here and is not closed either.
        if (!name.empty()) pages()->close(name);
    }
    // A page that redirects from its onLoad: the page it opened is what
    // shows, and open() says the gate did not stay.
    zel::IPage* gate = pages()->open("gate", 0, nullptr);
    // Asked separately, because open() tells about the gate and not about the page it led to.
    zel::ZELWidget* shown = pages()->getCurrentPage();
    std::printf("tour: open(gate) %s; the current page is %s\n", gate ? "returned the gate" : "returned null",
                shown ? shown->getId().c_str() : "none");
    writeShot("redirect");
    // Back to the home page before the gallery starts.
    pages()->open("", 0, nullptr);
    // The gallery's numbers go on after the pages: with 17 names it starts at 18.
    writeGallery(static_cast<int>(names.size()) + 1);
}

}  // namespace

const std::vector<std::string>& pageNames() {
    // The order sets the numbers in the picture file names, so a name put in the middle renumbers
    // those after it.
    static const std::vector<std::string> names = {"", "second", "$PageSetting", "$PageSysInfo", "$PageUserInfo",
                                                   "$PageBacklight", "$PageCode", "$PageLocTime", "$PageIP",
                                                   "$PageNetTest", "$PageSerial", "$PageFG", "$PageWeb",
                                                   "$PageWifi", "$PageWifiAP", "$PageWifiTest", "$PageOTA"};
    return names;
}

bool parseArgs(int& argc, char** argv) {
    std::string error;
    // The simulator takes its own options out of argv first. What is left must belong to the demo,
    // or it is reported as unknown.
    if (!zel::sim::parseArgs(argc, argv, g_simOpts, error)) {
        std::fprintf(stderr, "tour: %s\n", error.c_str());
        return false;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--window") {
            g_window = true;
        } else if (a == "--pages" && i + 1 < argc && argv[i + 1][0] != '\0') {
            // Steps over the folder as well. A --pages with no folder after it, or an empty one,
            // ends in the usage message.
            g_pagesDir = argv[++i];
        } else {
            std::fprintf(stderr, "tour: unknown argument %s\nusage: tour [--pages DIR] [--window [--size WxH] "
                                 "[--rotation 0|90|180|270] [--scale 1-4] [--screenshot PATH] [--shot-dir DIR] "
                                 "[--replay FILE]]\n", a.c_str());
            return false;
        }
    }
    // The replay starts once the scripted steps are through, so the two
    // never open and close pages under each other.
    g_simOpts.replayWaits = true;
    return true;
}

// Tries the window first if one was asked for. `exitCode` is written only when the result is
// false: 2 for a bad replay file, 1 when no window opens and no pages were requested.
bool startBoard(int* exitCode) {
    if (g_window) {
        g_host = std::make_unique<zel::sim::Host>(g_simOpts);
        std::string why;
        if (g_host->open(&why)) {
            g_host->setQuitCallback([] {
                g_quitAsked = true;
                // During the steps only the flag is set, so the application is not ended under a
                // running step.
                if (g_stepsDone && g_quit) g_quit();
            });
            std::printf("tour: window open (%dx%d)\n", g_host->windowWidth(), g_host->windowHeight());
            return true;
        }
        // Read before the host is destroyed in the next line.
        const bool badReplay = g_host->badReplay();
        g_host.reset();
        // A bad replay is an error in the arguments, so it ends the run even when --pages would
        // allow the fallback.
        if (badReplay) {
            std::fprintf(stderr, "tour: %s\n", why.c_str());
            *exitCode = 2;
            return false;
        }
        if (g_pagesDir.empty()) {
            std::fprintf(stderr, "tour: no window: %s\n", why.c_str());
            *exitCode = 1;
            return false;
        }
        std::printf("tour: no window (%s); writing the pages instead\n", why.c_str());
        g_window = false;
    }
    zel_simboard_init(800, 480, 0);
    return true;
}

void endBoard() { g_host.reset(); }

void buildPage(lv_obj_t* root, const std::string& id) {
    // The demo's pages fill the screen.
    lv_obj_set_pos(root, 0, 0);
    lv_obj_set_size(root, lv_disp_get_hor_res(nullptr), lv_disp_get_ver_res(nullptr));
    if (id == "home") {
        title(root, "zel demo: home page");
        // A lambda without captures, as LVGL takes a plain function pointer.
        button(root, "Open the second page", 40, 100, [](lv_event_t*) {
            if (pages()->open("second", 1, nullptr)) std::printf("tour: page second opened\n");
        });
        button(root, "Settings", 40, 180, [](lv_event_t*) {
            if (pages()->open("$PageSetting", 0, nullptr)) std::printf("tour: settings opened\n");
        });
    } else if (id == "second") {
        title(root, "Second page: type into the field");
        lv_obj_t* field = lv_obj_create(root);
        lv_obj_set_pos(field, 40, 100);
        lv_obj_set_size(field, 420, 56);
        lv_obj_set_style_border_width(field, 2, 0);
        lv_obj_set_style_border_color(field, lv_color_hex(0x2f6fb0), 0);
        g_fieldLabel = lv_label_create(field);
        lv_label_set_text(g_fieldLabel, g_fieldText.c_str());
        lv_obj_align(g_fieldLabel, LV_ALIGN_LEFT_MID, 10, 0);
        lv_obj_add_event_cb(field, fieldKey, LV_EVENT_KEY, nullptr);
        // The label dies with the field. Clearing the pointer keeps fieldKey from writing to a
        // freed label.
        lv_obj_add_event_cb(field, [](lv_event_t*) { g_fieldLabel = nullptr; }, LV_EVENT_DELETE, nullptr);
        // Key events go to the focused object of the input group, so the field must join the group
        // and take the focus to receive typing.
        lv_group_add_obj(get_global_group(), field);
        lv_group_focus_obj(field);
        button(root, "Back", 40, 200, [](lv_event_t*) {
            // Printed before the close, which destroys the page this button is on.
            std::printf("tour: back home; the field read \"%s\"\n", g_fieldText.c_str());
            pages()->close("second");
        });
    }
}

// True means quit now. Headless runs end here, and so does a run with --screenshot or one whose
// window was closed during the steps. Otherwise the stored `quit` ends it later.
bool stepsDone(const std::function<void()>& quit) {
    g_stepsDone = true;
    g_quit = quit;
    if (!g_pagesDir.empty()) writePages();
    if (!g_host) return true;
    if (!g_simOpts.screenshot.empty()) {
        // Brings the window's content up to date, since writing the pages may have changed what is
        // shown.
        lv_refr_now(nullptr);
        if (g_host->screenshot(g_simOpts.screenshot)) {
            std::printf("tour: screenshot %s\n", g_simOpts.screenshot.c_str());
        } else {
            std::printf("tour: screenshot %s NOT written\n", g_simOpts.screenshot.c_str());
            ++g_problems;
        }
        return true;
    }
    if (g_quitAsked) return true;
    // Started last, after the scripted steps and the pictures have finished opening and closing
    // pages.
    g_host->startReplay();
    std::printf("tour: the steps are done; close the window to end\n");
    return false;
}

const std::string& pagesDir() { return g_pagesDir; }

void countProblem() { ++g_problems; }

// Replay errors are kept by the host, so they count only until endBoard() destroys it.
int problems() { return g_problems + (g_host ? g_host->replayErrors() : 0); }

}  // namespace demo
