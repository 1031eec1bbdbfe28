#pragma once
// A scrolling wheel of options. The options come from a JSON array (kept in
// the roller's own option table) or from a bound table variable. A pick by
// the user sets the bound table's selection, writes the option's id to a
// plain bound variable, or sets the own table's selection; optionally after
// a confirmation and with an operation-log row; then the page handlers for
// the event's code run. A change of the bound variable selects the matching
// option.
//
// User-interface thread only.
#include <cstdint>
#include <string>

#include "core/LvEvent.h"
#include "widgets/ZELWidget.h"

namespace zel {

class IRuntime;
class IVariable;
namespace data {
class TTable;
}

class ZELRoller : public ZELWidget {
public:
    ZELRoller(IRuntime* runtime, ZELWidget* parent, const std::string& id);
    // Deletes the own option table (leaving it first when it is bound).
    ~ZELRoller() override;

    // Options from `json` ([{"id": ..., "name": ...}, ...]), then index
    // selected without notifying.
    void setOptions(const std::string& json, int index);
    // An index outside the options is ignored. With notify the selection
    // reaches the bound variable (or the own table).
    void setSelected(int index, bool notify);
    int getSelectedIndex() const;
    // The bound table variable, else the own option table (null before the
    // first setOptions).
    data::TTable* getData() const;
    // Column 0 / column 1 of the selected row of getData(); "" when none.
    std::string getSelectedValue() const;
    std::string getSelectedText() const;
    int getOptionCnt() const;

    // A table variable shows its label column and its selection; any other
    // variable selects the first row whose id equals its text.
    void onDataChanged(ZelObject* sender, IVariable* variable) override;
    // The confirm box's answer: key 1 (OK) applies the pick, key 0 (Cancel)
    // shows the previous option again.
    void onConfirm(uint16_t key, LvEvent event);

    // The fifth integer is not used.
    void setMainArg(int x, int y, int w, int h, int unused, const std::string& json, int index, bool beep);
    ZELRoller* setVisibleRowCount(int n);
    void setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int opa, int borderWidth,
                      int borderColour, int shadowWidth, int shadowColour);
    // The selected row: no border, no shadow.
    void setSelectedStyle(int radius, int bgColour, int gradColour, int gradDir, int opa);
    // An empty family changes neither font nor colour of that part.
    void setFontStyle(int colour, int size, const std::string& family, int selColour, int selSize,
                      const std::string& selFamily, int style, int selStyle);

    static void lvRollerValueChangedEventHandler(lv_event_t* e);

private:
    // Log row, selection with notification, then the handlers of `code`.
    void report(int index, uint16_t code, const LvEvent& ev);

    data::TTable* inner_ = nullptr;
    // 16 bits as the wheel's rows: unsigned, so rows past 32767 compare
    // equal to the layer's selection.
    uint16_t last_ = 0;
};

}  // namespace zel
