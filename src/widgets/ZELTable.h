#pragma once
// The table widget (type 20) over one table object of the graphics layer:
// row 0 is the header row, body row r is the object's row r + 1. The
// columns are the object's column count. What is built here: header and body
// cells written from code and the detaching of a bound table view; the
// chart's cursor table uses exactly these.
// User-interface thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "widgets/ZELWidget.h"

namespace zel {

struct ZELTablePrivate {
    // By column, as far as a header text was set.
    std::vector<std::string> headerTexts;
    std::vector<int> columnAligns;
};

class ZELTable : public ZELWidget {
public:
    ZELTable(IRuntime* runtime, ZELWidget* parent, const std::string& id);
    ~ZELTable() override;

    // A bound table view is unbound first; with an empty name nothing else
    // happens.
    void setDataSource(const std::string& name, const std::string& filter, bool flag);
    // For 0 <= column < the column count: stores the text (and `align`
    // when not negative) and writes the header cell; other columns are
    // ignored.
    void setHeaderText(int column, std::string text, int align);
    // Writes body cell (row, column); a cell beyond the grid grows it.
    void setCellValue(uint16_t row, uint16_t column, const std::string& text);

    // The stored header text and alignment of a column ("" and 0 when none).
    std::string getHeaderText(int column) const;
    int getColumnAlign(int column) const;

private:
    ZELTablePrivate* tp_;
};

}  // namespace zel
