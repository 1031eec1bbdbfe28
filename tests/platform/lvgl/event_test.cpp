#include "platform/lvgl/LvFixture.h"

#include <cstddef>
#include <cstring>

#include "lv_internal.h"

using namespace zel::lvtest;

namespace {

class Events : public LvTest {
protected:
    void SetUp() override {
        LvTest::SetUp();
        g_seen.clear();
        obj = lv_obj_create(scr);
    }
    lv_obj_t* obj = nullptr;
};

std::vector<std::string> g_calls;
void cbAll(lv_event_t*) { g_calls.push_back("all"); }
void cbClicked(lv_event_t*) { g_calls.push_back("clicked"); }
void cbNamed(lv_event_t* e) { g_calls.push_back(static_cast<const char*>(lv_event_get_user_data(e))); }

TEST_F(Events, CallbacksRunInRegistrationOrderFilteredByCode) {
    g_calls.clear();
    lv_obj_add_event_cb(obj, cbAll, LV_EVENT_ALL, nullptr);
    lv_obj_add_event_cb(obj, cbClicked, LV_EVENT_CLICKED, nullptr);
    EXPECT_EQ(lv_event_send(obj, LV_EVENT_CLICKED, nullptr), LV_RES_OK);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"all", "clicked"}));
    g_calls.clear();
    // REFRESH: a code no class reacts to (a press would also restyle the object).
    lv_event_send(obj, LV_EVENT_REFRESH, nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"all"}));
}

TEST_F(Events, OneCallbackRegisteredTwiceGetsEachUserData) {
    g_calls.clear();
    lv_obj_add_event_cb(obj, cbNamed, LV_EVENT_CLICKED, const_cast<char*>("first"));
    lv_obj_add_event_cb(obj, cbNamed, LV_EVENT_ALL, const_cast<char*>("second"));
    lv_event_send(obj, LV_EVENT_CLICKED, nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first", "second"}));
    // Removal takes the earliest registration first.
    EXPECT_TRUE(lv_obj_remove_event_cb(obj, cbNamed));
    g_calls.clear();
    lv_event_send(obj, LV_EVENT_CLICKED, nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"second"}));
}

TEST_F(Events, EachRemovalTakesOneRegistration) {
    const lv_event_code_t codes[] = {LV_EVENT_PRESSED, LV_EVENT_CANCEL,  LV_EVENT_VALUE_CHANGED,
                                     LV_EVENT_DEFOCUSED, LV_EVENT_LEAVE, LV_EVENT_CLICKED};
    for (auto c : codes) lv_obj_add_event_cb(obj, record, c, nullptr);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(lv_obj_remove_event_cb(obj, record)) << i;
    EXPECT_FALSE(lv_obj_remove_event_cb(obj, record));
    for (auto c : codes) lv_event_send(obj, c, nullptr);
    EXPECT_TRUE(g_seen.empty());
}

// Deleting from inside a callback ends the dispatch without touching the
// deleted object again.
lv_obj_t* g_victim = nullptr;
void cbDeleteVictim(lv_event_t*) { lv_obj_del(g_victim); }

TEST_F(Events, DeletingTheTargetOrItsParentEndsTheDispatch) {
    const struct {
        const char* what;
        bool deleteParent;
    } cases[] = {{"target", false}, {"parent", true}};
    for (const auto& tc : cases) {
        g_seen.clear();
        lv_obj_t* parent = lv_obj_create(scr);
        lv_obj_t* target = lv_obj_create(parent);
        g_victim = tc.deleteParent ? parent : target;
        lv_obj_add_event_cb(target, cbDeleteVictim, LV_EVENT_CLICKED, nullptr);
        lv_obj_add_event_cb(target, record, LV_EVENT_CLICKED, nullptr);
        EXPECT_EQ(lv_event_send(target, LV_EVENT_CLICKED, nullptr), LV_RES_INV) << tc.what;
        EXPECT_TRUE(g_seen.empty()) << tc.what;
        EXPECT_FALSE(lv_obj_is_valid(target)) << tc.what;
        EXPECT_EQ(lv_obj_is_valid(parent), !tc.deleteParent) << tc.what;
    }
}

void cbRemoveRecord(lv_event_t* e) { lv_obj_remove_event_cb(lv_event_get_current_target(e), record); }
void cbAddRecord(lv_event_t* e) { lv_obj_add_event_cb(lv_event_get_current_target(e), record, LV_EVENT_ALL, nullptr); }

TEST_F(Events, ChangesToTheListDuringADispatch) {
    // A callback removed by an earlier one is not called, now or later.
    lv_obj_add_event_cb(obj, cbRemoveRecord, LV_EVENT_CLICKED, nullptr);
    lv_obj_add_event_cb(obj, record, LV_EVENT_ALL, nullptr);
    lv_event_send(obj, LV_EVENT_CLICKED, nullptr);
    EXPECT_TRUE(g_seen.empty());
    lv_event_send(obj, LV_EVENT_PRESSED, nullptr);
    EXPECT_TRUE(g_seen.empty());

    // A callback added during a dispatch waits for the next event.
    lv_obj_t* other = lv_obj_create(scr);
    lv_obj_add_event_cb(other, cbAddRecord, LV_EVENT_CLICKED, nullptr);
    lv_event_send(other, LV_EVENT_CLICKED, nullptr);
    EXPECT_TRUE(g_seen.empty());
    lv_event_send(other, LV_EVENT_REFRESH, nullptr);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].code, LV_EVENT_REFRESH);
}

void cbBumpParam(lv_event_t* e) { ++*static_cast<int*>(lv_event_get_param(e)); }

TEST_F(Events, ParamArrivesSynchronouslyWithoutAnInputDevice) {
    int value = 41;
    lv_obj_add_event_cb(obj, cbBumpParam, LV_EVENT_VALUE_CHANGED, nullptr);
    lv_event_send(obj, static_cast<lv_event_code_t>(28), &value);
    EXPECT_EQ(value, 42);
}

void cbStopBubbling(lv_event_t* e) { lv_event_stop_bubbling(e); }

TEST_F(Events, BubblingReachesTheParentOnlyWhenAllowed) {
    lv_obj_t* parent = lv_obj_create(scr);
    lv_obj_t* mid = lv_obj_create(parent);
    lv_obj_t* leaf = lv_obj_create(mid);
    lv_obj_add_event_cb(parent, record, LV_EVENT_ALL, nullptr);
    lv_obj_add_event_cb(mid, record, LV_EVENT_ALL, nullptr);

    lv_event_send(leaf, LV_EVENT_CLICKED, nullptr);
    EXPECT_TRUE(g_seen.empty());

    lv_obj_add_flag(leaf, LV_OBJ_FLAG_EVENT_BUBBLE);
    lv_obj_add_flag(mid, LV_OBJ_FLAG_EVENT_BUBBLE);
    lv_event_send(leaf, LV_EVENT_CLICKED, nullptr);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].target, leaf);
    EXPECT_EQ(g_seen[0].current, mid);
    EXPECT_EQ(g_seen[1].target, leaf);
    EXPECT_EQ(g_seen[1].current, parent);

    // Size queries concern one object only.
    g_seen.clear();
    lv_point_t p{0, 0};
    lv_event_send(leaf, LV_EVENT_GET_SELF_SIZE, &p);
    EXPECT_TRUE(g_seen.empty());

    lv_obj_add_event_cb(leaf, cbStopBubbling, LV_EVENT_CLICKED, nullptr);
    lv_event_send(leaf, LV_EVENT_CLICKED, nullptr);
    EXPECT_TRUE(g_seen.empty());
}

// Which codes travel to the parent of an object that bubbles: what happens
// to the object (input, value, key, focus) does; notifications about the
// object itself (deletion, children, size, style) and drawing stay on it.
TEST_F(Events, BubblingTableOfCodes) {
    struct Case {
        lv_event_code_t code;
        bool bubbles;
    };
    // Codes the base class does not act on, so each send is the only event.
    const Case cases[] = {
        {LV_EVENT_CLICKED, true},        {LV_EVENT_VALUE_CHANGED, true},  {LV_EVENT_KEY, true},
        {LV_EVENT_LONG_PRESSED, true},   {LV_EVENT_READY, true},          {LV_EVENT_CANCEL, true},
        {LV_EVENT_DELETE, false},        {LV_EVENT_CHILD_CHANGED, false}, {LV_EVENT_SIZE_CHANGED, false},
        {LV_EVENT_STYLE_CHANGED, false}, {LV_EVENT_GET_SELF_SIZE, false}, {LV_EVENT_DRAW_MAIN, false},
        {LV_EVENT_HIT_TEST, false},      {LV_EVENT_COVER_CHECK, false},
    };
    lv_obj_t* parent = lv_obj_create(scr);
    lv_obj_t* child = lv_obj_create(parent);
    lv_obj_add_flag(child, LV_OBJ_FLAG_EVENT_BUBBLE);
    lv_obj_add_event_cb(parent, record, LV_EVENT_ALL, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        g_seen.clear();
        lv_point_t p{0, 0};
        lv_event_send(child, c.code, c.code == LV_EVENT_GET_SELF_SIZE ? &p : nullptr);
        ASSERT_EQ(g_seen.size(), c.bubbles ? 1u : 0u);
        if (c.bubbles) {
            EXPECT_EQ(g_seen[0].target, child);
        }
    }

    // Real notifications under a bubbling child (a grandchild deleted, the
    // child resized and restyled): the parent hears of them only through
    // notifications addressed to itself, never the child's own.
    lv_obj_t* grandchild = lv_obj_create(child);
    g_seen.clear();
    lv_obj_del(grandchild);
    lv_obj_set_size(child, 33, 44);
    lv_obj_set_style_bg_opa(child, static_cast<lv_opa_t>(128), 0);
    for (const Seen& s : g_seen) EXPECT_EQ(s.target, parent) << static_cast<int>(s.code);
}

// While an event bubbles, every callback sees its own registration's user
// data, and the class handlers none.
TEST_F(Events, BubblingCallbacksEachGetTheirOwnUserData) {
    g_calls.clear();
    lv_obj_t* parent = lv_obj_create(scr);
    lv_obj_t* child = lv_obj_create(parent);
    lv_obj_add_flag(child, LV_OBJ_FLAG_EVENT_BUBBLE);
    lv_obj_add_event_cb(child, cbNamed, LV_EVENT_CLICKED, const_cast<char*>("child"));
    lv_obj_add_event_cb(parent, cbNamed, LV_EVENT_CLICKED, const_cast<char*>("parent-1"));
    lv_obj_add_event_cb(parent, cbNamed, LV_EVENT_ALL, const_cast<char*>("parent-2"));
    lv_event_send(child, LV_EVENT_CLICKED, nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"child", "parent-1", "parent-2"}));
}

void classHandler(const lv_obj_class_t*, lv_event_t* e) {
    if (lv_event_get_code(e) == LV_EVENT_CLICKED) g_calls.push_back("class");
}
const lv_obj_class_t kTestClass = {&lv_obj_class, nullptr, nullptr, classHandler, 0, 0,
                                   ZEL_LV_CLASS_ATTR_INHERIT, ZEL_LV_CLASS_ATTR_INHERIT, "test", nullptr};

TEST_F(Events, ClassHandlerRunsBeforeUserCallbacks) {
    g_calls.clear();
    lv_obj_t* o = zel::lv::objCreate(&kTestClass, scr);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(lv_obj_has_class(o, &lv_obj_class));
    EXPECT_FALSE(lv_obj_check_type(o, &lv_obj_class));
    lv_obj_add_event_cb(o, cbClicked, LV_EVENT_CLICKED, nullptr);
    lv_event_send(o, LV_EVENT_CLICKED, nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"class", "clicked"}));
}

TEST_F(Events, RecordLayoutIsWhatTheWidgetLayerReads) {
    EXPECT_EQ(offsetof(lv_event_t, target), 0u);
    EXPECT_EQ(offsetof(lv_event_t, current_target), sizeof(void*));
    EXPECT_EQ(offsetof(lv_event_t, code), 2 * sizeof(void*));
    EXPECT_LT(offsetof(lv_event_t, code), offsetof(lv_event_t, user_data));
    EXPECT_EQ(offsetof(lv_event_t, param), offsetof(lv_event_t, user_data) + sizeof(void*));
    const size_t flagsAt = offsetof(lv_event_t, param) + sizeof(void*);
    const struct {
        void (*set)(lv_event_t&);
        uint8_t bit;
    } bits[] = {{[](lv_event_t& e) { e.deleted = 1; }, 1},
                {[](lv_event_t& e) { e.stop_processing = 1; }, 2},
                {[](lv_event_t& e) { e.stop_bubbling = 1; }, 4}};
    for (const auto& b : bits) {
        lv_event_t e;
        std::memset(&e, 0, sizeof e);
        b.set(e);
        uint8_t byte;
        std::memcpy(&byte, reinterpret_cast<const unsigned char*>(&e) + flagsAt, 1);
        EXPECT_EQ(byte, b.bit);
    }
}

}  // namespace
