/*
 * Checks the object tree of LVGL: creation and deletion, child order, moving between parents,
 * flags, states and visibility. Tests build small trees under the fixture's screen, change them
 * and read the result back through the getters. Events travel a second path: the record callback
 * is registered on an object and its calls are read from the shared list g_seen, which is emptied
 * before each test. Deleted objects are looked at only as addresses, so those checks have to come
 * before new objects are created.
 */
#include "platform/lvgl/LvFixture.h"

#include <map>

using namespace zel::lvtest;

namespace {

// The list g_seen is global and would carry events over from the test before, so it is cleared
// once the base fixture is set up.
class ObjTree : public LvTest {
protected:
    void SetUp() override {
        LvTest::SetUp();
        g_seen.clear();
    }
    // Creates an object whose DELETE event is recorded with its name. The name travels as the user
    // data pointer and is read after the object is gone, so it must be a string that lives on,
    // such as a literal. The const_cast is needed because the callback data is a void pointer; the
    // text is only read.
    lv_obj_t* child(lv_obj_t* parent, const char* name) {
        lv_obj_t* o = lv_obj_create(parent);
        names[o] = name;
        lv_obj_add_event_cb(o, record, LV_EVENT_DELETE, const_cast<char*>(name));
        return o;
    }
    // Keyed by address for failure messages. Entries stay after the object is deleted, and child()
    // overwrites one if an address is used again.
    std::map<lv_obj_t*, std::string> names;
};

TEST_F(ObjTree, DeletingATreeSendsDeleteOncePerObjectParentFirst) {
    // The count is taken relative to what the screen already holds, so the test does not depend on
    // the fixture's own objects.
    uint32_t before = lv_obj_get_child_cnt(scr);
    lv_obj_t* root = child(scr, "root");
    lv_obj_t* a = child(root, "a");
    lv_obj_t* b = child(root, "b");
    // A braced list is evaluated from left to right, so a1, a2 and b1 are created in the order
    // written.
    std::vector<lv_obj_t*> all{root, a, child(a, "a1"), child(a, "a2"), b, child(b, "b1")};
    ASSERT_EQ(lv_obj_get_child_cnt(scr), before + 1);
    ASSERT_EQ(lv_obj_get_child_cnt(root), 2u);
    ASSERT_EQ(lv_obj_get_child_cnt(a), 2u);

    // Deleting b first takes it out of root, so the later delete of root must not report b and b1
    // a second time.
    lv_obj_del(b);
    EXPECT_EQ(lv_obj_get_child_cnt(root), 1u);
    lv_obj_del(root);

    std::vector<std::string> order;
    for (const auto& s : g_seen) {
        EXPECT_EQ(s.code, LV_EVENT_DELETE);
        order.push_back(static_cast<const char*>(s.user_data));
    }
    // Each parent comes before its children, and a whole branch is finished before the next
    // sibling: b, b1 from the first delete, then root, a, a1, a2 from the second.
    EXPECT_EQ(order, (std::vector<std::string>{"b", "b1", "root", "a", "a1", "a2"}));
    // The pointers are dangling by now, so the validity check must work from the address and not
    // read the object.
    for (lv_obj_t* o : all) EXPECT_FALSE(lv_obj_is_valid(o)) << names[o];
    EXPECT_EQ(lv_obj_get_child_cnt(scr), before);
    EXPECT_EQ(warnings(), 0u);
}

TEST_F(ObjTree, ParentIsToldAboutCreatedAndDeletedChildren) {
    lv_obj_t* p = lv_obj_create(scr);
    lv_obj_add_event_cb(p, record, LV_EVENT_CHILD_CHANGED, nullptr);
    lv_obj_t* c = lv_obj_create(p);
    lv_obj_del(c);
    ASSERT_EQ(g_seen.size(), 2u);
    // The parameter tells the two apart: the new child on creation, null on deletion.
    EXPECT_EQ(g_seen[0].param, c);
    EXPECT_EQ(g_seen[1].param, nullptr);
}

TEST_F(ObjTree, GetChildCountsFromEitherEnd) {
    lv_obj_t* p = lv_obj_create(scr);
    lv_obj_t* c[3] = {lv_obj_create(p), lv_obj_create(p), lv_obj_create(p)};
    // Negative ids count from the end, so -1 is the last and -3 the first of three. The ids 3 and
    // -4 lie one step outside on either side and give null.
    const struct {
        int32_t id;
        lv_obj_t* expected;
    } cases[] = {{0, c[0]}, {2, c[2]}, {-1, c[2]}, {-3, c[0]}, {3, nullptr}, {-4, nullptr}};
    for (const auto& tc : cases) EXPECT_EQ(lv_obj_get_child(p, tc.id), tc.expected) << tc.id;
    EXPECT_EQ(lv_obj_get_index(c[1]), 1u);
    // A screen has no parent to be counted in and answers with the largest uint32_t, so this
    // result must not be used as an index.
    EXPECT_EQ(lv_obj_get_index(scr), 0xFFFFFFFFu);
}

TEST_F(ObjTree, ReorderingChangesZOrder) {
    lv_obj_t* p = lv_obj_create(scr);
    lv_obj_t* a = lv_obj_create(p);
    lv_obj_t* b = lv_obj_create(p);
    lv_obj_t* c = lv_obj_create(p);
    // Reads the order afresh from the parent at each call. A later child is drawn above an earlier
    // one, so the back of the vector is the top.
    auto order = [&] {
        std::vector<lv_obj_t*> v;
        for (uint32_t i = 0; i < lv_obj_get_child_cnt(p); ++i) v.push_back(lv_obj_get_child(p, static_cast<int32_t>(i)));
        return v;
    };
    lv_obj_move_to_index(a, static_cast<int32_t>(lv_obj_get_child_cnt(p)) - 1);  // raise to the top
    EXPECT_EQ(order(), (std::vector<lv_obj_t*>{b, c, a}));
    EXPECT_EQ(lv_obj_get_index(a), 2u);
    // Same as moving to the last index: b, c, a becomes c, a, b.
    lv_obj_move_foreground(b);
    EXPECT_EQ(order(), (std::vector<lv_obj_t*>{c, a, b}));
    lv_obj_move_to_index(b, 0);
    EXPECT_EQ(order(), (std::vector<lv_obj_t*>{b, c, a}));
    // Of three children, -2 means index 1. With b taken out c, a remain, and b goes in between
    // them.
    lv_obj_move_to_index(b, -2);
    EXPECT_EQ(order(), (std::vector<lv_obj_t*>{c, b, a}));
    size_t w = warnings();
    // Valid indexes for three children are -3 to 2. Both calls lie one beyond, so they leave the
    // order alone and add one warning each.
    lv_obj_move_to_index(b, 3);
    lv_obj_move_to_index(b, -4);
    EXPECT_EQ(order(), (std::vector<lv_obj_t*>{c, b, a}));
    EXPECT_EQ(warnings(), w + 2);
}

TEST_F(ObjTree, SetParentKeepsPositionAndAppends) {
    lv_obj_t* pageA = lv_obj_create(scr);
    lv_obj_t* pageB = lv_obj_create(lv_layer_top());
    // A child that is already there makes appending visible: the moved object has to come last,
    // not merely be the only one.
    lv_obj_create(pageB);
    lv_obj_t* o = lv_obj_create(pageA);
    lv_obj_set_pos(o, 30, 40);
    lv_obj_set_parent(o, pageB);
    EXPECT_EQ(lv_obj_get_parent(o), pageB);
    EXPECT_EQ(lv_obj_get_child_cnt(pageA), 0u);
    EXPECT_EQ(lv_obj_get_child(pageB, -1), o);
    // The new parent is under the top layer, so the move changes the object's screen as well as
    // its parent.
    EXPECT_EQ(lv_obj_get_screen(o), lv_layer_top());
    EXPECT_EQ(lv_obj_get_x(o), 30);
    EXPECT_EQ(lv_obj_get_y(o), 40);
    lv_area_t pb, oa;
    lv_obj_get_coords(pageB, &pb);
    lv_obj_get_coords(o, &oa);
    // The position of 30 is kept relative to the parent's content area, so on the display the
    // object now starts at the new parent's left edge plus border, padding and 30.
    EXPECT_EQ(oa.x1, pb.x1 + lv_obj_get_style_border_width(pageB, 0) + lv_obj_get_style_pad_left(pageB, 0) + 30);
}

TEST_F(ObjTree, CleanDeletesChildrenAndKeepsTheObject) {
    lv_obj_t* p = lv_obj_create(scr);
    std::vector<lv_obj_t*> kids;
    // Three children with one grandchild each give six recorded deletes, which shows that the
    // clean goes down the whole branch.
    for (int i = 0; i < 3; ++i) {
        lv_obj_t* k = child(p, "k");
        kids.push_back(k);
        kids.push_back(child(k, "g"));
    }
    lv_obj_clean(p);
    EXPECT_TRUE(lv_obj_is_valid(p));
    EXPECT_EQ(lv_obj_get_child_cnt(p), 0u);
    EXPECT_EQ(g_seen.size(), 6u);
    // Checked before the next create, which could be given the address of a deleted child and make
    // it look alive.
    for (lv_obj_t* k : kids) EXPECT_FALSE(lv_obj_is_valid(k));
    lv_obj_t* again = lv_obj_create(p);
    EXPECT_EQ(lv_obj_get_child(p, 0), again);
}

TEST_F(ObjTree, ScreenOfANestedChildOfTheTopLayerIsTheTopLayer) {
    lv_obj_t* a = lv_obj_create(lv_layer_top());
    lv_obj_t* b = lv_obj_create(lv_obj_create(a));
    EXPECT_EQ(lv_obj_get_screen(b), lv_layer_top());
    EXPECT_EQ(lv_obj_get_disp(b), disp);
    // For a screen the search upwards ends at once, and it is its own screen.
    EXPECT_EQ(lv_obj_get_screen(scr), scr);
}

TEST_F(ObjTree, FlagsAndStates) {
    const uint32_t screenDefaults = LV_OBJ_FLAG_CLICKABLE | LV_OBJ_FLAG_CLICK_FOCUSABLE | LV_OBJ_FLAG_SCROLLABLE |
                                    LV_OBJ_FLAG_SCROLL_ELASTIC | LV_OBJ_FLAG_SCROLL_MOMENTUM |
                                    LV_OBJ_FLAG_SCROLL_WITH_ARROW | LV_OBJ_FLAG_SCROLL_ON_FOCUS |
                                    LV_OBJ_FLAG_SNAPPABLE;
    // What a child has on top of a screen. Scroll chaining and gesture bubbling hand something on
    // to the parent, which a screen lacks.
    const uint32_t childDefaults = screenDefaults | LV_OBJ_FLAG_PRESS_LOCK | LV_OBJ_FLAG_SCROLL_CHAIN_HOR |
                                   LV_OBJ_FLAG_SCROLL_CHAIN_VER | LV_OBJ_FLAG_GESTURE_BUBBLE;
    lv_obj_t* o = lv_obj_create(scr);
    // A null parent creates a screen, not a child.
    lv_obj_t* s = lv_obj_create(nullptr);
    const struct {
        const char* what;
        lv_obj_t* obj;
        uint32_t set;
    } defaults[] = {{"plain object", o, childDefaults}, {"screen", s, screenDefaults}};
    for (const auto& d : defaults) {
        // Each bit is asked for by itself, so a flag that is set without being expected fails as
        // well as a missing one.
        for (int bit = 0; bit < 20; ++bit) {
            uint32_t f = 1u << bit;
            EXPECT_EQ(lv_obj_has_flag(d.obj, f), (d.set & f) != 0) << d.what << " bit " << bit;
        }
        EXPECT_EQ(lv_obj_get_state(d.obj), LV_STATE_DEFAULT) << d.what;
    }

    lv_obj_add_flag(o, LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_CHECKABLE);
    EXPECT_TRUE(lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_CHECKABLE));
    lv_obj_clear_flag(o, LV_OBJ_FLAG_CHECKABLE | LV_OBJ_FLAG_CLICKABLE);
    EXPECT_TRUE(lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN));
    EXPECT_FALSE(lv_obj_has_flag(o, LV_OBJ_FLAG_CHECKABLE));
    EXPECT_FALSE(lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_CLICKABLE));  // all bits must be set

    // States change silently: no VALUE_CHANGED or any other event.
    lv_obj_add_event_cb(o, record, LV_EVENT_ALL, nullptr);
    // The callback was attached after the flag changes, so g_seen can hold only what the state
    // calls send. Clearing one state below must leave the other in place.
    lv_obj_add_state(o, LV_STATE_CHECKED | LV_STATE_DISABLED);
    EXPECT_EQ(lv_obj_get_state(o), LV_STATE_CHECKED | LV_STATE_DISABLED);
    EXPECT_TRUE(lv_obj_has_state(o, LV_STATE_DISABLED));
    lv_obj_clear_state(o, LV_STATE_CHECKED);
    EXPECT_FALSE(lv_obj_has_state(o, LV_STATE_CHECKED));
    EXPECT_EQ(lv_obj_get_state(o), LV_STATE_DISABLED);
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(ObjTree, UserDataAndClass) {
    lv_obj_t* o = lv_obj_create(scr);
    // Only the address is stored and compared.
    int marker = 0;
    EXPECT_EQ(lv_obj_get_user_data(o), nullptr);
    lv_obj_set_user_data(o, &marker);
    EXPECT_EQ(lv_obj_get_user_data(o), &marker);
    EXPECT_EQ(lv_obj_get_class(o), &lv_obj_class);
    // The type check wants exactly this class, while the class check would accept a derived one
    // too.
    EXPECT_TRUE(lv_obj_check_type(o, &lv_obj_class));
    EXPECT_TRUE(lv_obj_has_class(o, &lv_obj_class));
}

TEST_F(ObjTree, Visibility) {
    lv_obj_t* p = lv_obj_create(scr);
    lv_obj_set_pos(p, 0, 0);
    lv_obj_set_size(p, 100, 100);
    lv_obj_t* inside = lv_obj_create(p);
    lv_obj_set_size(inside, 20, 20);
    lv_obj_t* clipped = lv_obj_create(p);
    // Starts at 200 in a parent 100 wide, so no part of it falls inside.
    lv_obj_set_pos(clipped, 200, 0);
    lv_obj_set_size(clipped, 20, 20);
    lv_obj_t* hiddenParent = lv_obj_create(scr);
    lv_obj_add_flag(hiddenParent, LV_OBJ_FLAG_HIDDEN);
    lv_obj_t* underHidden = lv_obj_create(hiddenParent);
    lv_obj_t* overflowParent = lv_obj_create(scr);
    lv_obj_set_size(overflowParent, 50, 50);
    // The flag sits on the parent, as it is the parent that clips. The child starts at 60, beyond
    // the width of 50, and would count as invisible without it.
    lv_obj_add_flag(overflowParent, LV_OBJ_FLAG_OVERFLOW_VISIBLE);
    lv_obj_t* spilling = lv_obj_create(overflowParent);
    lv_obj_set_pos(spilling, 60, 0);
    lv_obj_set_size(spilling, 20, 20);
    // The inner create makes a screen that is not loaded, so its child is hidden though nothing in
    // its own chain is.
    lv_obj_t* otherScreen = lv_obj_create(lv_obj_create(nullptr));

    const struct {
        const char* what;
        lv_obj_t* obj;
        bool visible;
    } cases[] = {{"inside its parent", inside, true},   {"outside its parent", clipped, false},
                 {"hidden parent", underHidden, false}, {"parent lets overflow show", spilling, true},
                 {"inactive screen", otherScreen, false}, {"the active screen", scr, true}};
    for (const auto& tc : cases) EXPECT_EQ(lv_obj_is_visible(tc.obj), tc.visible) << tc.what;
}

}  // namespace
