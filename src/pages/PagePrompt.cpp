/*
 * Shows a title, a masked field and two buttons, and passes what was typed to a stored callback.
 * setPrompt() only records its arguments; createParts() turns the title and limit into widgets,
 * and the OK handler uses the callback later. Both handlers empty the field before they close the
 * page.
 */
#include "pages/PagePrompt.h"

#include <string.h>

#include <utility>

#include "pages/internal/PageKit.h"
#include "pages/internal/TextFit.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELTextArea.h"

namespace kit = zel::pages::internal;

namespace {

// The keyboard of the field: the one the settings password page uses.
constexpr int kPromptImeMode = 2;

// clear() alone would leave the characters in the buffer, and a plain memset before it could be
// optimised away. Only this string's own bytes are overwritten, not copies made elsewhere.
void wipe(std::string& text) {
    if (!text.empty()) explicit_bzero(&text[0], text.size());
    text.clear();
}

}  // namespace

PagePrompt::PagePrompt(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name)
    : PageSet(runtime, parent, name) {}

PagePrompt::~PagePrompt() = default;

void PagePrompt::setPrompt(const std::string& title, int maxLength, std::function<void(const std::string&)> onOk) {
    title_ = title;
    // A negative limit becomes 0, no limit: -1 gives 0, 6 stays 6.
    maxLength_ = maxLength < 0 ? 0 : maxLength;
    onOk_ = std::move(onOk);
}

// Title and limit are read here, so a setPrompt() after this changes only the callback.
void PagePrompt::createParts() {
    kit::pageFrame(this, kit::kPageWhite, 0);
    wMPanel1 = kit::subPagePanel(this, 302, 217);
    wMLabel1 = kit::textLabel(this, wMPanel1, 21, 28, 250, 31, title_, kit::kPageBlack, 16);
    // A longer translation wraps above the field.
    kit::fitText(wMLabel1, wMLabel1->storedWidth());
    wMText1 = kit::textField(this, wMPanel1, 21, 80, 250, 36, kPromptImeMode);
    wMText1->setPasswordMode(true);
    wMText1->setMaxLength(maxLength_);
    wMText1->setAlign(LV_TEXT_ALIGN_CENTER);
    wMText1->setText("");
    wMButton1 = kit::actionButton(this, wMPanel1, "", 21, 169, 105, 35, "_L(\"确定\")");
    wMButton1->onEventHandler(LV_EVENT_CLICKED, this, static_cast<zel::LvEventHandler>(&PagePrompt::wMButton1_clk_cb));
    wMButton1->setButtonerCode(kit::kOkCode);
    wMButton2 = kit::actionButton(this, wMPanel1, "", 166, 169, 105, 35, "_L(\"取消\")");
    wMButton2->onEventHandler(LV_EVENT_CLICKED, this, static_cast<zel::LvEventHandler>(&PagePrompt::wMButton2_clk_cb));
    wMButton2->setButtonerCode(kit::kCancelCode);
    kit::focusList(this, {wMText1, wMButton1, wMButton2});
}

void PagePrompt::wMButton1_clk_cb(uint16_t, zel::LvEvent) {
    std::string text = wMText1 ? wMText1->getText() : std::string();
    if (wMText1) wMText1->setText("");
    // Taken out first: the callback may show other pages, and the prompt
    // must not run it twice.
    std::function<void(const std::string&)> onOk = std::move(onOk_);
    // A moved-from std::function has an unspecified state; the explicit null makes a second click
    // skip the call.
    onOk_ = nullptr;
    if (onOk) onOk(text);
    // Comes after the callback, which reads this same string by reference.
    wipe(text);
    close();
}

void PagePrompt::wMButton2_clk_cb(uint16_t, zel::LvEvent) {
    if (wMText1) wMText1->setText("");
    close();
}
