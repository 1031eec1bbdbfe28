// The table's data, shared by its API and its drawing.
#pragma once

#include "lv_internal.h"

#include <string>
#include <vector>

namespace zel::lv {

constexpr lv_coord_t kTableColWidthDef = 130;
// A grid beyond this many cells is refused: the counts are 16-bit, and
// 65535 x 65535 cells would not fit in memory.
constexpr size_t kTableMaxCells = size_t{1} << 20;

struct TableExt : ObjExt {
    uint16_t rows = 1;
    uint16_t cols = 1;
    std::vector<std::string> text{std::string()};  // row-major
    std::vector<uint8_t> ctrl{0};
    std::vector<lv_coord_t> colW{kTableColWidthDef};
    std::vector<lv_coord_t> rowH{0};
    uint16_t selRow = LV_TABLE_CELL_NONE;
    uint16_t selCol = LV_TABLE_CELL_NONE;
    size_t at(uint16_t r, uint16_t c) const { return static_cast<size_t>(r) * cols + c; }
};

// The cells over the content box, each between DRAW_PART_BEGIN and END.
void tableDrawMain(lv_obj_t* obj, lv_draw_ctx_t* ctx);

}  // namespace zel::lv
