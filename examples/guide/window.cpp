// The desktop window and writing pages as pictures: with --window the
// application runs in a window of the simulator host until it is closed;
// without it, on the simulated board's headless display, and --pages DIR
// writes each page as DIR/NN-name.png, then ends. Exits 0 when every
// picture was written (or the window closed normally).
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "GuideCheck.h"
#include "base/AppRuntime.h"
#include "base/HmiAppBase.h"
#include "base/IPageManager.h"
#include "util/Debug.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPage.h"
#include "zel_board_input.h"
#include "zel_lvgl_ext.h"
#include "zel_sim.h"

namespace {
std::string g_pagesDir;
int g_problems = 0;
}  // namespace

class NamedPage : public zel::ZELPage {
public:
    NamedPage(zel::ZELWidget* parent, const std::string& id) : zel::ZELPage(zel::getRuntime(), parent, id, "") {}
    void createParts() override {
        setMainArg(0, 0, 800, 480, 0);
        auto* title = new zel::ZELLabel(mRuntime, this, "title");
        title->setMainArg(20, 20, 400, 40, "page " + getId(), 0, 0, 0);
        title->setFonts(0x000000, 24, "", 0);
    }
};

class WindowApp : public zel::HmiAppBase {
public:
    zel::IPage* buildPage(const std::string& name, int, zel::ZELWidget* parent) override {
        if (name.empty()) return new NamedPage(parent, "home");
        if (name == "trends") return new NamedPage(parent, "trends");
        return nullptr;
    }
    void onReady() override {
        if (g_pagesDir.empty()) return;  // a window stays until it is closed
        guide::later(this, [this] {
            writePages();
            quit();
        });
    }

private:
    // guide: begin pages
    // Each page is opened, drawn at once and its frame written as a PNG.
    void writePages() {
        ::mkdir(g_pagesDir.c_str(), 0755);
        const std::vector<std::string> names = {"", "trends"};
        for (size_t i = 0; i < names.size(); ++i) {
            mPageMgr->open(names[i], 0, nullptr);
            lv_refr_now(nullptr);
            lv_coord_t w = 0, h = 0;
            const lv_color_t* px = zel_lv_headless_display_frame(lv_disp_get_default(), &w, &h);
            char file[64];
            std::snprintf(file, sizeof file, "/%02zu-%s.png", i + 1, names[i].empty() ? "home" : names[i].c_str());
            const std::string path = g_pagesDir + file;
            const bool ok = px && save_png(path.c_str(), px, uint32_t(w), uint32_t(h), false);
            std::printf("guide: %s %s\n", path.c_str(), ok ? "written" : "NOT written");
            if (!ok) ++g_problems;
        }
    }
    // guide: end pages
};

// guide: begin main
int main(int argc, char** argv) {
    // The host's own options (--size WxH, --rotation, --scale, --screenshot,
    // --shot-dir, --replay) come out of argv; the rest stays.
    zel::sim::Options opts;
    std::string error;
    if (!zel::sim::parseArgs(argc, argv, opts, error)) {
        std::fprintf(stderr, "guide: %s\n", error.c_str());
        return 2;
    }
    bool window = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--window") window = true;
        if (a == "--pages" && i + 1 < argc) g_pagesDir = argv[++i];
    }
    zel::util::DEBUG::set(3, false);

    // The board comes before the application: in a window the host starts
    // it, headless the simulated board does.
    std::unique_ptr<zel::sim::Host> host;
    if (window) {
        host = std::make_unique<zel::sim::Host>(opts);
        if (!host->open(&error)) {
            // A replay file with a bad line is the user's to mend (status
            // 2), not a missing display.
            if (host->badReplay()) {
                std::fprintf(stderr, "guide: the replay cannot be played: %s\n", error.c_str());
                return 2;
            }
            std::fprintf(stderr, "guide: no window: %s\n", error.c_str());
            return 1;
        }
    } else {
        zel_simboard_init(opts.width, opts.height, opts.rotation);
    }
    auto* app = new WindowApp();
    // Closing the window (or a replay's "quit") ends the application; the
    // host calls back inside the loop, while the application still lives.
    if (host) host->setQuitCallback([app] { app->quit(); });
    // --screenshot is the program's to act on: here, the first picture the
    // window shows is saved and the application ends.
    if (host && !opts.screenshot.empty())
        host->setFirstFrameCallback([&host, &opts, app] {
            if (!host->screenshot(opts.screenshot)) ++g_problems;
            app->quit();
        });
    app->init();
    host.reset();
    return g_problems == 0 ? 0 : 1;
}
// guide: end main
