/*
 * Builds a grid of tiles inside one scrolling object and keeps a current index in step with both
 * swipes and a bound variable. The tiles are made late, on the first call that needs them, and
 * stay in one row-by-row list that index lookups share. A variable change goes through
 * onDataChanged to setTileIndex, which scrolls the view; a swipe comes back through
 * lvTileViewValueChanged, which stores the index, writes the variable and then calls the handlers.
 */
#include "widgets/ZELTileView.h"

#include <string>

#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "widgets/ZELTile.h"
#include "widgets/internal/ContainerStyle.h"

namespace zel {

ZELTileView::ZELTileView(IRuntime* runtime, ZELWidget* parent, const std::string& id, int columns, int rows)
    : ZELWidget(runtime, parent, id), td_(new ZELTileViewPrivate()) {
    setType(WidgetType::TileView);
    // The signs are tested as well as the product: -2 by -3 gives 6 but is refused. A refused
    // grid, such as 5 by 3, keeps the default 3 by 1.
    if (columns * rows >= 1 && columns * rows <= 12 && columns > 0 && rows > 0) {
        td_->columns = static_cast<uint8_t>(columns);
        td_->rows = static_cast<uint8_t>(rows);
    }
    lv_obj_t* o = lv_tileview_create(parent && parent->getObj() ? parent->getObj() : lv_scr_act());
    setObj(o);
    if (!o) return;
    lv_obj_set_user_data(o, this);
    lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler, LV_EVENT_ALL, nullptr);
    lv_obj_add_event_cb(o, &ZELTileView::lvTileViewValueChanged, LV_EVENT_VALUE_CHANGED, this);
    widgets::internal::bareBox(this);
}

ZELTileView::~ZELTileView() {
    // Releasing first drops the held entry and its delete callback, so deleting the tile's object
    // does not call back into this view.
    for (ZELTile* t : td_->tiles) {
        releaseObject(t->getObj());
        delete t;
    }
    td_->tiles.clear();
    lv_obj_t* o = getObj();
    if (o && lv_obj_is_valid(o)) {
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler);
        lv_obj_remove_event_cb(o, &ZELTileView::lvTileViewValueChanged);
    }
    delete td_;
    td_ = nullptr;
}

ZELTileView* ZELTileView::setMainArg(int x, int y, int w, int h) {
    setPos(x, y);
    setSize(w, h);
    build();
    return this;
}

ZELTileView* ZELTileView::setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int opa,
                                       int borderWidth, int borderColour) {
    widgets::internal::containerStyle(this, radius, bgColour, gradColour, gradDir, opa, borderWidth, borderColour);
    return this;
}

void ZELTileView::build() {
    if (!td_->tiles.empty() || !getObj()) return;
    // 3 by 1 swipes sideways, 1 by 4 up and down, 2 by 2 both ways.
    const uint8_t dir = td_->rows == 1 ? LV_DIR_HOR : td_->columns == 1 ? LV_DIR_VER : LV_DIR_ALL;
    for (uint8_t r = 0; r < td_->rows; ++r)
        for (uint8_t c = 0; c < td_->columns; ++c) {
            auto* tile = new ZELTile(nullptr, this, c, r, dir);
            // The list keeps the tiles: cleaning the view must not free them.
            holdObject(tile->getObj());
            td_->tiles.push_back(tile);
        }
    // The nested build() returns at once, as the list is already filled.
    setTileIndex(0, false);
}

ZELTile* ZELTileView::getTile(int8_t index) {
    build();
    if (index < 0 || index >= static_cast<int>(td_->tiles.size())) return nullptr;
    return td_->tiles[static_cast<size_t>(index)];
}

ZELTile* ZELTileView::getActTile() { return getTile(td_->current); }

void ZELTileView::setTileIndex(int8_t index, bool animated) {
    build();
    ZELTile* t = (index < 0 || index >= static_cast<int>(td_->tiles.size())) ? nullptr : td_->tiles[index];
    if (!t) return;
    // Stored before scrolling, so the value-changed event for this tile finds nothing new and
    // writes no variable.
    td_->current = index;
    lv_obj_set_tile_id(getObj(), t->column(), t->row(), animated ? LV_ANIM_ON : LV_ANIM_OFF);
}

void ZELTileView::onDataChanged(ZelObject* sender, IVariable* variable) {
    // A swipe's own write comes back with this view as sender and must not scroll it again.
    if (sender == this || !variable) return;
    int value = 0;
    if (!base::internal::Wiring::varManager()->getInt(variable->getName(), value, false)) return;
    // The whole value against the grid: 256 is not tile 0.
    if (value < 0 || value >= static_cast<int>(td_->tiles.size())) return;
    setTileIndex(static_cast<int8_t>(value), changeAnim() == LV_ANIM_ON);
}

void ZELTileView::lvTileViewValueChanged(lv_event_t* e) {
    auto* tv = static_cast<ZELTileView*>(lv_event_get_user_data(e));
    if (!tv || !tv->td_) return;
    lv_obj_t* act = lv_tileview_get_tile_act(tv->getObj());
    int index = 0;
    for (size_t i = 0; i < tv->td_->tiles.size(); ++i)
        if (tv->td_->tiles[i]->getObj() == act) index = static_cast<int>(i);
    if (index == tv->td_->current) return;
    tv->td_->current = static_cast<int8_t>(index);
    // False means a receiver deleted this view, so nothing of it may be touched.
    if (!tv->writeVariable(std::to_string(index))) return;
    LvEvent ev;
    ev.target = tv;
    ev.currentTarget = tv;
    ev.code = LV_EVENT_VALUE_CHANGED;
    tv->dispatchEvent(LV_EVENT_VALUE_CHANGED, ev);
}

}  // namespace zel
