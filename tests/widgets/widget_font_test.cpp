// test-labels: threads
// test-process: own
// Fonts of the widget base, with a font manager that hands out the
// graphics layer's built-in fonts and records what it was asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/IFontManager.h"
#include "base/IRuntime.h"
#include "base/internal/Wiring.h"
#include "widgets/ZELStyle.h"

using namespace zel_test;

namespace {

// One entry for each getFont() call, as name/size/style. The list is shared by the tests of the
// process, so a test that checks it as a whole clears it first.
std::vector<std::string> g_asked;

class BuiltInFonts : public zel::IFontManager {
public:
    void* getFont(const std::string& name, const uint16_t& size, const uint16_t& style) override {
        // Noted before the lookup, so requests that find no font show up too.
        g_asked.push_back(name + "/" + std::to_string(size) + "/" + std::to_string(style));
        if (name == "文泉驿微米黑" && size == 12) return &lv_font_montserrat_14;  // the application default
        if (name == "big" && size == 20 && style == 1) return &lv_font_montserrat_26;
        // Null stands for a font the manager does not have; the fallback tests depend on it.
        return nullptr;
    }
};

// Before the kit builds the runtime at the first test.
const bool kInstalled =
    (zel::base::internal::Wiring::installFontManagerFactory([]() -> zel::IFontManager* { return new BuiltInFonts(); }),
     true);

class WidgetFonts : public WidgetTest {};

const void* fontOf(lv_obj_t* o, int selector) { return lv_obj_get_style_text_font(o, static_cast<uint32_t>(selector)); }

}  // namespace

TEST_F(WidgetFonts, SetFontStyleTakesTheNamedFontOrTheApplicationDefault) {
    ASSERT_TRUE(kInstalled);
    ASSERT_EQ(kitRuntime()->getAppDefaultFnt(), &lv_font_montserrat_14);
    TestWidget w(nullptr, "w");
    g_asked.clear();
    w.setFontStyle(0x112233, 20, nullptr, 0x20000, 0);
    EXPECT_EQ(lv_obj_get_style_text_color(w.getObj(), 0x20000).full, 0xFF112233u);
    EXPECT_EQ(fontOf(w.getObj(), 0), &lv_font_montserrat_14) << "the default font goes to selector 0";
    // With no family name the default already at hand is used and the manager is not asked.
    EXPECT_TRUE(g_asked.empty());

    w.setFontStyle(0x445566, 20, "big", 0x20, 1);
    // The list was empty before, so this also shows that the font was asked for just once.
    EXPECT_EQ(g_asked, std::vector<std::string>{"big/20/1"});
    EXPECT_EQ(zel::ZELStyleHelper::attach(&w, 0)->text->getFont(0x20), &lv_font_montserrat_26);
    EXPECT_EQ(static_cast<uint32_t>(zel::ZELStyleHelper::attach(&w, 0)->text->getColor(0x20)), 0xFF445566u);

    // A font the manager does not have changes nothing.
    w.setFontStyle(0x778899, 20, "missing", 0x20, 0);
    EXPECT_EQ(zel::ZELStyleHelper::attach(&w, 0)->text->getFont(0x20), &lv_font_montserrat_26);
}

TEST_F(WidgetFonts, GetFontFallsBackToTheApplicationDefault) {
    TestWidget w(nullptr, "w");
    EXPECT_EQ(w.getFont(20, "big", 1), &lv_font_montserrat_26);
    EXPECT_EQ(w.getFont(20, "missing", 0), &lv_font_montserrat_14);
    // Both numbers wrap at 65536: 70000 becomes 4464 and 65537 becomes 1. There is no "big" in
    // size 4464, so the default comes back.
    EXPECT_EQ(w.getFont(70000, "big", 65537), &lv_font_montserrat_14) << "sizes and styles are 16-bit";
    // The last entry is still the failed request, so falling back asks the manager for nothing
    // more.
    EXPECT_EQ(g_asked.back(), "big/4464/1");
}

TEST_F(WidgetFonts, FontUserData) {
    int marker = 0;
    // Built-in fonts are global objects, so the old pointer is kept and put back; otherwise the
    // font would go on pointing at a local variable after the test.
    void* before = zel::ZELWidget::getFontUserData(&lv_font_montserrat_18);
    zel::ZELWidget::setFontUserData(&lv_font_montserrat_18, &marker);
    EXPECT_EQ(zel::ZELWidget::getFontUserData(&lv_font_montserrat_18), &marker);
    EXPECT_EQ(lv_font_montserrat_18.user_data, &marker);
    zel::ZELWidget::setFontUserData(&lv_font_montserrat_18, before);
    // A null font is ignored on setting and gives null on reading.
    zel::ZELWidget::setFontUserData(nullptr, &marker);
    EXPECT_EQ(zel::ZELWidget::getFontUserData(nullptr), nullptr);
}
