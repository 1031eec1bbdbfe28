#pragma once
// Which pages have code on the call stack: a hook the page manager called,
// or a handler of one of a page's widgets. While such a frame lives, the page
// manager does not delete that page, nor a page or panel holding it (deleting
// them would delete it with their children): a page it closes meanwhile is
// taken off the stack, hidden and disposed at once, and deleted when control
// is back in the main loop.
//
// A frame records the addresses of the graphics objects from the widget up to
// its screen, as they are when it starts; they are compared, never followed,
// so a frame may outlive what it names. Frames nest and belong to the thread
// that makes them.
#include <cstddef>

namespace zel {

class IPage;
class ZelObject;
class ZELWidget;

namespace base {
namespace internal {

class PageInUse {
public:
    // For a hook of `page`.
    explicit PageInUse(IPage* page);
    // For a handler: the widget whose handler runs and the handler's
    // receiver; either may be null or no widget (then it marks nothing).
    PageInUse(const ZelObject* widget, const ZelObject* receiver);
    ~PageInUse();
    PageInUse(const PageInUse&) = delete;
    PageInUse& operator=(const PageInUse&) = delete;

    // True while a frame of this thread names the page.
    static bool holds(IPage* page);

private:
    void mark(const ZELWidget* widget);

    size_t from_;
};

}  // namespace internal
}  // namespace base
}  // namespace zel
