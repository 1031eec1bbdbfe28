// test-labels: threads
// Every built-in page fits the panel it is shown on: on an 800 x 480 panel
// and on the 1024 x 600 panel the pages were first laid out for, in Chinese
// and in each language of the built-in dictionary (whose texts are longer),
// no page is wider than the screen (nothing scrolls sideways), every
// control of every built-in page (buttons, switches, fields, lists,
// rollers, sliders, tables) can be brought wholly onto the screen by
// scrolling its parents up or down, as a finger does, and a parent that
// has to scroll for it shows its scrollbar before it is touched; walking
// the focus group with the encoder scrolls each focused control wholly
// into view; no text is cut by its own box or by a parent, and none runs
// into another text or a control.
//
// With ZEL_PAGE_PICTURES=<folder> each page is also written there as it
// opens and scrolled to its end (<size>_<language>_<page>_top.png, _end.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "PageWalkSupport.h"
#include "base/IRuntime.h"
#include "misc/EnvVar.h"
#include "pages/PagePrompt.h"
#include "widgets/ENCODER.h"
#include "widgets/ZELTable.h"

using namespace zel_test;

namespace {

struct Panel {
    int w;
    int h;
};
void PrintTo(const Panel& panel, std::ostream* os) { *os << panel.w << "x" << panel.h; }
const Panel kPanels[] = {{800, 480}, {1024, 600}};
const char* const kLanguagesPageLayout[] = {"zh_CN", "en_US", "es_ES"};

class WalkPageLayout;
struct ScreenPageLayout {
    const char* name;
    std::function<void(WalkPageLayout&)> open;
};
void PrintTo(const ScreenPageLayout& screen, std::ostream* os) { *os << screen.name; }

using Param = std::tuple<Panel, const char*, ScreenPageLayout>;

// ---- what the page holds ------------------------------------------------------

bool shown(lv_obj_t* o) {
    for (; o; o = lv_obj_get_parent(o))
        if (lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN)) return false;
    return true;
}

zel::ZELWidget* widgetOf(lv_obj_t* o) { return zel::util::InternalUtil::findWidget(o); }

// A table widget is one control: its grids scroll inside it.
bool isTable(lv_obj_t* o) { return dynamic_cast<zel::ZELTable*>(widgetOf(o)) != nullptr; }

bool isControl(lv_obj_t* o) {
    // Buttons are clickable labels.
    if (dynamic_cast<zel::ZELButton*>(widgetOf(o)) || isTable(o)) return true;
    static const lv_obj_class_t* const kinds[] = {&lv_btn_class,      &lv_switch_class, &lv_textarea_class,
                                                  &lv_dropdown_class, &lv_roller_class, &lv_slider_class,
                                                  &lv_btnmatrix_class, &lv_list_class};
    for (const lv_obj_class_t* k : kinds)
        if (lv_obj_has_class(o, k)) return true;
    return false;
}

// A label of symbol glyphs only (the private use area): an icon, whose
// glyph is drawn inside its box whatever the font's line height.
bool isIcon(const char* text) {
    const std::string s = text ? text : "";
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c != 0xEF) return false;
        i += 3;
    }
    return !s.empty();
}

// The shown controls and texts under `o`: the parts of a control that
// holds its own rows (table, list, field, dropdown, roller) are its own.
void collect(lv_obj_t* o, std::vector<lv_obj_t*>& controls, std::vector<lv_obj_t*>& labels) {
    if (lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN)) return;
    if (isControl(o)) controls.push_back(o);
    if (lv_obj_has_class(o, &lv_label_class) && !isIcon(lv_label_get_text(o))) labels.push_back(o);
    if (isTable(o) || lv_obj_has_class(o, &lv_list_class) || lv_obj_has_class(o, &lv_textarea_class) ||
        lv_obj_has_class(o, &lv_dropdown_class) || lv_obj_has_class(o, &lv_roller_class))
        return;
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(o); ++i)
        collect(lv_obj_get_child(o, static_cast<int32_t>(i)), controls, labels);
}

lv_area_t coords(lv_obj_t* o) {
    lv_area_t a;
    lv_obj_get_coords(o, &a);
    return a;
}

// What of `o` the screen shows: its box cut by the screen and by each
// parent's box.
lv_area_t visiblePart(lv_obj_t* o) {
    lv_area_t a = coords(o);
    for (lv_obj_t* p = lv_obj_get_parent(o); p; p = lv_obj_get_parent(p)) {
        const lv_area_t b = coords(p);
        a.x1 = std::max(a.x1, b.x1);
        a.y1 = std::max(a.y1, b.y1);
        a.x2 = std::min(a.x2, b.x2);
        a.y2 = std::min(a.y2, b.y2);
    }
    return a;
}

bool whollyShown(lv_obj_t* o) {
    const lv_area_t a = coords(o);
    const lv_area_t v = visiblePart(o);
    return a.x1 == v.x1 && a.y1 == v.y1 && a.x2 == v.x2 && a.y2 == v.y2;
}

std::string describe(lv_obj_t* o) {
    static const std::pair<const lv_obj_class_t*, const char*> names[] = {
        {&lv_btn_class, "button"},       {&lv_switch_class, "switch"},   {&lv_textarea_class, "field"},
        {&lv_dropdown_class, "dropdown"}, {&lv_roller_class, "roller"},   {&lv_slider_class, "slider"},
        {&lv_table_class, "table"},       {&lv_btnmatrix_class, "keys"}, {&lv_list_class, "list"},
        {&lv_label_class, "label"}};
    std::string what = dynamic_cast<zel::ZELButton*>(widgetOf(o)) ? "button" : isTable(o) ? "table" : "object";
    for (const auto& n : names)
        if (what == "object" && lv_obj_has_class(o, n.first)) what = n.second;
    zel::ZELWidget* w = widgetOf(o);
    if (w && !w->getId().empty()) what += " \"" + w->getId() + "\"";
    // The first text inside names it for a reader.
    std::vector<lv_obj_t*> todo{o};
    while (!todo.empty()) {
        lv_obj_t* c = todo.front();
        todo.erase(todo.begin());
        if (lv_obj_has_class(c, &lv_label_class) && lv_label_get_text(c) && *lv_label_get_text(c)) {
            what += " \"" + std::string(lv_label_get_text(c)) + "\"";
            break;
        }
        for (uint32_t i = 0; i < lv_obj_get_child_cnt(c); ++i) todo.push_back(lv_obj_get_child(c, static_cast<int32_t>(i)));
    }
    const lv_area_t a = coords(o);
    const lv_area_t v = visiblePart(o);
    return what + " at (" + std::to_string(a.x1) + "," + std::to_string(a.y1) + ")-(" + std::to_string(a.x2) + "," +
           std::to_string(a.y2) + "), shown (" + std::to_string(v.x1) + "," + std::to_string(v.y1) + ")-(" +
           std::to_string(v.x2) + "," + std::to_string(v.y2) + ")";
}

// Every scrollable object under `root` scrolled back to its start.
void scrollHome(lv_obj_t* o) {
    lv_obj_scroll_to(o, 0, 0, LV_ANIM_OFF);
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(o); ++i) scrollHome(lv_obj_get_child(o, static_cast<int32_t>(i)));
}
void scrollToEnd(lv_obj_t* o) {
    if (!lv_obj_has_class(o, &lv_roller_class) && !lv_obj_has_class(o, &lv_table_class)) {
        lv_obj_update_layout(o);
        lv_obj_scroll_by(o, -std::max<lv_coord_t>(0, lv_obj_get_scroll_right(o)),
                         -std::max<lv_coord_t>(0, lv_obj_get_scroll_bottom(o)), LV_ANIM_OFF);
    }
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(o); ++i) scrollToEnd(lv_obj_get_child(o, static_cast<int32_t>(i)));
}

// The text of a label that does not fit its box, empty when it does: a
// label breaks its text into lines as wide as the box and shows the lines
// its height holds. Scrolling labels show their whole line in time.
std::string cutText(lv_obj_t* label) {
    const char* text = lv_label_get_text(label);
    if (!text || !*text) return "";
    const lv_label_long_mode_t mode = lv_label_get_long_mode(label);
    if (mode == LV_LABEL_LONG_SCROLL || mode == LV_LABEL_LONG_SCROLL_CIRCULAR) return "";
    lv_obj_update_layout(label);
    const lv_coord_t width = lv_obj_get_content_width(label);
    lv_point_t size;
    lv_txt_get_size(&size, text, lv_obj_get_style_text_font(label, LV_PART_MAIN),
                    lv_obj_get_style_text_letter_space(label, LV_PART_MAIN),
                    lv_obj_get_style_text_line_space(label, LV_PART_MAIN), width, LV_TEXT_FLAG_NONE);
    return size.x > width || size.y > lv_obj_get_content_height(label) ? text : "";
}

// Where the text of a label is drawn: its lines in its box, placed by its
// alignment and cut to the box.
lv_area_t inkArea(lv_obj_t* label) {
    lv_obj_update_layout(label);
    lv_area_t box = coords(label);
    const lv_coord_t border = lv_obj_get_style_border_width(label, LV_PART_MAIN);
    box.x1 += border + lv_obj_get_style_pad_left(label, LV_PART_MAIN);
    box.x2 -= border + lv_obj_get_style_pad_right(label, LV_PART_MAIN);
    box.y1 += border + lv_obj_get_style_pad_top(label, LV_PART_MAIN);
    box.y2 -= border + lv_obj_get_style_pad_bottom(label, LV_PART_MAIN);
    const lv_coord_t width = box.x2 - box.x1 + 1;
    lv_point_t size;
    lv_txt_get_size(&size, lv_label_get_text(label), lv_obj_get_style_text_font(label, LV_PART_MAIN),
                    lv_obj_get_style_text_letter_space(label, LV_PART_MAIN),
                    lv_obj_get_style_text_line_space(label, LV_PART_MAIN), width, LV_TEXT_FLAG_NONE);
    const lv_coord_t spare = width - size.x;
    const lv_text_align_t align = lv_obj_get_style_text_align(label, LV_PART_MAIN);
    lv_area_t ink = box;
    ink.x1 += align == LV_TEXT_ALIGN_CENTER ? spare / 2 : align == LV_TEXT_ALIGN_RIGHT ? spare : 0;
    ink.x2 = std::min(box.x2, static_cast<lv_coord_t>(ink.x1 + size.x - 1));
    ink.y2 = std::min(box.y2, static_cast<lv_coord_t>(ink.y1 + size.y - 1));
    return ink;
}

bool overlap(const lv_area_t& a, const lv_area_t& b) {
    return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}

bool inside(lv_obj_t* o, lv_obj_t* ancestor) {
    for (; o; o = lv_obj_get_parent(o))
        if (o == ancestor) return true;
    return false;
}

// ---- the walk ------------------------------------------------------------------

class WalkPageLayout : public PageWalkTest, public testing::WithParamInterface<Param> {
public:
    WalkPageLayout()
        : PageWalkTest(std::get<0>(GetParam()).w, std::get<0>(GetParam()).h, true, std::get<1>(GetParam())) {}

protected:
    void TearDown() override {
        zel::util::ENCODER::enableEncoder(false);
        PageWalkTest::TearDown();
    }

public:
    // The built-in page on top of the screen.
    lv_obj_t* topPage() {
        std::vector<PageSet*> pages = onScreen<PageSet>();
        return pages.empty() ? nullptr : pages.back()->getObj();
    }
    void settle() {
        for (int i = 0; i < 40; ++i) advance(zel::lvkit::kReadPeriod);
        pump();
        lv_obj_update_layout(lv_scr_act());
    }
    // Brings `o` into view from the page's start as a finger would: the
    // parents that scroll for it show a scrollbar before they do, none
    // scrolls sideways, and then `o` is wholly on the screen.
    void reach(lv_obj_t* root, lv_obj_t* o, const char* what) {
        scrollHome(root);
        lv_obj_update_layout(lv_scr_act());
        std::vector<lv_obj_t*> parents;
        std::vector<bool> hinted;
        for (lv_obj_t* p = lv_obj_get_parent(o); p; p = lv_obj_get_parent(p)) {
            lv_area_t hor, ver;
            lv_obj_get_scrollbar_area(p, &hor, &ver);
            parents.push_back(p);
            hinted.push_back(ver.x1 <= ver.x2);
        }
        lv_obj_scroll_to_view_recursive(o, LV_ANIM_OFF);
        lv_obj_update_layout(lv_scr_act());
        for (size_t i = 0; i < parents.size(); ++i) {
            EXPECT_EQ(lv_obj_get_scroll_x(parents[i]), 0) << what << " reached only sideways: " << describe(o);
            if (lv_obj_get_scroll_y(parents[i]) != 0) {
                EXPECT_TRUE(hinted[i]) << what << " out of view without a scrollbar: " << describe(o);
            }
        }
        EXPECT_TRUE(whollyShown(o)) << what << " cannot be scrolled into view: " << describe(o);
    }

    void picture(const std::string& suffix) {
        const char* dir = std::getenv("ZEL_PAGE_PICTURES");
        if (!dir || !*dir) return;
        const Panel panel = std::get<0>(GetParam());
        const std::string path = std::string(dir) + "/" + std::to_string(panel.w) + "x" + std::to_string(panel.h) + "_" +
                                 std::get<1>(GetParam()) + "_" + std::get<2>(GetParam()).name + "_" + suffix + ".png";
        const zel::lvkit::Frame f = zel::lvkit::refreshAndGrab();
        save_png(path.c_str(), f.px.data(), static_cast<uint32_t>(f.w), static_cast<uint32_t>(f.h), false);
    }
};

std::vector<ScreenPageLayout> screensPageLayout() {
    std::vector<ScreenPageLayout> out;
    for (const BuiltinPage& p : builtinPages())
        out.push_back({p.name, [p](WalkPageLayout& w) { openBuiltin(p, w.pm(), w.runtime()); }});
    // The settings password's prompt, a page of its own above the menu.
    out.push_back({"PasswordPrompt", [](WalkPageLayout& w) {
                       ASSERT_TRUE(zel::misc::EnvVar::writeVar("cfgpwd", "2468"));
                       w.pm()->open("$PageSetting", 0, nullptr);
                       ASSERT_NE(WalkPageLayout::topmost<PagePrompt>(), nullptr);
                   }});
    return out;
}

TEST_P(WalkPageLayout, EveryControlCanBeReachedAndNoTextIsCut) {
    const ScreenPageLayout& screen = std::get<2>(GetParam());
    zel::util::ENCODER::enableEncoder(true);
    screen.open(*this);
    settle();
    lv_obj_t* root = topPage();
    ASSERT_NE(root, nullptr);
    picture("top");

    std::vector<lv_obj_t*> controls, labels;
    collect(root, controls, labels);
    ASSERT_FALSE(controls.empty());

    // By touch: scrolled into view as a finger scrolls its parents, never
    // sideways, and only where the page shows that it scrolls.
    for (lv_obj_t* c : controls) reach(root, c, "control");
    // Texts: whole inside their own box, and that box reached in the same
    // way.
    for (lv_obj_t* l : labels) {
        if (!isControl(l)) reach(root, l, "text");
        const std::string cut = cutText(l);
        EXPECT_TRUE(cut.empty()) << "text longer than its box: " << describe(l);
    }

    // Whatever holds more than it shows says so: a scrollbar stands beside
    // it before it is touched (rollers turn, fields and labels scroll their
    // own text).
    scrollHome(root);
    lv_obj_update_layout(lv_scr_act());
    std::vector<lv_obj_t*> todo{root};
    while (!todo.empty()) {
        lv_obj_t* o = todo.back();
        todo.pop_back();
        if (lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN)) continue;
        if (lv_obj_has_class(o, &lv_roller_class) || lv_obj_has_class(o, &lv_textarea_class) ||
            lv_obj_has_class(o, &lv_dropdown_class) || lv_obj_has_class(o, &lv_label_class))
            continue;
        for (uint32_t i = 0; i < lv_obj_get_child_cnt(o); ++i) todo.push_back(lv_obj_get_child(o, static_cast<int32_t>(i)));
        // Nothing is wider than where it is shown: a page scrolls up and
        // down, never sideways (a table's grids scroll inside it).
        if (lv_obj_has_flag(o, LV_OBJ_FLAG_SCROLLABLE) && !isTable(o) && !isTable(lv_obj_get_parent(o))) {
            EXPECT_LE(lv_obj_get_scroll_right(o), 0) << "wider than it shows: " << describe(o);
        }
        if (!lv_obj_has_flag(o, LV_OBJ_FLAG_SCROLLABLE) || lv_obj_get_scroll_bottom(o) <= 0) continue;
        lv_area_t hor, ver;
        lv_obj_get_scrollbar_area(o, &hor, &ver);
        EXPECT_LE(ver.x1, ver.x2) << "holds more than it shows, without a scrollbar: " << describe(o);
    }

    // No text runs into another text or a control beside it.
    scrollHome(root);
    lv_obj_update_layout(lv_scr_act());
    for (lv_obj_t* l : labels) {
        if (isControl(l) || !*lv_label_get_text(l)) continue;
        const lv_area_t ink = inkArea(l);
        for (lv_obj_t* other : labels) {
            if (other == l || !*lv_label_get_text(other) || inside(l, other) || inside(other, l)) continue;
            const lv_area_t theirs = isControl(other) ? coords(other) : inkArea(other);
            EXPECT_FALSE(overlap(ink, theirs)) << describe(l) << " runs into " << describe(other);
        }
        for (lv_obj_t* c : controls) {
            if (inside(l, c) || inside(c, l)) continue;
            EXPECT_FALSE(overlap(ink, coords(c))) << describe(l) << " runs into " << describe(c);
        }
    }

    // By focus: the encoder steps once round the page's focus group, and
    // each control it lands on is scrolled wholly into view.
    scrollHome(root);
    settle();
    lv_group_t* group = get_global_group();
    ASSERT_NE(group, nullptr);
    const uint32_t count = lv_group_get_obj_count(group);
    std::set<lv_obj_t*> visited;
    for (uint32_t step = 0; step < count; ++step) {
        lv_obj_t* focused = lv_group_get_focused(group);
        ASSERT_NE(focused, nullptr);
        visited.insert(focused);
        if (shown(focused)) {
            EXPECT_TRUE(whollyShown(focused)) << "focused but not in view: " << describe(focused);
        }
        send_encoder_key(3);
        settle();
    }
    // (Hidden and disabled controls are stepped over.)
    for (lv_obj_t* c : controls)
        if (lv_obj_get_group(c) == group && !lv_obj_has_state(c, LV_STATE_DISABLED)) {
            EXPECT_TRUE(visited.count(c)) << "the encoder never reaches " << describe(c);
        }

    scrollToEnd(root);
    settle();
    picture("end");
}

INSTANTIATE_TEST_SUITE_P(BuiltinPages, WalkPageLayout,
                         testing::Combine(testing::ValuesIn(kPanels), testing::ValuesIn(kLanguagesPageLayout),
                                          testing::ValuesIn(screensPageLayout())),
                         [](const testing::TestParamInfo<WalkPageLayout::ParamType>& info) {
                             const Panel panel = std::get<0>(info.param);
                             std::string lang = std::get<1>(info.param);
                             lang.erase(lang.find('_'), 1);
                             return std::string(std::get<2>(info.param).name) + "_" + lang + "_" +
                                    std::to_string(panel.w) + "x" + std::to_string(panel.h);
                         });

}  // namespace
