#pragma once
// A set of lines with common settings on one parent widget, for grids of
// horizontal and vertical rules. Not a widget: the lines are children of the
// parent and are deleted with it; the array only keeps them in order. Set
// the five settings before adding lines. User-interface thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zel {

class ZELLine;
class ZELWidget;

class ZELLineArray {
public:
    explicit ZELLineArray(ZELWidget* parent);
    // The lines stay with the parent.
    ~ZELLineArray() = default;

    // A new line with id "0", "1", ... (its place), the settings and the
    // points.
    ZELLine* add(int* xy, int count);
    // Across the parent's stored width at y.
    ZELLine* addHori(int y);
    // Down the parent's stored height at x.
    ZELLine* addVert(int x);
    // Null out of range.
    ZELLine* get(int index) const;
    // Deletes the line; nothing out of range.
    void remove(int index);
    void removeAll();
    size_t size() const { return lines.size(); }

    ZELWidget* parent;
    int32_t lineWidth = 2;
    uint32_t lineColor = 0;
    uint8_t opa = 255;
    bool rounded = false;
    bool yInvert = false;
    std::vector<ZELLine*> lines;
};

}  // namespace zel
