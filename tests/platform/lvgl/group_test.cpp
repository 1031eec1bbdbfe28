// Focus groups: order, focus movement, states, removal and deletion.
#include "LvTestKit.h"
#include "lv_internal.h"

#include <functional>

using namespace zel::lvkit;

namespace {

using Codes = std::vector<lv_event_code_t>;

// Every test starts with a new group and four boxes in a row, none of them in the group yet. Focus
// follows the order of adding, so after addAll an index into objs is also the place in the focus
// order.
class Groups : public LvKitTest {
protected:
    void SetUp() override {
        LvKitTest::SetUp();
        g = lv_group_create();
        for (int k = 0; k < 4; ++k) objs.push_back(box(nullptr, 10 + 110 * k, 10, 100, 40));
    }
    void addAll() {
        for (lv_obj_t* o : objs) lv_group_add_obj(g, o);
    }
    // Gives -1 when nothing is focused and also when the focused object is not one of the four
    // boxes.
    int focusedIndex() const {
        lv_obj_t* f = lv_group_get_focused(g);
        for (size_t k = 0; k < objs.size(); ++k)
            if (objs[k] == f) return static_cast<int>(k);
        return -1;
    }

public:  // the case table's set-up steps reach in
    lv_group_t* g = nullptr;
    std::vector<lv_obj_t*> objs;
};

// The recorder is attached before the object is added, since adding to an empty group already
// sends the FOCUSED event. A second object joins without taking the focus.
TEST_F(Groups, FirstAddedObjectIsFocused) {
    Recorder rec;
    rec.attach(objs[0]);
    lv_group_add_obj(g, objs[0]);
    EXPECT_EQ(lv_group_get_focused(g), objs[0]);
    EXPECT_EQ(rec.codes(), (Codes{LV_EVENT_FOCUSED}));
    EXPECT_TRUE(lv_obj_has_state(objs[0], LV_STATE_FOCUSED));
    EXPECT_FALSE(lv_obj_has_state(objs[0], LV_STATE_FOCUS_KEY));  // focused by code
    lv_group_add_obj(g, objs[1]);
    EXPECT_EQ(lv_group_get_focused(g), objs[0]);
    EXPECT_EQ(lv_obj_get_group(objs[1]), g);
}

// One group and the same four boxes serve the whole table, so the loop first undoes what earlier
// rows did, then focuses the start object, applies the row's conditions and makes one move.
TEST_F(Groups, FocusMovesTable) {
    struct Case {
        const char* name;
        bool wrap;
        int start;
        std::function<void(Groups&)> prepare;
        int dir;  // +1 next, -1 prev, 0 focus_obj(objs[3])
        int expect;
    } cases[] = {
        {"next", true, 0, nullptr, +1, 1},
        {"prev", true, 2, nullptr, -1, 1},
        {"next wraps", true, 3, nullptr, +1, 0},
        {"prev wraps", true, 0, nullptr, -1, 3},
        {"next stops at the end without wrap", false, 3, nullptr, +1, 3},
        {"prev stops at the start without wrap", false, 0, nullptr, -1, 0},
        {"frozen: next does nothing", true, 1, [](Groups& t) { lv_group_focus_freeze(t.g, true); }, +1, 1},
        {"frozen: focus_obj does nothing", true, 1, [](Groups& t) { lv_group_focus_freeze(t.g, true); }, 0, 1},
        {"focus_obj", true, 1, nullptr, 0, 3},
        {"hidden skipped", true, 0, [](Groups& t) { lv_obj_add_flag(t.objs[1], LV_OBJ_FLAG_HIDDEN); }, +1, 2},
        {"disabled skipped", true, 0, [](Groups& t) { lv_obj_add_state(t.objs[1], LV_STATE_DISABLED); }, +1, 2},
        {"under a hidden parent skipped", true, 0,
         [](Groups& t) {
             // Only the parent carries the hidden flag, so this row shows that ancestors are
             // checked as well as the object itself.
             lv_obj_t* hidden = box(nullptr, 0, 100, 50, 50);
             lv_obj_add_flag(hidden, LV_OBJ_FLAG_HIDDEN);
             lv_obj_set_parent(t.objs[1], hidden);
         },
         +1, 2},
        {"all others unfocusable: focus stays", true, 0,
         [](Groups& t) {
             for (int k = 1; k < 4; ++k) lv_obj_add_flag(t.objs[k], LV_OBJ_FLAG_HIDDEN);
         },
         +1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lv_group_remove_all_objs(g);
        // Has to come before the start object is focused: a group still frozen from the row before
        // would refuse that move.
        lv_group_focus_freeze(g, false);
        lv_group_set_wrap(g, true);
        for (lv_obj_t* o : objs) {
            lv_obj_clear_flag(o, LV_OBJ_FLAG_HIDDEN);
            lv_obj_clear_state(o, LV_STATE_DISABLED);
            // Brings objs[1] back from under the hidden parent; left there, it would be skipped in
            // the rows that follow.
            if (lv_obj_get_parent(o) != lv_scr_act()) lv_obj_set_parent(o, lv_scr_act());
        }
        addAll();
        lv_group_focus_obj(objs[static_cast<size_t>(c.start)]);
        lv_group_set_wrap(g, c.wrap);
        // Comes after the start is focused, because freezing the group earlier would keep it from
        // getting there. Rows without a preparation hold an empty function, and calling that would
        // throw.
        if (c.prepare) c.prepare(*this);
        if (c.dir > 0)
            lv_group_focus_next(g);
        else if (c.dir < 0)
            lv_group_focus_prev(g);
        else
            lv_group_focus_obj(objs[3]);
        EXPECT_EQ(focusedIndex(), c.expect);
    }
}

// The recorder is attached after addAll, so the focus objs[0] got on joining is not in the list.
// The old object hears of its loss before the new one hears of its gain.
TEST_F(Groups, DefocusedThenFocusedWithStates) {
    addAll();
    Recorder rec;
    rec.setCodes({LV_EVENT_FOCUSED, LV_EVENT_DEFOCUSED});
    rec.attach(objs[0]);
    rec.attach(objs[1]);
    lv_group_focus_next(g);
    EXPECT_EQ(rec.events(), (std::vector<Event>{{objs[0], LV_EVENT_DEFOCUSED, nullptr, 0},
                                                {objs[1], LV_EVENT_FOCUSED, nullptr, 0}}));
    EXPECT_FALSE(lv_obj_has_state(objs[0], LV_STATE_FOCUSED));
    EXPECT_TRUE(lv_obj_has_state(objs[1], LV_STATE_FOCUSED));
    EXPECT_FALSE(lv_obj_has_state(objs[1], LV_STATE_FOCUS_KEY));
}

// Switching to editing sends FOCUSED to the object that already has the focus, so the single
// recorded event comes from the mode change and not from addAll.
TEST_F(Groups, EditingAddsAndClearsEdited) {
    addAll();
    Recorder rec;
    rec.attach(objs[0]);
    lv_group_set_editing(g, true);
    EXPECT_TRUE(lv_group_get_editing(g));
    EXPECT_TRUE(lv_obj_has_state(objs[0], LV_STATE_EDITED | LV_STATE_FOCUSED));
    EXPECT_EQ(rec.codes(), (Codes{LV_EVENT_FOCUSED}));
    lv_group_set_editing(g, true);  // same mode: nothing
    EXPECT_EQ(rec.codes().size(), 1u);
    // Focusing another object ends editing.
    lv_group_focus_obj(objs[2]);
    EXPECT_FALSE(lv_group_get_editing(g));
    EXPECT_FALSE(lv_obj_has_state(objs[0], LV_STATE_EDITED | LV_STATE_FOCUSED));
    EXPECT_FALSE(lv_obj_has_state(objs[2], LV_STATE_EDITED));
}

// The steps shrink one group: 0 1 2 3 with 1 focused, then 0 2 3 with 2, then 0 3 with 3, then
// nothing. Clearing the recorder in between keeps each step's events apart.
TEST_F(Groups, RemovalAndDeletion) {
    addAll();
    lv_group_focus_obj(objs[1]);
    Recorder rec;
    rec.setCodes({LV_EVENT_FOCUSED, LV_EVENT_DEFOCUSED});
    for (lv_obj_t* o : objs) rec.attach(o);

    lv_group_remove_obj(objs[1]);  // focused: the next takes over
    EXPECT_EQ(lv_group_get_focused(g), objs[2]);
    EXPECT_EQ(lv_obj_get_group(objs[1]), nullptr);
    EXPECT_EQ(rec.events(), (std::vector<Event>{{objs[1], LV_EVENT_DEFOCUSED, nullptr, 0},
                                                {objs[2], LV_EVENT_FOCUSED, nullptr, 0}}));
    rec.clear();

    // The pointer in objs[2] dangles from here on, so the rest of the test uses only the first and
    // last box.
    lv_obj_del(objs[2]);  // deleted while focused: no event to it, the next is focused
    EXPECT_EQ(lv_group_get_obj_count(g), 2u);
    EXPECT_EQ(lv_group_get_focused(g), objs[3]);
    EXPECT_EQ(rec.events(), (std::vector<Event>{{objs[3], LV_EVENT_FOCUSED, nullptr, 0}}));
    rec.clear();

    // The focused object is told once, and the focus does not pass to objs[0] on the way out.
    lv_group_remove_all_objs(g);
    EXPECT_EQ(lv_group_get_focused(g), nullptr);
    EXPECT_EQ(lv_group_get_obj_count(g), 0u);
    EXPECT_EQ(lv_obj_get_group(objs[0]), nullptr);
    EXPECT_EQ(rec.events(), (std::vector<Event>{{objs[3], LV_EVENT_DEFOCUSED, nullptr, 0}}));
    EXPECT_FALSE(lv_obj_has_state(objs[3], LV_STATE_FOCUSED));

    // The only object removed: nothing is focused.
    lv_group_add_obj(g, objs[0]);
    lv_group_remove_obj(objs[0]);
    EXPECT_EQ(lv_group_get_focused(g), nullptr);
}

TEST_F(Groups, GetObjCountsFromOne) {
    addAll();
    const uint32_t n = lv_group_get_obj_count(g);
    // Stops the test on a wrong count, because the loop below uses n to index the four entries of
    // objs.
    ASSERT_EQ(n, 4u);
    EXPECT_EQ(lv_group_get_obj(g, 0), nullptr);
    for (uint32_t i = 1; i <= n; ++i) EXPECT_EQ(lv_group_get_obj(g, i), objs[i - 1]) << i;
    EXPECT_EQ(lv_group_get_obj(g, n + 1), nullptr);
}

// The key arrives as a pointer to a 32-bit value in the event parameter. The callback captures
// nothing, so it reaches the vector through the user data.
TEST_F(Groups, SendDataSendsKeyToTheFocusedObject) {
    addAll();
    std::vector<uint32_t> keys;
    lv_obj_add_event_cb(
        objs[0], [](lv_event_t* e) {
            static_cast<std::vector<uint32_t>*>(lv_event_get_user_data(e))
                ->push_back(*static_cast<uint32_t*>(lv_event_get_param(e)));
        },
        LV_EVENT_KEY, &keys);
    EXPECT_EQ(lv_group_send_data(g, 'x'), LV_RES_OK);
    EXPECT_EQ(lv_group_send_data(g, LV_KEY_LEFT), LV_RES_OK);
    // A disabled object keeps its place in the group but gets no keys, so 'y' is missing from the
    // list below.
    lv_obj_add_state(objs[0], LV_STATE_DISABLED);
    lv_group_send_data(g, 'y');
    EXPECT_EQ(keys, (std::vector<uint32_t>{'x', LV_KEY_LEFT}));
}

// Joining a second group takes the object out of the first, which is then empty and has no focus.
// Adding it again to its own group makes no duplicate.
TEST_F(Groups, ObjectBelongsToOneGroup) {
    lv_group_t* other = lv_group_create();
    lv_group_add_obj(g, objs[0]);
    lv_group_add_obj(other, objs[0]);
    EXPECT_EQ(lv_obj_get_group(objs[0]), other);
    EXPECT_EQ(lv_group_get_obj_count(g), 0u);
    EXPECT_EQ(lv_group_get_focused(g), nullptr);
    lv_group_add_obj(other, objs[0]);  // again: still one entry
    EXPECT_EQ(lv_group_get_obj_count(other), 1u);
}

// The TRUE attribute is what makes new objects of this class join the default group; with the
// attribute inherited from lv_obj_class they would stay out, as the plain object below does.
const lv_obj_class_t kGroupDefClass = {&lv_obj_class, nullptr, nullptr, nullptr, 0, 0,
                                       ZEL_LV_CLASS_ATTR_INHERIT, ZEL_LV_CLASS_ATTR_TRUE, "group_def_test", nullptr};

// Joining happens on creation, so the default group has to be set first. The joined object is the
// first in g and thus gets the focus.
TEST_F(Groups, GroupDefaultClassJoinsTheDefaultGroup) {
    lv_obj_t* before = zel::lv::objCreate(&kGroupDefClass, lv_scr_act());
    EXPECT_EQ(lv_obj_get_group(before), nullptr);  // no default group yet
    lv_group_set_default(g);
    EXPECT_EQ(lv_group_get_default(), g);
    lv_obj_t* joined = zel::lv::objCreate(&kGroupDefClass, lv_scr_act());
    lv_obj_t* plain = lv_obj_create(lv_scr_act());
    EXPECT_EQ(lv_obj_get_group(joined), g);
    EXPECT_EQ(lv_group_get_focused(g), joined);
    EXPECT_EQ(lv_obj_get_group(plain), nullptr);
}

TEST_F(Groups, BadArgumentsWarn) {
    kit().clearLog();
    lv_group_add_obj(nullptr, objs[0]);
    lv_group_add_obj(g, nullptr);
    lv_group_focus_next(nullptr);
    lv_group_remove_obj(nullptr);
    lv_group_focus_obj(nullptr);
    // An object's address passed as a group: the call has to notice that it is no group, warn and
    // return 0.
    lv_group_t* bogus = reinterpret_cast<lv_group_t*>(objs[0]);
    EXPECT_EQ(lv_group_get_obj_count(bogus), 0u);
    // One warning for each of the six calls above; the log was cleared first so that earlier
    // messages don't count.
    EXPECT_EQ(kit().warnings(), 6u);
    // An object in no group: focusing and removing it do nothing.
    kit().clearLog();
    lv_group_focus_obj(objs[0]);
    lv_group_remove_obj(objs[0]);
    EXPECT_EQ(kit().warnings(), 0u);
}

}  // namespace
