#pragma once
// The settings menu, opened by the name "$PageSetting": one large tile per
// built-in setting page (icon and caption); a tap opens that page through
// the page manager above the menu. The last tile asks the page manager to
// reboot the device. User-interface thread only.
#include <array>
#include <string>

#include "core/LvEvent.h"
#include "pages/PageSet.h"

namespace zel {
class ZELButton;
class ZELLabel;
class ZELPanel;
}  // namespace zel

class PageSetting : public PageSet {
public:
    static constexpr size_t kTileCount = 13;

    PageSetting(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name);
    ~PageSetting() override;

    void createParts() override;
    // The tiles flow in rows; each icon gets its glyph.
    void onLoad() override;

    // The tiles' clicks, in menu order; each opens its page.
    void wMButton2_clk_cb(uint16_t code, zel::LvEvent event);
    void wMButton5_clk_cb(uint16_t code, zel::LvEvent event);
    void wMButton6_clk_cb(uint16_t code, zel::LvEvent event);
    void wMButton15_clk_cb(uint16_t code, zel::LvEvent event);
    void wMButton7_clk_cb(uint16_t code, zel::LvEvent event);
    void wMButton8_clk_cb(uint16_t code, zel::LvEvent event);
    void wMButton9_clk_cb(uint16_t code, zel::LvEvent event);
    void wMButton11_clk_cb(uint16_t code, zel::LvEvent event);
    void wMButton16_clk_cb(uint16_t code, zel::LvEvent event);
    void wMButton13_clk_cb(uint16_t code, zel::LvEvent event);
    void wMButton14_clk_cb(uint16_t code, zel::LvEvent event);
    void wMButton100_clk_cb(uint16_t code, zel::LvEvent event);
    void wMButton101_clk_cb(uint16_t code, zel::LvEvent event);

    // The tiles in menu order, with their icon and caption labels.
    std::array<zel::ZELButton*, kTileCount> tiles() const;
    const std::array<zel::ZELLabel*, kTileCount>& icons() const { return icons_; }
    const std::array<zel::ZELLabel*, kTileCount>& captions() const { return captions_; }

    // The parts, null before show().
    zel::ZELLabel* wMLabel1 = nullptr;    // title
    zel::ZELButton* wMButton1 = nullptr;  // back
    zel::ZELPanel* wMPanel1 = nullptr;    // the tiles' panel
    zel::ZELButton* wMButton2 = nullptr;
    zel::ZELButton* wMButton5 = nullptr;
    zel::ZELButton* wMButton6 = nullptr;
    zel::ZELButton* wMButton15 = nullptr;
    zel::ZELButton* wMButton7 = nullptr;
    zel::ZELButton* wMButton8 = nullptr;
    zel::ZELButton* wMButton9 = nullptr;
    zel::ZELButton* wMButton11 = nullptr;
    zel::ZELButton* wMButton16 = nullptr;
    zel::ZELButton* wMButton13 = nullptr;
    zel::ZELButton* wMButton14 = nullptr;
    zel::ZELButton* wMButton100 = nullptr;
    zel::ZELButton* wMButton101 = nullptr;

private:
    void openTarget(const char* name);

    std::array<zel::ZELLabel*, kTileCount> icons_{};
    std::array<zel::ZELLabel*, kTileCount> captions_{};
};
