#include "cell_edit_shot.h"

#include <cstdio>
#include <memory>

#include "gallery_demo.h"
#include "lvgl.h"
#include "op/RcpMgr.h"
#include "pages/CellEditor.h"
#include "visible_demo.h"
#include "widgets/ZELTable.h"

namespace demo {

void writeCellEditShot(zel::IRuntime* runtime, const std::string& recipe) {
    if (pagesDir().empty()) return;
    lv_obj_t* back = whiteSheet();

    auto table = std::make_unique<zel::ZELTable>(runtime, nullptr, "demo_recipe_shot");
    table->setMainArg(20, 20, 480, 150, "LID,No,50;LNAME,Name,190;Setpoint,Set,120;Speed,Speed,120", 3, true, 4);
    table->setHeadCellStyle(0xD8E0EA, 0xD8E0EA, 0, 1, 0xA0A8B0, 4, 4, 4, 4, 0x202020, 14, "", 0);
    table->setDataCellStyle(0xFFFFFF, 0xFFFFFF, 0, 1, 0xC8C8C8, 4, 4, 4, 4, 0x202020, 14, "", 0);
    table->setSelCellStyle(0x2F6FB0, 0x2F6FB0, 0, 1, 0xC8C8C8, 4, 4, 4, 4, 0xFFFFFF, 14, "", 0);
    if (!zel::op::RcpMgr::bind(table.get(), recipe)) {
        std::printf("tour: cell editor picture: recipe %s not bound\n", recipe.c_str());
        lv_obj_del(back);
        return;
    }
    table->setSelected(0);
    // As a double tap on the first record's name opens it.
    table->editRCPCell(0, 1);
    if (CellEditor* editor = CellEditor::cellEdtor) {
        // The demo's switches and slider stand on the top layer, over the
        // input method: they are no part of this picture.
        lv_obj_t* top = lv_layer_top();
        const bool topShown = top && !lv_obj_has_flag(top, LV_OBJ_FLAG_HIDDEN);
        if (topShown) lv_obj_add_flag(top, LV_OBJ_FLAG_HIDDEN);
        writeShot("cell-editor");
        if (topShown) lv_obj_clear_flag(top, LV_OBJ_FLAG_HIDDEN);
        editor->close();
    } else {
        std::printf("tour: cell editor picture: no editor opened\n");
        countProblem();
    }
    table.reset();
    lv_obj_del(back);
}

}  // namespace demo
