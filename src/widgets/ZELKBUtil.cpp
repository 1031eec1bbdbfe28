#include "widgets/ZELKBUtil.h"

#include "lvgl.h"
#include "util/StringUtil.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELStyle.h"
#include "widgets/ZELTextArea.h"
#include "zel_lvgl_ext.h"

namespace zel {

namespace {

constexpr int kKbPanelHeight = 24;

// The limits panel and its labels; kept until their screen goes.
ZELPage* page1 = nullptr;
ZELLabel* min1 = nullptr;
ZELLabel* max1 = nullptr;
ZELLabel* ta1 = nullptr;

// Sized on the objects themselves: a panel sized through the widget setters
// would enter the registry as the newest page.
ZELLabel* kbLabel(ZELWidget* parent, lv_coord_t w, lv_align_t align) {
    auto* l = new ZELLabel(nullptr, parent, "");
    lv_obj_t* o = l->getObj();
    lv_obj_set_size(o, w, kKbPanelHeight);
    lv_obj_align(o, align, 0, 0);
    lv_obj_set_style_text_align(o, LV_TEXT_ALIGN_CENTER, LV_PART_MAIN);
    return l;
}

// The panel's object went with its screen: the widgets go now, while their
// objects still exist, and the next number keyboard makes a new panel.
void onKbPanelDeleted(lv_event_t*) {
    ZELPage* gone = page1;
    page1 = nullptr;
    min1 = max1 = ta1 = nullptr;
    delete gone;
}

void makePanel(lv_obj_t* ime) {
    lv_obj_invalidate(ime);
    lv_obj_update_layout(ime);
    const lv_coord_t w = lv_obj_get_width(ime);
    page1 = new ZELPage(nullptr, 2, "kb", "");
    lv_obj_t* o = page1->getObj();
    lv_obj_set_size(o, w, kKbPanelHeight);
    lv_obj_set_style_border_width(o, 0, LV_PART_MAIN);
    lv_obj_set_style_pad_row(o, 0, LV_PART_MAIN);
    lv_obj_set_style_pad_column(o, 0, LV_PART_MAIN);
    min1 = kbLabel(page1, w / 3, LV_ALIGN_LEFT_MID);
    max1 = kbLabel(page1, w / 3, LV_ALIGN_RIGHT_MID);
    ta1 = kbLabel(page1, w / 3, LV_ALIGN_CENTER);
    lv_obj_add_event_cb(o, onKbPanelDeleted, LV_EVENT_DELETE, nullptr);
}

// The look given to one area of the input method, kept so that an input
// method built again (a text area's destruction deletes it) gets it too.
struct AreaLook {
    bool set = false;
    int bg = 0, itemBg = 0, itemCheckedBg = 0, itemText = 0, itemCheckedText = 0, rowGap = 0, columnGap = 0;
};
AreaLook keysLook;
AreaLook candidatesLook;
// The input method object that has the looks; null once it is deleted.
lv_obj_t* styledIme = nullptr;

// The paddings and colours shared by both areas' styling.
void styleArea(lv_obj_t* area, const AreaLook& look) {
    ZELStyle* st = ZELStyleHelper::attach(area, 1);
    // The facade writes every colour with full alpha.
    st->bg->setColor(look.bg, 0);
    st->bg->setColor(look.itemBg, 0x50000)->setColor(look.itemCheckedBg, 0x50001);
    st->text->setColor(look.itemText, 0x50000)->setColor(look.itemCheckedText, 0x50001);
    const int pad = (look.rowGap + look.columnGap) / 2;
    st->pad->setRow(look.rowGap, 0)->setColumn(look.columnGap, 0);
    st->pad->setTop(pad, 0)->setBottom(pad, 0)->setLeft(pad, 0)->setRight(pad, 0);
}

void styleKeys(lv_obj_t* ime) {
    if (keysLook.set) styleArea(lv_obj_get_child(ime, 0), keysLook);
}

void styleCandidates(lv_obj_t* ime) {
    if (!candidatesLook.set) return;
    lv_obj_t* cands = lv_obj_get_child(ime, 1);
    styleArea(cands, candidatesLook);
    lv_obj_set_style_bg_opa(cands, LV_OPA_COVER, LV_PART_MAIN);
    lv_obj_set_style_radius(cands, 0, LV_PART_MAIN);
}

void onStyledImeDeleted(lv_event_t*) { styledIme = nullptr; }

// The page showIME shrank and scrolled, and where it was scrolled before;
// the first opening counts, not a second field's while the keyboard is up.
lv_obj_t* shrunkPage = nullptr;
lv_coord_t pageScrollY = 0;

void onShrunkPageDeleted(lv_event_t* e) {
    if (lv_event_get_target(e) == shrunkPage) shrunkPage = nullptr;
}

}  // namespace

lv_obj_t* ZELKBUtil::ime() {
    lv_obj_t* obj = zel_ime_get_def();
    if (!obj || obj == styledIme) return obj;
    styledIme = obj;
    lv_obj_add_event_cb(obj, onStyledImeDeleted, LV_EVENT_DELETE, nullptr);
    styleKeys(obj);
    styleCandidates(obj);
    return obj;
}

void ZELKBUtil::showIME(ZELTextArea* field, bool showMinMax) {
    lv_obj_t* ime = ZELKBUtil::ime();
    if (!field || !field->getObj() || !ime) return;
    lv_obj_t* root = field->getRootObject();
    const bool scrollable = root && lv_obj_has_flag(root, LV_OBJ_FLAG_SCROLLABLE);
    ZELWidget* rootWidget = field->getRootWidget();
    const int rootHeight = rootWidget ? rootWidget->getHeight() : lv_disp_get_ver_res(nullptr);
    const bool upper = field->getHeight() / 2 + field->getY() < rootHeight / 2;
    if (scrollable) {
        if (shrunkPage != root) {
            if (shrunkPage) lv_obj_remove_event_cb(shrunkPage, onShrunkPageDeleted);
            shrunkPage = root;
            pageScrollY = lv_obj_get_scroll_y(root);
            lv_obj_add_event_cb(root, onShrunkPageDeleted, LV_EVENT_DELETE, nullptr);
        }
        lv_obj_set_height(root, LV_PCT(50));
        lv_obj_scroll_to_view_recursive(field->getObj(), LV_ANIM_ON);
    } else {
        lv_obj_align(ime, upper ? LV_ALIGN_BOTTOM_MID : LV_ALIGN_TOP_MID, 0, 0);
    }
    lv_obj_t* keys = lv_obj_get_child(ime, 0);
    const int pad = (lv_obj_get_style_pad_row(keys, LV_PART_MAIN) + lv_obj_get_style_pad_column(keys, LV_PART_MAIN)) / 2;
    if (field->getImeMode() != 2 || !showMinMax || !field->getVariable()) {
        lv_obj_set_style_pad_top(keys, static_cast<lv_coord_t>(pad), LV_PART_MAIN);
        return;
    }
    if (page1)
        page1->setHidden(false);
    else
        makePanel(ime);
    lv_obj_t* panel = page1->getObj();
    if (scrollable || upper)
        lv_obj_align(panel, LV_ALIGN_CENTER, 0, 12);
    else
        lv_obj_align(panel, LV_ALIGN_TOP_MID, 0, 0);
    lv_obj_move_foreground(panel);
    // "%f" for an unfixed field, else its fraction digits; never the locale's point.
    const int digits = field->getFracLen();
    min1->setText("MIN: " + util::StringUtil::formatFloat(field->getLowLimit(), digits < 0 ? 6 : digits, false, 0,
                                                           false, "", ""));
    max1->setText("MAX: " + util::StringUtil::formatFloat(field->getUpLimit(), digits < 0 ? 6 : digits, false, 0,
                                                           false, "", ""));
    lv_obj_set_style_pad_top(keys, static_cast<lv_coord_t>(pad + kKbPanelHeight), LV_PART_MAIN);
}

void ZELKBUtil::hideIME() {
    if (page1) page1->setHidden(true);
}

void ZELKBUtil::restorePage(ZELTextArea* field) {
    lv_obj_t* root = field ? field->getRootObject() : nullptr;
    if (!root) return;
    lv_obj_set_height(root, LV_PCT(100));
    if (root != shrunkPage) return;
    lv_obj_remove_event_cb(root, onShrunkPageDeleted);
    shrunkPage = nullptr;
    // Unanimated: it also ends the scroll into view if that still runs.
    lv_obj_update_layout(root);
    lv_obj_scroll_to_y(root, pageScrollY, LV_ANIM_OFF);
}

void ZELKBUtil::setInputText(const std::string& text) {
    if (ta1) ta1->setText(text);
}

void ZELKBUtil::setInputAreaStyle(IRuntime*, int bg, int itemBg, int itemCheckedBg, int itemText,
                                  int itemCheckedText, int rowGap, int columnGap) {
    keysLook = AreaLook{true, bg, itemBg, itemCheckedBg, itemText, itemCheckedText, rowGap, columnGap};
    lv_obj_t* obj = ime();
    if (!obj) return;
    styleKeys(obj);
    lv_obj_add_flag(obj, LV_OBJ_FLAG_HIDDEN);
}

void ZELKBUtil::setCandiAreaStyle(IRuntime*, int bg, int itemBg, int itemCheckedBg, int itemText,
                                  int itemCheckedText, int rowGap, int columnGap) {
    candidatesLook = AreaLook{true, bg, itemBg, itemCheckedBg, itemText, itemCheckedText, rowGap, columnGap};
    lv_obj_t* obj = ime();
    if (!obj) return;
    styleCandidates(obj);
    lv_obj_add_flag(obj, LV_OBJ_FLAG_HIDDEN);
}

ZELStyle* ZELKBUtil::getStyleRootPanel() {
    lv_obj_t* ime = ZELKBUtil::ime();
    return ime ? new ZELStyle(ime, 1) : nullptr;
}

}  // namespace zel
