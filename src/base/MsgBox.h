#pragma once
// A message with one Close button; kind 1 shows it in red.
#include <cstdint>
#include <string>

#include "base/DialogBoxBase.h"

namespace zel {

class MsgBox : public DialogBoxBase {
public:
    MsgBox(IRuntime* runtime, ZELWidget* parent, const std::string& text, int kind);
    ~MsgBox() override;

    void createParts() override;
    ZELWidget* getRootWidget() override;
    // The Close button (null before show()), for callers that hide it.
    ZELButton* getCloseButton() const { return closeButton_; }

    void onbtnOKClicked(uint16_t code, LvEvent event);

private:
    ZELPanel* root_ = nullptr;
    ZELLabel* label_ = nullptr;
    ZELButton* closeButton_ = nullptr;
    std::string text_;
    uint8_t kind_;
};

}  // namespace zel
