/*
 * Shows rows of an option table as LVGL list buttons and turns clicks into selections. A table
 * change reaches onDataChanged, which rebuilds the items through addButton and then highlights the
 * table's selected row. A click is recorded by the static item handler, may wait for a
 * confirmation, and ends in clickItem, which selects with writing and then dispatches the click.
 * setSelected is the common point of both paths: it repaints, writes if asked, and raises the
 * value-changed event. Fonts and selection colours are only stored by their setters, so set them
 * before adding items.
 */
#include "widgets/ZELList.h"

#include "base/AppRuntime.h"
#include "base/IDialog.h"
#include "base/IPageManager.h"
#include "base/IVariable.h"
#include "misc/Buzzer.h"
#include "type/TTable.h"
#include "widgets/ENCODER.h"
#include "widgets/LvDrawDsc.h"
#include "widgets/ZELStyle.h"
#include "widgets/ZELWidgetInfo.h"
#include "widgets/internal/OptionTable.h"

namespace zel {

namespace {
constexpr lv_style_selector_t kPressedSelector = 0x20;

// The item's text label, found by its class.
lv_obj_t* labelOf(lv_obj_t* item) {
    // Searches by class because an item with an icon has an image child in front of the label, so
    // the label's position varies.
    const uint32_t n = lv_obj_get_child_cnt(item);
    for (uint32_t i = 0; i < n; ++i) {
        lv_obj_t* c = lv_obj_get_child(item, static_cast<int32_t>(i));
        if (c && lv_obj_check_type(c, &lv_label_class)) return c;
    }
    // Callers take null to mean that the item itself carries the text style, or that there is
    // nothing to align.
    return nullptr;
}

// Drops the bits above the 24-bit RGB value: 0xFF112233 becomes 0x112233.
lv_color_t opaque(int rgb) { return lv_color_hex(static_cast<uint32_t>(rgb) & 0xFFFFFFu); }
}  // namespace

ZELList::ZELList(IRuntime* runtime, ZELWidget* parent, const std::string& id)
    : ZELWidget(runtime, parent, id), selectedStyle_(new LvDrawRectDsc()) {
    // Gives the descriptor LVGL's defaults, so a selection made before any style setter still
    // reads defined values.
    lv_draw_rect_dsc_init(selectedStyle_.get());
    // Without a runtime argument the global one supplies the default font; with neither, itemFont_
    // stays null and the font calls are skipped.
    IRuntime* rt = runtime ? runtime : getRuntime();
    itemFont_ = rt ? rt->getAppDefaultFnt() : nullptr;
    adoptObj(lv_list_create(parentObjOf(parent)),
             {{&ZELList::lvListValueChangedEventHandler, LV_EVENT_VALUE_CHANGED}});
    setType(WidgetType::List);
    util::ENCODER::showWidgetOutline(this);
}

ZELList::~ZELList() {
    // Names the same handler that the constructor registered. The click callbacks from addButton
    // sit on the items, not on the list object, so they are not listed here.
    dropObjCallbacks({&ZELList::lvListValueChangedEventHandler});
    widgets::internal::dropOptionTable(this, inner_);
    inner_ = nullptr;
}

// The lower bound matters: LVGL counts negative child indexes from the end, so -1 would otherwise
// give the last item instead of null.
lv_obj_t* ZELList::item(int index) const {
    lv_obj_t* o = getObj();
    if (!o || index < 0 || index >= static_cast<int>(lv_obj_get_child_cnt(o))) return nullptr;
    return lv_obj_get_child(o, index);
}

void ZELList::setMainArg(int x, int y, int w, int h, bool beep) {
    setPos(x, y);
    setSize(w, h);
    setFlagBit(WidgetFlag::Beep, beep);
}

void ZELList::setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth, int borderColour) {
    ZELStyle* st = getStyle();
    st->setRadius(radius, 0);
    st->bg->setColor(bgColour, 0)->setGradColor(gradColour, 0)->setGradDir(gradDir, 0);
    st->border->setWidth(borderWidth, 0)->setColor(borderColour, 0)->setOpa(255, 0);
    st->pad->setAll(0, 0);
    // Kept here because addButton copies it to each new item.
    selectedStyle_->border_color = opaque(borderColour);
}

void ZELList::setFonts(int textColour, int selectedTextColour, int size, const std::string& family, int style) {
    itemFont_ = getFont(size, family, style);
    textColour_ = textColour;
    selectedTextColour_ = selectedTextColour;
}

// Changes nothing on screen: the next setSelected copies the radius, background and gradient to
// the highlighted item.
void ZELList::setButtonStyleSelected(int radius, int bgColour, int gradColour, int gradDir, int borderWidth) {
    selectedStyle_->radius = static_cast<lv_coord_t>(radius);
    selectedStyle_->bg_color = opaque(bgColour);
    selectedStyle_->bg_grad.stops[0].color = opaque(gradColour);
    // Keeps the low three bits only, so 9 would be stored as 1.
    selectedStyle_->bg_grad.dir = static_cast<uint32_t>(gradDir) & 7u;
    selectedStyle_->border_width = static_cast<lv_coord_t>(borderWidth);
}

// Returns the list even without an object, so calls can be chained.
ZELWidget* ZELList::setEnable(bool enable) {
    lv_obj_t* o = getObj();
    if (!o) return this;
    const uint32_t n = lv_obj_get_child_cnt(o);
    if (enable)
        lv_obj_clear_state(o, LV_STATE_DISABLED);
    else
        lv_obj_add_state(o, LV_STATE_DISABLED);
    // The disabled state of a parent is not passed on to its children in LVGL, so every item is
    // switched as well.
    for (uint32_t i = 0; i < n; ++i) {
        lv_obj_t* it = lv_obj_get_child(o, static_cast<int32_t>(i));
        if (enable) {
            lv_obj_clear_state(it, LV_STATE_DISABLED);
            lv_obj_add_flag(it, LV_OBJ_FLAG_CLICKABLE);
        } else {
            lv_obj_add_state(it, LV_STATE_DISABLED);
            // LVGL's hit test passes over objects without this flag, so a press does not land on
            // the item.
            lv_obj_clear_flag(it, LV_OBJ_FLAG_CLICKABLE);
        }
    }
    return this;
}

void ZELList::setItemTextColor(int index, int colour) {
    lv_obj_t* it = item(index);
    if (!it) return;
    lv_obj_t* label = labelOf(it);
    // The label has a colour of its own from addButton, which beats one inherited from the item,
    // so the label is preferred. The next setSelected paints over this colour.
    lv_obj_set_style_text_color(label ? label : it, opaque(colour), 0);
}

void ZELList::setItemTextAlign(int index, int kind) {
    lv_obj_t* it = item(index);
    lv_obj_t* label = it ? labelOf(it) : nullptr;
    if (!label) return;
    const lv_text_align_t align = kind == 1 ? LV_TEXT_ALIGN_CENTER : kind == 2 ? LV_TEXT_ALIGN_RIGHT : LV_TEXT_ALIGN_LEFT;
    lv_obj_set_style_text_align(label, align, 0);
}

lv_obj_t* ZELList::addButton(std::string icon, const std::string& text) {
    lv_obj_t* o = getObj();
    if (!o) return nullptr;
    // With a null icon LVGL creates no image child, only the label.
    lv_obj_t* b = lv_list_add_btn(o, icon.empty() ? nullptr : icon.c_str(), text.c_str());
    if (!b) return nullptr;
    // Items start with a transparent background so that the list's own shows through; only a press
    // gives a half-opaque one (128 of 255) until setSelected highlights the item.
    for (lv_style_selector_t sel : {lv_style_selector_t(0), lv_style_selector_t(4), lv_style_selector_t(0xFFFF)})
        lv_obj_set_style_bg_opa(b, 0, sel);
    lv_obj_set_style_bg_opa(b, 128, kPressedSelector);
    // The list itself is the user data; the static handler casts it back.
    lv_obj_add_event_cb(b, &ZELList::lvListItemClickedEventHandler, LV_EVENT_CLICKED, this);
    lv_obj_set_style_text_color(b, opaque(textColour_), 0);
    if (itemFont_) lv_obj_set_style_text_font(b, static_cast<const lv_font_t*>(itemFont_), 0);
    if (lv_obj_t* label = labelOf(b)) lv_obj_set_style_text_color(label, opaque(textColour_), 0);
    lv_obj_set_style_border_color(b, selectedStyle_->border_color, 0);
    // Copies the list's current state, so an item added after setEnable(false) is disabled and
    // cannot be clicked.
    if (lv_obj_has_state(o, LV_STATE_DISABLED)) {
        lv_obj_add_state(b, LV_STATE_DISABLED);
        lv_obj_clear_flag(b, LV_OBJ_FLAG_CLICKABLE);
    } else {
        lv_obj_clear_state(b, LV_STATE_DISABLED);
        lv_obj_add_flag(b, LV_OBJ_FLAG_CLICKABLE);
    }
    // Setting the list's font restyles every item: only when it changes.
    if (itemFont_ && lv_obj_get_style_text_font(o, LV_PART_MAIN) != itemFont_)
        lv_obj_set_style_text_font(o, static_cast<const lv_font_t*>(itemFont_), 0);
    return b;
}

// Works in a fixed order: check the index, repaint, write, store the index, raise the event. Code
// called back during the write therefore still reads the old selectedIndex_.
void ZELList::setSelected(int index, bool write) {
    lv_obj_t* o = getObj();
    const int n = o ? static_cast<int>(lv_obj_get_child_cnt(o)) : 0;
    if (index < 0 || index >= n) return;
    lv_obj_scroll_to_view(item(index), LV_ANIM_OFF);
    // Repaints all items, so it need not know which one was highlighted before; after a rebuild
    // that item may no longer exist.
    for (int i = 0; i < n; ++i) {
        lv_obj_t* it = item(i);
        lv_obj_t* label = labelOf(it);
        if (i != index) {
            if (label) {
                // Takes the highlight away by making the background transparent; its colours may
                // stay as they are.
                lv_obj_set_style_bg_opa(it, 0, 0);
                lv_obj_set_style_text_color(label, opaque(textColour_), 0);
                if (itemFont_) lv_obj_set_style_text_font(label, static_cast<const lv_font_t*>(itemFont_), 0);
            } else {
                lv_obj_set_style_text_color(it, opaque(textColour_), 0);
                if (itemFont_) lv_obj_set_style_text_font(it, static_cast<const lv_font_t*>(itemFont_), 0);
            }
            continue;
        }
        if (label) {
            lv_obj_set_style_bg_opa(it, 255, 0);
            lv_obj_set_style_bg_color(it, selectedStyle_->bg_color, 0);
            lv_obj_set_style_bg_grad_color(it, selectedStyle_->bg_grad.stops[0].color, 0);
            lv_obj_set_style_bg_grad_dir(it, static_cast<lv_grad_dir_t>(selectedStyle_->bg_grad.dir), 0);
            lv_obj_set_style_text_color(label, opaque(selectedTextColour_), 0);
            lv_obj_set_style_radius(it, selectedStyle_->radius, 0);
        } else {
            lv_obj_set_style_text_color(it, opaque(selectedTextColour_), 0);
        }
    }
    // A receiver of the variable may delete this list.
    const std::shared_ptr<bool> alive = aliveToken();
    // The target depends on the binding: no variable means the own table, a bound table gets the
    // row index, a plain variable gets the id. `this` goes along as sender so that onDataChanged
    // can ignore the list's own change, and the index comparisons avoid writing an unchanged row.
    if (write) {
        IVariable* v = getVariable();
        if (!v) {
            if (inner_ && inner_->getSelectedIndex() != index) inner_->setSelectedIndex(index, this);
        } else if (!ZELWidgetInfo::isUseInnerTable(this)) {
            auto* t = dynamic_cast<data::TTable*>(v);
            if (t && t->getSelectedIndex() != index) t->setSelectedIndex(index, this);
        } else {
            data::TTable* t = getData();
            // Column 0 is the id: with rows [a, Alpha] and [b, Beta], index 1 writes "b". An item
            // without a table row writes an empty text.
            v->setWith(this, t && index < t->size() ? t->getValue(index, 0) : std::string());
        }
    }
    // The token must be tested first, since reading selectedIndex_ of a deleted list is invalid.
    // Selecting the same item again stops here, without an event.
    if (!*alive || index == selectedIndex_) return;
    // Stored before the event is sent, so that its handlers read the new selection.
    selectedIndex_ = static_cast<int16_t>(index);
    lv_event_send(o, LV_EVENT_VALUE_CHANGED, this);
}

// Null when the own table is in use but not yet made, or when the bound variable is not a table;
// callers must check.
data::TTable* ZELList::getData() const {
    if (ZELWidgetInfo::isUseInnerTable(const_cast<ZELList*>(this))) return inner_;
    return dynamic_cast<data::TTable*>(getVariable());
}

void ZELList::setOptions(const std::string& json) {
    // The helper takes the current table and returns the one to keep, so its result must replace
    // inner_.
    inner_ = widgets::internal::lvRollerDDListSetupOptions(this, inner_, json);
}

void ZELList::addOption(const std::string& id, const std::string& name) {
    if (!ZELWidgetInfo::isUseInnerTable(this) && getVariable() != inner_) return;
    // No JSON is pasted together: any text is a plain cell.
    if (!inner_) inner_ = widgets::internal::newOptionTable();
    // The notifier is off during the change, and the direct call below then rebuilds the items
    // once. Its sender is null because onDataChanged ignores calls that name the list itself.
    inner_->setNotifier(false);
    inner_->addRow(std::vector<std::string>{id, name});
    inner_->setNotifier(true);
    onDataChanged(nullptr, inner_);
}

// Removes the first match only: with ids a, b, b, removing "b" deletes row 1 and leaves a, b.
bool ZELList::removeOption(const std::string& id) {
    if (!inner_ || (!ZELWidgetInfo::isUseInnerTable(this) && getVariable() != inner_)) return false;
    for (int r = 0; r < inner_->size(); ++r) {
        if (inner_->getValue(r, 0) != id) continue;
        inner_->setNotifier(false);
        inner_->delRow(r);
        inner_->setNotifier(true);
        onDataChanged(nullptr, inner_);
        return true;
    }
    return false;
}

void ZELList::clearOptions() {
    // Acts on whichever table getData gives, so a bound table loses its rows too.
    if (data::TTable* t = getData()) t->clearRowsQuietly();
}

// Counts table rows, while getOptionCnt counts the items on screen. They differ after
// clearOptions, or when items were added by addButton alone.
int ZELList::getOptionCount() const {
    data::TTable* t = getData();
    return t ? t->size() : 0;
}

int ZELList::getOptionCnt() const { return getObj() ? static_cast<int>(lv_obj_get_child_cnt(getObj())) : 0; }

// Items without table rows have no stored selection source, so the last click counts: after a
// click on the second of three such items this gives 1, before any click -1.
int ZELList::getSelectedIndex() const {
    if (getOptionCount() != 0) return selectedIndex_;
    if (getOptionCnt() > 0) return clickedIndex_;
    return -1;
}

std::vector<std::string> ZELList::getIds() const {
    std::vector<std::string> out;
    if (data::TTable* t = getData())
        for (int r = 0; r < t->size(); ++r) out.push_back(t->getValue(r, 0));
    return out;
}

std::vector<std::string> ZELList::getNames() const {
    std::vector<std::string> out;
    if (data::TTable* t = getData())
        for (int r = 0; r < t->size(); ++r) out.push_back(t->getValue(r, 1));
    return out;
}

std::vector<KV_Str_Str> ZELList::getOptions() const {
    std::vector<KV_Str_Str> out;
    if (data::TTable* t = getData())
        for (int r = 0; r < t->size(); ++r) out.push_back(KV_Str_Str{t->getValue(r, 0), t->getValue(r, 1)});
    return out;
}

std::string ZELList::getSelectedText() const {
    if (data::TTable* t = getData()) return t->getValue(getSelectedIndex(), 1);
    // Without a table the text comes from the last click, and is empty once no items are left.
    return getOptionCnt() == 0 ? std::string() : clickedText_;
}

std::string ZELList::getSelectedValue() const {
    data::TTable* t = getData();
    const int sel = getSelectedIndex();
    // With options in a table, no selection (-1) is no value, never "-1".
    if (t && t->size() > 0 && sel < t->size()) return widgets::internal::optionValueAt(t, sel);
    // For a list without a table the value is the index as text: "1" after a click on the second
    // item.
    return getOptionCnt() == 0 ? std::string() : std::to_string(sel);
}

// A table variable causes a full rebuild; any other variable only moves the highlight to the row
// matching its text. A text that matches no row leaves the highlight alone.
void ZELList::onDataChanged(ZelObject* sender, IVariable* variable) {
    if (sender == this || !variable || !getObj()) return;
    if (widgets::internal::isOptionTableVariable(variable)) {
        auto* t = dynamic_cast<data::TTable*>(variable);
        if (!t) return;
        clean();
        std::vector<std::string> texts;
        if (widgets::internal::optionLabels(t, texts))
            for (const std::string& text : texts) addButton("", text);
        // Selects without writing, because the table is where the index came from. If the index
        // differs from selectedIndex_, the value-changed event is still raised.
        if (t->getSelectedIndex() >= 0) setSelected(t->getSelectedIndex(), false);
        return;
    }
    const int row = widgets::internal::findOptionRow(getData(), variable->toStr(0));
    if (row >= 0) setSelected(row, false);
}

void ZELList::lvListValueChangedEventHandler(lv_event_t* e) {
    auto* list = static_cast<ZELList*>(lv_event_get_user_data(e));
    if (list) list->dispatchEvent(e);
}

void ZELList::lvListItemClickedEventHandler(lv_event_t* e) {
    auto* list = static_cast<ZELList*>(lv_event_get_user_data(e));
    lv_obj_t* btn = lv_event_get_target(e);
    if (!list || !btn || !list->getObj()) return;
    // Recorded before any question is asked: by the time of the answer the button's event is gone,
    // and onConfirm has only these fields.
    list->clickedIndex_ = static_cast<int16_t>(lv_obj_get_index(btn));
    const char* text = lv_list_get_btn_text(list->getObj(), btn);
    list->clickedText_ = text ? text : "";
    if (list->hasFlagBit(WidgetFlag::Beep)) misc::Buzzer::beep(100);
    LvEvent ev = list->eventFrom(e);
    ev.userData = list;
    if (!list->hasFlagBit(WidgetFlag::Confirm)) {
        list->clickItem(list->clickedIndex_, ev);
        return;
    }
    // A question is already open, so no second one is asked.
    if (list->hasFlagBit(WidgetFlag::AwaitConfirm)) return;
    // Nobody to confirm (no box): the click does not act.
    list->askConfirm(list->priv()->confirmText, static_cast<LvEventHandler>(&ZELList::onConfirm));
}

void ZELList::onConfirm(uint16_t key, LvEvent) {
    // Done before clickItem, whose handlers may delete the list.
    confirmAnswered();
    if (key != 0) {
        // The click's own event is gone: the handlers get one naming the list.
        LvEvent ev = selfEvent(LV_EVENT_CLICKED);
        ev.userData = this;
        clickItem(clickedIndex_, ev);
    } else {
        // Passing the unchanged index repaints without an event; with no selection, -1 fails the
        // range check and nothing happens.
        setSelected(selectedIndex_, false);
    }
}

void ZELList::clickItem(int index, const LvEvent& ev) {
    // Logged before selecting, while selectedIndex_ still holds the old row: a move from row 2 to
    // row 5 ends in "2 -> 5".
    if (hasFlagBit(WidgetFlag::OpLog))
        addOpLog("click item", "索引值" + std::to_string(selectedIndex_) + " -> " + std::to_string(index));
    const std::shared_ptr<bool> alive = aliveToken();
    setSelected(index, true);
    if (!*alive) return;
    // Value-changed handlers have run by now, so click handlers come second. They also run when
    // the selected item is clicked again, which raises no value-changed event.
    dispatchEvent(ev.code, ev);
}

}  // namespace zel
