#pragma once
// A question with OK and Cancel; the handlers receive the key of the button.
#include <string>

#include "base/DialogBoxBase.h"

namespace zel {

// A question with OK and Cancel.
class ConfirmDialog : public DialogBoxBase {
public:
    ConfirmDialog(IRuntime* runtime, ZELWidget* parent, const std::string& text);
    ~ConfirmDialog() override;

    void createParts() override;
    ZELWidget* getRootWidget() override;

    void onbtnOKClicked(uint16_t code, LvEvent event);
    void onbtnCancelClicked(uint16_t code, LvEvent event);

private:
    ZELPanel* root_ = nullptr;
    ZELLabel* label_ = nullptr;
    ZELButton* okButton_ = nullptr;
    ZELButton* cancelButton_ = nullptr;
    std::string text_;
};

}  // namespace zel
