/*
 * Creates lines with shared settings on one parent and follows them by liveness token, since they
 * can be deleted elsewhere. Each line's pointer and token sit at the same index of two parallel
 * vectors, and prune() drops dead pairs before an index or size is used. Settings are copied on
 * adding, so later changes do not reach existing lines.
 */
#include "widgets/ZELLineArray.h"

#include <cstdio>

#include "util/Debug.h"
#include "widgets/ZELLine.h"

namespace zel {

ZELLineArray::ZELLineArray(ZELWidget* parentWidget)
    : parent(parentWidget), parentAlive_(parentWidget ? parentWidget->aliveToken() : nullptr) {}

bool ZELLineArray::parentGone() const {
    // Without a parent there is no token, and that does not count as gone.
    if (!parentAlive_ || *parentAlive_) return false;
    ZLOG(2, "%s", "line array: its parent widget is gone, no line added");
    return true;
}

ZELLine* ZELLineArray::add(int* xy, int count) {
    if (parentGone()) return nullptr;
    prune();
    char id[24];
    // Taken after pruning, and existing ids are not renumbered: with two lines left the next is
    // "2".
    std::snprintf(id, sizeof id, "%llu", static_cast<unsigned long long>(lines.size()));
    auto* line = new ZELLine(nullptr, parent, id);
    lines.push_back(line);
    alive_.push_back(line->aliveToken());
    line->setWidth(lineWidth);
    line->setColor(lineColor);
    line->setOpa(opa);
    line->setRounded(rounded);
    line->setYInvert(yInvert);
    line->setPoints(xy, count);
    return line;
}

ZELLine* ZELLineArray::addHori(int y) {
    // Checked here as well as in add(), because the parent's size is read first.
    if (parentGone()) return nullptr;
    int xy[4] = {0, y, parent ? parent->storedWidth() : 0, y};
    return add(xy, 2);
}

ZELLine* ZELLineArray::addVert(int x) {
    if (parentGone()) return nullptr;
    int xy[4] = {x, 0, x, parent ? parent->storedHeight() : 0};
    return add(xy, 2);
}

void ZELLineArray::prune() const {
    size_t keep = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i >= alive_.size() || !alive_[i] || !*alive_[i]) continue;
        // Survivors move down in order: of A, dead, C, the C lands at index 1 and both vectors
        // shrink to two.
        lines[keep] = lines[i];
        alive_[keep] = alive_[i];
        ++keep;
    }
    lines.resize(keep);
    alive_.resize(keep);
}

size_t ZELLineArray::size() const {
    prune();
    return lines.size();
}

ZELLine* ZELLineArray::get(int index) const {
    prune();
    if (index < 0 || static_cast<size_t>(index) >= lines.size()) return nullptr;
    return lines[static_cast<size_t>(index)];
}

void ZELLineArray::remove(int index) {
    prune();
    if (index < 0 || static_cast<size_t>(index) >= lines.size()) return;
    ZELLine* line = lines[static_cast<size_t>(index)];
    // The entry leaves both vectors before the line is deleted, so neither holds a dangling
    // pointer.
    lines.erase(lines.begin() + index);
    alive_.erase(alive_.begin() + index);
    delete line;
}

void ZELLineArray::removeAll() {
    prune();
    // The members are emptied before the first delete, and the shared tokens stay readable after
    // their lines are gone.
    std::vector<ZELLine*> doomed;
    std::vector<std::shared_ptr<bool>> tokens;
    doomed.swap(lines);
    tokens.swap(alive_);
    // Deleting one line may take another with it.
    for (size_t i = 0; i < doomed.size(); ++i)
        if (*tokens[i]) delete doomed[i];
}

}  // namespace zel
