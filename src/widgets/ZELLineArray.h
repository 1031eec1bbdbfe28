#pragma once
// A set of lines with common settings on one parent widget, for grids of
// horizontal and vertical rules. Not a widget: the lines are children of the
// parent and are deleted with it; the array only keeps them in order, and a
// line that is gone (with its parent or deleted on its own) drops out of it.
// Set the five settings before adding lines. User-interface thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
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
    // points. Null (with a WARN) once the parent is gone.
    ZELLine* add(int* xy, int count);
    // Across the parent's stored width at y.
    ZELLine* addHori(int y);
    // Down the parent's stored height at x.
    ZELLine* addVert(int x);
    // Null out of range. Indexes count the lines still there.
    ZELLine* get(int index) const;
    // Deletes the line; nothing out of range.
    void remove(int index);
    void removeAll();
    size_t size() const;

    ZELWidget* parent;
    int32_t lineWidth = 2;
    uint32_t lineColor = 0;
    uint8_t opa = 255;
    bool rounded = false;
    bool yInvert = false;
    // Read through get() and size(): entries of lines that are gone are
    // dropped there.
    mutable std::vector<ZELLine*> lines;

private:
    // Drops the lines that are gone, with their tokens.
    void prune() const;
    // True (with a WARN) when the parent was given and is gone.
    bool parentGone() const;
    // One liveness token per entry of lines.
    mutable std::vector<std::shared_ptr<bool>> alive_;
    std::shared_ptr<bool> parentAlive_;  // null without a parent
};

}  // namespace zel
