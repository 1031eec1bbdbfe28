#pragma once
// A box that opens a list of options. The options come from a JSON array
// (kept in the dropdown's own option table) or from a bound table variable.
// A pick by the user sets the bound table's selection, writes the option's
// id to a plain bound variable, or sets the own table's selection;
// optionally after a confirmation and with an operation-log row; then the
// page handlers run. A change of the bound variable selects the matching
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
class ZELStyle;
namespace data {
class TTable;
}

class ZELDropdown : public ZELWidget {
public:
    ZELDropdown(IRuntime* runtime, ZELWidget* parent, const std::string& id);
    // Deletes the own option table (leaving it first when it is bound).
    ~ZELDropdown() override;

    void setOptions(const std::string& json, int index);
    // An index outside the options is ignored. With notify the selection
    // reaches the bound variable (or the own table).
    void setSelected(int index, bool notify);
    int getSelectedIndex() const;
    // The bound table variable, else the own option table.
    data::TTable* getData() const;
    std::string getSelectedValue() const;
    // The selected option's text, at most 63 bytes.
    std::string getSelectedText() const;
    int getOptionCnt() const;
    // Rows of getData(); 0 without one.
    int getOptionCount() const;

    // A table variable shows its label column (an empty label as " ") and
    // its selection (row 0, also for the table, when it has none); any other
    // variable selects the first row whose id equals its text.
    void onDataChanged(ZelObject* sender, IVariable* variable) override;
    void onConfirm(uint16_t key, LvEvent event);

    void setMainArg(int x, int y, int w, int h, const std::string& json, int index, int dir, const void* symbol,
                    int listHeight, bool beep);
    void setFonts(int colour, int size, const std::string& family, bool keepIndicator, int selColour, int selSize,
                  const std::string& selFamily, int style, int selStyle);
    // The box and, identically, the list.
    void setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth, int borderColour,
                      int shadowWidth, int shadowColour);
    void setListSelectedStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth,
                              int borderColour);
    // The indicator: the font manager's built-in 14-px font, or the box's
    // font; a null or empty symbol shows none.
    ZELDropdown* setSymbol(const void* symbol, bool builtinFont);
    const char* getSymbol() const;
    void setDir(int dir);
    int getDir() const;
    void setSelectedHightlight(bool on);
    bool getSelectedHightlight() const;
    ZELDropdown* expand();
    ZELDropdown* collapse();
    ZELStyle* getListStyle();
    // Appends [value, text] to the own option table (made when there is
    // none yet); nothing with a bound table variable.
    void addOption(const std::string& value, const std::string& text);
    // Empties the option source's rows without telling its other users.
    void clearOptions();

    static void lvDropdownValueChangedEventHandler(lv_event_t* e);

private:
    void report(int index, const LvEvent& ev);

    data::TTable* inner_ = nullptr;
    int32_t last_ = 0;
};

}  // namespace zel
