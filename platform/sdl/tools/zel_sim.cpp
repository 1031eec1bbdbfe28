// zel-sim: opens a scene of the graphics layer's scene library in a desktop
// window and runs until the window closes.
//   zel-sim [--size WxH] [--rotation 0|90|180|270] [--scale 1-4]
//           [--screenshot PATH] [--shot-dir DIR] [--replay FILE] --scene NAME
// Exit status: 0, 1 when the window cannot open or a screenshot fails, 2 on
// a bad argument, scene or replay file.
#include "lvgl.h"
#include "scenes.h"
#include "zel_lvgl_ext.h"
#include "zel_board_input.h"
#include "zel_sim.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    zel::sim::Options opts;
    std::string error;
    if (!zel::sim::parseArgs(argc, argv, opts, error)) {
        std::fprintf(stderr, "zel-sim: %s\n", error.c_str());
        return 2;
    }
    const char* scene = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--scene" && i + 1 < argc) {
            scene = argv[++i];
        } else {
            std::fprintf(stderr, "zel-sim: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    const zel::lvscenes::Scene* s = scene ? zel::lvscenes::find(scene) : nullptr;
    if (s == nullptr) {
        std::fprintf(stderr, "zel-sim: --scene NAME is needed (zel-lvgl-shot --list shows the scenes)\n");
        return 2;
    }
    int status = 0;
    bool running = true;
    {
        zel::sim::Host host(opts);
        if (!host.open(&error)) {
            std::fprintf(stderr, "zel-sim: %s\n", error.c_str());
            return host.badReplay() ? 2 : 1;
        }
        host.setQuitCallback([&] { running = false; });
        if (!opts.screenshot.empty())
            host.setFirstFrameCallback([&] {
                if (!host.screenshot(opts.screenshot)) {
                    std::fprintf(stderr, "zel-sim: cannot write %s\n", opts.screenshot.c_str());
                    status = 1;
                }
                running = false;
            });
        s->build(lv_disp_get_scr_act(nullptr));
        while (running) {
            const uint32_t wait = lv_timer_handler();
            if (running) std::this_thread::sleep_for(std::chrono::milliseconds(wait > 20 ? 20 : wait));
        }
        if (host.replayErrors() > 0) status = 1;
    }
    zel_simboard_deinit();
    return status;
}
