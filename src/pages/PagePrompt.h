#pragma once
// A nameless sub-page asking for one secret: a centred panel with a title,
// one masked field and OK and Cancel, shown above the current page. OK hands
// the typed text to the caller's callback, empties the field and its own
// copy, and closes the prompt; Cancel only closes it. Nothing typed is kept
// or logged anywhere.
//
//   auto* p = new PagePrompt(runtime, nullptr, "");
//   p->setPrompt("_L(\"请输入设置密码\")", 6, [](const std::string& code) { ... });
//   p->show();
//
// User-interface thread only.
#include <functional>
#include <string>

#include "core/LvEvent.h"
#include "pages/PageSet.h"

namespace zel {
class ZELButton;
class ZELLabel;
class ZELPanel;
class ZELTextArea;
}  // namespace zel

class PagePrompt : public PageSet {
public:
    PagePrompt(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name);
    ~PagePrompt() override;

    // Before show(): the title, the longest text the field takes (0: no
    // limit) and what OK does with the text (which is wiped afterwards: the
    // callback keeps no reference to it).
    void setPrompt(const std::string& title, int maxLength, std::function<void(const std::string&)> onOk);

    void createParts() override;

    // OK and Cancel.
    void wMButton1_clk_cb(uint16_t code, zel::LvEvent event);
    void wMButton2_clk_cb(uint16_t code, zel::LvEvent event);

    // The parts, null before show().
    zel::ZELPanel* wMPanel1 = nullptr;
    zel::ZELLabel* wMLabel1 = nullptr;
    zel::ZELTextArea* wMText1 = nullptr;
    zel::ZELButton* wMButton1 = nullptr;
    zel::ZELButton* wMButton2 = nullptr;

private:
    std::string title_;
    int maxLength_ = 0;
    std::function<void(const std::string&)> onOk_;
};
