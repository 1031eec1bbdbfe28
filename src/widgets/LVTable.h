#pragma once
// A thin widget (type 19) over one table object of the graphics layer: every
// operation passes straight through, with row and column cut to 16 bits.
// The table widget builds its header and body grids from it.
// User-interface thread only.
#include <cstdint>
#include <string>

#include "widgets/ZELWidget.h"

namespace zel {

class LVTable : public ZELWidget {
public:
    LVTable(IRuntime* runtime, ZELWidget* parent, const std::string& id);
    ~LVTable() override;

    LVTable* setCellValue(int row, int col, std::string text);
    LVTable* setCellValueFmt(int row, int col, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
    LVTable* setRowCnt(int count);
    LVTable* setColCnt(int count);
    LVTable* setColWidth(int col, int width);
    LVTable* addCellCtrl(int row, int col, int ctrl);
    LVTable* clearCellCtrl(int row, int col, int ctrl);
    std::string getCellValue(int row, int col) const;
    int getRowCnt() const;
    int getColCnt() const;
    int getColWidth(int col) const;
    bool hasCellCtrl(int row, int col, int ctrl) const;
    LVTable* getSelectedCell(int* row, int* col);
    // 65535 when no cell is selected.
    int getSelectedRow() const;
    int getSelectedCol() const;
};

}  // namespace zel
