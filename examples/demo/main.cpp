// The demo: a small plant panel (a tank, two pumps, a set-point, trends,
// alarms, recipes, a video and the settings menu) on an 800 x 480 screen,
// talking Modbus TCP to a simulated controller on 127.0.0.1.
//
// Without --window it plays the visit file (demo-visit.txt next to the
// program, copied there from examples/demo/visit.txt; --replay FILE plays
// another) through every page, writes each shot as a numbered PNG (--pages
// DIR, default ./demo-pages) and ends by itself: status 0 when every step
// got what it expected, 1 and the step's line otherwise, 2 for a file that
// cannot be played. With --window it opens the desktop window and stays
// until the window is closed (or a --replay file says quit).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "PlantApp.h"
#include "PlantController.h"
#include "PlantVisit.h"
#include "util/Debug.h"
#include "zel_board_input.h"
#include "zel_board_path.h"
#include "zel_sim.h"

#ifdef ZEL_DEMO_PLAYER
#include "mi_fake.h"
#include "zel_av_binder.h"
#include "zel_mediagen.h"
#endif

namespace {

const char kUsage[] =
    "usage: demo [--pages DIR] [--replay FILE] [--window [--size WxH] [--rotation 0|90|180|270] [--scale 1-4] "
    "[--screenshot PATH] [--shot-dir DIR]]\n";

// The visit file next to the program.
std::string defaultVisit() {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "demo-visit.txt";
    std::string path(self, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/demo-visit.txt";
}

}  // namespace

int main(int argc, char** argv) {
    zel::sim::Options simOpts;
    std::string error;
    if (!zel::sim::parseArgs(argc, argv, simOpts, error)) {
        std::fprintf(stderr, "demo: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    bool window = false;
    std::string pagesDir = "demo-pages";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--window") {
            window = true;
        } else if (a == "--pages" && i + 1 < argc && argv[i + 1][0] != '\0') {
            pagesDir = argv[++i];
        } else {
            std::fprintf(stderr, "demo: unknown argument %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    // Line by line, so that a log or a pipe shows how far the visit got.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    zel::util::DEBUG::set(0, false, false);

    // The board's device folders under the working folder: switching the
    // sound amplifier on writes a GPIO line, a plain file here, never the
    // host's /sys.
    for (const char* d : {"board", "board/sys", "board/sys/class", "board/sys/class/gpio",
                          "board/sys/class/gpio/gpio12"})
        ::mkdir(d, 0755);
    for (const char* f : {"board/sys/class/gpio/export", "board/sys/class/gpio/gpio12/direction",
                          "board/sys/class/gpio/gpio12/value"})
        if (FILE* file = std::fopen(f, "ab")) std::fclose(file);
    zel_board_set_root("board");

#ifdef ZEL_DEMO_PLAYER
    // The video of the media page: a generated clip with a tone, played
    // through FFmpeg as on the device, its sound to the board's stand-in.
    if (zel_media_write("plant-clip.mp4", ZEL_MEDIA_AV, 4.0) != 0) std::printf("demo: video clip NOT written\n");
    zel_av_bind();
#endif

    PlantController controller;
    if (!controller.start()) {
        std::printf("demo: the simulated controller did not start\n");
        return 1;
    }

    // The board first (graphics layer, display, input), then the application.
    std::unique_ptr<zel::sim::Host> host;
    if (window) {
        simOpts.replayWaits = true;
        host = std::make_unique<zel::sim::Host>(simOpts);
        std::string why;
        if (!host->open(&why)) {
            const bool badReplay = host->badReplay();
            host.reset();
            if (badReplay) {
                std::fprintf(stderr, "demo: %s\n", why.c_str());
                return 2;
            }
            std::printf("demo: no window (%s); running the visit instead\n", why.c_str());
        }
    }
    if (!host) zel_simboard_init(800, 480, 0);

    // Headless, the visit file is read before the application starts: one
    // that cannot be played ends the demo at once.
    int status = 0;
    PlantApp* app = nullptr;
    std::unique_ptr<PlantVisit> visit;
    if (!host) {
        visit = std::make_unique<PlantVisit>(&controller, pagesDir, [&](bool ok) {
            status = ok ? 0 : 1;
            app->quit();
        });
        if (!visit->load(simOpts.replay.empty() ? defaultVisit() : simOpts.replay)) {
            controller.stop();
            return 2;
        }
    }

    PlantApp::prepareDatabase();
    app = new PlantApp(&controller, [&](PlantApp* a) {
        if (host) {
            host->setQuitCallback([a] { a->quit(); });
            host->startReplay();
            std::printf("demo: the panel is up; close the window to end\n");
            return;
        }
        visit->start();
    });
    app->init();  // returns after quit(); the application is gone by then
    visit.reset();
    const int replayErrors = host ? host->replayErrors() : 0;
    host.reset();
    controller.stop();
    if (replayErrors) status = 1;
    std::printf("demo: %s\n", status == 0 ? "the visit ended well" : "the visit FAILED");
    return status;
}
