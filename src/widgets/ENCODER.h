#pragma once
// Focus navigation by rotary encoder: the one global focus group filled from
// the current page and the focus outline of the input widgets. Every
// operation does nothing while `enabled` is false (panels operated by
// touch). User-interface thread only.
#include <cstdint>

namespace zel {

class ZELWidget;

namespace util {

class ENCODER {
public:
    static bool enabled;        // encoder navigation on (false)
    static bool isShowOutline;  // widgets created later get the focus outline (false)
    static int32_t color;       // focus outline colour (0xFF0000)
    static int32_t width;       // focus outline width in pixels (2)

    // Rebuilds the focus group for the current page.
    static void reset();
    // The focus-key outline of `w`, when navigation and outlines are on.
    static void showWidgetOutline(ZELWidget* w);
};

}  // namespace util
}  // namespace zel
