/*
 * Shows a text above a single button and reports a click on it as OK through the base class. The
 * text and kind are only kept by the constructor; createParts() applies them once the label
 * exists.
 */
#include "base/MsgBox.h"

#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELStyle.h"

namespace zel {

MsgBox::MsgBox(IRuntime* runtime, ZELWidget* parent, const std::string& text, int kind)
    : DialogBoxBase(runtime, parent, "MsgBox"), text_(text), kind_(static_cast<uint8_t>(kind)) {}

MsgBox::~MsgBox() {
    delete closeButton_;
    delete label_;
    delete root_;
}

ZELWidget* MsgBox::getRootWidget() { return root_; }

void MsgBox::createParts() {
    const int w = boxWidth, h = boxHeight;
    root_ = makeFrame();
    // The label ends where the button starts: with h = 200 it spans 15 to 138, and the button 138
    // to 188.
    label_ = makeLabel(root_, 5, 15, w - 10, h - 77, "", fontSize(1), 0x0F0000);
    closeButton_ = makeButton(root_, "", (w - 120) / 2, h - 62, 120, 50, "_L(\"关闭\")", 0xC0C0C0, 240,
                              static_cast<LvEventHandler>(&MsgBox::onbtnOKClicked));
    label_->setText(text_);
    if (kind_ == 1) label_->getStyle()->text->setColor(0xFF0000, 0);
    focusParts({closeButton_}, closeButton_);
}

void MsgBox::onbtnOKClicked(uint16_t, LvEvent event) { answerOK(event); }

}  // namespace zel
