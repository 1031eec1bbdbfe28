/*
 * Wraps an LVGL roller and keeps three things in step: the wheel's row, the option table behind it
 * and the bound variable. A user's pick arrives in lvRollerValueChangedEventHandler, passes the
 * optional confirmation and goes through report, which logs it, stores it with setSelected and
 * runs the page handlers. Changes from the variable side enter at onDataChanged and select without
 * notifying, so the roller does not write them back. last_ holds the last accepted row: the
 * handler compares against it and a refused pick returns to it.
 */
#include "widgets/ZELRoller.h"

#include <memory>
#include <vector>

#include "base/AppRuntime.h"
#include "base/IDialog.h"
#include "base/IPageManager.h"
#include "base/IVariable.h"
#include "type/TTable.h"
#include "util/Debug.h"
#include "widgets/ENCODER.h"
#include "widgets/ZELStyle.h"
#include "widgets/ZELWidgetInfo.h"
#include "widgets/internal/OptionTable.h"

namespace zel {

namespace {
// The wheel counts its rows in 16 bits.
constexpr size_t kMaxRows = 0xFFFF;
}  // namespace

ZELRoller::ZELRoller(IRuntime* runtime, ZELWidget* parent, const std::string& id) : ZELWidget(runtime, parent, id) {
    setType(WidgetType::Roller);
    // One handler serves both events and tells them apart by code.
    adoptObj(lv_roller_create(parentObjOf(parent)),
             {{&ZELRoller::lvRollerValueChangedEventHandler, LV_EVENT_VALUE_CHANGED},
              {&ZELRoller::lvRollerValueChangedEventHandler, LV_EVENT_CLICKED}});
    util::ENCODER::showWidgetOutline(this);
}

ZELRoller::~ZELRoller() {
    // The handler is named twice because the constructor registered it twice, once per event.
    dropObjCallbacks({&ZELRoller::lvRollerValueChangedEventHandler, &ZELRoller::lvRollerValueChangedEventHandler});
    widgets::internal::dropOptionTable(this, inner_);
    inner_ = nullptr;
}

void ZELRoller::setOptions(const std::string& json, int index) {
    inner_ = widgets::internal::lvRollerDDListSetupOptions(this, inner_, json);
    setSelected(index, false);
}

data::TTable* ZELRoller::getData() const { return widgets::internal::optionSource(this, inner_); }

int ZELRoller::getSelectedIndex() const { return getObj() ? lv_roller_get_selected(getObj()) : 0; }

int ZELRoller::getOptionCnt() const { return getObj() ? lv_roller_get_option_cnt(getObj()) : 0; }

std::string ZELRoller::getSelectedValue() const {
    return widgets::internal::optionValueAt(getData(), getSelectedIndex());
}

std::string ZELRoller::getSelectedText() const {
    data::TTable* t = getData();
    return t ? t->getValue(getSelectedIndex(), 1) : std::string();
}

// With 5 options, 0 to 4 pass; -1 and 5 leave the wheel and last_ as they are.
void ZELRoller::setSelected(int index, bool notify) {
    lv_obj_t* o = getObj();
    if (!o || index < 0 || index >= lv_roller_get_option_cnt(o)) return;
    lv_roller_set_selected(o, static_cast<uint16_t>(index), changeAnim());
    // Set before the write below: the event sent there comes back into the handler, which finds
    // row and last_ equal and stops. Set later, the same pick would be reported again.
    last_ = static_cast<uint16_t>(index);
    if (!notify) return;
    if (widgets::internal::writeOptionSelection(this, inner_, index, getSelectedValue()))
        lv_event_send(o, LV_EVENT_VALUE_CHANGED, this);
}

void ZELRoller::onDataChanged(ZelObject* sender, IVariable* variable) {
    if (!getObj() || sender == this || !variable) return;
    if (widgets::internal::isOptionTableVariable(variable)) {
        auto* t = dynamic_cast<data::TTable*>(variable);
        if (!t) return;
        std::vector<std::string> values;
        if (!widgets::internal::optionLabels(t, values)) return;
        // The limit is 65535: of 70000 labels, rows 0 to 65534 remain.
        if (values.size() > kMaxRows) {
            ZLOG(2, "roller [%s]: %zu options, the first %zu shown", getId().c_str(), values.size(), kMaxRows);
            values.resize(kMaxRows);
        }
        std::string text;
        for (size_t i = 0; i < values.size(); ++i) {
            // The separator goes only between labels: LVGL counts rows by line breaks, so a
            // trailing one would add an empty row.
            if (i) text += "\n";
            text += values[i];
        }
        lv_roller_set_options(getObj(), text.c_str(), LV_ROLLER_MODE_NORMAL);
        // The table's selection is applied only after its labels, since setSelected checks it
        // against the wheel's current row count.
        const int sel = t->getSelectedIndex();
        if (sel >= 0) setSelected(sel, false);
        return;
    }
    // A text that matches no id yields a negative row, and the wheel stays where it is.
    const int row = widgets::internal::findOptionRow(getData(), variable->toStr(0));
    if (row >= 0) setSelected(row, false);
}

void ZELRoller::lvRollerValueChangedEventHandler(lv_event_t* e) {
    auto* r = static_cast<ZELRoller*>(lv_event_get_user_data(e));
    if (!r || !r->getObj()) return;
    const int i = lv_roller_get_selected(r->getObj());
    const LvEvent ev = r->eventFrom(e);
    const uint16_t code = ev.code;
    // A click is passed on whatever the row, with no confirmation, log row or write.
    if (code == LV_EVENT_CLICKED) {
        r->report(i, code, ev);
        return;
    }
    // While a question is open, further moves are dropped here; onConfirm reads the wheel itself.
    if (code != LV_EVENT_VALUE_CHANGED || i == r->last_ || r->hasFlagBit(WidgetFlag::AwaitConfirm)) return;
    if (!r->hasFlagBit(WidgetFlag::Confirm)) {
        r->report(i, code, ev);
        return;
    }
    if (!r->askConfirm(r->priv()->confirmText, static_cast<LvEventHandler>(&ZELRoller::onConfirm))) {
        // Nobody can confirm: the pick does not happen.
        r->setSelected(r->last_, false);
    }
}

// The pick is not stored while the box is open: last_ keeps the old row and the wheel shows the
// new one. With last_ 1 and the wheel at 3, OK reports 3 and Cancel returns to 1.
void ZELRoller::onConfirm(uint16_t key, LvEvent) {
    confirmAnswered();
    if (!getObj()) return;
    if (key != 0) {
        report(lv_roller_get_selected(getObj()), LV_EVENT_VALUE_CHANGED, selfEvent(LV_EVENT_VALUE_CHANGED));
    } else {
        setSelected(last_, false);
    }
}

void ZELRoller::report(int index, uint16_t code, const LvEvent& ev) {
    if (code == LV_EVENT_VALUE_CHANGED) {
        // Logged before setSelected, which overwrites last_; afterwards both numbers would be the
        // same.
        if (hasFlagBit(WidgetFlag::OpLog))
            addOpLog("index change", "索引值" + std::to_string(last_) + " -> " + std::to_string(index));
        // The write can run code that destroys this roller. The token is a shared copy held on the
        // stack, so it can still be read then, and no member may be touched once it is false.
        const std::shared_ptr<bool> alive = aliveToken();
        setSelected(index, true);
        if (!*alive) return;
    }
    dispatchEvent(code, ev);
}

void ZELRoller::setMainArg(int x, int y, int w, int h, int, const std::string& json, int index, bool beep) {
    setPos(x, y);
    setSize(w, h);
    // Empty json keeps the present options, and index is then ignored too.
    if (!json.empty()) setOptions(json, index);
    setFlagBit(WidgetFlag::Beep, beep);
}

ZELRoller* ZELRoller::setVisibleRowCount(int n) {
    if (getObj()) lv_roller_set_visible_row_count(getObj(), static_cast<uint8_t>(n));
    return this;
}

void ZELRoller::setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int opa, int borderWidth,
                             int borderColour, int shadowWidth, int shadowColour) {
    ZELWidget::setMainStyle(radius, bgColour, gradColour, gradDir, opa, borderWidth, borderColour, shadowWidth,
                            shadowColour, 0);
}

void ZELRoller::setSelectedStyle(int radius, int bgColour, int gradColour, int gradDir, int opa) {
    ZELWidget::setMainStyle(radius, bgColour, gradColour, gradDir, opa, 0, 0, 0, 0, 0x40000);
}

void ZELRoller::setFontStyle(int colour, int size, const std::string& family, int selColour, int selSize,
                             const std::string& selFamily, int style, int selStyle) {
    if (!family.empty()) {
        // When no font is found the old font stays, yet the colour is still set.
        if (void* f = getFont(size, family, style)) getStyle()->text->setFont(f, 0);
        getStyle()->text->setColor(colour, 0);
    }
    if (!selFamily.empty()) {
        if (void* f = getFont(selSize, selFamily, selStyle)) getStyle()->text->setFont(f, 0x40000);
        getStyle()->text->setColor(selColour, 0x40000);
    }
}

}  // namespace zel
