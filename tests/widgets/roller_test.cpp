// test-labels: threads
// The roller: options from JSON and from bound tables, following a bound
// variable, user picks written to the variable (through a device too), the
// confirm box, and replacing an option table the roller is bound to.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/IVarManager.h"
#include "support/FakeDevice.h"
#include "type/DInt.h"
#include "type/TInt.h"
#include "type/TTable.h"
#include "widgets/ZELRoller.h"

using namespace zel_test;
using zel::ZELRoller;
using zel::data::TTable;

namespace {

// Ids count from 1 but rows from 0, so id "3" is row 2 and a pick of row 0 writes 1; the
// expectations below rest on that offset.
const char* const kOneTwoThree = R"([{"id":"1","name":"one"},{"id":"2","name":"two"},{"id":"3","name":"three"}])";

// Keeps every code in arrival order, so one comparison checks both the value and the number of
// calls.
class Picks : public zel::ZelObject {
public:
    void h(uint16_t code, zel::LvEvent) { codes.push_back(code); }
    std::vector<uint16_t> codes;
};

class Rollers : public WidgetTest {
protected:
    std::unique_ptr<ZELRoller> makeRoller(const std::string& id, const std::string& json = kOneTwoThree) {
        std::unique_ptr<ZELRoller> r(new ZELRoller(nullptr, nullptr, id));
        r->setMainArg(100, 100, 120, 120, 0, json, 0, false);
        return r;
    }
    // A pick as the layer reports one.
    static void userPicks(ZELRoller& r, int row) {
        // LVGL moves the selection here without sending an event, so the value change has to be
        // sent by hand. The cast would wrap a negative row, so callers must pass one that exists.
        lv_roller_set_selected(r.getObj(), static_cast<uint16_t>(row), LV_ANIM_OFF);
        lv_event_send(r.getObj(), LV_EVENT_VALUE_CHANGED, nullptr);
    }
};

}  // namespace

TEST_F(Rollers, OptionsFromJson) {
    struct Row {
        const char* json;
        std::vector<std::vector<std::string>> rows;
    };
    // The first input has four entries and keeps two: the empty name and the missing id are
    // dropped, and the numeric ids 1 and 3.5 become text. Input that is no array, or no JSON at
    // all, still gives a table with both columns and no rows.
    const std::vector<Row> rows = {
        {R"([{"id":1,"name":"one"},{"id":"2","name":""},{"name":"no id"},{"id":3.5,"name":"three"}])",
         {{"1", "one"}, {"3.5", "three"}}},
        {R"({"id":"1","name":"one"})", {}},
        {"not json", {}},
        {"[]", {}},
    };
    for (const Row& r : rows) {
        std::unique_ptr<ZELRoller> roller = makeRoller("rj", r.json);
        TTable* t = roller->getData();
        ASSERT_NE(t, nullptr) << r.json;
        EXPECT_EQ(t->getColumnNames(), (std::vector<std::string>{"id", "name"})) << r.json;
        std::vector<std::vector<std::string>> got;
        for (int i = 0; i < t->size(); ++i) got.push_back(t->getRow(i));
        EXPECT_EQ(got, r.rows) << r.json;
        // For inputs without rows only the table is checked, not the roller's own option count.
        if (!r.rows.empty()) {
            EXPECT_EQ(roller->getOptionCnt(), static_cast<int>(r.rows.size())) << r.json;
        }
    }
}

TEST_F(Rollers, FollowsAndWritesAPlainVariable) {
    auto* v = new zel::data::TInt("roll_int");
    v->set(3);
    vars()->reg(v);
    std::unique_ptr<ZELRoller> r = makeRoller("roll_int");
    r->bindData(v);
    r->refresh();
    EXPECT_EQ(r->getSelectedIndex(), 2);
    EXPECT_EQ(v->get(), 3);
    v->set(7);  // no such id: the selection stays
    // Delivers the change first; without this the check below could pass merely because the roller
    // had not yet heard of the 7.
    pump();
    EXPECT_EQ(r->getSelectedIndex(), 2);
    Picks picks;
    r->onEventHandler(28, &picks, static_cast<zel::LvEventHandler>(&Picks::h));
    userPicks(*r, 0);
    EXPECT_EQ(v->get(), 1);
    EXPECT_EQ(picks.codes, (std::vector<uint16_t>{28}));
    // Out of range: nothing.
    r->setSelected(-1, true);
    // Three options make 0 to 2 the valid rows, so 3 is the first one past the end.
    r->setSelected(3, true);
    EXPECT_EQ(r->getSelectedIndex(), 0);
    EXPECT_EQ(v->get(), 1);
    // A click on a row above the middle picks that row and writes its id.
    r->setSelected(2, false);
    // The roller covers 100 to 220 both ways, so its middle is (160, 160) and this click lands 30
    // pixels above it. Which row lies there depends on the row height, so the checks ask only that
    // row 2 was left and that the variable agrees with the new row.
    pointer().click(160, 130);
    EXPECT_NE(r->getSelectedIndex(), 2);
    EXPECT_EQ(v->toStr(0), r->getSelectedValue());
}

TEST_F(Rollers, WritesThroughADevice) {
    FakeDevice dev{1};
    WriteSink sink;
    // A direct connection runs the sink inside the emitting call, so the count can be checked
    // without pumping.
    dev.writeSignal.connect(&sink, &WriteSink::onWrite, zel::CONNECT_DIRECT);
    auto* v = new zel::data::DInt(10, "roll_dev", "");
    vars()->reg(v);
    dev.regVar(v);
    std::unique_ptr<ZELRoller> r = makeRoller("roll_dev");
    r->bindData(v);
    userPicks(*r, 1);
    ASSERT_EQ(sink.count(), 1u);
    EXPECT_EQ(sink.arrivals()[0].copy->toStr(0), "2");
    // The sink is destroyed before the device, being declared after it, so the signal must drop
    // its pointer first.
    dev.writeSignal.disconnect(&sink, &WriteSink::onWrite);
}

TEST_F(Rollers, Confirm) {
    auto* v = new zel::data::TInt("roll_conf");
    v->set(3);
    vars()->reg(v);
    std::unique_ptr<ZELRoller> r = makeRoller("roll_conf");
    r->bindData(v);
    r->refresh();
    r->setConfirm(true, "Change?");
    r->setOpLog(true);
    userPicks(*r, 0);
    ASSERT_NE(pages().lastBox(), nullptr);
    // Answer 0 declines: the roller returns to row 2, the variable keeps 3 and nothing is logged.
    pages().lastBox()->answer(0);
    EXPECT_EQ(r->getSelectedIndex(), 2);
    EXPECT_EQ(v->get(), 3);
    EXPECT_TRUE(opLog().rows.empty());
    userPicks(*r, 0);
    // Answered boxes stay in the list, so two means one box for each pick.
    ASSERT_EQ(pages().boxes.size(), 2u);
    pages().lastBox()->answer(1);
    EXPECT_EQ(v->get(), 1);
    // The log line holds row indices, 2 to 0, while the variable went from id 3 to id 1.
    EXPECT_EQ(opLog().rows, (std::vector<std::string>{"roll_conf|roll_conf|index change|roll_conf|索引值2 -> 0"}));
}

TEST_F(Rollers, BoundTable) {
    // Declared before the roller so that it outlives the roller bound to it.
    TTable t("roll_tbl", "id", "name");
    t.addColumn("id", "", 0);
    t.addColumn("name", "", 0);
    t.addRow(std::vector<std::string>{"a", "A"});
    // Unlike a JSON option with an empty name, this row is kept, so roller rows and table rows
    // share the same index.
    t.addRow(std::vector<std::string>{"b", ""});
    t.addRow(std::vector<std::string>{"c", "C"});
    t.setSelectedIndex(1, nullptr);
    std::unique_ptr<ZELRoller> r(new ZELRoller(nullptr, nullptr, "roll_tbl"));
    r->setMainArg(100, 100, 120, 120, 0, "", 0, false);
    r->bindData(&t);
    r->refresh();
    EXPECT_EQ(r->getOptionCnt(), 3) << "an empty label is an empty row";
    EXPECT_EQ(r->getSelectedIndex(), 1);
    EXPECT_EQ(r->getData(), &t);
    userPicks(*r, 2);
    EXPECT_EQ(t.getSelectedIndex(), 2);
    EXPECT_EQ(r->getSelectedValue(), "c");
    EXPECT_EQ(r->getSelectedText(), "C");
    t.addRow(std::vector<std::string>{"d", "D"});
    pump();
    EXPECT_EQ(r->getOptionCnt(), 4);
}

// Replacing an option table the roller is bound to: the old one's changes no
// longer reach it and the new one is bound (ASan: nothing freed is used).
TEST_F(Rollers, NewOptionsWhileTheOwnTableIsBound) {
    std::unique_ptr<ZELRoller> r = makeRoller("roll_rebind");
    TTable* first = r->getData();
    r->bindData(first);
    first->setSelectedIndex(1, nullptr);  // queued for the roller
    // From here on `first` must not be used: the roller replaces its own table while a change from
    // it is still pending.
    r->setOptions(R"([{"id":"x","name":"X"},{"id":"y","name":"Y"}])", 0);
    pump();
    TTable* second = r->getData();
    ASSERT_NE(second, nullptr);
    // The test never binds the second table itself; replacing the options moved the binding.
    EXPECT_EQ(r->getVariable(), second);
    EXPECT_EQ(r->getOptionCnt(), 2);
    second->addRow(std::vector<std::string>{"z", "Z"});
    pump();
    EXPECT_EQ(r->getOptionCnt(), 3);
    // Replaces a table that was bound by the previous replacement, not by an explicit call;
    // `second` is stale afterwards.
    r->setOptions(R"([{"id":"q","name":"Q"}])", 0);
    pump();
    EXPECT_EQ(r->getOptionCnt(), 1);
}
