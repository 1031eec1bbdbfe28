// The demo: a small plant panel (a tank, two pumps, a set-point, trends,
// alarms, recipes, a video and the settings menu) on an 800 x 480 screen,
// talking Modbus TCP to a simulated controller on 127.0.0.1.
//
// Without --window it plays the visit file (demo-visit.txt next to the
// program, copied there from examples/demo/visit.txt; --replay FILE plays
// another) through every page, writes each shot as a numbered PNG (--pages
// DIR, default demo-pages in the build folder) and ends by itself: status 0
// when every step got what it expected, 1 and the step's line otherwise, 2
// for a file that cannot be played. With --window it opens the desktop
// window and stays until the window is closed; with --window --replay FILE
// the window plays that visit, paced as without a window, and ends with it.
// Its working files go to its own folder (--work DIR, default demo-work in
// the build folder), printed at the start; each start clears what the last
// run wrote there, unless --keep has it go on with the last run's data (its
// recipes, users, alarm log and samples), as a panel restarted does.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "PlantApp.h"
#include "PlantController.h"
#include "PlantVisit.h"
#include "PlantWorkFolder.h"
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
    "usage: demo [--work DIR [--keep]] [--pages DIR] [--replay FILE] [--window [--size WxH] [--rotation 0|90|180|270] "
    "[--scale 1-4] [--screenshot PATH] [--shot-dir DIR]]\n";

std::string currentFolder() {
    char here[4096];
    return ::getcwd(here, sizeof here) ? std::string(here) : std::string(".");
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
    bool keep = false;
    std::string pagesDir;
    std::string workDir = PlantWorkFolder::defaultPath();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--window") {
            window = true;
        } else if (a == "--keep") {
            keep = true;
        } else if (a == "--pages" && i + 1 < argc && argv[i + 1][0] != '\0') {
            pagesDir = argv[++i];
        } else if (a == "--work" && i + 1 < argc && argv[i + 1][0] != '\0') {
            workDir = argv[++i];
        } else {
            std::fprintf(stderr, "demo: unknown argument %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    // Line by line, so that a log or a pipe shows how far the visit got.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    zel::util::DEBUG::set(0, false, false);

    // Paths given on the command line are the starting folder's; the demo
    // then works in its own folder.
    const std::string started = currentFolder();
    if (pagesDir.empty()) pagesDir = PlantWorkFolder::absolute(PlantWorkFolder::buildFolder(), "demo-pages");
    pagesDir = PlantWorkFolder::absolute(started, pagesDir);
    simOpts.replay = PlantWorkFolder::absolute(started, simOpts.replay);
    simOpts.screenshot = PlantWorkFolder::absolute(started, simOpts.screenshot);
    // F12 saves where the demo was started, unless told otherwise.
    simOpts.shotDir = PlantWorkFolder::absolute(started, simOpts.shotDir.empty() ? "." : simOpts.shotDir);
    PlantWorkFolder work;
    if (!work.enter(PlantWorkFolder::absolute(started, workDir), &error, keep)) {
        std::fprintf(stderr, "demo: the working folder %s\n", error.c_str());
        return 2;
    }
    std::printf("demo: working folder %s (its board files, video clip and data%s)\n", work.path().c_str(),
                keep ? "; the last run's data kept" : "");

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
    // In the window a visit is paced by the demo, as without one: the host
    // only plays each step's input.
    std::unique_ptr<zel::sim::Host> host;
    if (window) {
        zel::sim::Options hostOpts = simOpts;
        hostOpts.replay.clear();
        host = std::make_unique<zel::sim::Host>(hostOpts);
        std::string why;
        if (!host->open(&why)) {
            host.reset();
            std::printf("demo: no window (%s); running the visit instead\n", why.c_str());
        }
    }
    if (!host) zel_simboard_init(800, 480, 0);

    // The visit file is read before the application starts: one that cannot
    // be played ends the demo at once.
    int status = 0;
    PlantApp* app = nullptr;
    std::unique_ptr<PlantVisit> visit;
    std::string script = simOpts.replay;
    if (script.empty() && !host) script = PlantWorkFolder::programFolder() + "/demo-visit.txt";
    if (!script.empty()) {
        visit = std::make_unique<PlantVisit>(
            &controller, pagesDir,
            [&](bool ok) {
                status = ok ? 0 : 1;
                app->quit();
            },
            host.get());
        if (!visit->load(script)) {
            host.reset();
            controller.stop();
            return 2;
        }
    }

    PlantApp::prepareDatabase();
    app = new PlantApp(&controller, [&](PlantApp* a) {
        if (host) {
            host->setQuitCallback([a] { a->quit(); });
            std::printf("demo: the panel is up; %s\n",
                        visit ? "the window plays the visit" : "close the window to end");
        }
        if (visit) visit->start();
    });
    app->init();  // returns after quit(); the application is gone by then
    const bool ended = !visit || visit->ended();
    const std::string step = visit ? visit->where() : std::string();
    visit.reset();
    host.reset();
    controller.stop();
    // The last line says what happened: a window closed during the visit
    // is a visit that did not end.
    if (script.empty()) {
        std::printf("demo: the window was closed\n");
    } else if (!ended) {
        status = 1;
        std::printf("demo: the window was closed at step %s: the visit did NOT end\n", step.c_str());
    } else {
        std::printf("demo: %s\n", status == 0 ? "the visit ended well" : "the visit FAILED");
    }
    return status;
}
