#pragma once
// The system information page, opened by the name "$PageSysInfo": what the
// device reports about itself (model, serial number, system and firmware
// versions and dates, operating system) and the project code kept in the
// environment store under "prj_code", which its two buttons set (through
// the input box) and clear (after a confirmation). The values are read
// when the page opens. User-interface thread only.
#include <array>
#include <string>

#include "core/LvEvent.h"
#include "pages/PageSet.h"

namespace zel {
class ZELButton;
class ZELLabel;
class ZELPanel;
}  // namespace zel

class PageSysInfo : public PageSet {
public:
    static constexpr size_t kRowCount = 8;
    // The row of the project code.
    static constexpr size_t kProjectCodeRow = 7;

    PageSysInfo(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name);
    ~PageSysInfo() override;

    void createParts() override;
    // Each value label shows its getter's text, the last one "prj_code"
    // (empty texts leave the labels empty).
    void onLoad() override;

    // "设置": the input box for a new project code, whose OK runs
    // doSetPrjCode_cb.
    void wMButton2_clk_cb(uint16_t code, zel::LvEvent event);
    // "清除": asks first; OK runs doClearPrjCode_cb.
    void wMButton3_clk_cb(uint16_t code, zel::LvEvent event);
    // Stores the text the event's user data points to as "prj_code" and
    // shows what the store then holds; without a text nothing happens.
    void doSetPrjCode_cb(uint16_t code, zel::LvEvent event);
    // Stores the empty text as "prj_code" and shows what the store then
    // holds.
    void doClearPrjCode_cb(uint16_t code, zel::LvEvent event);

    // The caption and value labels of the rows, in row order.
    const std::array<zel::ZELLabel*, kRowCount>& captions() const { return captions_; }
    const std::array<zel::ZELLabel*, kRowCount>& values() const { return values_; }

    // The parts, null before show().
    zel::ZELPanel* wMPanel1 = nullptr;
    zel::ZELButton* wMButton2 = nullptr;  // set the project code
    zel::ZELButton* wMButton3 = nullptr;  // clear it
    zel::ZELLabel* wMLabel1 = nullptr;    // title
    zel::ZELButton* wMButton1 = nullptr;  // back

private:
    // Shows what the store holds under "prj_code" (empty when nothing).
    void showProjectCode(const std::string& code);

    std::array<zel::ZELLabel*, kRowCount> captions_{};
    std::array<zel::ZELLabel*, kRowCount> values_{};
};
