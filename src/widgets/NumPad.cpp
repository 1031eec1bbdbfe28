/*
 * Turns key codes into edits of the text area being edited, or into LVGL events sent to its
 * object. Typing a character and toggling the sign first remove a selection through
 * deleteSelection.
 */
#include "widgets/NumPad.h"

#include <string>
#include <utility>

#include "base/Constants.h"
#include "base/IVarManager.h"
#include "base/internal/Wiring.h"
#include "lvgl.h"
#include "widgets/ZELTextArea.h"
#include "widgets/ZELTextAreaInfo.h"

namespace zel {
namespace util {

namespace {

// With a selection: the cursor to its end, then as many characters deleted
// backwards as it holds.
void deleteSelection(ZELTextArea* field) {
    lv_obj_t* label = lv_textarea_get_label(field->getObj());
    uint32_t s = lv_label_get_text_selection_start(label), e = lv_label_get_text_selection_end(label);
    if (!field->textIsSelected() || s == e) return;
    if (s > e) std::swap(s, e);
    // The bounds are already copied to s and e, because clearing the selection discards them.
    lv_textarea_clear_selection(field->getObj());
    field->setCursorPos(static_cast<int>(e));
    // Deletion runs backwards from e: for a selection from 2 to 5, three deletions remove
    // characters 2, 3 and 4.
    for (uint32_t i = s; i < e; ++i) field->delChar();
}

}  // namespace

void NumPad::sendCode(uint8_t code) {
    ZELTextArea* field = ZELTextAreaInfo::currentInputTa;
    if (!field || !field->getObj()) return;
    lv_obj_t* o = field->getObj();
    switch (code) {
    case 8:
        field->delChar();
        return;
    case 13:
        lv_event_send(o, LV_EVENT_VALUE_CHANGED, nullptr);
        return;
    case 127:
        field->delCharForward();
        return;
    case 177:
        lv_event_send(o, LV_EVENT_CANCEL, nullptr);
        return;
    case 176: {
        deleteSelection(field);
        std::string text = field->getText();
        // An explicit sign is swapped and an unsigned text gets a minus: "5" becomes "-5", then
        // "+5", then "-5" again.
        if (!text.empty() && text[0] == '-')
            text[0] = '+';
        else if (!text.empty() && text[0] == '+')
            text[0] = '-';
        else
            text.insert(0, 1, '-');
        lv_textarea_set_text(o, text.c_str());
        lv_textarea_set_cursor_pos(o, LV_TEXTAREA_CURSOR_LAST);
        base::internal::Wiring::varManager()->setChar(constant::SysVar::CurrentInput, text, false);
        return;
    }
    default:
        // The point, code 46, has no case of its own and is typed here like a digit.
        if (code < 32 || code > 126) return;
        deleteSelection(field);
        field->addText(std::string(1, static_cast<char>(code)));
        return;
    }
}

}  // namespace util
}  // namespace zel
