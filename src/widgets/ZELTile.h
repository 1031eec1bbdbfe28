#pragma once
// One tile of a tile view: a widget whose object is the tile, so widgets can
// be placed on it. Input on the tile itself goes to the tile view.
#include <cstdint>

#include "widgets/ZELWidget.h"

namespace zel {

class ZELTileView;

class ZELTile : public ZELWidget {
public:
    // `direction`: the swipe directions allowed while the tile is active.
    ZELTile(IRuntime* runtime, ZELTileView* view, uint8_t column, uint8_t row, uint8_t direction);
    ~ZELTile() override;
    uint8_t column() const { return column_; }
    uint8_t row() const { return row_; }

private:
    uint8_t column_;
    uint8_t row_;
};

}  // namespace zel
