// Input devices: keypad, encoder and button processing, enabling, deletion
// and registration.
#include "LvTestKit.h"
#include "lv_internal.h"

#include <cstring>
#include <functional>

using namespace zel::lvkit;

namespace {

using Codes = std::vector<lv_event_code_t>;

// Derives from lv_obj_class and supplies no callbacks. The attribute set to TRUE is what the ENTER
// test relies on: on such an object the encoder's button opens editing, where a plain object gets
// a click.
const lv_obj_class_t kEditableClass = {&lv_obj_class, nullptr, nullptr, nullptr, 0, 0,
                                       ZEL_LV_CLASS_ATTR_TRUE, ZEL_LV_CLASS_ATTR_INHERIT, "editable_test", nullptr};

// An encoder fed by the test: one reading per call.
struct TestEncoder {
    // The driver keeps this in user_data and is registered by address, so a TestEncoder must stay
    // where it was built for as long as the device is being read.
    explicit TestEncoder(Harness& h, lv_group_t* g) : h(h) {
        lv_indev_drv_init(&drv);
        drv.type = LV_INDEV_TYPE_ENCODER;
        drv.user_data = this;
        drv.read_cb = [](lv_indev_drv_t* d, lv_indev_data_t* data) {
            auto* self = static_cast<TestEncoder*>(d->user_data);
            data->enc_diff = self->diff;
            data->key = LV_KEY_ENTER;
            data->state = self->pressed ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
            // A turn is used up by the reading that reports it, so later readings do not repeat
            // it. The button is a level instead: it stays pressed until release() changes it.
            self->diff = 0;
        };
        indev = lv_indev_drv_register(&drv);
        lv_indev_set_group(indev, g);
    }
    void turn(int16_t d) {
        diff = d;
        h.advance(kReadPeriod);
    }
    void press() {
        pressed = true;
        h.advance(kReadPeriod);
    }
    void release() {
        pressed = false;
        h.advance(kReadPeriod);
    }
    // Takes two read periods, because press and release have to be seen by separate readings to
    // form a click.
    void click() {
        press();
        release();
    }
    Harness& h;
    lv_indev_drv_t drv{};
    lv_indev_t* indev = nullptr;
    int16_t diff = 0;
    bool pressed = false;
};

// Gives the tests three 100 by 40 boxes with left edges at 10, 120 and 230, all in group g. The
// first one added holds the focus, which is why some tests act on objs[0] without focusing it.
class Devices : public LvKitTest {
protected:
    void SetUp() override {
        LvKitTest::SetUp();
        g = lv_group_create();
        for (int k = 0; k < 3; ++k) {
            objs.push_back(box(nullptr, 10 + 110 * k, 10, 100, 40));
            lv_group_add_obj(g, objs.back());
        }
    }
    lv_group_t* g = nullptr;
    std::vector<lv_obj_t*> objs;
};

std::vector<uint32_t> g_keys;
// Belongs on LV_EVENT_KEY only, where the parameter points to a uint32_t key; with other codes the
// parameter is something else. The list outlives a test, so clear it before counting.
void recordKey(lv_event_t* e) { g_keys.push_back(*static_cast<uint32_t*>(lv_event_get_param(e))); }

TEST_F(Devices, KeypadKeysTable) {
    // Each row starts with the focus on objs[0] and records that object alone. That is why NEXT
    // lists just DEFOCUSED: the matching FOCUSED goes to objs[1]. PREV from index 0 wraps round to
    // 2.
    struct Case {
        uint32_t key;
        bool disabled;
        int focusAfter;
        Codes codes;  // on the object focused before
        std::vector<uint32_t> keys;
    } cases[] = {
        {LV_KEY_NEXT, false, 1, {LV_EVENT_DEFOCUSED}, {}},
        {LV_KEY_PREV, false, 2, {LV_EVENT_DEFOCUSED}, {}},
        {LV_KEY_ENTER, false, 0,
         {LV_EVENT_KEY, LV_EVENT_PRESSED, LV_EVENT_RELEASED, LV_EVENT_SHORT_CLICKED, LV_EVENT_CLICKED}, {LV_KEY_ENTER}},
        {LV_KEY_ESC, false, 0, {LV_EVENT_KEY, LV_EVENT_CANCEL}, {LV_KEY_ESC}},
        {'a', false, 0, {LV_EVENT_KEY}, {'a'}},
        {LV_KEY_ENTER, true, 0, {}, {}},
        {LV_KEY_ESC, true, 0, {}, {}},
        {'a', true, 0, {}, {}},
        {LV_KEY_NEXT, true, 1, {LV_EVENT_DEFOCUSED}, {}},  // moving away from a disabled object works
    };
    FakeKeypad& kp = keypad(g);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << (c.disabled ? " disabled" : ""));
        // State and focus are put right before the recorder is attached. Done later, the events
        // from refocusing objs[0] after a NEXT or PREV row would be counted as results of the key.
        lv_obj_clear_state(objs[0], LV_STATE_DISABLED);
        lv_group_focus_obj(objs[0]);
        if (c.disabled) lv_obj_add_state(objs[0], LV_STATE_DISABLED);
        Recorder rec;
        rec.attach(objs[0]);
        g_keys.clear();
        lv_obj_add_event_cb(objs[0], recordKey, LV_EVENT_KEY, nullptr);
        kp.key(c.key);
        // Removed in every round, or the callbacks would pile up and the next row would log its
        // key twice.
        lv_obj_remove_event_cb(objs[0], recordKey);
        EXPECT_EQ(rec.codes(), c.codes);
        EXPECT_EQ(g_keys, c.keys);
        EXPECT_EQ(lv_group_get_focused(g), objs[static_cast<size_t>(c.focusAfter)]);
        // KEY carries a pointer to the key itself; the other codes in the table carry the device
        // that caused them.
        for (const Event& e : rec.events()) {
            if (e.code != LV_EVENT_KEY) {
                EXPECT_EQ(e.param, kp.indev()) << e;
            }
        }
    }
}

TEST_F(Devices, FocusThroughKeypadSetsFocusKey) {
    FakeKeypad& kp = keypad(g);
    kp.key(LV_KEY_NEXT);
    EXPECT_TRUE(lv_obj_has_state(objs[1], LV_STATE_FOCUSED | LV_STATE_FOCUS_KEY));
    EXPECT_FALSE(lv_obj_has_state(objs[0], LV_STATE_FOCUS_KEY));
    lv_group_focus_obj(objs[2]);  // by code: no FOCUS_KEY
    EXPECT_TRUE(lv_obj_has_state(objs[2], LV_STATE_FOCUSED));
    EXPECT_FALSE(lv_obj_has_state(objs[2], LV_STATE_FOCUS_KEY));
}

// The same turn has two meanings. While navigating, each step moves the focus by one object; while
// editing, each step becomes a LEFT or RIGHT key for the focused object and the focus stays.
TEST_F(Devices, EncoderTurnsNavigateOrSendKeys) {
    TestEncoder enc(kit(), g);
    enc.turn(1);
    EXPECT_EQ(lv_group_get_focused(g), objs[1]);
    EXPECT_TRUE(lv_obj_has_state(objs[1], LV_STATE_FOCUS_KEY));
    enc.turn(-2);
    EXPECT_EQ(lv_group_get_focused(g), objs[2]);  // 1 -> 0 -> wraps to 2
    lv_group_set_editing(g, true);
    g_keys.clear();
    lv_obj_add_event_cb(objs[2], recordKey, LV_EVENT_KEY, nullptr);
    // One step right and two steps left make three keys, RIGHT, LEFT, LEFT: a turn of -2 is sent
    // as two keys, not as one. The later turn on the disabled object must leave the count at
    // three.
    enc.turn(1);
    enc.turn(-2);
    EXPECT_EQ(g_keys, (std::vector<uint32_t>{LV_KEY_RIGHT, LV_KEY_LEFT, LV_KEY_LEFT}));
    EXPECT_EQ(lv_group_get_focused(g), objs[2]);
    lv_obj_add_state(objs[2], LV_STATE_DISABLED);
    enc.turn(1);
    EXPECT_EQ(g_keys.size(), 3u);
}

// One encoder goes through navigating, editing, leaving by a long press and a disabled object.
// Each step starts from the mode the step before left behind, so their order matters.
TEST_F(Devices, EncoderEnterOnPlainAndEditableObjects) {
    lv_obj_t* ed = zel::lv::objCreate(&kEditableClass, lv_scr_act());
    lv_group_add_obj(g, ed);
    TestEncoder enc(kit(), g);
    Recorder rec;
    rec.attach(objs[0]);
    rec.attach(ed);

    enc.click();  // plain object: the click sequence
    EXPECT_EQ(rec.codesOf(objs[0]),
              (Codes{LV_EVENT_PRESSED, LV_EVENT_RELEASED, LV_EVENT_SHORT_CLICKED, LV_EVENT_CLICKED}));
    EXPECT_FALSE(lv_group_get_editing(g));

    lv_group_focus_obj(ed);
    // Cleared after the focus call, so the FOCUSED expected below comes from the switch to editing
    // and not from focusing the object.
    rec.clear();
    enc.click();  // editable, navigating: switches to editing, no click
    EXPECT_TRUE(lv_group_get_editing(g));
    EXPECT_EQ(rec.codesOf(ed), (Codes{LV_EVENT_FOCUSED}));
    EXPECT_TRUE(lv_obj_has_state(ed, LV_STATE_EDITED));

    rec.clear();
    g_keys.clear();
    lv_obj_add_event_cb(ed, recordKey, LV_EVENT_KEY, nullptr);
    enc.click();  // editing: the click sequence, then ENTER as a key
    EXPECT_EQ(rec.codesOf(ed), (Codes{LV_EVENT_PRESSED, LV_EVENT_RELEASED, LV_EVENT_SHORT_CLICKED,
                                      LV_EVENT_CLICKED, LV_EVENT_KEY}));
    EXPECT_EQ(g_keys, (std::vector<uint32_t>{LV_KEY_ENTER}));
    EXPECT_TRUE(lv_group_get_editing(g));

    rec.clear();
    enc.press();
    // press() has already delivered the pressed reading; 450 more passes the default long press
    // time of 400. The release that follows must not count as a click.
    advance(450);  // a long press leaves editing
    enc.release();
    EXPECT_FALSE(lv_group_get_editing(g));
    EXPECT_FALSE(lv_obj_has_state(ed, LV_STATE_EDITED | LV_STATE_PRESSED));
    EXPECT_EQ(rec.count(LV_EVENT_CLICKED), 0u);

    lv_obj_add_state(objs[0], LV_STATE_DISABLED);
    lv_group_focus_obj(objs[0]);
    rec.clear();
    enc.click();  // disabled: nothing
    EXPECT_TRUE(rec.codesOf(objs[0]).empty());
}

TEST_F(Devices, ButtonIdClicksTheObjectAtItsPoint) {
    lv_indev_drv_t drv;
    lv_indev_drv_init(&drv);
    // Static, because a lambda without captures is needed for read_cb and it can still reach a
    // static local. A value of -1 means that no button is down.
    static int s_id = -1;
    drv.type = LV_INDEV_TYPE_BUTTON;
    drv.read_cb = [](lv_indev_drv_t*, lv_indev_data_t* data) {
        if (s_id >= 0) {
            data->btn_id = static_cast<uint32_t>(s_id);
            data->state = LV_INDEV_STATE_PRESSED;
            // Each id gives exactly one pressed reading. The next call writes nothing, and that
            // reading counts as released, which completes the click.
            s_id = -1;
        }
    };
    lv_indev_t* btn = lv_indev_drv_register(&drv);
    Recorder rec;
    for (lv_obj_t* o : objs) rec.attach(o);
    s_id = 0;
    advance(kReadPeriod);  // no points yet: a warning, nothing pressed
    EXPECT_GE(kit().warnings(), 1u);
    advance(kReadPeriod);
    EXPECT_TRUE(rec.events().empty());

    std::vector<lv_point_t> pts;
    for (lv_obj_t* o : objs) {
        lv_area_t a;
        lv_obj_get_coords(o, &a);
        // The centre of each box, in the order of objs, so that button id k presses objs[k]. Edges
        // at 120 and 219 give 339 / 2 = 169.
        pts.push_back({(a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2});
    }
    lv_indev_set_button_points(btn, pts.data());
    s_id = 1;
    // The first period reads the press and the second the release, so PRESSING is expected once.
    advance(2 * kReadPeriod);
    EXPECT_EQ(rec.codesOf(objs[1]), (Codes{LV_EVENT_PRESSED, LV_EVENT_FOCUSED, LV_EVENT_PRESSING, LV_EVENT_RELEASED,
                                           LV_EVENT_SHORT_CLICKED, LV_EVENT_CLICKED}));
    EXPECT_LE(rec.count(LV_EVENT_DEFOCUSED), 1u);
    // The press may take the focus from another box, which adds one DEFOCUSED. Comparing the total
    // with 6 plus that count shows that no box got any further event.
    EXPECT_EQ(rec.events().size(), 6u + rec.count(LV_EVENT_DEFOCUSED));
    lv_point_t p;
    lv_indev_get_point(btn, &p);
    EXPECT_EQ(p.x, pts[1].x);
    EXPECT_EQ(p.y, pts[1].y);
}

// Counts how often its device is read and, while again is above zero, asks for another reading in
// the same pass. Like the encoder it is registered by address and must not move.
struct CountingReader {
    static void read(lv_indev_drv_t* d, lv_indev_data_t* data) {
        auto* self = static_cast<CountingReader*>(d->user_data);
        ++self->reads;
        // Decided before the decrement: with again at 3 the answers are true, true, true, false,
        // so one pass makes four calls and leaves again at 0.
        data->continue_reading = self->again > 0;
        if (self->again > 0) --self->again;
    }
    lv_indev_drv_t drv{};
    lv_indev_t* indev = nullptr;
    int reads = 0;
    int again = 0;
    explicit CountingReader(lv_indev_type_t t) {
        lv_indev_drv_init(&drv);
        drv.type = t;
        drv.read_cb = read;
        drv.user_data = this;
        indev = lv_indev_drv_register(&drv);
    }
};

// The counts build on each other. Device a is read once, stays at 1 while disabled, then takes
// four readings in one pass to reach 5. Device b goes 1, 4, stays at 4 while all are off, then 5.
TEST_F(Devices, EnableDisableAndContinueReading) {
    CountingReader a(LV_INDEV_TYPE_KEYPAD), b(LV_INDEV_TYPE_POINTER);
    advance(kReadPeriod);
    EXPECT_EQ(a.reads, 1);
    EXPECT_EQ(b.reads, 1);
    lv_indev_enable(a.indev, false);
    advance(3 * kReadPeriod);
    EXPECT_EQ(a.reads, 1);
    EXPECT_EQ(b.reads, 4);
    // A null device means all devices, here and in the call that enables them again.
    lv_indev_enable(nullptr, false);
    advance(3 * kReadPeriod);
    EXPECT_EQ(b.reads, 4);
    lv_indev_enable(nullptr, true);
    a.again = 3;  // four readings in one pass
    advance(kReadPeriod);
    EXPECT_EQ(a.reads, 5);
    EXPECT_EQ(b.reads, 5);
    // A reader that never stops asking is cut off with a warning.
    kit().clearLog();
    // Far more requests than one pass may serve, so the pass has to end through the limit and not
    // because the reader stops asking.
    a.again = 1 << 30;
    advance(kReadPeriod);
    EXPECT_EQ(kit().warnings(), 1u);
    EXPECT_LT(a.reads, 5 + 100000);
}

TEST_F(Devices, DeletingEveryDeviceOfOneTypeWhileWalking) {
    CountingReader k1(LV_INDEV_TYPE_KEYPAD), p1(LV_INDEV_TYPE_POINTER), k2(LV_INDEV_TYPE_KEYPAD),
        k3(LV_INDEV_TYPE_KEYPAD);
    // Restart from the first device after each deletion.
    for (lv_indev_t* i = lv_indev_get_next(nullptr); i != nullptr;) {
        if (lv_indev_get_type(i) == LV_INDEV_TYPE_KEYPAD) {
            lv_indev_delete(i);
            // The deleted device can no longer lead to its successor, so the walk begins again.
            // Pointer devices are stepped over each time, and the loop ends once no keypad is
            // left.
            i = lv_indev_get_next(nullptr);
        } else {
            i = lv_indev_get_next(i);
        }
    }
    EXPECT_EQ(lv_indev_get_next(nullptr), p1.indev);
    EXPECT_EQ(lv_indev_get_next(p1.indev), nullptr);
    advance(kReadPeriod);
    EXPECT_EQ(k1.reads + k2.reads + k3.reads, 0);
    EXPECT_EQ(p1.reads, 1);
}

// Takes the device being processed at that moment, so it belongs on events that input causes.
void deleteActiveDevice(lv_event_t*) { lv_indev_delete(lv_indev_get_act()); }

// The device vanishes between PRESSED and the events that would normally follow it. The recorder,
// attached after the deleting callback, must still get PRESSED, and then processing has to stop.
TEST_F(Devices, DeviceDeletedByItsOwnEvent) {
    lv_obj_add_event_cb(objs[0], deleteActiveDevice, LV_EVENT_PRESSED, nullptr);
    Recorder rec;
    rec.attach(objs[0]);
    lv_indev_t* p = pointer().indev();
    pointer().press(20, 20);
    EXPECT_EQ(lv_indev_get_next(nullptr), nullptr);
    EXPECT_EQ(rec.codes(), (Codes{LV_EVENT_PRESSED}));
    kit().clearLog();
    lv_indev_enable(p, false);  // gone: refused with a warning
    EXPECT_EQ(kit().warnings(), 1u);
}

TEST_F(Devices, RegistrationAndQueriesWithBadArguments) {
    auto noop = [](lv_indev_drv_t*, lv_indev_data_t*) {};
    struct Case {
        const char* name;
        std::function<void(lv_indev_drv_t&)> spoil;
    } cases[] = {
        {"type none", [](lv_indev_drv_t& d) { d.type = LV_INDEV_TYPE_NONE; }},
        {"type out of range",
         [](lv_indev_drv_t& d) {
             // Copying the bytes avoids converting 9 to the enumeration. It needs a type field at
             // least as wide as the four bytes copied.
             const uint32_t nine = 9;  // as a C caller could store it
             std::memcpy(&d.type, &nine, sizeof nine);
         }},
        {"no read callback", [](lv_indev_drv_t& d) { d.read_cb = nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lv_indev_drv_t drv;
        lv_indev_drv_init(&drv);
        drv.type = LV_INDEV_TYPE_POINTER;
        drv.read_cb = noop;
        // Runs last on an otherwise valid driver, so the single warning can only come from the one
        // field the row breaks.
        c.spoil(drv);
        kit().clearLog();
        EXPECT_EQ(lv_indev_drv_register(&drv), nullptr);
        EXPECT_EQ(kit().warnings(), 1u);
    }
    kit().clearLog();
    EXPECT_EQ(lv_indev_drv_register(nullptr), nullptr);
    lv_indev_delete(nullptr);
    lv_indev_set_group(nullptr, g);
    EXPECT_EQ(kit().warnings(), 3u);

    lv_indev_drv_t defaults;
    lv_indev_drv_init(&defaults);
    EXPECT_EQ(defaults.long_press_time, 400);
    EXPECT_EQ(defaults.long_press_repeat_time, 100);
    EXPECT_EQ(defaults.scroll_limit, 10);

    // Keypads and encoders have no point.
    FakeKeypad& kp = keypad(g);
    // Starts at 0, 0 so that reading -1 proves the call wrote to the point.
    lv_point_t p{0, 0};
    lv_indev_get_point(kp.indev(), &p);
    EXPECT_EQ(p.x, -1);
    EXPECT_EQ(p.y, -1);
    EXPECT_EQ(lv_indev_get_type(kp.indev()), LV_INDEV_TYPE_KEYPAD);
}

TEST_F(Devices, PointerCursorFollowsThePoint) {
    lv_obj_t* cur = box(nullptr, 0, 0, 10, 10);
    // The cursor lies right under the pointer and above the boxes. Moving it to the system layer
    // keeps it on top, and dropping CLICKABLE lets the press through to objs[0].
    lv_indev_set_cursor(pointer().indev(), cur);
    EXPECT_EQ(lv_obj_get_parent(cur), lv_layer_sys());
    EXPECT_FALSE(lv_obj_has_flag(cur, LV_OBJ_FLAG_CLICKABLE));
    Recorder rec;
    rec.attach(objs[0]);
    pointer().click(30, 20);  // the cursor does not catch the press
    EXPECT_EQ(rec.count(LV_EVENT_CLICKED), 1u);
    lv_area_t a;
    lv_obj_get_coords(cur, &a);
    EXPECT_EQ(a.x1, 30);
    EXPECT_EQ(a.y1, 20);
    lv_obj_del(cur);  // the device forgets it
    pointer().click(40, 20);
    EXPECT_EQ(rec.count(LV_EVENT_CLICKED), 2u);
}

}  // namespace
