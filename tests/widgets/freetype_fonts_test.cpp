// FreeType fonts of the runtime's font manager in widget tests: each test's
// graphics layer destroys them when it shuts down, and the kit has the
// manager forget them, so every test draws with fonts of its own layer.
#include <gtest/gtest.h>

#include <string>

#include "WidgetKit.h"
#include "base/FntMgrBase.h"
#include "base/IRuntime.h"

using namespace zel_test;

namespace {

const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class KitFreeTypeFonts : public WidgetTest {};

// The dark pixels of "Hg" drawn in black in `font` on a white screen.
int inkOf(const void* font) {
    lv_obj_t* scr = lv_scr_act();
    lv_obj_set_style_bg_color(scr, lv_color_hex(0xFFFFFF), 0);
    lv_obj_set_style_bg_opa(scr, LV_OPA_COVER, 0);
    lv_obj_t* label = lv_label_create(scr);
    lv_obj_set_style_text_font(label, static_cast<const lv_font_t*>(font), 0);
    lv_obj_set_style_text_color(label, lv_color_hex(0x000000), 0);
    lv_label_set_text(label, "Hg");
    const zel::lvkit::Frame f = zel::lvkit::refreshAndGrab();
    int ink = 0;
    for (lv_coord_t y = 0; y < f.h; ++y)
        for (lv_coord_t x = 0; x < f.w; ++x)
            if ((f.rgb(x, y) & 0xFF) < 0x80) ++ink;
    lv_obj_del(label);
    return ink;
}

// The same in every layer: a named FreeType font and the application's
// default font draw text.
void drawWithFreeTypeFonts() {
    auto* fonts = dynamic_cast<zel::FntMgrBase*>(kitRuntime()->getIFntMgr());
    ASSERT_NE(fonts, nullptr) << "the library's font manager";
    fonts->registerFontFile("sans", kSans);
    void* font = fonts->getFont("sans", 24, 0);
    ASSERT_EQ(fonts->fileOf(font), kSans) << "a FreeType font, not a built-in one";
    EXPECT_GT(inkOf(font), 20);
    void* appDefault = kitRuntime()->getAppDefaultFnt();
    ASSERT_NE(appDefault, nullptr);
    EXPECT_GT(inkOf(appDefault), 10);
}

}  // namespace

// Under the address sanitizer a font kept from the first layer would be read
// after it was freed.
TEST_F(KitFreeTypeFonts, EachTestsLayerGetsFontsOfItsOwn) {
    drawWithFreeTypeFonts();
    // What happens between two tests: this layer shuts down, the next comes up.
    TearDown();
    SetUp();
    drawWithFreeTypeFonts();
}
