/*
 * Plays one edit of a recipe cell from code and prints what happened. After the picture is
 * written, a hidden table is bound to the recipe; column 0 shows the refused edit, column 1 opens
 * the editor, and the new text goes in through the editor's confirm call. The open editor is
 * reached through the static CellEditor::cellEdtor, where null is taken as no editor.
 */
#include "cell_edit_demo.h"

#include <cstdio>
#include <memory>

#include "cell_edit_shot.h"
#include "op/RcpMgr.h"
#include "pages/CellEditor.h"
#include "type/TTable.h"
#include "util/Debug.h"
#include "widgets/ZELTable.h"
#include "widgets/ZELTextArea.h"

namespace demo {

void showCellEdit(zel::IRuntime* runtime, const std::string& recipe) {
    writeCellEditShot(runtime, recipe);
    auto table = std::make_unique<zel::ZELTable>(runtime, nullptr, "demo_recipe_table");
    table->setMainArg(10, 10, 300, 150, "LID,ID,60;LNAME,Name,120", 3, true, 4);
    table->setHidden(true);
    if (!zel::op::RcpMgr::bind(table.get(), recipe) || !table->getData()) {
        std::printf("tour: cell edit: recipe %s not bound\n", recipe.c_str());
        return;
    }
    // Emptied first, so that the text printed after the try on column 0 comes from that call and
    // not from an earlier error.
    zel::util::DEBUG::setLastErrorString("");
    table->editRCPCell(0, 0);
    std::printf("tour: cell edit of the record number refused: \"%s\"\n",
                zel::util::DEBUG::getLastErrorString().c_str());
    table->editRCPCell(0, 1);
    CellEditor* editor = CellEditor::cellEdtor;
    if (!editor) {
        std::printf("tour: cell edit: no editor opened\n");
        return;
    }
    std::printf("tour: cell editor open on \"%s\" (input method mode %d)\n", editor->textArea()->getText().c_str(),
                editor->textArea()->getImeMode());
    // What the input method's OK key hands over.
    editor->onConfirm("faster");
    std::printf("tour: record 0 is now named \"%s\" (not saved until rcpSave)\n",
                table->getData()->getValue(0, "LNAME").c_str());
    // Its close timer would delete the page 100 ms later; the demo goes on
    // at once.
    editor->close();
}

}  // namespace demo
