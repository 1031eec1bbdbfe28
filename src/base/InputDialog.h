#pragma once
// A prompt, a one-line text field and OK and Cancel. OK stores the entered
// text in `resultText`, writes it to the configuration store under
// "InputDialogString" (table S_CFG, in clear text, so the project can read
// the last entry after the box has gone) and hands it to the key-1 handlers
// as the user data of an event of code 1 (the characters stay valid until
// the dialog is deleted; the event's other fields are null). Cancel stores
// nothing.
//
// Not for secrets: the field never hides what is typed, and the last entry
// is kept in clear text.
#include <string>

#include "base/DialogBoxBase.h"

namespace zel {

class ZELTextArea;

class InputDialog : public DialogBoxBase {
public:
    InputDialog(IRuntime* runtime, ZELWidget* parent, const std::string& prompt, const std::string& text);
    ~InputDialog() override;

    void createParts() override;
    ZELWidget* getRootWidget() override;

    void onbtnOKClicked(uint16_t code, LvEvent event);
    void onbtnCancelClicked(uint16_t code, LvEvent event);

private:
    ZELPanel* root_ = nullptr;
    ZELLabel* label_ = nullptr;
    ZELTextArea* field_ = nullptr;
    ZELButton* okButton_ = nullptr;
    ZELButton* cancelButton_ = nullptr;
    std::string prompt_;
    std::string text_;
};

}  // namespace zel
