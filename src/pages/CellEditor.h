#pragma once
// The cell editor of a recipe table: a transparent full-screen page with a
// small panel holding one text area. The table widget opens it on a double
// tap of a recipe cell (ZELTable::editRCPCell); the text area's input method
// hands the finished text back here, which writes it into that cell of the
// table's recipe variable (saved later with the table's rcpSave) and closes
// the page 100 ms later. Cancelling only closes it.
//
// One editor at a time: the statics describe the newest one, and while
// isCellEdit is true every text area hands its confirmation and
// cancellation to cellEdtor instead of its own handlers.
//
// User-interface thread only.
#include <cstdint>
#include <string>

#include "core/LvEvent.h"
#include "pages/PageSet.h"

namespace zel {
class ZELLabel;
class ZELPanel;
class ZELTable;
class ZELTextArea;
class ZELTimer;
}  // namespace zel

class CellEditor : public PageSet {
public:
    // The table whose cell is edited (null once that table is gone), the
    // cell's row and its column in the table's recipe variable.
    static zel::ZELTable* editTablePtr;
    static int editCellRow;
    static int editCellCol;
    // True while an editor exists; cellEdtor is the newest one.
    static bool isCellEdit;
    static CellEditor* cellEdtor;

    // Becomes the current editor. Build the parts with show().
    CellEditor(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& id);
    // Clears isCellEdit and cellEdtor while they still name this editor.
    ~CellEditor() override;
    void close() override;

    void onInit() override;
    void createParts() override;
    void onLoad() override;
    bool onClosing() override;
    void onDispose() override;

    // Mode 1 edits with the text input method, any other with the number
    // pad; the text area shows `text` and opens its input method, the type
    // label what the cell takes (with the limits given before).
    void setEdit(int mode, const std::string& text);
    // The limits of the edited column's values, both included.
    void setLimits(double low, double up);
    // Writes `text` into the edited cell (nothing when the table is gone),
    // then closes the page 100 ms later. A text the recipe column's
    // variable cannot hold, that is no plain decimal number for a number
    // column, or whose number (as the variable reads it) lies outside the
    // column's limits is refused with a WARN: the cell keeps its value,
    // which the editor shows again for another try, and the panel says why
    // in the panel's language. The value shown again is selected, so that
    // the next try replaces it.
    void onConfirm(const std::string& text);
    // Closes the page 100 ms later without writing.
    void onCancel();
    // A key changed the field's text: the last refusal's message goes.
    void onTyped();
    // The close timer: the page is closed by a task of its own, queued, so
    // that nothing of the firing timer runs after the page (and with it the
    // timer) is deleted.
    void wMTimer1_timer_cb(uint16_t code, zel::LvEvent event);

    // The parts, null before createParts.
    zel::ZELPanel* panel() const { return wMPanel1; }
    zel::ZELLabel* titleLabel() const { return wMLabel1; }
    zel::ZELTextArea* textArea() const { return wMTextArea1; }
    // "Type:", the cell's kind and the numbers it takes ("Type: Integer,
    // 10 - 95").
    zel::ZELLabel* typeLabel() const { return wMLabel2; }
    // Why the last text was refused; empty before a refusal.
    zel::ZELLabel* messageLabel() const { return wMLabel3; }
    zel::ZELTimer* closeTimer() const { return wMTimer1; }

private:
    // Gives up being the editor in use, if it still is.
    void leave();
    void startCloseTimer();
    void showCellType();
    // The refusal's translation tag for `text` in the edited cell, or "".
    std::string refusalOf(const std::string& text);

    zel::ZELPanel* wMPanel1 = nullptr;
    zel::ZELLabel* wMLabel1 = nullptr;
    zel::ZELTextArea* wMTextArea1 = nullptr;
    zel::ZELLabel* wMLabel2 = nullptr;
    zel::ZELLabel* wMLabel3 = nullptr;
    zel::ZELTimer* wMTimer1 = nullptr;
    int editMode_ = 0;
    bool limited_ = false;
    double low_ = 0, up_ = 0;
};
