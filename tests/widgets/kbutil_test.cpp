// test-labels: threads
// test-process: own
// The look ZELKBUtil gives the shared input method. Its own executable: the
// look is kept for the process's life, and other tests expect the theme's.
#include <gtest/gtest.h>

#include <memory>

#include "TypedVariable.h"
#include "WidgetKit.h"
#include "widgets/ZELKBUtil.h"
#include "widgets/ZELTextArea.h"
#include "zel_lvgl_ext.h"

using namespace zel_test;
using zel::ZELTextArea;

namespace {

class KbUtil : public WidgetTest {
protected:
    std::unique_ptr<ZELTextArea> field(zel::IVariable* v, int y) {
        std::unique_ptr<ZELTextArea> ta(new ZELTextArea(kitRuntime(), nullptr, "ta"));
        ta->setMainArg(10, y, 300, 60, false, true, 0, 255, 0, -1, -1, false);
        if (v) ta->bindData(v);
        ta->setImeMode(2);
        return ta;
    }
};

}  // namespace

// A field's destruction deletes the input method; the one built for the
// next field has the look too, as it has the fonts.
TEST_F(KbUtil, TheInputMethodKeepsItsLookAfterAFieldIsGone) {
    zel::ZELKBUtil::setInputAreaStyle(nullptr, 0x101820, 0x223344, 0x446688, 0xFFEEDD, 0x000000, 6, 6);
    zel::ZELKBUtil::setCandiAreaStyle(nullptr, 0x202020, 0x334455, 0x556677, 0xEEEEEE, 0x111111, 2, 2);
    field(nullptr, 10).reset();
    Typed v(0);
    auto ta = field(&v, 300);
    lv_area_t a;
    lv_obj_get_coords(ta->getObj(), &a);
    pointer().click(static_cast<lv_coord_t>((a.x1 + a.x2) / 2), static_cast<lv_coord_t>((a.y1 + a.y2) / 2));
    lv_obj_t* ime = zel_ime_get_def();
    ASSERT_NE(ime, nullptr);
    ASSERT_FALSE(lv_obj_has_flag(ime, LV_OBJ_FLAG_HIDDEN));
    lv_obj_t* keys = lv_obj_get_child(ime, 0);
    lv_obj_t* cands = lv_obj_get_child(ime, 1);
    EXPECT_EQ(lv_obj_get_style_bg_color(keys, LV_PART_MAIN).full, 0xFF101820u);
    EXPECT_EQ(lv_obj_get_style_bg_color(keys, LV_PART_ITEMS).full, 0xFF223344u);
    EXPECT_EQ(lv_obj_get_style_text_color(keys, LV_PART_ITEMS).full, 0xFFFFEEDDu);
    EXPECT_EQ(lv_obj_get_style_pad_row(keys, LV_PART_MAIN), 6);
    EXPECT_EQ(lv_obj_get_style_bg_color(cands, LV_PART_ITEMS).full, 0xFF334455u);
    EXPECT_EQ(lv_obj_get_style_radius(cands, LV_PART_MAIN), 0);
}
