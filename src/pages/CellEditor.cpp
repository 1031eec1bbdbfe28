#include "pages/CellEditor.h"

#include "base/AppRuntime.h"
#include "base/ILanguageManager.h"
#include "base/internal/Wiring.h"
#include "core/ZelTask.h"
#include "type/TRecipe.h"
#include "type/TTable.h"
#include "type/internal/IntegerText.h"
#include "util/Debug.h"
#include "util/StringUtil.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELTable.h"
#include "widgets/ZELTextArea.h"
#include "widgets/ZELTimer.h"

zel::ZELTable* CellEditor::editTablePtr = nullptr;
int CellEditor::editCellRow = 0;
int CellEditor::editCellCol = 0;
bool CellEditor::isCellEdit = false;
CellEditor* CellEditor::cellEdtor = nullptr;

namespace {

// What a text area reaches while a cell is edited: the newest editor.
class CellEditorSeam final : public zel::base::internal::ICellEditor {
public:
    bool isCellEdit() override { return CellEditor::isCellEdit; }
    void onConfirm(const std::string& text) override {
        if (CellEditor* editor = CellEditor::cellEdtor) editor->onConfirm(text);
    }
    void onCancel() override {
        if (CellEditor* editor = CellEditor::cellEdtor) editor->onCancel();
    }
    void onTyped() override {
        if (CellEditor* editor = CellEditor::cellEdtor) editor->onTyped();
    }
};

// Installed while the library loads; never freed, since a text area may ask
// while the process exits.
const bool kCellEditorInstalled =
    (zel::base::internal::Wiring::installCellEditor(new CellEditorSeam()), true);

// The two labels of the panel: plain left-aligned text on no background.
zel::ZELLabel* editorLabel(zel::IRuntime* runtime, zel::ZELWidget* parent, int x, int y, int w,
                           const std::string& text) {
    auto* label = new zel::ZELLabel(runtime, parent, "");
    label->setMainArg(x, y, w, 30, text, LV_TEXT_ALIGN_LEFT, 0, 0);
    label->setFonts(0, 16, zel::AppRuntime::kDefaultFontName, 0);
    label->setMainStyle(0, 0xFFFFFF, 0xFFFFFF, LV_GRAD_DIR_NONE, 0, 0xC0C0C0, 0);
    label->setFormatText(LV_TEXT_ALIGN_LEFT, LV_LABEL_LONG_CLIP, 30);
    return label;
}

}  // namespace

CellEditor::CellEditor(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& id)
    : PageSet(runtime, parent, id) {
    (void)kCellEditorInstalled;
    isCellEdit = true;
    cellEdtor = this;
}

CellEditor::~CellEditor() { leave(); }

void CellEditor::leave() {
    // An older editor going after a newer one leaves the newer one's state.
    if (cellEdtor != this) return;
    cellEdtor = nullptr;
    isCellEdit = false;
}

void CellEditor::close() {
    // Closed, it is no editor any more, though its memory goes only at the
    // main loop's next pass.
    leave();
    PageSet::close();
}

void CellEditor::onInit() {}

void CellEditor::createParts() {
    const int w = screenWidth;
    const int h = screenHeight;
    setMainArg(0, 0, w, h, 2);
    setMainStyle(0, 0xFFFFFF, 0xFFFFFF, LV_GRAD_DIR_NONE, 0, 0, 0xC0C0C0, "");
    // The page does not scroll: the panel's field lies above the middle of
    // any screen, clear of the keyboard, and a finger dragged over the page
    // would only carry the panel up over what the page below shows at its
    // top (a title bar with the clock and the user).
    lv_obj_clear_flag(getObj(), LV_OBJ_FLAG_SCROLLABLE);

    wMPanel1 = new zel::ZELPanel(mRuntime, this, "");
    wMPanel1->setMainArg((w - 302) / 2, (h - 217) / 3, 302, 217, 0);
    wMPanel1->setMainStyle(12, 0xC0C0C0, 0x9B9B9B, LV_GRAD_DIR_VER, 255, 1, 0x808080, "");

    wMLabel1 = editorLabel(mRuntime, wMPanel1, 20, 15, 265, "_L(\"编辑表格值\")");

    wMTextArea1 = new zel::ZELTextArea(mRuntime, wMPanel1, "");
    wMTextArea1->setMainArg(20, 51, 265, 29, false, true, LV_TEXT_ALIGN_CENTER, 255, 255, -100000000.0f,
                            100000000.0f, false);
    wMTextArea1->setMainStyle(2, 0xFFFFFF, 0xFFFFFF, LV_GRAD_DIR_NONE, 1, 0, 4, 4, 4, 4, 255);
    wMTextArea1->setPlaceholderText("");
    wMTextArea1->setMaxLength(0);
    wMTextArea1->setAcceptedChars("");
    wMTextArea1->setImeMode(2);
    wMTextArea1->setFont(0, 16, zel::AppRuntime::kDefaultFontName, 0);
    wMTextArea1->setText("");

    // What the cell takes: its kind and the numbers it takes (setEdit).
    wMLabel2 = editorLabel(mRuntime, wMPanel1, 20, 79, 265, "_L(\"类型：\")");
    // Why a value was refused, in red under the field; empty until then.
    wMLabel3 = editorLabel(mRuntime, wMPanel1, 20, 112, 265, "");
    wMLabel3->setFonts(0xC00000, 16, zel::AppRuntime::kDefaultFontName, 0);
}

void CellEditor::onLoad() {}

bool CellEditor::onClosing() { return true; }

void CellEditor::onDispose() {}

void CellEditor::setEdit(int mode, const std::string& text) {
    editMode_ = mode;
    if (!wMTextArea1) return;
    showCellType();
    wMTextArea1->setImeMode(mode == 1 ? 0 : 2);
    wMTextArea1->setText(text);
    lv_event_send(wMTextArea1->getObj(), LV_EVENT_PRESSED, nullptr);
}

void CellEditor::setLimits(double low, double up) {
    limited_ = true;
    low_ = low;
    up_ = up;
}

std::string CellEditor::refusalOf(const std::string& text) {
    auto* recipe = dynamic_cast<zel::data::TRecipe*>(editTablePtr ? editTablePtr->getData() : nullptr);
    if (!recipe) return "";
    const std::string column = recipe->getColumnName(editCellCol);
    // The text is checked as the cell's variable will read it when the
    // recipe is applied: a number column takes plain decimal numbers only,
    // which every reader reads as the same number.
    const zel::data::TRecipe::CellFit fit = recipe->fitOf(column, text, limited_, low_, up_);
    if (fit == zel::data::TRecipe::CellFit::Fits) return "";
    const bool number = fit == zel::data::TRecipe::CellFit::OutOfRange;
    const bool fraction = fit == zel::data::TRecipe::CellFit::Fraction;
    ZLOG(2, "recipe [%s]: [%s] refused for column %s: %s", recipe->getName().c_str(),
         zel::data::internal::IntegerText::shown(text).c_str(), column.c_str(),
         number     ? "outside its limits or what its variable holds"
         : fraction ? "a fraction in an integer column"
                    : "not a plain decimal number");
    // The column's type is on the line above the field; the refusal says it
    // again where a fraction was typed into an integer column.
    return fraction ? "_L(\"整数列不能输入小数\")" : zel::ZELTextArea::refusalTag(number);
}

void CellEditor::onConfirm(const std::string& text) {
    zel::data::TTable* table = editTablePtr ? editTablePtr->getData() : nullptr;
    // A value the cell's variable cannot hold would only be refused when
    // the recipe is applied: refused here, the cell keeps its value and the
    // editor stays open with it, saying why.
    const std::string refusal = refusalOf(text);
    if (!refusal.empty()) {
        zel::ILanguageManager* lm = mRuntime ? mRuntime->getILanguageMgr() : nullptr;
        const std::string why = lm ? lm->getTag(refusal) : refusal;
        zel::util::DEBUG::setLastErrorString(why);
        if (wMLabel3) wMLabel3->setText(refusal);
        // The cell's value for another try, selected: what is typed next
        // replaces it rather than being added to it (an editor whose field
        // no longer edits opens it again).
        const std::string kept = table->getValue(editCellRow, editCellCol);
        eventLooper()->enqueue(zel::makeZelTask(zel::zelOwnerOf(this), [this, kept] {
            if (wMTextArea1 && !wMTextArea1->restartEdit(kept)) setEdit(editMode_, kept);
        }));
        return;
    }
    if (table) table->setValue(editCellRow, editCellCol, text);
    startCloseTimer();
}

void CellEditor::showCellType() {
    auto* recipe = dynamic_cast<zel::data::TRecipe*>(editTablePtr ? editTablePtr->getData() : nullptr);
    if (!wMLabel2 || !recipe) return;
    // The kind of the variable the column feeds (no variable: the record's
    // name, a text), and the numbers the cell takes: its limits, within
    // what an integer variable holds, as refusalOf checks them.
    const int type = recipe->getColumnVariantType(recipe->getColumnName(editCellCol));
    const bool integer = type >= 0 && zel::data::internal::IntegerText::isIntegerCode(static_cast<uint8_t>(type));
    const bool decimal = type == 1 || type == 12;
    const char* kind = integer ? "_L(\"整数\")" : decimal ? "_L(\"小数\")" : "_L(\"文本\")";
    double low = limited_ ? low_ : 0, up = limited_ ? up_ : 0;
    bool ranged = (integer || decimal) && limited_;
    if (integer) {
        long long typeLow = 0, typeHigh = 0;
        zel::data::internal::IntegerText::range(static_cast<uint8_t>(type), typeLow, typeHigh);
        if (!ranged || static_cast<double>(typeLow) > low) low = static_cast<double>(typeLow);
        if (!ranged || static_cast<double>(typeHigh) < up) up = static_cast<double>(typeHigh);
        ranged = true;
    }
    zel::ILanguageManager* lm = mRuntime ? mRuntime->getILanguageMgr() : nullptr;
    const auto said = [lm](const std::string& tag) { return lm ? lm->getTag(tag) : tag; };
    const auto number = [](double v) { return zel::util::StringUtil::formatFloat(v, -1, false, 0, false, "", ""); };
    // A blank after "Type:", none after a full-width colon.
    const std::string head = said("_L(\"类型：\")");
    const bool blank = !head.empty() && static_cast<unsigned char>(head.back()) < 0x80;
    wMLabel2->setText(head + (blank ? " " : "") + said(kind) +
                      (ranged ? ", " + number(low) + " - " + number(up) : ""));
}

void CellEditor::onCancel() { startCloseTimer(); }

void CellEditor::onTyped() {
    // The refusal was of the last try: the new one's first key takes it away.
    if (wMLabel3 && !wMLabel3->getText().empty()) wMLabel3->setText("");
}

void CellEditor::startCloseTimer() {
    // One timer however often the text area answers: a second answer only
    // starts the same count again.
    if (!wMTimer1) {
        wMTimer1 = new zel::ZELTimer(mRuntime, wMPanel1 ? static_cast<zel::ZELWidget*>(wMPanel1) : this, "", false);
        wMTimer1->onEventHandler(31, this, static_cast<zel::LvEventHandler>(&CellEditor::wMTimer1_timer_cb));
    }
    wMTimer1->set(100, 1, "")->start();
}

void CellEditor::wMTimer1_timer_cb(uint16_t, zel::LvEvent) {
    eventLooper()->enqueue(zel::makeZelTask(zel::zelOwnerOf(this), [this] { close(); }));
}
