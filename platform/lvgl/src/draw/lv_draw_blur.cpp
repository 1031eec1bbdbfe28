// The box blur: a running sum over a window of 2r + 1 pixels, so a pass
// costs the same whatever the radius. Shadows run three passes each way
// (close to a gaussian); canvases run single passes.
#include "draw/lv_draw_ctx.h"

#include <vector>

namespace zel::lv::draw {

void boxBlur(uint8_t* data, int w, int h, int stride, int channels, int r, bool hor) {
    if (data == nullptr || r <= 0 || w <= 0 || h <= 0 || channels <= 0) return;
    const int n = hor ? w : h;
    const int lines = hor ? h : w;
    const ptrdiff_t step = hor ? channels : stride;
    const ptrdiff_t lineStep = hor ? stride : channels;
    const int window = 2 * r + 1;
    std::vector<uint8_t> line(static_cast<size_t>(n));
    auto at = [&](int i) -> uint32_t { return line[static_cast<size_t>(i < 0 ? 0 : (i >= n ? n - 1 : i))]; };
    for (int l = 0; l < lines; ++l) {
        for (int c = 0; c < channels; ++c) {
            uint8_t* base = data + l * lineStep + c;
            for (int i = 0; i < n; ++i) line[static_cast<size_t>(i)] = base[i * step];
            uint32_t sum = 0;
            for (int i = -r; i <= r; ++i) sum += at(i);
            for (int i = 0; i < n; ++i) {
                base[i * step] = static_cast<uint8_t>((sum + window / 2) / window);
                sum += at(i + r + 1);
                sum -= at(i - r);
            }
        }
    }
}

}  // namespace zel::lv::draw
