// Pointer input: the press/release state machine, hit testing, deletion
// during input, checkable objects and display rotation.
#include "LvTestKit.h"

#include <functional>
#include <string>

using namespace zel::lvkit;

namespace {

using Codes = std::vector<lv_event_code_t>;

lv_area_t coordsOf(const lv_obj_t* o) {
    lv_area_t a;
    lv_obj_get_coords(o, &a);
    return a;
}
// Area corners are inclusive, so a box 50 wide at x 20 covers 20 to 69 and its centre comes out as
// (20 + 69) / 2 = 44, integer division dropping the half.
lv_point_t centreOf(const lv_obj_t* o) {
    lv_area_t a = coordsOf(o);
    return {(a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2};
}

class Pointer : public LvKitTest {};

// press() accounts for PRESSED, FOCUSED and the first PRESSING, move() for the second PRESSING,
// and release() for the last three codes. The move of two pixels stays on the object, so the press
// still ends as a short click.
TEST_F(Pointer, ShortClickSendsReleasedBeforeClicked) {
    lv_obj_t* b = box(nullptr, 10, 10, 100, 40);
    Recorder rec;
    rec.attach(b);
    pointer().press(50, 30);
    pointer().move(52, 31);
    pointer().release();
    EXPECT_EQ(rec.codes(), (Codes{LV_EVENT_PRESSED, LV_EVENT_FOCUSED, LV_EVENT_PRESSING, LV_EVENT_PRESSING,
                                  LV_EVENT_RELEASED, LV_EVENT_SHORT_CLICKED, LV_EVENT_CLICKED}));
    // Focus and click events must name the input device as their parameter too, not just the press
    // events.
    for (const Event& e : rec.events()) EXPECT_EQ(e.param, pointer().indev()) << e;
}

// Holds the object past the long press time and the first repeat, then checks when both came and
// which events end the hold.
TEST_F(Pointer, LongPressTimingAndNoShortClick) {
    lv_obj_t* b = box(nullptr, 10, 10, 100, 40);
    Recorder rec;
    rec.attach(b);
    pointer().press(50, 30);
    const uint32_t pressedAt = now();
    // The hold has to cover the 400 ms long press, the 100 ms to the first repeat and up to one
    // read period of delay for each. A shorter one could end before the repeat arrives.
    advance(600);
    pointer().release();
    // Zero means not seen. The differences below are unsigned, so if no long press came, lp -
    // pressedAt wraps (0 - 30 gives 4294967266) and fails the upper bound although it passes the
    // lower one.
    uint32_t lp = 0, lpr = 0;
    for (const Event& e : rec.events()) {
        if (e.code == LV_EVENT_LONG_PRESSED) lp = e.tick;
        // Repeats go on while the object is held, so only the first one is kept; a later one would
        // overstate the gap from the long press.
        if (e.code == LV_EVENT_LONG_PRESSED_REPEAT && lpr == 0) lpr = e.tick;
    }
    EXPECT_EQ(rec.count(LV_EVENT_LONG_PRESSED), 1u);
    // Readings come every read period, so each event lands in the first
    // reading after its time.
    EXPECT_GT(lp - pressedAt, 400u);
    EXPECT_LE(lp - pressedAt, 400u + kReadPeriod);
    EXPECT_GT(lpr - lp, 100u);
    EXPECT_LE(lpr - lp, 100u + kReadPeriod);
    const Codes all = rec.codes();
    // Guards the iterator arithmetic below, which needs at least two events.
    ASSERT_GE(all.size(), 2u);
    Codes tail(all.end() - 2, all.end());
    EXPECT_EQ(tail, (Codes{LV_EVENT_RELEASED, LV_EVENT_CLICKED}));
    // A long press suppresses SHORT_CLICKED but not CLICKED, which the tail above still expects.
    EXPECT_EQ(rec.count(LV_EVENT_SHORT_CLICKED), 0u);
}

TEST_F(Pointer, PressedStateOnlyWhilePressed) {
    lv_obj_t* b = box(nullptr, 10, 10, 100, 40);
    EXPECT_FALSE(lv_obj_has_state(b, LV_STATE_PRESSED));
    pointer().press(50, 30);
    EXPECT_TRUE(lv_obj_has_state(b, LV_STATE_PRESSED));
    pointer().release();
    EXPECT_FALSE(lv_obj_has_state(b, LV_STATE_PRESSED));
}

// What the active device reported inside one callback. It has to be captured there, because the
// device is active only while its input is being processed.
struct PointSeen {
    lv_event_code_t code;
    lv_point_t point;
    lv_point_t vect;
    lv_point_t lastRaw;
};
// Global because recordPoint is a plain function without captures. It keeps its contents from one
// test to the next, so each user clears it before adding the callback.
std::vector<PointSeen> g_points;
void recordPoint(lv_event_t* e) {
    lv_event_code_t c = lv_event_get_code(e);
    // The callback is registered for LV_EVENT_ALL, so other codes arrive too. The test relies on
    // the enum order, in which the press and click codes lie between PRESSED and RELEASED; focus,
    // drawing and deletion codes fall outside.
    if (c < LV_EVENT_PRESSED || c > LV_EVENT_RELEASED) return;
    PointSeen s{c, {}, {}, {}};
    lv_indev_get_point(lv_indev_get_act(), &s.point);
    lv_indev_get_vect(lv_indev_get_act(), &s.vect);
    lv_indev_get_last_raw_point(lv_indev_get_act(), &s.lastRaw);
    g_points.push_back(s);
}

// Follows a drag of three equal steps. Each step moves by (10, 20), so the vectors seen in
// PRESSING must add up to (30, 60), with the first PRESSING, at the press point itself, adding
// nothing.
TEST_F(Pointer, CallbacksSeeCurrentPointVectorAndPreviousRawPoint) {
    lv_obj_t* b = box(nullptr, 0, 0, 300, 300);
    g_points.clear();
    lv_obj_add_event_cb(b, recordPoint, LV_EVENT_ALL, nullptr);
    pointer().drag({10, 10}, {40, 70}, 3);  // 10,10 -> 20,30 -> 30,50 -> 40,70
    ASSERT_FALSE(g_points.empty());
    // Both start at the press point: PRESSED comes before any PRESSING and must already report
    // (10, 10), and the first PRESSING has that same point as its previous raw point.
    lv_point_t expectPoint{10, 10}, prevRaw{10, 10};
    lv_point_t sum{0, 0};
    for (const PointSeen& s : g_points) {
        if (s.code == LV_EVENT_PRESSING) {
            sum.x += s.vect.x;
            sum.y += s.vect.y;
            EXPECT_EQ(s.lastRaw.x, prevRaw.x);
            EXPECT_EQ(s.lastRaw.y, prevRaw.y);
            // The display is not rotated and the drag stays on the screen, so the reported point
            // equals the raw one and can serve as the previous raw point of the next PRESSING.
            prevRaw = s.point;
            expectPoint = s.point;
        }
        // Events other than PRESSING must repeat the point of the latest PRESSING, so a release
        // does not jump elsewhere.
        EXPECT_EQ(s.point.x, expectPoint.x) << s.code;
        EXPECT_EQ(s.point.y, expectPoint.y) << s.code;
    }
    EXPECT_EQ(sum.x, 30);
    EXPECT_EQ(sum.y, 60);
    EXPECT_EQ(g_points.back().point.x, 40);
    EXPECT_EQ(g_points.back().point.y, 70);
}

// Moves the target by the distance the pointer covered since the last reading. The steps add up
// without loss only if each PRESSING reports its own movement once.
void dragByVector(lv_event_t* e) {
    lv_obj_t* o = lv_event_get_target(e);
    lv_point_t v;
    lv_indev_get_vect(lv_indev_get_act(), &v);
    lv_obj_set_pos(o, lv_obj_get_x(o) + v.x, lv_obj_get_y(o) + v.y);
}

// The pointer travels (60, 60), so the box goes from 100 to 160 on both axes. The grab offset is
// kept: 120 - 100 = 20 at the start and 180 - 160 = 20 at the end.
TEST_F(Pointer, DraggedObjectStaysUnderThePointer) {
    lv_obj_t* b = box(nullptr, 100, 100, 50, 50);
    lv_obj_add_event_cb(b, dragByVector, LV_EVENT_PRESSING, nullptr);
    pointer().drag({120, 110}, {180, 170}, 3);
    EXPECT_EQ(lv_obj_get_x(b), 160);
    EXPECT_EQ(lv_obj_get_y(b), 160);
}

// Presses a, slides onto b and releases there. With the lock, a keeps the whole press and gets the
// click although the pointer ends over b; without it, a gets PRESS_LOST and b starts a press of
// its own.
TEST_F(Pointer, LeavingAnObjectLosesThePressOnlyWithoutPressLock) {
    for (bool lock : {false, true}) {
        SCOPED_TRACE(lock ? "press lock" : "no press lock");
        // The screen outlives a round, so the boxes of the previous one must go before new ones
        // are placed at the same spots.
        lv_obj_clean(lv_scr_act());
        lv_obj_t* a = box(nullptr, 0, 0, 100, 100);
        lv_obj_t* b = box(nullptr, 200, 0, 100, 100);
        // The flag is set on a new object, so only the unlocked round has to change it.
        if (!lock) lv_obj_clear_flag(a, LV_OBJ_FLAG_PRESS_LOCK);
        Recorder rec;
        // FOCUSED and PRESSING are left out to keep the expected lists to the events that show who
        // owns the press.
        rec.setCodes({LV_EVENT_PRESSED, LV_EVENT_PRESS_LOST, LV_EVENT_RELEASED, LV_EVENT_CLICKED});
        rec.attach(a);
        rec.attach(b);
        pointer().press(50, 50);
        pointer().move(250, 50);
        pointer().release();
        std::vector<Event> expect;
        if (lock)
            expect = {{a, LV_EVENT_PRESSED, pointer().indev(), 0},
                      {a, LV_EVENT_RELEASED, pointer().indev(), 0},
                      {a, LV_EVENT_CLICKED, pointer().indev(), 0}};
        else
            expect = {{a, LV_EVENT_PRESSED, pointer().indev(), 0},
                      {a, LV_EVENT_PRESS_LOST, pointer().indev(), 0},
                      {b, LV_EVENT_PRESSED, pointer().indev(), 0},
                      {b, LV_EVENT_RELEASED, pointer().indev(), 0},
                      {b, LV_EVENT_CLICKED, pointer().indev(), 0}};
        EXPECT_EQ(rec.events(), expect);
        // However the press ended for a, by release or by loss, its pressed state must be gone.
        EXPECT_FALSE(lv_obj_has_state(a, LV_STATE_PRESSED));
    }
}

// Both coordinates are off the screen: x -50 is raised to 0 and y 9999 lowered to 479, the last
// row of a 480 high display. The screen has no children here, so it receives the press itself.
TEST_F(Pointer, PointIsClampedToTheScreen) {
    g_points.clear();
    lv_obj_add_event_cb(lv_scr_act(), recordPoint, LV_EVENT_ALL, nullptr);
    pointer().press(-50, 9999);
    ASSERT_FALSE(g_points.empty());
    EXPECT_EQ(g_points.front().point.x, 0);
    EXPECT_EQ(g_points.front().point.y, 479);
}

// ------------------------------------------------------------------ hit test

struct HitCase {
    // Names the row in failure messages through SCOPED_TRACE.
    const char* name;
    // Builds the scene; returns the point to click and the object expected to
    // be clicked (NULL: no object gets any event).
    std::function<std::pair<lv_point_t, lv_obj_t*>(std::vector<lv_obj_t*>&)> build;
};

// Each row builds a small scene, clicks one point and checks that just the expected object
// receives the click sequence. A new row must put its objects into all, or events that reach the
// wrong one go unnoticed.
TEST_F(Pointer, HitTestTable) {
    const HitCase cases[] = {
        {"later sibling is on top",
         [](std::vector<lv_obj_t*>& all) {
             // a covers 10 to 109 and b 50 to 149 on both axes, so (70, 70) lies in both and the
             // order of creation decides.
             lv_obj_t* a = box(nullptr, 10, 10, 100, 100);
             lv_obj_t* b = box(nullptr, 50, 50, 100, 100);
             all = {a, b};
             return std::make_pair(lv_point_t{70, 70}, b);
         }},
        {"move_foreground raises",
         [](std::vector<lv_obj_t*>& all) {
             lv_obj_t* a = box(nullptr, 10, 10, 100, 100);
             lv_obj_t* b = box(nullptr, 50, 50, 100, 100);
             // Same overlap as in the row above; only the changed sibling order can move the hit
             // from b to a.
             lv_obj_move_foreground(a);
             all = {a, b};
             return std::make_pair(lv_point_t{70, 70}, a);
         }},
        {"non-clickable label leaves the press to its parent",
         [](std::vector<lv_obj_t*>& all) {
             lv_obj_t* p = box(nullptr, 10, 10, 200, 200);
             lv_obj_t* label = box(p, 5, 5, 50, 20);
             // A non-clickable object is passed over, unlike a disabled one, which swallows the
             // press in a later row.
             lv_obj_clear_flag(label, LV_OBJ_FLAG_CLICKABLE);
             all = {p, label};
             return std::make_pair(centreOf(label), p);
         }},
        {"hidden object is not hit",
         [](std::vector<lv_obj_t*>& all) {
             lv_obj_t* a = box(nullptr, 10, 10, 100, 100);
             // b has the same area as a and was created later, so it would win if it were visible.
             lv_obj_t* b = box(nullptr, 10, 10, 100, 100);
             lv_obj_add_flag(b, LV_OBJ_FLAG_HIDDEN);
             all = {a, b};
             return std::make_pair(lv_point_t{50, 50}, a);
         }},
        {"child of a hidden parent is not hit",
         [](std::vector<lv_obj_t*>& all) {
             lv_obj_t* a = box(nullptr, 10, 10, 200, 200);
             lv_obj_t* h = box(nullptr, 10, 10, 200, 200);
             lv_obj_t* c = box(h, 0, 0, 50, 50);
             // The flag is set on h alone; c must become unreachable through its parent without
             // being hidden itself.
             lv_obj_add_flag(h, LV_OBJ_FLAG_HIDDEN);
             all = {a, h, c};
             return std::make_pair(centreOf(c), a);
         }},
        {"ext click area grows the target",
         [](std::vector<lv_obj_t*>& all) {
             lv_obj_t* a = box(nullptr, 100, 100, 50, 50);
             // The box covers 100 to 149, and 10 more on each side make it 90 to 159. The point
             // (92, 158) is outside the box but inside the grown area on both axes.
             lv_obj_set_ext_click_area(a, 10);
             all = {a};
             return std::make_pair(lv_point_t{92, 158}, a);
         }},
        {"outside the ext click area hits the screen",
         [](std::vector<lv_obj_t*>& all) {
             lv_obj_t* a = box(nullptr, 100, 100, 50, 50);
             lv_obj_set_ext_click_area(a, 10);
             all = {a};
             // The grown area starts at x 90, so x 89 misses it by one pixel while y is well
             // inside.
             return std::make_pair(lv_point_t{89, 100}, lv_scr_act());
         }},
        {"child outside its parent's area is not hit",
         [](std::vector<lv_obj_t*>& all) {
             lv_obj_t* p = box(nullptr, 10, 10, 60, 60);
             // p is 60 wide and c starts 100 to the right of it, so the centre of c lies outside
             // p. The search does not descend into a parent that the point misses, and the press
             // ends at the screen.
             lv_obj_t* c = box(p, 100, 100, 40, 40);
             all = {p, c};
             return std::make_pair(centreOf(c), lv_scr_act());
         }},
        {"a page on the top layer takes presses over the active screen",
         [](std::vector<lv_obj_t*>& all) {
             lv_obj_t* a = box(nullptr, 10, 10, 100, 100);
             // t hides nothing of a by sibling order, as they have different parents; the layer
             // alone puts it in front.
             lv_obj_t* t = box(lv_layer_top(), 0, 0, 800, 480);
             all = {a, t};
             return std::make_pair(lv_point_t{50, 50}, t);
         }},
        {"the system layer is above the top layer",
         [](std::vector<lv_obj_t*>& all) {
             lv_obj_t* t = box(lv_layer_top(), 0, 0, 800, 480);
             // s is only 20 by 20, but its 40 to 59 span contains the clicked point, where t would
             // otherwise take the press.
             lv_obj_t* s = box(lv_layer_sys(), 40, 40, 20, 20);
             all = {t, s};
             return std::make_pair(lv_point_t{50, 50}, s);
         }},
        {"empty layers let presses through",
         [](std::vector<lv_obj_t*>& all) {
             // The layers were emptied before this row, so nothing on them can be hit and the
             // press must go on to the active screen.
             lv_obj_t* a = box(nullptr, 10, 10, 100, 100);
             all = {a};
             return std::make_pair(lv_point_t{50, 50}, a);
         }},
        {"a disabled button over a clickable page absorbs the press",
         [](std::vector<lv_obj_t*>& all) {
             lv_obj_t* page = box(nullptr, 0, 0, 400, 400);
             lv_obj_t* btn = box(page, 20, 20, 100, 50);
             // Disabled is a state, not a missing clickable flag: the button still stops the
             // search, so neither it nor the page behind it gets an event.
             lv_obj_add_state(btn, LV_STATE_DISABLED);
             all = {page, btn};
             return std::make_pair(centreOf(btn), static_cast<lv_obj_t*>(nullptr));
         }},
        {"the re-enabled button gets the click",
         [](std::vector<lv_obj_t*>& all) {
             lv_obj_t* page = box(nullptr, 0, 0, 400, 400);
             lv_obj_t* btn = box(page, 20, 20, 100, 50);
             lv_obj_add_state(btn, LV_STATE_DISABLED);
             lv_obj_clear_state(btn, LV_STATE_DISABLED);
             all = {page, btn};
             return std::make_pair(centreOf(btn), btn);
         }},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The active screen and both layers persist between rows, so they are emptied first; a
        // leftover on a layer would catch the clicks of later rows.
        lv_obj_clean(lv_scr_act());
        lv_obj_clean(lv_layer_top());
        lv_obj_clean(lv_layer_sys());
        std::vector<lv_obj_t*> all;
        auto [pt, expected] = c.build(all);
        // The screen is watched in each row, so a press that falls through to it is noticed even
        // where it is not the expected target.
        all.push_back(lv_scr_act());
        Recorder rec;
        // Which object is hit; click focus (which depends on the cases
        // before, the screen staying) is left to its own tests.
        rec.setCodes({LV_EVENT_PRESSED, LV_EVENT_PRESSING, LV_EVENT_RELEASED, LV_EVENT_SHORT_CLICKED,
                      LV_EVENT_CLICKED, LV_EVENT_LONG_PRESSED, LV_EVENT_PRESS_LOST});
        for (lv_obj_t* o : all) rec.attach(o);
        pointer().click(pt.x, pt.y);
        if (expected == nullptr) {
            // The message operand is evaluated only when the check fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(rec.events().empty()) << rec.events().front();
        } else {
            EXPECT_EQ(rec.codesOf(expected), (Codes{LV_EVENT_PRESSED, LV_EVENT_PRESSING, LV_EVENT_RELEASED,
                                                    LV_EVENT_SHORT_CLICKED, LV_EVENT_CLICKED}));
            // Five events in total, all five accounted for by the expected object, means that no
            // other watched object got one.
            EXPECT_EQ(rec.events().size(), 5u);
        }
    }
}

// ------------------------------------------------------------------ outside input processing

struct ActSeen {
    // The active device, its point and its type as the getters return them inside a callback.
    lv_indev_t* act;
    lv_point_t point;
    lv_indev_type_t type;
};
std::vector<ActSeen> g_act;
void recordAct(lv_event_t*) {
    // The starting values differ from the expected (0, 0) and LV_INDEV_TYPE_NONE, so a getter that
    // leaves its output untouched fails the test.
    ActSeen s{lv_indev_get_act(), {-7, -7}, LV_INDEV_TYPE_POINTER};
    lv_indev_get_point(lv_indev_get_act(), &s.point);
    s.type = lv_indev_get_type(lv_indev_get_act());
    g_act.push_back(s);
}

TEST_F(Pointer, EventsFromCodeHaveNoActiveDevice) {
    lv_obj_t* b = box(nullptr, 10, 10, 100, 40);
    pointer().click(50, 30);  // a device exists and has a point
    g_act.clear();
    // Added after the real click, so the single entry expected below can come only from the event
    // sent by code.
    lv_obj_add_event_cb(b, recordAct, LV_EVENT_PRESSED, nullptr);
    lv_event_send(b, LV_EVENT_PRESSED, nullptr);
    ASSERT_EQ(g_act.size(), 1u);
    EXPECT_EQ(g_act[0].act, nullptr);
    EXPECT_EQ(g_act[0].point.x, 0);
    EXPECT_EQ(g_act[0].point.y, 0);
    EXPECT_EQ(g_act[0].type, LV_INDEV_TYPE_NONE);
    EXPECT_EQ(lv_indev_get_act(), nullptr);
    // Asking for the point and type of a null device is allowed and must not log a warning.
    EXPECT_EQ(kit().warnings(), 0u);
}

// ------------------------------------------------------------------ deletion during input

void deleteTarget(lv_event_t* e) { lv_obj_del(lv_event_get_target(e)); }
// The object to delete comes as user data, which lets a handler delete an ancestor of its own
// target.
void deleteUserData(lv_event_t* e) { lv_obj_del(static_cast<lv_obj_t*>(lv_event_get_user_data(e))); }

// The object disappears in the middle of its first event. The device must drop it, ignore the rest
// of that press and work normally from the next one.
TEST_F(Pointer, PressedHandlerDeletingItsObject) {
    lv_obj_t* doomed = box(nullptr, 10, 10, 100, 100);
    lv_obj_t* other = box(nullptr, 300, 10, 100, 100);
    lv_obj_add_event_cb(doomed, deleteTarget, LV_EVENT_PRESSED, nullptr);
    Recorder rec;
    // The screen lies beneath the deleted object and would be the natural new target, so it is the
    // one to watch.
    rec.attach(lv_scr_act());
    rec.attach(other);
    pointer().press(50, 50);
    EXPECT_FALSE(lv_obj_is_valid(doomed));
    pointer().move(55, 55);
    pointer().release();
    // The rest of that press reaches nothing, not the screen beneath.
    EXPECT_TRUE(rec.events().empty());
    pointer().click(350, 50);
    EXPECT_EQ(rec.codesOf(other), (Codes{LV_EVENT_PRESSED, LV_EVENT_FOCUSED, LV_EVENT_PRESSING, LV_EVENT_RELEASED,
                                         LV_EVENT_SHORT_CLICKED, LV_EVENT_CLICKED}));
}

TEST_F(Pointer, ClickedHandlerDeletingThePageHoldingTheTarget) {
    lv_obj_t* page = box(nullptr, 0, 0, 400, 400);
    lv_obj_t* btn = box(page, 10, 10, 100, 50);
    lv_obj_t* after = nullptr;
    // Deleting the page takes btn with it, while btn is still the target of the event being sent.
    lv_obj_add_event_cb(btn, deleteUserData, LV_EVENT_CLICKED, page);
    // A later callback of the deleted target must not run.
    Recorder late;
    // Attached after deleteUserData, so its turn in the callback list comes after the deletion.
    late.attach(btn);
    lv_point_t c = centreOf(btn);
    pointer().click(c.x, c.y);
    EXPECT_FALSE(lv_obj_is_valid(page));
    EXPECT_EQ(late.count(LV_EVENT_CLICKED), 0u);
    after = box(nullptr, 500, 10, 100, 100);
    Recorder rec;
    rec.attach(after);
    pointer().click(550, 50);
    // The deletion happened at the end of a press, so a fresh click shows that the device kept no
    // reference to the old target.
    EXPECT_EQ(rec.count(LV_EVENT_CLICKED), 1u);
}

// Here the deletion falls between two readings instead of inside a handler, so the device has to
// forget the object without being in the middle of an event.
TEST_F(Pointer, ObjectDeletedByCodeWhileHeld) {
    lv_obj_t* a = box(nullptr, 10, 10, 100, 100);
    Recorder rec;
    rec.attach(lv_scr_act());
    pointer().press(50, 50);
    lv_obj_del(a);
    pointer().move(60, 60);
    pointer().release();
    EXPECT_TRUE(rec.events().empty());
    pointer().click(50, 50);
    EXPECT_EQ(rec.count(LV_EVENT_CLICKED), 1u);  // the screen, now that a is gone
}

// ------------------------------------------------------------------ checkable

TEST_F(Pointer, CheckableTogglesOnClickWithOneValueChanged) {
    lv_obj_t* sw = box(nullptr, 10, 10, 60, 30);
    lv_obj_add_flag(sw, LV_OBJ_FLAG_CHECKABLE);
    Recorder rec;
    rec.setCodes({LV_EVENT_VALUE_CHANGED, LV_EVENT_RELEASED, LV_EVENT_CLICKED});
    rec.attach(sw);
    pointer().click(20, 20);
    EXPECT_TRUE(lv_obj_has_state(sw, LV_STATE_CHECKED));
    // The state flips on release, ahead of the RELEASED event, so handlers of RELEASED and CLICKED
    // already see the new state.
    EXPECT_EQ(rec.codes(), (Codes{LV_EVENT_VALUE_CHANGED, LV_EVENT_RELEASED, LV_EVENT_CLICKED}));
    pointer().click(20, 20);
    EXPECT_FALSE(lv_obj_has_state(sw, LV_STATE_CHECKED));
    // The recorder was not cleared, so this is the total over both clicks: one for checking and
    // one for unchecking.
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 2u);
    rec.clear();
    // Changing the state from code must stay silent; VALUE_CHANGED reports changes made by the
    // user.
    lv_obj_add_state(sw, LV_STATE_CHECKED);
    lv_obj_clear_state(sw, LV_STATE_CHECKED);
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 0u);
}

// ------------------------------------------------------------------ rotation

TEST_F(Pointer, RawPointsAreTurnedByTheDisplayRotation) {
    // The panel is 800 x 480 unrotated; raw points come in that frame.
    const lv_coord_t W = 800, H = 480;
    // toRaw undoes the turn the library applies to raw points. For the screen point (110, 330) the
    // raw points are (110, 330), (330, 369), (689, 149) and (469, 110) for rotations 0 to 3; the
    // -1 keeps the results within 0 to 799 and 0 to 479.
    struct Case {
        uint8_t rot;
        std::function<lv_point_t(lv_point_t)> toRaw;  // screen point -> raw panel point
    } cases[] = {
        {0, [](lv_point_t p) { return p; }},
        {1, [=](lv_point_t p) { return lv_point_t{p.y, H - 1 - p.x}; }},
        {2, [=](lv_point_t p) { return lv_point_t{W - 1 - p.x, H - 1 - p.y}; }},
        {3, [=](lv_point_t p) { return lv_point_t{W - 1 - p.y, p.x}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.rot));
        // Set before the scene is built, because an odd rotation swaps the screen to 480 x 800.
        lv_disp_set_rotation(kit().disp(), c.rot);
        lv_obj_clean(lv_scr_act());
        lv_obj_t* target = box(nullptr, 100, 300, 40, 40);  // inside the screen in both orientations
        Recorder rec;
        rec.attach(target);
        const lv_point_t screenPt{110, 330};
        const lv_point_t raw = c.toRaw(screenPt);
        g_points.clear();
        lv_obj_add_event_cb(target, recordPoint, LV_EVENT_ALL, nullptr);
        pointer().click(raw.x, raw.y);
        EXPECT_EQ(rec.count(LV_EVENT_CLICKED), 1u);
        ASSERT_FALSE(g_points.empty());
        // The first entry is the PRESSED event, so the turned point has to be right from the start
        // of the press. A hit alone would not show that, as the target is 40 pixels wide.
        EXPECT_EQ(g_points.front().point.x, screenPt.x);
        EXPECT_EQ(g_points.front().point.y, screenPt.y);
    }
}

}  // namespace
