// Receipt images: printImage of a photo-like PNG onto 80 mm paper (576 dots
// wide), decode + scale + pack, against decoding the same file alone. The
// source is drawn at a few sizes so the cost of the scaling shows apart from
// the decoder's.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "misc/internal/EscPrinter.h"
#include "misc/internal/ImageDecode.h"

namespace {

constexpr unsigned kPaperDots = 576;

// A folder for the images, removed with them at exit.
struct ImageDir {
    std::string path;
    std::vector<std::string> files;
    ImageDir() {
        char tmpl[] = "/tmp/zelbench.XXXXXX";
        if (mkdtemp(tmpl)) path = tmpl;
    }
    ~ImageDir() {
        for (const auto& f : files) unlink(f.c_str());
        if (!path.empty()) rmdir(path.c_str());
    }
};

// A PNG of w x h with smooth gradients and rings, written once per size.
std::string imageFile(int w, int h) {
    static ImageDir dir;
    const std::string path = dir.path + "/img" + std::to_string(w) + "x" + std::to_string(h) + ".png";
    if (access(path.c_str(), R_OK) == 0) return path;
    dir.files.push_back(path);
    std::vector<uint8_t> rgb(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double r = std::hypot(x - w / 2.0, y - h / 2.0);
            uint8_t* p = &rgb[(std::size_t(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>(x * 255 / w);
            p[1] = static_cast<uint8_t>(y * 255 / h);
            p[2] = static_cast<uint8_t>(127 + 127 * std::sin(r / 9));
        }
    stbi_write_png(path.c_str(), w, h, 3, rgb.data(), w * 3);
    return path;
}

void BM_DecodeOnly(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = w * 3 / 4;
    const std::string path = imageFile(w, h);
    for (auto _ : state) {
        zel::misc::internal::ArgbImage img;
        benchmark::DoNotOptimize(
            zel::misc::internal::decodeArgb(path.c_str(), zel::misc::internal::kPrintPixelBudget, img));
    }
}

void BM_PrintImage(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = w * 3 / 4;
    const std::string path = imageFile(w, h);
    const unsigned height = kPaperDots * 3 / 4;
    zel::misc::EscPrinter printer;
    for (auto _ : state) {
        printer.printImage(path.c_str(), kPaperDots, height);
        bool truncated = false;
        auto job = printer.state().takeQueue(truncated);
        benchmark::DoNotOptimize(job);
    }
    state.counters["dots"] = benchmark::Counter(double(kPaperDots) * height, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_DecodeOnly)->Arg(288)->Arg(576)->Arg(1152)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintImage)->Arg(288)->Arg(576)->Arg(1152)->Unit(benchmark::kMillisecond);

}  // namespace
