// test-labels: threads
// The option table shared by the roller, the dropdown and the list: one
// table row is one option whatever its text holds, and a pick writes that
// row's id; the roller's row limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "support/TestSupport.h"
#include "type/TTable.h"
#include "type/TVchar.h"
#include "util/Debug.h"
#include "widgets/ZELDropdown.h"
#include "widgets/ZELList.h"
#include "widgets/ZELRoller.h"
#include "widgets/lv_roller_internal.h"

using namespace zel_test;
using zel::data::TTable;

namespace {

// Line breaks inside two of the three labels.
const char* const kBroken =
    R"([{"id":"1","name":"a\nb"},{"id":"2","name":"c"},{"id":"3","name":"d\r\ne"}])";

// Fixture for the option tests. It adds a default font, a way to get a typed variable and a way to
// click a list item by its index.
class OptionTable : public WidgetTest {
protected:
    // The list's items take the application's default font: a built-in one
    // here (the runtime outlives each test's graphics layer).
    void SetUp() override {
        WidgetTest::SetUp();
        font_ = std::make_unique<BuiltinDefaultFont>();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the font goes first, while what the base class set up is still
        // there.
        font_.reset();
        WidgetTest::TearDown();
    }
    // Reuses a registered variable only if it already has a type. A missing or untyped one is
    // replaced by a new text variable registered under the same name.
    zel::IVariable* textVar(const std::string& name) {
        zel::IVariable* v = vars()->get(name);
        if (v && v->type() != zel::IVariable::kUntyped) return v;
        auto* made = new zel::data::TVchar(name, "{}");
        vars()->reg(made);
        return made;
    }
    void clickListItem(lv_obj_t* list, int index) {
        // LVGL defers layout, so a freshly built list must be laid out before its items'
        // coordinates can be read.
        lv_obj_update_layout(list);
        lv_area_t a;
        lv_obj_get_coords(lv_obj_get_child(list, index), &a);
        pointer().click((a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2);
    }

private:
    std::unique_ptr<BuiltinDefaultFont> font_;
};

}  // namespace

TEST_F(OptionTable, ALineBreakInALabelKeepsOneRowPerOption) {
    // One row per widget kind. The callbacks cast the base pointer to the type their own row's
    // make() built, so they must not be mixed between rows.
    struct Case {
        const char* kind;
        std::function<zel::ZELWidget*()> make;
        std::function<int(zel::ZELWidget*)> optionCount;  // what the user sees
        std::function<TTable*(zel::ZELWidget*)> table;
        std::function<std::string(zel::ZELWidget*)> value;
        std::function<void(zel::ZELWidget*)> pickC;  // the row showing "c", as the user picks it
        std::function<std::string(zel::ZELWidget*)> firstText;  // as shown
    };
    const Case cases[] = {
        {"roller",
         [] {
             auto* r = new zel::ZELRoller(nullptr, nullptr, "opt_roller");
             r->setMainArg(100, 100, 120, 120, 0, kBroken, 0, false);
             return r;
         },
         [](zel::ZELWidget* w) { return static_cast<zel::ZELRoller*>(w)->getOptionCnt(); },
         [](zel::ZELWidget* w) { return static_cast<zel::ZELRoller*>(w)->getData(); },
         [](zel::ZELWidget* w) { return static_cast<zel::ZELRoller*>(w)->getSelectedValue(); },
         [this](zel::ZELWidget* w) {
             const std::string& all = static_cast<zel::lv::RollerExt*>(w->getObj()->ext.get())->options;
             // The added line breaks let a whole-row search for "c" also match a first or last
             // row.
             const std::string rows = "\n" + all + "\n";
             const size_t at = rows.find("\nc\n");
             ASSERT_NE(at, std::string::npos);
             // The line breaks before the match give the row index. With "a b" above "c" there is
             // one, so row 1. Had the label split into "a" and "b", it would be row 2, and the
             // pick would land where the user sees "c" but give the wrong id.
             const auto row = std::count(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(at), '\n');
             zel::lvkit::pickRollerRow(pointer(), w->getObj(), static_cast<uint16_t>(row));
         },
         [](zel::ZELWidget* w) {
             const std::string& all = static_cast<zel::lv::RollerExt*>(w->getObj()->ext.get())->options;
             return all.substr(0, all.find('\n'));
         }},
        {"dropdown",
         [] {
             auto* d = new zel::ZELDropdown(nullptr, nullptr, "opt_dropdown");
             d->setMainArg(100, 50, 150, 40, kBroken, 0, LV_DIR_BOTTOM, nullptr, 0, false);
             return d;
         },
         [](zel::ZELWidget* w) { return static_cast<zel::ZELDropdown*>(w)->getOptionCnt(); },
         [](zel::ZELWidget* w) { return static_cast<zel::ZELDropdown*>(w)->getData(); },
         [](zel::ZELWidget* w) { return static_cast<zel::ZELDropdown*>(w)->getSelectedValue(); },
         // The dropdown keeps each option whole: "c" is the second.
         [this](zel::ZELWidget* w) { zel::lvkit::pickDropdownOption(pointer(), w->getObj(), 1); },
         [](zel::ZELWidget* w) {
             auto* d = static_cast<zel::ZELDropdown*>(w);
             // This moves the selection, so the test reads the shown text only after it has
             // checked the picked value.
             d->setSelected(0, false);
             return d->getSelectedText();
         }},
        {"list",
         [] {
             auto* l = new zel::ZELList(nullptr, nullptr, "opt_list");
             l->setMainArg(100, 20, 200, 400, false);
             l->setOptions(kBroken);
             return l;
         },
         [](zel::ZELWidget* w) { return static_cast<zel::ZELList*>(w)->getOptionCnt(); },
         [](zel::ZELWidget* w) { return static_cast<zel::ZELList*>(w)->getData(); },
         [](zel::ZELWidget* w) { return static_cast<zel::ZELList*>(w)->getSelectedValue(); },
         [this](zel::ZELWidget* w) {
             for (uint32_t i = 0; i < lv_obj_get_child_cnt(w->getObj()); ++i) {
                 const char* t = lv_list_get_btn_text(w->getObj(), lv_obj_get_child(w->getObj(), i));
                 // Returning here ends the search, so the failure below is reached only when no
                 // item matches. The null check comes first because a std::string cannot be built
                 // from null.
                 if (t && std::string(t) == "c") return clickListItem(w->getObj(), static_cast<int>(i));
             }
             FAIL() << "no item shows c";
         },
         [](zel::ZELWidget* w) {
             const char* t = lv_list_get_btn_text(w->getObj(), lv_obj_get_child(w->getObj(), 0));
             return std::string(t ? t : "");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<zel::ZELWidget> w(c.make());
        // Each kind has its own variable, so a value left by one widget cannot pass for the next
        // one's pick.
        zel::IVariable* v = textVar(std::string("opt_value_") + c.kind);
        w->bindData(v);
        TTable* t = c.table(w.get());
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->size(), 3);
        EXPECT_EQ(t->getValue(0, 1), "a\nb");  // the table keeps the text as given
        EXPECT_EQ(t->getValue(2, 1), "d\r\ne");
        // Splitting at the line breaks would give five options: a, b, c, d and e.
        EXPECT_EQ(c.optionCount(w.get()), 3);
        c.pickC(w.get());
        pump();
        // The id of the row at index 1, so neither the index nor a neighbour's id passes.
        EXPECT_EQ(c.value(w.get()), "2");
        EXPECT_EQ(v->toStr(0), "2");
        EXPECT_EQ(c.firstText(w.get()), "a b");
    }
}

TEST_F(OptionTable, TheRollerShowsItsRowLimitAndSaysSo) {
    TTable t("opt_big", "id", "name");
    t.addColumn("id", "", 0);
    t.addColumn("name", "", 0);
    t.setNotifier(false);
    // More rows than 16 bits can count: 70000 would wrap to 4464.
    for (int i = 0; i < 70000; ++i) t.addRow(std::vector<std::string>{std::to_string(i), "r" + std::to_string(i)});
    t.setNotifier(true);
    // Declared after the table, so the roller is destroyed before the table it is bound to.
    std::unique_ptr<zel::ZELRoller> r(new zel::ZELRoller(nullptr, nullptr, "opt_big"));
    r->setMainArg(100, 100, 120, 120, 0, "", 0, false);
    // The debug settings are global, so they are saved here and put back before the checks.
    const int level = zel::util::DEBUG::level();
    const bool fileLine = zel::util::DEBUG::showFileLine();
    zel::util::DEBUG::set(2, true);
    StdoutCapture out;
    r->bindData(&t);
    r->refresh();
    const std::string text = out.take();
    zel::util::DEBUG::set(level, fileLine);
    // One warning for the bind and the refresh together: the second call must not repeat it.
    EXPECT_EQ(occurrences(text, "WARN"), 1) << text;
    // The largest 16-bit count, so the last option has index 65534.
    EXPECT_EQ(r->getOptionCnt(), 65535);
    // A row past 32767 is one pick, not a pick that announces itself again
    // and again.
    r->setSelected(65534, true);
    // As a signed 16-bit number 65534 would read as -2, so this row shows whether the index
    // survives the whole way to the text and the table.
    EXPECT_EQ(r->getSelectedText(), "r65534");
    EXPECT_EQ(t.getSelectedIndex(), 65534);
    r->disBindData();
}
