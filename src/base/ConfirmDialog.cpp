/*
 * Lays out a question above an OK and a Cancel button and hands a click on either to the base
 * class, whose answerOK() and answerCancel() run the callbacks and close the box.
 */
#include "base/ConfirmDialog.h"

#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPanel.h"

namespace zel {

ConfirmDialog::ConfirmDialog(IRuntime* runtime, ZELWidget* parent, const std::string& text)
    : DialogBoxBase(runtime, parent, "ConfirmDialog"), text_(text) {}

// The parts are still null if the box was never shown; deleting null does nothing.
ConfirmDialog::~ConfirmDialog() {
    delete okButton_;
    delete cancelButton_;
    delete label_;
    delete root_;
}

ZELWidget* ConfirmDialog::getRootWidget() { return root_; }

void ConfirmDialog::createParts() {
    const int w = boxWidth, h = boxHeight;
    root_ = makeFrame();
    label_ = makeLabel(root_, 5, 5, w - 10, (2 * h) / 3 - 10, "", fontSize(1), 0x0F0000);
    // In a 280 x 176 box both buttons start at y = 122, 135 wide and 53 high, at x = 5 and x =
    // 145.
    okButton_ = makeButton(root_, "", 5, (2 * h) / 3 + 5, w / 2 - 5, h / 3 - 5, "_L(\"确定\")", 0x01A2B1, 240,
                           static_cast<LvEventHandler>(&ConfirmDialog::onbtnOKClicked));
    cancelButton_ = makeButton(root_, "", w / 2 + 5, (2 * h) / 3 + 5, w / 2 - 5, h / 3 - 5, "_L(\"取消\")", 0x01A2B1,
                               241, static_cast<LvEventHandler>(&ConfirmDialog::onbtnCancelClicked));
    label_->setText(text_);
    focusParts({okButton_, cancelButton_}, okButton_);
}

void ConfirmDialog::onbtnOKClicked(uint16_t, LvEvent event) { answerOK(event); }

void ConfirmDialog::onbtnCancelClicked(uint16_t, LvEvent event) { answerCancel(event); }

}  // namespace zel
