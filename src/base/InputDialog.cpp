/*
 * Asks for one line of text. createParts() builds the widgets, puts the initial text in the field
 * and ties each button to its handler. OK copies the field into resultText, stores it and answers
 * through the base class; Cancel passes its event on unchanged.
 */
#include "base/InputDialog.h"

#include "util/KVUtil.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELTextArea.h"

namespace zel {

InputDialog::InputDialog(IRuntime* runtime, ZELWidget* parent, const std::string& prompt, const std::string& text)
    : DialogBoxBase(runtime, parent, "InputDialog"), prompt_(prompt), text_(text) {}

InputDialog::~InputDialog() {
    // The parts go before the frame that holds them; if createParts() never ran they are null and
    // delete does nothing.
    delete okButton_;
    delete cancelButton_;
    delete field_;
    delete label_;
    delete root_;
}

ZELWidget* InputDialog::getRootWidget() { return root_; }

void InputDialog::createParts() {
    const int w = boxWidth, h = boxHeight;
    root_ = makeFrame();
    // Three bands share the height: with h = 240 the label spans 5 to 80, the field 82 to 158 and
    // the buttons 165 to 240.
    label_ = makeLabel(root_, 5, 5, w - 10, h / 3 - 5, prompt_, fontSize(0), 0x0F0000);
    field_ = new ZELTextArea(mRuntime, root_, "");
    field_->setMainArg(20, h / 3 + 2, w - 40, h / 3 - 4, false, true, 0, -1, -1, -1e8f, 1e8f, false);
    field_->setMainStyle(0, 0xFFFFFF, 0xFFFFFF, 0, 2, 0xC0C0C0, 4, 4, 4, 4, 255);
    field_->setPlaceholderText("");
    field_->setMaxLength(0);
    field_->setAcceptedChars("");
    field_->setImeMode(3);
    field_->setFont(0x000000, fontSize(1), kDialogFontFamily(), 0);
    field_->setText(text_);
    okButton_ = makeButton(root_, "btnOK", 5, (2 * h) / 3 + 5, w / 2 - 5, h / 3 - 5, "_L(\"确定\")", 0x01A2B1, 240,
                           static_cast<LvEventHandler>(&InputDialog::onbtnOKClicked));
    cancelButton_ = makeButton(root_, "btnCancel", w / 2 + 5, (2 * h) / 3 + 5, w / 2 - 5, h / 3 - 5,
                               "_L(\"取消\")", 0x01A2B1, 241,
                               static_cast<LvEventHandler>(&InputDialog::onbtnCancelClicked));
    focusParts({field_, okButton_, cancelButton_}, field_);
}

void InputDialog::onbtnOKClicked(uint16_t, LvEvent) {
    beginAnswer();
    resultText = field_->getText();
    util::KVUtil::setVal("InputDialogString", resultText);
    LvEvent answer;
    answer.code = 1;
    // This is a bare pointer into the member, so resultText must not change while a handler may
    // still read it.
    answer.userData = const_cast<char*>(resultText.c_str());
    answerOK(answer);
}

void InputDialog::onbtnCancelClicked(uint16_t, LvEvent event) { answerCancel(event); }

}  // namespace zel
