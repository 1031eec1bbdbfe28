/*
 * Builds the settings menu from a single table whose rows tie a button member to its caption, icon
 * glyph and click handler. createParts walks the table once and stores each tile, icon label and
 * caption label under the same index; onLoad then sets the flow layout and fills in the glyphs, so
 * it depends on createParts having run, the order show() keeps. A click goes from the tile to its
 * handler and on to openTarget, which hands a fixed name to the page manager.
 */
#include "pages/PageSetting.h"

#include "base/IPageManager.h"
#include "pages/internal/PageKit.h"
#include "pages/internal/TextFit.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELLayout.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELStyle.h"

namespace kit = zel::pages::internal;

namespace {

// Glyphs of the built-in fonts' symbol face (FontAwesome) that the numbered
// icon table lacks: a clock, a wired network, a group of people.
constexpr char kClockGlyph[] = "\xEF\x80\x97";    // U+F017
// The bytes are the code point in UTF-8: 0xF0E8 splits into F, 03 and 28, which gives EF, 83 and
// A8.
constexpr char kNetworkGlyph[] = "\xEF\x83\xA8";  // U+F0E8
constexpr char kUsersGlyph[] = "\xEF\x83\x80";    // U+F0C0

// One tile of the menu, in menu order (also the order of the flow layout
// and of the focus list).
struct MenuTile {
    // Names a member of the page, not a button, so one constant table serves any instance; a page
    // reaches its own tile with this->*button.
    zel::ZELButton* PageSetting::*button;
    const char* caption;
    const char* icon;  // a glyph of the symbol face: what the tile opens
    // Called on the page registered beside it in createParts, which is why the cast to the general
    // handler type holds there.
    void (PageSetting::*onClick)(uint16_t, zel::LvEvent);
};

// The bound is kTileCount: an extra row fails to compile, while a missing one leaves a zeroed row
// with a null member pointer that createParts would use. Change the count and the rows together.
const MenuTile kMenuTiles[PageSetting::kTileCount] = {
    {&PageSetting::wMButton2, "_L(\"系统信息\")", LV_SYMBOL_LIST, &PageSetting::wMButton2_clk_cb},
    {&PageSetting::wMButton5, "_L(\"日期时间\")", kClockGlyph, &PageSetting::wMButton5_clk_cb},
    {&PageSetting::wMButton6, "_L(\"背光屏保\")", LV_SYMBOL_CHARGE, &PageSetting::wMButton6_clk_cb},
    {&PageSetting::wMButton15, "_L(\"串口测试\")", LV_SYMBOL_REFRESH, &PageSetting::wMButton15_clk_cb},
    {&PageSetting::wMButton7, "_L(\"以太网\")", kNetworkGlyph, &PageSetting::wMButton7_clk_cb},
    {&PageSetting::wMButton8, "WIFI", LV_SYMBOL_WIFI, &PageSetting::wMButton8_clk_cb},
    {&PageSetting::wMButton9, "4G", LV_SYMBOL_LOOP, &PageSetting::wMButton9_clk_cb},
    {&PageSetting::wMButton11, "_L(\"物联网\")", LV_SYMBOL_SETTINGS, &PageSetting::wMButton11_clk_cb},
    {&PageSetting::wMButton16, "_L(\"用户管理\")", kUsersGlyph, &PageSetting::wMButton16_clk_cb},
    {&PageSetting::wMButton13, "_L(\"OTA设置\")", LV_SYMBOL_DOWNLOAD, &PageSetting::wMButton13_clk_cb},
    {&PageSetting::wMButton14, "_L(\"文件管理\")", LV_SYMBOL_FILE, &PageSetting::wMButton14_clk_cb},
    {&PageSetting::wMButton100, "_L(\"密码管理\")", LV_SYMBOL_EYE_CLOSE, &PageSetting::wMButton100_clk_cb},
    {&PageSetting::wMButton101, "_L(\"重启设备\")", LV_SYMBOL_POWER, &PageSetting::wMButton101_clk_cb},
};

// The tiles sit on a 220-pixel pitch; the panel's left and top space
// centres the rows.
constexpr int kTilePitch = 220;
constexpr int kFlowRowWrap = 4;
constexpr int kIconSize = 36;
// Sets both the tile's size and the room its caption may take, so the two stay in step.
constexpr int kTileWidth = 203;
constexpr int kCaptionMargin = 10;  // a caption's least space from the tile's sides

}  // namespace

PageSetting::PageSetting(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name)
    : PageSet(runtime, parent, name) {}

PageSetting::~PageSetting() = default;

// Needs the sizes calcSize took from the screen: with both still 0 the content panel would be
// asked for a width of -18.
void PageSetting::createParts() {
    const int w = screenWidth;
    const int h = screenHeight;
    kit::pageFrame(this);
    wMLabel1 = kit::titleLabel(this, "_L(\"设置\")", w / 3);
    wMButton1 = kit::backButton(this);
    wMPanel1 = kit::contentPanel(this, 9, 53, w - 18, h - 63);
    // Half of what whole pitches leave over: on an 800-pixel screen the panel is 782 wide, three
    // tiles take 660, and the remaining 122 gives a padding of 61.
    const int pad = ((w - 18) % kTilePitch) / 2;
    wMPanel1->getStyle()->pad->setLeft(pad, 0)->setTop(pad, 0);

    for (size_t i = 0; i < kTileCount; ++i) {
        const MenuTile& row = kMenuTiles[i];
        auto* tile = new zel::ZELButton(mRuntime, wMPanel1, "", 0);
        // Each tile gets the same position here; the flow layout set in onLoad spreads them over
        // the panel.
        tile->setMainArg(59, 45, kTileWidth, 122, true);
        tile->setReleasedArg("", kit::kPageBlack, kit::kPageFont, 16, 0);
        tile->setPressedArg("", kit::kPageBlack, kit::kPageFont, 16, 0);
        tile->setReleasedStyle(15, 255, kit::kPageWhite, 0x808080, 1, 0, kit::kLineGrey, 5, kit::kPageBlack, "");
        tile->setPressedStyle(15, 255, kit::kLineGrey, kit::kPageWhite, 1, 0, kit::kLineGrey, 0, kit::kPageBlack, "");
        tile->onEventHandler(LV_EVENT_CLICKED, this, static_cast<zel::LvEventHandler>(row.onClick));
        // Fills the member the row names (row 0 sets wMButton2). tiles() reads these members back,
        // so the focus list below must come after the loop.
        this->*row.button = tile;

        icons_[i] = new zel::ZELLabel(mRuntime, tile, "");
        icons_[i]->setMainArg(68, -20, 64, 48, "", kit::kAlignCentre, 4, 30);
        captions_[i] =
            kit::textLabel(this, tile, 30, 30, 139, 30, row.caption, kit::kPageBlack, fontSize2, kit::kAlignCentre);
        // The limit is 203 - 2 * 10 = 183 pixels, more than the 139 the label starts with.
        kit::fitText(captions_[i], kTileWidth - 2 * kCaptionMargin);
    }

    std::vector<zel::ZELWidget*> focus{wMButton1};
    for (zel::ZELButton* tile : tiles()) focus.push_back(tile);
    kit::focusList(this, focus);
}

void PageSetting::onLoad() {
    wMPanel1->setLayout(zel::ZELLayout::FlexLayout());
    zel::ZELLayout::setFlexFlow(wMPanel1, kFlowRowWrap);
    for (size_t i = 0; i < kTileCount; ++i) icons_[i]->setSymbolGlyph(kMenuTiles[i].icon, kIconSize);
}

// Looks the members up through the table on each call, so the result follows the table's order;
// before createParts the entries are null.
std::array<zel::ZELButton*, PageSetting::kTileCount> PageSetting::tiles() const {
    std::array<zel::ZELButton*, kTileCount> out{};
    for (size_t i = 0; i < kTileCount; ++i) out[i] = this->*kMenuTiles[i].button;
    return out;
}

// Without a page manager the click has no effect.
void PageSetting::openTarget(const char* name) {
    if (zel::IPageManager* pm = kit::pageManager(this)) pm->open(name, 0, nullptr);
}

// The numbers in the handlers' names match the button members, not the places in the menu:
// wMButton15 is the fourth tile.
void PageSetting::wMButton2_clk_cb(uint16_t, zel::LvEvent) { openTarget("$PageSysInfo"); }
void PageSetting::wMButton5_clk_cb(uint16_t, zel::LvEvent) { openTarget("$PageLocTime"); }
void PageSetting::wMButton6_clk_cb(uint16_t, zel::LvEvent) { openTarget("$PageBacklight"); }
void PageSetting::wMButton15_clk_cb(uint16_t, zel::LvEvent) { openTarget("$PageSerial"); }
void PageSetting::wMButton7_clk_cb(uint16_t, zel::LvEvent) { openTarget("$PageIP"); }
void PageSetting::wMButton8_clk_cb(uint16_t, zel::LvEvent) { openTarget("$PageWifi"); }
void PageSetting::wMButton9_clk_cb(uint16_t, zel::LvEvent) { openTarget("$PageFG"); }
void PageSetting::wMButton11_clk_cb(uint16_t, zel::LvEvent) { openTarget("$PageWeb"); }
void PageSetting::wMButton16_clk_cb(uint16_t, zel::LvEvent) { openTarget("$PageUserInfo"); }
void PageSetting::wMButton13_clk_cb(uint16_t, zel::LvEvent) { openTarget("$PageOTA"); }
void PageSetting::wMButton14_clk_cb(uint16_t, zel::LvEvent) { openTarget("$PageFile"); }
void PageSetting::wMButton100_clk_cb(uint16_t, zel::LvEvent) { openTarget("$PageCode"); }
void PageSetting::wMButton101_clk_cb(uint16_t, zel::LvEvent) { openTarget("$rebott"); }
