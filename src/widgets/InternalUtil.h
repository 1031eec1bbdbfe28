#pragma once
// The registry of (graphics object, widget) pairs: a widget enters it at its
// first setPos, setSize or setMainArg and leaves it when it is destroyed.
// The drag handler, focus navigation and the media widget look widgets up
// here. A plain vector in insertion order, scanned linearly.
// User-interface thread only.
#include <utility>
#include <vector>

namespace zel {

class ZELWidget;

namespace util {

class InternalUtil {
public:
    static std::vector<std::pair<void*, ZELWidget*>> mapLvZel;

    // Appends (obj, w) unless an entry for obj with a widget exists.
    static void add(void* obj, ZELWidget* w);
    // Removes the entry of the object.
    static void erase(void* obj);
    // Removes every entry of the widget: none may outlive it.
    static void erase(ZELWidget* w);
    // The widget of the first entry of the object, or null.
    static ZELWidget* findWidget(void* obj);
    // The object of the first entry of the widget, or null.
    static void* findWidget(ZELWidget* w);
    // From the last entry backwards, the first page; null when none.
    static ZELWidget* findLastPage();
};

}  // namespace util
}  // namespace zel
