#pragma once
// A grid of tiles swiped one at a time, optionally following a variable that
// holds the index of the current tile (row after row):
//
//   auto* tv = new ZELTileView(runtime, page, "tv", 2, 2);
//   tv->setMainArg(0, 0, 800, 480);      // builds the four tiles
//   new ZELLabel(runtime, tv->getTile(1), "title");
//   tv->bindData(vars->get("TileNo"));
//
// A swipe to another tile writes its index to the bound variable and calls
// the page handlers for 28 (value changed). A value outside the grid leaves
// the current tile. User-interface thread only.
#include <cstdint>
#include <vector>

#include "widgets/ZELWidget.h"

namespace zel {

class ZELTile;

struct ZELTileViewPrivate {
    uint8_t columns = 3;
    uint8_t rows = 1;
    int8_t current = 0;
    std::vector<ZELTile*> tiles;  // row after row; owned
};

class ZELTileView : public ZELWidget {
public:
    // A grid of 1 to 12 tiles is kept; any other gives 3 columns by 1 row.
    ZELTileView(IRuntime* runtime, ZELWidget* parent, const std::string& id, int columns, int rows);
    ~ZELTileView() override;

    // Not for the tile view's own writes; an integer value within the grid
    // shows that tile, animated.
    void onDataChanged(ZelObject* sender, IVariable* variable) override;

    ZELTileView* setMainArg(int x, int y, int w, int h);
    ZELTileView* setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int opa, int borderWidth,
                              int borderColour);
    // Builds the tiles once (the first of setMainArg, getTile, getActTile,
    // setTileIndex does).
    void build();
    // Null outside the grid.
    ZELTile* getTile(int8_t index);
    ZELTile* getActTile();
    void setTileIndex(int8_t index, bool animated);
    int8_t getTileIndex() const { return td_->current; }
    int columns() const { return td_->columns; }
    int rows() const { return td_->rows; }
    int tileCount() const { return static_cast<int>(td_->tiles.size()); }

    static void lvTileViewValueChanged(lv_event_t* e);

private:
    ZELTileViewPrivate* td_;
};

}  // namespace zel
