// test-labels: threads
// The list: items from options and bound tables, clicks through the fake
// pointer (selection, highlight, writes, events 7 and 28), confirmation,
// enable, pressed look, queries and replacing a bound own table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "type/TInt.h"
#include "type/TTable.h"
#include "widgets/ZELList.h"

using namespace zel_test;
using zel::LvEvent;
using zel::ZELList;
using zel::data::TTable;

namespace {

// Drives ZELList widgets through laid-out items and pointer input, then checks the list, its
// table, its bound variable and the handler calls. The fixture builds each list at one fixed
// place, and clickItem finds an item by child index and clicks its centre, so selection runs the
// way a touch would. Events collects handler codes in the order they arrive. A change made to a
// bound variable or table is followed by pump() before the list is checked, while a click shows
// its effect at once.
const char* const kThree = R"([{"id":"1","name":"one"},{"id":"2","name":"two"},{"id":"3","name":"three"}])";

// Derives from ZelObject because onEventHandler takes the receiver as such an object. Both
// handlers push into the same vector, so a test can check the order between the two codes as well
// as their number.
class Events : public zel::ZelObject {
public:
    void h7(uint16_t code, LvEvent ev) {
        codes.push_back(code);
        // Kept by value, so a test can read the event's fields after the handler has returned.
        last7 = ev;
    }
    void h28(uint16_t code, LvEvent) { codes.push_back(code); }
    std::vector<uint16_t> codes;
    LvEvent last7;
    void attach(ZELList& l) {
        l.onEventHandler(7, this, static_cast<zel::LvEventHandler>(&Events::h7));
        l.onEventHandler(28, this, static_cast<zel::LvEventHandler>(&Events::h28));
    }
};

class Lists : public WidgetTest {
protected:
    // The runtime outlives each test's graphics layer, and with it the fonts
    // its font manager made: the items use a built-in font here.
    void SetUp() override {
        WidgetTest::SetUp();
        font_ = std::make_unique<BuiltinDefaultFont>();
    }
    void TearDown() override {
        // The reverse of SetUp: the font goes while the fixture it was made on still stands.
        font_.reset();
        WidgetTest::TearDown();
    }
    std::unique_ptr<BuiltinDefaultFont> font_;
    // A null json leaves the list without options, for tests that bind a table of their own or add
    // items by hand.
    std::unique_ptr<ZELList> make(const std::string& id, const char* json = kThree) {
        std::unique_ptr<ZELList> l(new ZELList(nullptr, nullptr, id));
        l->setMainArg(100, 20, 200, 400, false);
        if (json) l->setOptions(json);
        return l;
    }
    // Clicks the middle of item `index`.
    void clickItem(ZELList& l, int index) {
        // Item coordinates are only current after a layout pass; without it a list just built or
        // changed would be clicked at old positions.
        lv_obj_update_layout(l.getObj());
        lv_obj_t* it = lv_obj_get_child(l.getObj(), index);
        // A fatal assertion leaves only this helper, not the calling test, so the checks after a
        // failed click still run.
        ASSERT_NE(it, nullptr);
        lv_area_t a;
        lv_obj_get_coords(it, &a);
        pointer().click((a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2);
    }
    static lv_opa_t bgOpa(ZELList& l, int index) {
        return lv_obj_get_style_bg_opa(lv_obj_get_child(l.getObj(), index), LV_PART_MAIN);
    }
};

}  // namespace

TEST_F(Lists, OptionsAndQueries) {
    // The middle option has an empty id and is dropped whole: three entries in, two items out, and
    // "C" moves up to child index 1.
    std::unique_ptr<ZELList> l = make("l1", R"([{"id":"a","name":"A"},{"id":"","name":"B"},{"id":"c","name":"C"}])");
    EXPECT_EQ(l->getOptionCnt(), 2);
    EXPECT_EQ(l->getIds(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(l->getNames(), (std::vector<std::string>{"A", "C"}));
    EXPECT_STREQ(lv_list_get_btn_text(l->getObj(), lv_obj_get_child(l->getObj(), 1)), "C");
    // Options and nothing selected: no value (a page writing it on would
    // take "-1" for an id).
    EXPECT_EQ(l->getSelectedIndex(), -1);
    EXPECT_EQ(l->getSelectedValue(), "");
    EXPECT_EQ(l->getSelectedText(), "");

    // Options added one at a time: texts are kept exactly, no JSON involved.
    std::unique_ptr<ZELList> fresh = make("l1b", nullptr);
    fresh->addOption("x", "X");
    ASSERT_NE(fresh->getData(), nullptr);
    EXPECT_EQ(fresh->getData()->getRow(0), (std::vector<std::string>{"x", "X"}));
    EXPECT_EQ(fresh->getOptionCnt(), 1);
    // Quotes, backslashes, a comma and braces would break a text pasted into JSON, so getting them
    // back unchanged shows the row was stored directly.
    fresh->addOption("i\"d\\,}", "n\"a,m}e\\");
    EXPECT_EQ(fresh->getData()->getRow(1), (std::vector<std::string>{"i\"d\\,}", "n\"a,m}e\\"}));
    EXPECT_EQ(fresh->getOptionCnt(), 2);
    EXPECT_TRUE(fresh->removeOption("x"));
    EXPECT_EQ(fresh->getOptionCnt(), 1);
    EXPECT_FALSE(fresh->removeOption("nope"));

    // clearOptions empties the table; the items stay until a rebuild.
    l->clearOptions();
    // The two counts differ here on purpose: getOptionCount follows the table, now 0, and
    // getOptionCnt the items on screen, still 2.
    EXPECT_EQ(l->getOptionCount(), 0);
    EXPECT_EQ(l->getOptionCnt(), 2);

    // Without a data table: the clicked index in decimal.
    std::unique_ptr<ZELList> bare = make("l1c", nullptr);
    bare->addButton("", "only");
    // With no table, "nothing selected" reads "-1", unlike the empty string that a list with
    // options gives above.
    EXPECT_EQ(bare->getSelectedValue(), "-1");
    clickItem(*bare, 0);
    EXPECT_EQ(bare->getSelectedValue(), "0");
    EXPECT_EQ(bare->getSelectedText(), "only");
}

TEST_F(Lists, ClicksSelectHighlightAndRaiseEvents) {
    std::unique_ptr<ZELList> l = make("l2");
    l->setOpLog(true);
    Events ev;
    ev.attach(*l);
    clickItem(*l, 1);
    EXPECT_EQ(l->getSelectedIndex(), 1);
    EXPECT_EQ(l->getData()->getSelectedIndex(), 1);
    // The selection change, 28, is raised before the click, 7.
    EXPECT_EQ(ev.codes, (std::vector<uint16_t>{28, 7}));
    // The default selected look: white, radius 0, no gradient, white text.
    lv_obj_t* sel = lv_obj_get_child(l->getObj(), 1);
    EXPECT_EQ(bgOpa(*l, 1), 255);
    EXPECT_EQ(bgOpa(*l, 0), 0);
    // The mask drops the top byte of the colour word, leaving red, green and blue to compare.
    EXPECT_EQ(lv_obj_get_style_bg_color(sel, LV_PART_MAIN).full & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(lv_obj_get_style_radius(sel, LV_PART_MAIN), 0);
    EXPECT_EQ(lv_obj_get_style_bg_grad_dir(sel, LV_PART_MAIN), LV_GRAD_DIR_NONE);
    // The label is taken as the item's last child, so this holds whether or not something else
    // precedes it.
    lv_obj_t* label = lv_obj_get_child(sel, lv_obj_get_child_cnt(sel) - 1);
    EXPECT_EQ(lv_obj_get_style_text_color(label, LV_PART_MAIN).full & 0xFFFFFFu, 0xFFFFFFu);
    // Again: no second 28, the click handlers again.
    ev.codes.clear();
    clickItem(*l, 1);
    EXPECT_EQ(ev.codes, (std::vector<uint16_t>{7}));
    ev.codes.clear();
    clickItem(*l, 0);
    clickItem(*l, 2);
    // The log row names the old and the new index. Item 1 was selected, the first click moved to
    // 0, and the second logs 0 -> 2.
    EXPECT_EQ(opLog().rows.back(), "l2|l2|click item||索引值0 -> 2");
    // Out of range: nothing.
    l->setSelected(3, true);
    l->setSelected(-1, true);
    EXPECT_EQ(l->getSelectedIndex(), 2);

    // Pressed items look half transparent.
    lv_obj_update_layout(l->getObj());
    lv_area_t a;
    lv_obj_get_coords(lv_obj_get_child(l->getObj(), 0), &a);
    EXPECT_EQ(bgOpa(*l, 0), 0);
    pointer().press((a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2);
    EXPECT_EQ(bgOpa(*l, 0), 128);
    EXPECT_EQ(bgOpa(*l, 1), 0);
    pointer().release();  // a click: item 0 is selected now
    EXPECT_EQ(bgOpa(*l, 0), 255);
    EXPECT_EQ(bgOpa(*l, 2), 0);
}

TEST_F(Lists, Confirm) {
    std::unique_ptr<ZELList> l = make("l3");
    // Gives the refused click below a selection to fall back to; without it, index 0 could not
    // show that the old choice was kept.
    l->setSelected(0, false);
    l->setConfirm(true, "Sure?");
    Events ev;
    ev.attach(*l);
    clickItem(*l, 2);
    ASSERT_NE(pages().lastBox(), nullptr);
    // Answer 0 refuses: selection and highlight stay on item 0 and no handler runs. Answer 1,
    // further down, lets the same click through.
    pages().lastBox()->answer(0);
    EXPECT_EQ(l->getSelectedIndex(), 0);
    EXPECT_EQ(bgOpa(*l, 0), 255);
    EXPECT_EQ(bgOpa(*l, 2), 0);
    EXPECT_TRUE(ev.codes.empty());
    clickItem(*l, 2);
    pages().lastBox()->answer(1);
    EXPECT_EQ(l->getSelectedIndex(), 2);
    EXPECT_EQ(ev.codes, (std::vector<uint16_t>{28, 7}));
    // The event names the list itself as target, not the item that was clicked.
    EXPECT_EQ(ev.last7.target, l.get());
    EXPECT_EQ(ev.last7.currentTarget, l.get());
    EXPECT_EQ(ev.last7.code, 7);
    EXPECT_EQ(ev.last7.userData, l.get());
    EXPECT_EQ(ev.last7.param, nullptr);
    EXPECT_EQ(ev.last7.flags, 0);
}

TEST_F(Lists, PlainVariable) {
    auto* v = new zel::data::TInt("list_int");
    vars()->reg(v);
    std::unique_ptr<ZELList> l = make("l4");
    l->bindData(v);
    // The number is the item's id here, which is also its place counted from one: 2 selects index
    // 1, and a click on index 2 writes 3.
    v->set(2);
    pump();
    EXPECT_EQ(l->getSelectedIndex(), 1);
    EXPECT_EQ(bgOpa(*l, 1), 255);
    // Following the variable must not write another value back into it.
    EXPECT_EQ(v->get(), 2);
    clickItem(*l, 2);
    EXPECT_EQ(v->get(), 3);
}

TEST_F(Lists, BoundTableAndEnable) {
    // Declared before the list, so the list is destroyed first and does not outlive the table
    // bound to it.
    TTable t("list_tbl", "id", "name");
    t.addColumn("id", "", 0);
    t.addColumn("name", "", 0);
    t.addRow(std::vector<std::string>{"a", "A"});
    t.addRow(std::vector<std::string>{"b", "B"});
    // Selected before binding, so the highlight on item 1 must come from the table's own state
    // rather than from a change notice.
    t.setSelectedIndex(1, nullptr);
    std::unique_ptr<ZELList> l = make("l5", nullptr);
    l->bindData(&t);
    l->refresh();
    EXPECT_EQ(l->getOptionCnt(), 2);
    EXPECT_EQ(bgOpa(*l, 1), 255);
    t.addRow(std::vector<std::string>{"c", "C"});
    pump();
    EXPECT_EQ(l->getOptionCnt(), 3);
    clickItem(*l, 0);
    EXPECT_EQ(t.getSelectedIndex(), 0);

    l->setEnable(false);
    for (int i = 0; i < 3; ++i) {
        lv_obj_t* it = lv_obj_get_child(l->getObj(), i);
        EXPECT_TRUE(lv_obj_has_state(it, LV_STATE_DISABLED));
        // Both the state and the flag are checked: one gives the look, the other keeps the pointer
        // from reaching the item.
        EXPECT_FALSE(lv_obj_has_flag(it, LV_OBJ_FLAG_CLICKABLE));
    }
    clickItem(*l, 2);
    EXPECT_EQ(t.getSelectedIndex(), 0);
    // An item added while the list is disabled must take over that state, and be enabled with the
    // others afterwards.
    lv_obj_t* later = l->addButton("", "later");
    EXPECT_TRUE(lv_obj_has_state(later, LV_STATE_DISABLED));
    l->setEnable(true);
    EXPECT_FALSE(lv_obj_has_state(later, LV_STATE_DISABLED));
    EXPECT_TRUE(lv_obj_has_flag(later, LV_OBJ_FLAG_CLICKABLE));
}

TEST_F(Lists, NewOptionsWhileTheOwnTableIsBound) {
    std::unique_ptr<ZELList> l = make("l6");
    TTable* first = l->getData();
    l->bindData(first);
    first->setSelectedIndex(1, nullptr);  // queued for the list
    // The notice from the old table is still waiting when the options are replaced, so pump()
    // delivers it after the change. `first` is not used again from here on.
    l->setOptions(R"([{"id":"x","name":"X"}])");
    pump();
    TTable* second = l->getData();
    // The binding has to move to the new table; the row added next shows that it is live, taking
    // the items from 1 to 2.
    EXPECT_EQ(l->getVariable(), second);
    EXPECT_EQ(l->getOptionCnt(), 1);
    second->addRow(std::vector<std::string>{"y", "Y"});
    pump();
    EXPECT_EQ(l->getOptionCnt(), 2);
}
