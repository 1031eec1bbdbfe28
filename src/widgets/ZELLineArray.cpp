#include "widgets/ZELLineArray.h"

#include <cstdio>

#include "widgets/ZELLine.h"

namespace zel {

ZELLineArray::ZELLineArray(ZELWidget* parentWidget) : parent(parentWidget) {}

ZELLine* ZELLineArray::add(int* xy, int count) {
    char id[24];
    std::snprintf(id, sizeof id, "%llu", static_cast<unsigned long long>(lines.size()));
    auto* line = new ZELLine(nullptr, parent, id);
    lines.push_back(line);
    line->setWidth(lineWidth);
    line->setColor(lineColor);
    line->setOpa(opa);
    line->setRounded(rounded);
    line->setYInvert(yInvert);
    line->setPoints(xy, count);
    return line;
}

ZELLine* ZELLineArray::addHori(int y) {
    int xy[4] = {0, y, parent ? parent->storedWidth() : 0, y};
    return add(xy, 2);
}

ZELLine* ZELLineArray::addVert(int x) {
    int xy[4] = {x, 0, x, parent ? parent->storedHeight() : 0};
    return add(xy, 2);
}

ZELLine* ZELLineArray::get(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= lines.size()) return nullptr;
    return lines[static_cast<size_t>(index)];
}

void ZELLineArray::remove(int index) {
    if (index < 0 || static_cast<size_t>(index) >= lines.size()) return;
    delete lines[static_cast<size_t>(index)];
    lines.erase(lines.begin() + index);
}

void ZELLineArray::removeAll() {
    for (ZELLine* l : lines) delete l;
    lines.clear();
}

}  // namespace zel
