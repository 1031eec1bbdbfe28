/*
 * Takes the window, screenshot and replay options out of the command line and leaves the other
 * arguments, in their order, for the caller. Each option takes the argument after it as its value,
 * which is checked before it is stored. argc and argv are rewritten only once the whole line has
 * parsed, but after an error opts may already hold the values of earlier options.
 */
#include "zel_sim.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace zel::sim {

namespace {

// Succeeds only when the number ends the string, so "12px" fails. A number too large for long
// comes back from strtol as its limit, which the range check then refuses.
bool parseLong(const std::string& s, long lo, long hi, long* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

}  // namespace

bool parseArgs(int& argc, char** argv, Options& opts, std::string& error) {
    std::vector<char*> rest;
    if (argc > 0) rest.push_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool ours = a == "--size" || a == "--rotation" || a == "--scale" || a == "--screenshot" ||
                          a == "--shot-dir" || a == "--replay";
        if (!ours) {
            rest.push_back(argv[i]);
            continue;
        }
        if (i + 1 >= argc) {
            error = "missing value after " + a;
            return false;
        }
        const std::string v = argv[++i];
        long n = 0;
        if (a == "--size") {
            // Splits at the first x: "320x240" gives 320 and 240, while "320x240x2" fails because
            // "240x2" is no number.
            const size_t x = v.find('x');
            long w = 0, h = 0;
            if (x == std::string::npos || !parseLong(v.substr(0, x), 1, 8192, &w) ||
                !parseLong(v.substr(x + 1), 1, 8192, &h)) {
                error = "--size takes WxH, each 1 to 8192";
                return false;
            }
            opts.width = int(w);
            opts.height = int(h);
        } else if (a == "--rotation") {
            if (!parseLong(v, 0, 270, &n) || n % 90 != 0) {
                error = "--rotation takes 0, 90, 180 or 270";
                return false;
            }
            opts.rotation = int(n);
        } else if (a == "--scale") {
            if (!parseLong(v, 1, 4, &n)) {
                error = "--scale takes 1 to 4";
                return false;
            }
            opts.scale = int(n);
        } else if (v.empty()) {
            error = a + " takes a path";
            return false;
        } else if (a == "--screenshot") {
            opts.screenshot = v;
        } else if (a == "--shot-dir") {
            opts.shotDir = v;
        } else {
            opts.replay = v;
        }
    }
    // Writing in place fits, since rest never holds more entries than argv had.
    for (size_t k = 0; k < rest.size(); ++k) argv[k] = rest[k];
    argc = int(rest.size());
    argv[argc] = nullptr;  // argv ends with a null entry, as main's does
    return true;
}

}  // namespace zel::sim
