#include "widgets/ZELTile.h"

#include "widgets/ZELTileView.h"

namespace zel {

ZELTile::ZELTile(IRuntime* runtime, ZELTileView* view, uint8_t column, uint8_t row, uint8_t direction)
    : ZELWidget(runtime, view, ""), column_(column), row_(row) {
    setType(WidgetType::Tile);
    // No user data and no callbacks: the base event path does not see tiles.
    if (view && view->getObj())
        setObj(lv_tileview_add_tile(view->getObj(), column, row, static_cast<lv_dir_t>(direction)));
}

ZELTile::~ZELTile() = default;

}  // namespace zel
