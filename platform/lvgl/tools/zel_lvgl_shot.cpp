// zel-lvgl-shot: renders a scene on a headless display and writes a PNG.
//   zel-lvgl-shot [--size WxH] [--rotation 0-3] --scene NAME OUT.png
//   zel-lvgl-shot --list
// Exit status: 0 written, 2 bad argument or scene, 1 the file could not be
// written.
#include "lvgl.h"
#include "scenes.h"
#include "zel_lvgl_ext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Returns 2 after printing the reason, so main can report a problem and exit in one statement.
int usage(const char* why) {
    std::fprintf(stderr, "zel-lvgl-shot: %s\nusage: zel-lvgl-shot [--size WxH] [--rotation 0-3] --scene NAME OUT.png\n"
                         "       zel-lvgl-shot --list\n", why);
    return 2;
}

// Accepts s only when the whole string is a decimal number from lo to hi. For 12a, strtol stops at
// the a, and in an empty string it reads nothing; both give false and leave *out alone. A number
// too large for long comes back as LONG_MAX, which the small limits used here reject.
bool parseInt(const char* s, long lo, long hi, long* out) {
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (end == s || *end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    long w = 320, h = 240, rotation = 0;
    const char* scene = nullptr;
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--list") {
            size_t n = 0;
            const zel::lvscenes::Scene* s = zel::lvscenes::all(&n);
            for (size_t k = 0; k < n; ++k) std::printf("%-12s %s\n", s[k].name, s[k].what);
            return 0;
        }
        // Checked once here, so each ++i below has an argument to read. The value is taken as it
        // stands: --scene --list looks for a scene called --list.
        if ((a == "--size" || a == "--rotation" || a == "--scene") && i + 1 >= argc)
            return usage(("missing value after " + a).c_str());
        if (a == "--size") {
            const std::string v = argv[++i];
            // Splits at the first x: 320x240x2 leaves 240x2 as the height, which parseInt refuses.
            const size_t x = v.find('x');
            if (x == std::string::npos || !parseInt(v.substr(0, x).c_str(), 1, 8192, &w) ||
                !parseInt(v.substr(x + 1).c_str(), 1, 8192, &h))
                return usage("--size takes WxH, each 1 to 8192");
        } else if (a == "--rotation") {
            if (!parseInt(argv[++i], 0, 3, &rotation)) return usage("--rotation takes 0, 1, 2 or 3");
        } else if (a == "--scene") {
            scene = argv[++i];
        } else if (!a.empty() && a[0] == '-') {
            return usage(("unknown option " + a).c_str());
        } else if (out == nullptr) {
            // Points into argv, not into a, which is gone after this pass of the loop.
            out = argv[i];
        } else {
            return usage("more than one output file");
        }
    }
    if (scene == nullptr || out == nullptr) return usage("a scene and an output file are needed");
    const zel::lvscenes::Scene* s = zel::lvscenes::find(scene);
    if (s == nullptr) return usage((std::string("no scene called ") + scene + " (--list shows them)").c_str());

    lv_init();
    lv_disp_t* disp = zel_lv_headless_display_create(static_cast<lv_coord_t>(w), static_cast<lv_coord_t>(h));
    if (disp == nullptr) return usage("the display could not be made");
    // Set before the scene is built, so its objects are laid out on a screen already turned.
    lv_disp_set_rotation(disp, static_cast<uint8_t>(rotation));
    s->build(lv_disp_get_scr_act(disp));
    // Draws at once, since no timer loop runs here to refresh the display.
    lv_refr_now(disp);
    lv_coord_t fw = 0, fh = 0;
    const lv_color_t* px = zel_lv_headless_display_frame(disp, &fw, &fh);
    // The size is the one the frame call reported, not w and h, and px is used only before
    // lv_deinit.
    const bool ok = px != nullptr && save_png(out, px, static_cast<uint32_t>(fw), static_cast<uint32_t>(fh), false);
    lv_deinit();
    if (!ok) {
        std::fprintf(stderr, "zel-lvgl-shot: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
