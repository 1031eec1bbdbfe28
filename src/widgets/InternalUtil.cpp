/*
 * Holds the object and widget pairs in one vector and answers lookups in both directions by
 * comparing pointers.
 */
#include "widgets/InternalUtil.h"

#include <algorithm>

#include "widgets/ZELWidget.h"

namespace zel {
namespace util {

std::vector<std::pair<void*, ZELWidget*>> InternalUtil::mapLvZel;

void InternalUtil::add(void* obj, ZELWidget* w) {
    // Lets a widget register again and again without growing the list.
    for (const auto& e : mapLvZel)
        if (e.first == obj && e.second != nullptr) return;
    mapLvZel.emplace_back(obj, w);
}

void InternalUtil::erase(void* obj) {
    auto it = std::find_if(mapLvZel.begin(), mapLvZel.end(), [obj](const auto& e) { return e.first == obj; });
    if (it != mapLvZel.end()) mapLvZel.erase(it);
}

void InternalUtil::erase(ZELWidget* w) {
    mapLvZel.erase(std::remove_if(mapLvZel.begin(), mapLvZel.end(), [w](const auto& e) { return e.second == w; }),
                   mapLvZel.end());
}

ZELWidget* InternalUtil::findWidget(void* obj) {
    for (const auto& e : mapLvZel)
        if (e.first == obj) return e.second;
    return nullptr;
}

// Compares w and never follows it, so callers may ask with the pointer of a widget that was
// deleted.
void* InternalUtil::findWidget(ZELWidget* w) {
    for (const auto& e : mapLvZel)
        if (e.second == w) return e.first;
    return nullptr;
}

ZELWidget* InternalUtil::findLastPage() {
    // Insertion order makes the last page the one registered latest. This scan calls into the
    // widgets, so each non-null entry must point to a living one.
    for (auto it = mapLvZel.rbegin(); it != mapLvZel.rend(); ++it)
        if (it->second && it->second->widgetType() == WidgetType::Page) return it->second;
    return nullptr;
}

}  // namespace util
}  // namespace zel
