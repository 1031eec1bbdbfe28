#pragma once
// A vertical list of selectable text items. The items come from the list's
// own option table (JSON options or options added one at a time) or from a
// bound table variable's label column. A click highlights the item
// (optionally after a confirmation), writes the selection to the bound
// table, the own table or a plain variable (the item's id), logs it, and
// calls the handlers for the click; a changed selection also raises the
// value-changed event (28). A plain bound variable highlights the item whose
// id equals its text.
//
// User-interface thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/LvEvent.h"
#include "util/KVUtil.h"
#include "widgets/ZELWidget.h"

namespace zel {

class IRuntime;
class IVariable;
struct LvDrawRectDsc;
namespace data {
class TTable;
}

class ZELList : public ZELWidget {
public:
    ZELList(IRuntime* runtime, ZELWidget* parent, const std::string& id);
    // Deletes the own option table (leaving it first when it is bound).
    ~ZELList() override;

    void setMainArg(int x, int y, int w, int h, bool beep);
    // The border colour is also the border colour of items added afterwards.
    void setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth, int borderColour);
    // For items added and selections made afterwards.
    void setFonts(int textColour, int selectedTextColour, int size, const std::string& family, int style);
    void setButtonStyleSelected(int radius, int bgColour, int gradColour, int gradDir, int borderWidth);
    // Covers the items, also those added later.
    ZELWidget* setEnable(bool enable) override;
    // Indexes outside the items are ignored. Align kind 1 centre, 2 right,
    // anything else left.
    void setItemTextColor(int index, int colour);
    void setItemTextAlign(int index, int kind);
    // Highlights item `index` (outside the items: nothing); with write the
    // selection goes to the bound table, the own table or the bound
    // variable; a changed selection raises event 28.
    void setSelected(int index, bool write);

    void setOptions(const std::string& json);
    // Appends [id, name] to the own option table (made when there is none);
    // nothing with a bound table.
    void addOption(const std::string& id, const std::string& name);
    // False when no row of the own table has that id.
    bool removeOption(const std::string& id);
    // Empties the option table without telling anyone; the items stay until
    // the next rebuild.
    void clearOptions();
    lv_obj_t* addButton(std::string icon, const std::string& text);

    int getOptionCount() const;
    int getOptionCnt() const;
    int getSelectedIndex() const;
    int getClickedIndex() const { return clickedIndex_; }
    data::TTable* getData() const;
    std::vector<std::string> getIds() const;
    std::vector<std::string> getNames() const;
    std::vector<KV_Str_Str> getOptions() const;
    std::string getSelectedText() const;
    std::string getSelectedValue() const;

    void onDataChanged(ZelObject* sender, IVariable* variable) override;
    // The confirm box's answer: key 1 (OK) runs the click, key 0 (Cancel)
    // redraws the current selection.
    void onConfirm(uint16_t key, LvEvent event);

    static void lvListValueChangedEventHandler(lv_event_t* e);
    static void lvListItemClickedEventHandler(lv_event_t* e);

private:
    void clickItem(int index, const LvEvent& ev);
    lv_obj_t* item(int index) const;

    int16_t selectedIndex_ = -1;
    int16_t clickedIndex_ = -1;
    std::string clickedText_;
    void* itemFont_ = nullptr;
    int textColour_ = 0x000000;
    int selectedTextColour_ = 0xFFFFFF;
    std::unique_ptr<LvDrawRectDsc> selectedStyle_;
    data::TTable* inner_ = nullptr;
};

}  // namespace zel
