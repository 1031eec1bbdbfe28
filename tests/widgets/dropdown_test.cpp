// test-labels: threads
// The dropdown: options from bound tables (a table without a selection gets
// its first row), the handlers of a pick, the beep, the text buffer, quiet
// clearing, options added without JSON, and replacing a bound own table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "support/TestSupport.h"
#include "type/TTable.h"
#include "widgets/ZELDropdown.h"

using namespace zel_test;
using zel::ZELDropdown;
using zel::data::TTable;

namespace {

class Handlers : public zel::ZelObject {
public:
    void h7(uint16_t code, zel::LvEvent) { calls.push_back("7:" + std::to_string(code)); }
    void h28(uint16_t code, zel::LvEvent) { calls.push_back("28:" + std::to_string(code)); }
    std::vector<std::string> calls;
};

class Dropdowns : public WidgetTest {
protected:
    std::unique_ptr<ZELDropdown> make(const std::string& id, const std::string& json = "") {
        std::unique_ptr<ZELDropdown> d(new ZELDropdown(nullptr, nullptr, id));
        d->setMainArg(100, 50, 150, 40, json, 0, LV_DIR_BOTTOM, nullptr, 0, false);
        return d;
    }
    static void fillTable(TTable& t, const std::vector<std::vector<std::string>>& rows) {
        t.addColumn("id", "", 0);
        t.addColumn("name", "", 0);
        for (const auto& r : rows) t.addRow(r);
    }
    // A pick as the layer reports one, with the given event code.
    static void userPicks(ZELDropdown& d, int row, lv_event_code_t code) {
        lv_dropdown_set_selected(d.getObj(), static_cast<uint16_t>(row));
        lv_event_send(d.getObj(), code, nullptr);
    }
};

}  // namespace

TEST_F(Dropdowns, BoundTableWithoutSelectionGetsItsFirstRow) {
    TTable t("dd_tbl", "id", "name");
    fillTable(t, {{"a", "A"}, {"b", ""}, {"c", "C"}});
    ASSERT_EQ(t.getSelectedIndex(), -1);
    std::unique_ptr<ZELDropdown> d = make("dd1");
    std::unique_ptr<ZELDropdown> other = make("dd2");
    d->bindData(&t);
    other->bindData(&t);
    d->refresh();
    EXPECT_EQ(d->getSelectedIndex(), 0);
    EXPECT_EQ(t.getSelectedIndex(), 0);
    EXPECT_EQ(d->getOptionCnt(), 3);
    lv_dropdown_set_selected(d->getObj(), 1);
    EXPECT_EQ(d->getSelectedText(), " ") << "an empty label shows as a blank";
    pump();
    EXPECT_EQ(other->getOptionCnt(), 3) << "the other widget follows the table";
    EXPECT_EQ(other->getSelectedIndex(), 0);
    // A pick sets the table's selection; the other widget follows.
    userPicks(*d, 2, LV_EVENT_VALUE_CHANGED);
    EXPECT_EQ(t.getSelectedIndex(), 2);
    pump();
    EXPECT_EQ(other->getSelectedIndex(), 2);

    // Cleared quietly: the table is empty, the other widget still shows the
    // old rows.
    d->clearOptions();
    pump();
    EXPECT_EQ(t.size(), 0);
    EXPECT_EQ(t.getSelectedIndex(), -1);
    EXPECT_EQ(other->getOptionCnt(), 3);
}

TEST_F(Dropdowns, PickCallsEachHandlerOnce) {
    std::unique_ptr<ZELDropdown> d =
        make("ddh", R"([{"id":"1","name":"one"},{"id":"2","name":"two"},{"id":"3","name":"three"}])");
    Handlers h;
    d->onEventHandler(7, &h, static_cast<zel::LvEventHandler>(&Handlers::h7));
    d->onEventHandler(28, &h, static_cast<zel::LvEventHandler>(&Handlers::h28));
    // Reached as a click: the handlers for 7 and, the index having
    // changed, those for 28, each once.
    userPicks(*d, 1, LV_EVENT_CLICKED);
    EXPECT_EQ(h.calls, (std::vector<std::string>{"7:7", "28:7"}));
    EXPECT_EQ(d->getData()->getSelectedIndex(), 1);
    h.calls.clear();
    userPicks(*d, 2, LV_EVENT_VALUE_CHANGED);
    EXPECT_EQ(h.calls, (std::vector<std::string>{"28:28"}));
    h.calls.clear();
    userPicks(*d, 2, LV_EVENT_VALUE_CHANGED);  // the same index
    EXPECT_TRUE(h.calls.empty());
    // Out of range: nothing.
    d->setSelected(-1, true);
    d->setSelected(3, true);
    EXPECT_EQ(d->getSelectedIndex(), 2);
}

TEST_F(Dropdowns, BeepsOnAChangedIndexOnly) {
    std::unique_ptr<ZELDropdown> d = make("ddb", R"([{"id":"1","name":"one"},{"id":"2","name":"two"}])");
    d->setMainArg(100, 50, 150, 40, "", 0, LV_DIR_BOTTOM, nullptr, 0, true);
    clearBeeps();
    userPicks(*d, 0, LV_EVENT_VALUE_CHANGED);  // kept
    userPicks(*d, 1, LV_EVENT_VALUE_CHANGED);
    EXPECT_TRUE(waitFor([] { return !beeps().empty(); }));
    EXPECT_EQ(beeps(), (std::vector<int>{100}));
}

TEST_F(Dropdowns, SelectedTextIsAtMost63Bytes) {
    const std::string longName(100, 'x');
    std::unique_ptr<ZELDropdown> d = make("ddt", R"([{"id":"1","name":")" + longName + R"("}])");
    EXPECT_EQ(d->getSelectedText(), std::string(63, 'x'));
}

TEST_F(Dropdowns, OptionsAddedWithoutJson) {
    std::unique_ptr<ZELDropdown> d = make("dda");
    ASSERT_EQ(d->getData(), nullptr);
    d->addOption("q\"1", "a,b}\\");
    ASSERT_NE(d->getData(), nullptr);
    EXPECT_EQ(d->getData()->getRow(0), (std::vector<std::string>{"q\"1", "a,b}\\"}));
    EXPECT_EQ(d->getOptionCnt(), 1);
    EXPECT_EQ(d->getOptionCount(), 1);
}

TEST_F(Dropdowns, NewOptionsWhileTheOwnTableIsBound) {
    std::unique_ptr<ZELDropdown> d = make("ddr", R"([{"id":"1","name":"one"}])");
    TTable* first = d->getData();
    d->bindData(first);
    first->setSelectedIndex(0, nullptr);  // queued for the dropdown
    d->setOptions(R"([{"id":"x","name":"X"},{"id":"y","name":"Y"}])", 1);
    pump();
    TTable* second = d->getData();
    EXPECT_EQ(d->getVariable(), second);
    EXPECT_EQ(d->getOptionCnt(), 2);
    second->addRow(std::vector<std::string>{"z", "Z"});
    pump();
    EXPECT_EQ(d->getOptionCnt(), 3);
}
