/*
 * Shows a list of options in an LVGL drop-down and carries the user's pick to the bound variable
 * and the page handlers. The LVGL object changes its index by itself, while last_ keeps the last
 * accepted one; the difference between the two is how a new pick is recognised. A pick goes from
 * the static event handler, through a confirmation if one is asked for, to report, which calls
 * setSelected and then runs the handlers. In the other direction onDataChanged fills the list from
 * a table or selects the row that matches a variable. Option rows and list entries must stay in
 * the same order, since values are looked up by index.
 */
#include "widgets/ZELDropdown.h"

#include <memory>
#include <vector>

#include "base/AppRuntime.h"
#include "base/IDialog.h"
#include "base/IFontManager.h"
#include "base/IPageManager.h"
#include "base/IVariable.h"
#include "misc/Buzzer.h"
#include "type/TTable.h"
#include "widgets/ENCODER.h"
#include "widgets/ZELStyle.h"
#include "widgets/internal/OptionTable.h"

namespace zel {

ZELDropdown::ZELDropdown(IRuntime* runtime, ZELWidget* parent, const std::string& id)
    : ZELWidget(runtime, parent, id) {
    setType(WidgetType::Dropdown);
    // One handler serves both event codes and tells them apart by the event's code.
    adoptObj(lv_dropdown_create(parentObjOf(parent)),
             {{&ZELDropdown::lvDropdownValueChangedEventHandler, LV_EVENT_CLICKED},
              {&ZELDropdown::lvDropdownValueChangedEventHandler, LV_EVENT_VALUE_CHANGED}});
    util::ENCODER::showWidgetOutline(this);
}

ZELDropdown::~ZELDropdown() {
    // Named twice because the constructor registered it twice, once for each code.
    dropObjCallbacks(
        {&ZELDropdown::lvDropdownValueChangedEventHandler, &ZELDropdown::lvDropdownValueChangedEventHandler});
    widgets::internal::dropOptionTable(this, inner_);
    inner_ = nullptr;
}

void ZELDropdown::setOptions(const std::string& json, int index) {
    inner_ = widgets::internal::lvRollerDDListSetupOptions(this, inner_, json);
    // Without notify: filling the list is not a pick, so nothing is written to the variable.
    setSelected(index, false);
}

data::TTable* ZELDropdown::getData() const { return widgets::internal::optionSource(this, inner_); }

int ZELDropdown::getSelectedIndex() const { return getObj() ? lv_dropdown_get_selected(getObj()) : 0; }
int ZELDropdown::getOptionCnt() const { return getObj() ? lv_dropdown_get_option_cnt(getObj()) : 0; }

int ZELDropdown::getOptionCount() const {
    data::TTable* t = getData();
    return t ? t->size() : 0;
}

std::string ZELDropdown::getSelectedValue() const {
    // The index comes from the LVGL list and the value from the table row at that same index.
    return widgets::internal::optionValueAt(getData(), getSelectedIndex());
}

std::string ZELDropdown::getSelectedText() const {
    if (!getObj()) return std::string();
    char buf[64] = {0};
    lv_dropdown_get_selected_str(getObj(), buf, sizeof buf);
    return std::string(buf);
}

void ZELDropdown::setSelected(int index, bool notify) {
    lv_obj_t* o = getObj();
    if (!o || index < 0 || index >= lv_dropdown_get_option_cnt(o)) return;
    lv_dropdown_set_selected(o, static_cast<uint16_t>(index));
    // Must come before the event below. That event re-enters lvDropdownValueChangedEventHandler,
    // which finds the index equal to last_ and returns, so report does not run again.
    last_ = index;
    if (!notify) return;
    if (widgets::internal::writeOptionSelection(this, inner_, index, getSelectedValue()))
        lv_event_send(o, LV_EVENT_VALUE_CHANGED, this);
}

void ZELDropdown::onDataChanged(ZelObject* sender, IVariable* variable) {
    // A change this widget made itself comes back with it as sender and is dropped, which prevents
    // a loop.
    if (sender == this || !variable || !getObj()) return;
    if (widgets::internal::isOptionTableVariable(variable)) {
        auto* t = dynamic_cast<data::TTable*>(variable);
        if (!t) return;
        // The list is rebuilt from nothing, in row order, so an entry's index equals its row.
        lv_dropdown_clear_options(getObj());
        if (t->size() <= 0) return;
        std::vector<std::string> values;
        if (widgets::internal::optionLabels(t, values)) {
            for (const std::string& value : values)
                lv_dropdown_add_option(getObj(), value.empty() ? " " : value.c_str(), 0xFFFF);
        }
        const int sel = t->getSelectedIndex();
        if (sel >= 0) {
            setSelected(sel, false);
        } else {
            // A table without a selection gets its first row, and its other
            // users hear of it.
            setSelected(0, false);
            // Passing this widget as the sender lets the first test of this method ignore the
            // echo.
            t->setSelectedIndex(0, this);
        }
        return;
    }
    const int row = widgets::internal::findOptionRow(getData(), variable->toStr(0));
    // A value that matches no row leaves the current selection alone.
    if (row >= 0) setSelected(row, false);
}

void ZELDropdown::lvDropdownValueChangedEventHandler(lv_event_t* e) {
    auto* d = static_cast<ZELDropdown*>(lv_event_get_user_data(e));
    if (!d || !d->getObj()) return;
    // LVGL has already moved to the new index here, while last_ still holds the accepted one.
    const int i = lv_dropdown_get_selected(d->getObj());
    const LvEvent ev = d->eventFrom(e);
    const uint16_t code = ev.code;
    // A click is reported even when the index is unchanged, so that the click handlers run.
    if (code == LV_EVENT_CLICKED) {
        d->report(i, ev);
        return;
    }
    // Stops the event that setSelected sends, and a second pick of the option already selected.
    if (code != LV_EVENT_VALUE_CHANGED || i == d->last_) return;
    if (d->hasFlagBit(WidgetFlag::Beep)) misc::Buzzer::beep(100);
    // A question is already open. Its answer will settle this pick as well, because onConfirm
    // reads the index again when it runs.
    if (d->hasFlagBit(WidgetFlag::AwaitConfirm)) return;
    if (!d->hasFlagBit(WidgetFlag::Confirm)) {
        d->report(i, ev);
        return;
    }
    if (!d->askConfirm(d->priv()->confirmText, static_cast<LvEventHandler>(&ZELDropdown::onConfirm))) {
        // Nobody can confirm: the pick does not happen.
        d->setSelected(d->last_, false);
    }
}

void ZELDropdown::onConfirm(uint16_t key, LvEvent) {
    confirmAnswered();
    if (!getObj()) return;
    // Any key other than 0 accepts the pick; 0 puts the list back to the last accepted index.
    if (key != 0) {
        // The LVGL event that began the pick is over by now, so the handlers get one made here.
        report(lv_dropdown_get_selected(getObj()), selfEvent(LV_EVENT_VALUE_CHANGED));
    } else {
        setSelected(last_, false);
    }
}

void ZELDropdown::report(int index, const LvEvent& ev) {
    // Taken before setSelected, which overwrites last_; the log row below needs the old index for
    // the same reason.
    const bool changed = index != last_;
    const std::shared_ptr<bool> alive = aliveToken();
    if (ev.code == LV_EVENT_VALUE_CHANGED || changed) {
        if (hasFlagBit(WidgetFlag::OpLog))
            addOpLog("index change", "索引值" + std::to_string(last_) + " -> " + std::to_string(index));
        setSelected(index, true);
        // Writing the variable or sending the event may run code that deletes this widget, so the
        // token is tested before any member is used again.
        if (!*alive) return;
    }
    // The handlers of the event's code, and those of 28 when the index
    // changed: each once.
    const size_t n = priv()->handlers.size();
    for (size_t k = 0; k < n; ++k) {
        // A copy, so a handler that alters the list does not change the entry being run.
        const EHandlerEntry entry = priv()->handlers.at(k);
        if (!entry.receiver || !entry.handler) continue;
        // If a click finds the index moved from 1 to 2, the click handlers and the value-changed
        // handlers both run, in the order they are stored, and all receive the click's code.
        if (entry.code != ev.code && !(changed && entry.code == LV_EVENT_VALUE_CHANGED)) continue;
        if (!runHandler(entry, ev.code, ev)) return;
    }
}

void ZELDropdown::setMainArg(int x, int y, int w, int h, const std::string& json, int index, int dir,
                             const void* symbol, int listHeight, bool beep) {
    setPos(x, y);
    setSize(w, h);
    if (lv_obj_t* o = getObj()) {
        lv_dropdown_set_dir(o, static_cast<lv_dir_t>(static_cast<uint8_t>(dir)));
        setSymbol(symbol, false);
        lv_obj_t* list = lv_dropdown_get_list(o);
        // A height of 0 or less leaves the list's own sizing in place.
        if (list && listHeight > 0) {
            lv_obj_set_height(list, listHeight);
            ZELStyle* ls = ZELStyleHelper::attach(list, 1);
            ls->size->setHeight(listHeight, 0)->setMaxHeight(listHeight, 0);
        }
    }
    // Empty JSON keeps the present options, and `index` is then ignored.
    if (!json.empty()) setOptions(json, index);
    setFlagBit(WidgetFlag::Beep, beep);
}

void ZELDropdown::setFonts(int colour, int size, const std::string& family, bool keepIndicator, int selColour,
                           int selSize, const std::string& selFamily, int style, int selStyle) {
    void* font = getFont(size, family, style);
    ZELStyle* st = getStyle();
    st->text->setColor(colour, 0)->setFont(font, 0);
    // The indicator may use a symbol font set by setSymbol; a text font need not contain that
    // glyph, so the caller can keep the old one.
    if (!keepIndicator) st->text->setColor(colour, 0x20000)->setFont(font, 0x20000);
    lv_obj_t* list = getObj() ? lv_dropdown_get_list(getObj()) : nullptr;
    if (!list) return;
    ZELStyle* ls = ZELStyleHelper::attach(list, 1);
    ls->text->setColor(colour, 0)->setFont(font, 0);
    ls->text->setColor(selColour, 0x40000)->setColor(selColour, 0x40001);
    ls->text->setFont(getFont(selSize, selFamily, selStyle), 0x40000);
}

void ZELDropdown::setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth,
                               int borderColour, int shadowWidth, int shadowColour) {
    std::vector<ZELStyle*> styles{getStyle()};
    // Without a list object only the box is styled.
    if (lv_obj_t* list = getObj() ? lv_dropdown_get_list(getObj()) : nullptr)
        styles.push_back(ZELStyleHelper::attach(list, 1));
    for (ZELStyle* st : styles) {
        st->setRadius(radius, 0);
        st->bg->setOpa(255, 0)->setColor(bgColour, 0)->setGradColor(gradColour, 0)->setGradDir(gradDir, 0);
        st->border->setOpa(255, 0)->setWidth(borderWidth, 0)->setColor(borderColour, 0);
        st->shadow->setWidth(shadowWidth, 0)->setColor(shadowColour, 0);
    }
}

void ZELDropdown::setListSelectedStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth,
                                       int borderColour) {
    lv_obj_t* list = getObj() ? lv_dropdown_get_list(getObj()) : nullptr;
    if (!list) return;
    ZELStyle* ls = ZELStyleHelper::attach(list, 1);
    // The selected row is styled under both selectors, so it looks the same in either case.
    for (int sel : {0x40000, 0x40001}) {
        ls->setRadius(radius, sel);
        ls->bg->setColor(bgColour, sel)->setGradColor(gradColour, sel)->setGradDir(gradDir, sel);
        ls->border->setWidth(borderWidth, sel)->setColor(borderColour, sel);
    }
}

ZELDropdown* ZELDropdown::setSymbol(const void* symbol, bool builtinFont) {
    lv_obj_t* o = getObj();
    if (!o) return this;
    void* font = nullptr;
    if (builtinFont) {
        IRuntime* rt = getRuntime();
        IFontManager* fonts = rt ? rt->getIFntMgr() : nullptr;
        font = fonts ? fonts->getFont(14) : nullptr;
    } else {
        font = const_cast<lv_font_t*>(lv_obj_get_style_text_font(o, LV_PART_MAIN));
    }
    // No font from the manager: the indicator keeps the one it has.
    if (font) getStyle()->text->setFont(font, 0x20000);
    // LVGL takes null as no symbol, so an empty string is turned into null.
    const bool none = !symbol || static_cast<const char*>(symbol)[0] == '\0';
    lv_dropdown_set_symbol(o, none ? nullptr : symbol);
    return this;
}

const char* ZELDropdown::getSymbol() const { return getObj() ? lv_dropdown_get_symbol(getObj()) : nullptr; }

void ZELDropdown::setDir(int dir) {
    if (getObj()) lv_dropdown_set_dir(getObj(), static_cast<lv_dir_t>(static_cast<uint8_t>(dir)));
}

int ZELDropdown::getDir() const { return getObj() ? lv_dropdown_get_dir(getObj()) : 0; }

void ZELDropdown::setSelectedHightlight(bool on) {
    if (getObj()) lv_dropdown_set_selected_highlight(getObj(), on);
}

bool ZELDropdown::getSelectedHightlight() const { return getObj() && lv_dropdown_get_selected_highlight(getObj()); }

ZELDropdown* ZELDropdown::expand() {
    if (getObj()) lv_dropdown_open(getObj());
    return this;
}

ZELDropdown* ZELDropdown::collapse() {
    if (getObj()) lv_dropdown_close(getObj());
    return this;
}

ZELStyle* ZELDropdown::getListStyle() {
    lv_obj_t* list = getObj() ? lv_dropdown_get_list(getObj()) : nullptr;
    return list ? ZELStyleHelper::attach(list, 1) : nullptr;
}

void ZELDropdown::addOption(const std::string& value, const std::string& text) {
    if (widgets::internal::isOptionTableVariable(getVariable()) && getVariable() != inner_) return;
    if (!inner_) inner_ = widgets::internal::newOptionTable();
    // Silenced while the row is added, so the list is rebuilt once, by the direct call below. That
    // call's null sender passes the own-change test in onDataChanged.
    inner_->setNotifier(false);
    inner_->addRow(std::vector<std::string>{value, text});
    inner_->setNotifier(true);
    onDataChanged(nullptr, inner_);
}

void ZELDropdown::clearOptions() {
    // The rows go without a notification, so the LVGL list has to be emptied separately.
    if (data::TTable* t = getData()) t->clearRowsQuietly();
    if (getObj()) lv_dropdown_clear_options(getObj());
}

}  // namespace zel
