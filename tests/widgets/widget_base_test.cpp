// test-labels: threads
// The widget base: binding, the event path from the pointer to the page
// handlers, dispatch, drag, the registry and geometry, the open-box rule,
// and the neighbours' stand-ins the widgets reach through the wiring unit.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "WidgetKit.h"
#include "base/AppRuntime.h"
#include "base/IVarManager.h"
#include "base/internal/NullObjects.h"
#include "support/TestSupport.h"
#include "type/TFloat.h"
#include "type/TInt.h"
#include "type/TTable.h"
#include "type/TVchar.h"
#include "util/Debug.h"
#include "widgets/InternalUtil.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELStyle.h"
#include "widgets/ZELTextArea.h"
#include "widgets/ZELWidgetInfo.h"

using namespace zel_test;
using zel::LvEvent;
using zel::ZELWidget;
using zel::util::InternalUtil;

namespace {

// Records the handler calls it receives, in order.
class Sink : public zel::ZelObject {
public:
    struct Call {
        // The event is stored by value, so a test can read its fields after sendEvent has returned
        // and even after the widget that sent it is gone.
        std::string who;
        uint16_t code;
        LvEvent ev;
    };
    void a(uint16_t code, LvEvent ev) { calls.push_back({"a", code, ev}); }
    void b(uint16_t code, LvEvent ev) { calls.push_back({"b", code, ev}); }
    // Deletes `victim` (the widget being dispatched).
    void killer(uint16_t code, LvEvent ev) {
        // The call is logged before the delete, so it shows up in the record even though the
        // widget does not survive it. Clearing victim afterwards lets a test see that the delete
        // took place, and a repeated call would only delete null.
        calls.push_back({"kill", code, ev});
        delete victim;
        victim = nullptr;
    }
    // Deletes `other` (another receiver of the same widget).
    void dropper(uint16_t code, LvEvent ev) {
        calls.push_back({"drop", code, ev});
        delete other;
        other = nullptr;
    }
    // Registers `b` on `victim` while it is being dispatched.
    void adder(uint16_t code, LvEvent ev) {
        calls.push_back({"add", code, ev});
        // A null victim switches the adding off while the handler itself stays registered. The
        // code is fixed at 7, whichever code triggered the call.
        if (victim) victim->onEventHandler(7, this, static_cast<zel::LvEventHandler>(&Sink::b));
    }
    std::vector<std::string> who() const {
        std::vector<std::string> out;
        // Each entry reads name, colon, code: handler a called with code 7 gives "a:7". Tests
        // compare the whole list, so a missing, extra or misplaced call fails them.
        for (const Call& c : calls) out.push_back(c.who + ":" + std::to_string(c.code));
        return out;
    }
    std::vector<Call> calls;
    ZELWidget* victim = nullptr;
    zel::ZelObject* other = nullptr;
};

// A page that receives a widget's events, as page code registers them.
class ReceiverPage : public zel::ZELPage {
public:
    // The log belongs to the test and is only pointed to, so it can still be read once the page is
    // deleted. It has to outlive the page.
    explicit ReceiverPage(std::vector<std::string>* log) : ZELPage(kitRuntime(), nullptr, "receiver", ""), log(log) {}
    void onClick(uint16_t code, LvEvent) { log->push_back("page:" + std::to_string(code)); }
    std::vector<std::string>* log;
};

// The cast turns a pointer to a Sink member into the general handler type. Calling the result on
// an object that is not a Sink would be undefined, so the receiver registered beside it must be a
// Sink.
zel::LvEventHandler H(void (Sink::*fn)(uint16_t, LvEvent)) { return static_cast<zel::LvEventHandler>(fn); }

// "$coord_x"/"$coord_y" are no system variables: the tests register them.
zel::IVariable* coordVar(const char* name) {
    // Finding a name is not enough: an entry that is still kUntyped counts as unregistered and
    // gets a TInt. A typed one is reused, so calling this from every SetUp does not register the
    // name again while the earlier variable is there.
    zel::IVariable* v = kitVars()->get(name);
    if (v && v->type() != zel::IVariable::kUntyped) return v;
    auto* made = new zel::data::TInt(name);
    kitVars()->reg(made);
    return made;
}

class WidgetBase : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        cx = coordVar("$coord_x");
        cy = coordVar("$coord_y");
        // -1 marks "nothing written". A test that still reads "-1" knows the event path left the
        // coordinates alone, whereas "0" means that the origin was written.
        cx->set("-1");
        cy->set("-1");
    }
    zel::IVariable* cx = nullptr;
    zel::IVariable* cy = nullptr;
};

}  // namespace

// ------------------------------------------------------------------ binding

TEST_F(WidgetBase, BindingDeliversOnlyTheLatestVariableOncePerChange) {
    zel::data::TInt a("a"), b("b");
    TestWidget w(nullptr, "w");
    w.bindData(&a);
    w.bindData(&b);
    // Binding b has already cut the link to a, so this change must reach nobody. The single entry
    // after pump() has to come from b.
    a.set(1);
    b.set(2);
    pump();
    ASSERT_EQ(w.changes.size(), 1u);
    EXPECT_EQ(w.changes[0].second, &b);
    EXPECT_EQ(w.getVariable(), &b);

    w.changes.clear();
    // Binding the same variable twice must leave one connection. With two, the set(3) below could
    // be delivered twice. b's count of zero shows that rebinding also disconnects the old
    // variable.
    w.bindData(&a);
    w.bindData(&a);
    EXPECT_EQ(a.changed.connectionCount(), 1u);
    EXPECT_EQ(b.changed.connectionCount(), 0u);
    a.set(3);
    pump();
    EXPECT_EQ(w.changes.size(), 1u);

    // The cast picks the raw-pointer overload, since a bare nullptr would fit the shared_ptr one
    // just as well.
    w.bindData(static_cast<zel::IVariable*>(nullptr));  // keeps the binding
    EXPECT_EQ(w.getVariable(), &a);
    w.disBindData();
    w.disBindData();  // nothing bound: nothing happens
    EXPECT_EQ(w.getVariable(), nullptr);
    EXPECT_EQ(a.changed.connectionCount(), 0u);
}

TEST_F(WidgetBase, BindingShowsNothingUntilAChangeOrRefresh) {
    zel::data::TInt a("a");
    a.set(5);
    TestWidget w(nullptr, "w");
    w.bindData(&a);
    pump();
    EXPECT_TRUE(w.changes.empty());
    // refresh() calls onDataChanged directly, so no pump() is needed before the check. The null
    // sender in the recorded pair tells such a call from a delivered change.
    w.refresh();
    ASSERT_EQ(w.changes.size(), 1u);
    EXPECT_EQ(w.changes[0], std::make_pair(static_cast<zel::ZelObject*>(nullptr), static_cast<zel::IVariable*>(&a)));
    // A shared pointer binds the raw variable and is not kept.
    auto shared = std::make_shared<zel::data::TInt>("s");
    w.bindData(std::static_pointer_cast<zel::IVariable>(shared));
    EXPECT_EQ(w.getVariable(), shared.get());
    // A count of 1 shows that the widget took no share in ownership, so whoever binds a shared
    // pointer must keep the variable alive for as long as the binding lasts.
    EXPECT_EQ(shared.use_count(), 1);
    // shared is declared after w and so is destroyed first. Without this call the widget would
    // still be bound to a variable that no longer exists.
    w.disBindData();
}

TEST_F(WidgetBase, ChangesOnAnotherThreadArriveOnTheWidgetsThread) {
    zel::data::TInt a("a");
    TestWidget w(nullptr, "w");
    std::thread::id seen;
    struct Probe : TestWidget {
        using TestWidget::TestWidget;
        std::thread::id* where = nullptr;
        // The override notes the thread it runs on before recording the change. A
        // default-constructed thread id belongs to no thread, so seen cannot match by accident if
        // the override never runs.
        void onDataChanged(zel::ZelObject* s, zel::IVariable* v) override {
            *where = std::this_thread::get_id();
            TestWidget::onDataChanged(s, v);
        }
    } probe(nullptr, "p");
    probe.where = &seen;
    probe.bindData(&a);
    LooperThread t;
    t.start();
    // The value is set on the other looper's thread, and delivery has to cross back to this one.
    // That is why the test waits with runUntil instead of checking as soon as the call returns.
    ASSERT_TRUE(t.call([&] { a.set(7); }));
    ASSERT_TRUE(runUntil([&] { return !probe.changes.empty(); }));
    EXPECT_EQ(seen, std::this_thread::get_id());
    t.stop();
}

TEST_F(WidgetBase, AChangeQueuedBeforeARebindIsNotDeliveredAfterIt) {
    zel::data::TInt a("a"), b("b");
    TestWidget w(nullptr, "w");
    w.bindData(&a);
    // The change waits in the queue with a still bound. Rebinding to b has to discard it, or
    // pump() would hand the widget a variable it no longer shows.
    a.set(1);  // queued, not yet run
    w.bindData(&b);
    pump();
    EXPECT_TRUE(w.changes.empty());
    w.bindData(&b);  // the same variable again drops its own queued change too
    b.set(1);
    w.bindData(&b);
    pump();
    EXPECT_TRUE(w.changes.empty());
}

// ------------------------------------------------------------------ input

TEST_F(WidgetBase, APressFromCodeBeepsOnceAndWritesNoCoordinates) {
    TestWidget quiet(nullptr, "q");
    // The widget without a beep is pressed first, so finding exactly one 100 in the list later
    // also shows that this press made no sound.
    quiet.sendEvent(LV_EVENT_PRESSED, nullptr);
    TestWidget w(nullptr, "w");
    w.setBeep(true);
    w.sendEvent(LV_EVENT_PRESSED, nullptr);
    // The beep need not be there yet when sendEvent returns, so the test waits for it before
    // comparing the list.
    ASSERT_TRUE(waitFor([] { return !beeps().empty(); }));
    EXPECT_EQ(beeps(), std::vector<int>{100});
    EXPECT_EQ(cx->toStr(0), "-1");
    EXPECT_EQ(cy->toStr(0), "-1");
    EXPECT_EQ(pages().evdevCount(), 0);
}

TEST_F(WidgetBase, PointerInputLeavesTheReleasePointAndNotifiesThePageManager) {
    TestWidget w(nullptr, "w");
    w.setPos(100, 100);
    w.setSize(200, 100);
    pointer().press(150, 120);
    pointer().move(170, 130);
    // The release comes after the move to 170,130, so those are the values expected, not the press
    // point 150,120.
    pointer().release();
    EXPECT_EQ(cx->toStr(0), "170");
    EXPECT_EQ(cy->toStr(0), "130");

    // No page handler: a click still tells the page manager, once per base
    // event (pressing, short click, click, release) and once from the click
    // handler.
    const int before = pages().evdevCount();
    // The notifications are counted as a difference, because the press and release above may
    // already have raised the total. Four base events and one call from the click handler make 5.
    pointer().click(120, 110);
    EXPECT_EQ(pages().evdevCount() - before, 5);
    EXPECT_EQ(cx->toStr(0), "120");
}

TEST_F(WidgetBase, TheClickHandlerDispatchesPressCodesOnlyOnPages) {
    struct Row {
        bool page;
        std::vector<std::string> want;
    };
    // Each row registers a handler for codes 1 to 8 and then sends all eight. The plain widget
    // lets only 7 through, a page lets 1, 5, 6, 7 and 8 through, and codes 2, 3 and 4 reach the
    // handler on neither.
    for (const Row& row : {Row{false, {"a:7"}}, Row{true, {"a:1", "a:5", "a:6", "a:7", "a:8"}}}) {
        SCOPED_TRACE(row.page ? "page" : "plain widget");
        TestWidget w(nullptr, "w", row.page);
        Sink s;
        for (uint16_t code = 1; code <= 8; ++code) w.onEventHandler(code, &s, H(&Sink::a));
        for (uint16_t code = 1; code <= 8; ++code) w.sendEvent(code, nullptr);
        EXPECT_EQ(s.who(), row.want);
    }
}

// ------------------------------------------------------------------ dispatch

TEST_F(WidgetBase, DispatchRunsHandlersInRegistrationOrderTwiceWhenRegisteredTwice) {
    TestWidget w(nullptr, "w");
    Sink s;
    w.onEventHandler(7, &s, H(&Sink::a));
    w.onEventHandler(7, &s, H(&Sink::b));
    w.onEventHandler(8, &s, H(&Sink::b));
    // Registering the same receiver and function again is not merged with the first entry. The
    // entries for code 7 are then a, b, a, and the one for code 8 is passed over.
    w.onEventHandler(7, &s, H(&Sink::a));
    w.sendEvent(7, nullptr);
    EXPECT_EQ(s.who(), (std::vector<std::string>{"a:7", "b:7", "a:7"}));
}

TEST_F(WidgetBase, AHandlerAddedDuringDispatchWaitsForTheNextEvent) {
    TestWidget w(nullptr, "w");
    Sink s;
    s.victim = &w;
    w.onEventHandler(7, &s, H(&Sink::adder));
    // The set of handlers to run is settled before the first one is called, so b, registered by
    // adder during this event, first runs on the second. If newly added entries were picked up at
    // once, the first result would already hold "b:7".
    w.sendEvent(7, nullptr);
    EXPECT_EQ(s.who(), (std::vector<std::string>{"add:7"}));
    s.calls.clear();
    s.victim = nullptr;  // no more adding
    w.sendEvent(7, nullptr);
    EXPECT_EQ(s.who(), (std::vector<std::string>{"add:7", "b:7"}));
}

TEST_F(WidgetBase, AHandlerDeletingTheWidgetEndsTheDispatch) {
    // The widget is on the heap because a handler deletes it; a local one would be destroyed a
    // second time at the end of the scope.
    auto* w = new TestWidget(nullptr, "w");
    w->setPos(10, 10);
    w->setSize(100, 50);
    Sink s;
    s.victim = w;
    w->onEventHandler(7, &s, H(&Sink::a));
    w->onEventHandler(7, &s, H(&Sink::killer));
    w->onEventHandler(7, &s, H(&Sink::a));
    w->onEventHandler(7, &s, H(&Sink::b));
    pointer().click(50, 30);
    // The last two handlers must not run, although their receiver is still alive: once the widget
    // is deleted, the dispatch may not touch it or its handler list again.
    EXPECT_EQ(s.who(), (std::vector<std::string>{"a:7", "kill:7"}));
    EXPECT_EQ(s.victim, nullptr);
    // setPos put the widget into the registry, so an empty map shows that its destructor took it
    // out, even though it ran in the middle of an event.
    EXPECT_TRUE(InternalUtil::mapLvZel.empty());
}

TEST_F(WidgetBase, TheEventRecordCarriesWidgetsAndTheLayersFields) {
    TestWidget parent(nullptr, "p");
    parent.setPos(0, 0);
    parent.setSize(400, 300);
    TestWidget w(&parent, "w");
    w.setPos(10, 10);
    w.setSize(100, 50);
    Sink s;
    w.onEventHandler(7, &s, H(&Sink::a));
    // The widget starts at 10,10 and is 100 by 50, so 50,30 lies inside it. For pointer input the
    // param field then holds the input device; for an event sent from code it holds the caller's
    // pointer.
    pointer().click(50, 30);
    ASSERT_EQ(s.calls.size(), 1u);
    const LvEvent& ev = s.calls[0].ev;
    EXPECT_EQ(ev.target, &w);
    EXPECT_EQ(ev.currentTarget, &w);
    EXPECT_EQ(ev.code, 7);
    EXPECT_EQ(ev.userData, nullptr);
    EXPECT_EQ(ev.param, pointer().indev());
    EXPECT_EQ(ev.flags, 0);

    int payload = 0;
    s.calls.clear();
    // The real click before this left 50 and 30 in the coordinates. Reading "0" afterwards proves
    // that a click sent from code writes them too, unlike a press sent from code.
    w.sendEvent(7, &payload);
    ASSERT_EQ(s.calls.size(), 1u);
    EXPECT_EQ(s.calls[0].ev.param, &payload);
    EXPECT_EQ(s.calls[0].ev.target, &w);
    // No active device: the point is the origin.
    EXPECT_EQ(cx->toStr(0), "0");
    EXPECT_EQ(cy->toStr(0), "0");
}

namespace {
std::vector<LvEvent> g_raw;
void rawStop(LvEvent* e) {
    // The record is copied before bubbling is stopped, so this entry keeps flags 0 and only the
    // callback that runs next sees the bit.
    g_raw.push_back(*e);
    // The cast hands the graphics layer back its own record. It is valid only while LvEvent has
    // the same field layout as lv_event_t, which the field checks in the test depend on as well.
    lv_event_stop_bubbling(reinterpret_cast<lv_event_t*>(e));
}
void rawSeen(LvEvent* e) { g_raw.push_back(*e); }
}  // namespace

TEST_F(WidgetBase, RawCallbacksReadTheLayersRecordThroughLvEvent) {
    TestWidget w(nullptr, "w");
    int ud = 0, param = 0;
    w.addEventCB(&rawStop, LV_EVENT_VALUE_CHANGED, &ud);
    // Stopping the bubbling keeps an event from the parents but not from later callbacks on the
    // same object, so rawSeen still runs after rawStop and can report the changed flags.
    zel::zel_obj_add_event_cb(w.getObj(), &rawSeen, LV_EVENT_VALUE_CHANGED, nullptr);
    // The list is global and would otherwise carry records over from an earlier run.
    g_raw.clear();
    w.sendEvent(LV_EVENT_VALUE_CHANGED, &param);
    ASSERT_EQ(g_raw.size(), 2u);
    // Graphics objects, not widgets: the layer's own record.
    EXPECT_EQ(static_cast<void*>(g_raw[0].target), static_cast<void*>(w.getObj()));
    EXPECT_EQ(g_raw[0].code, LV_EVENT_VALUE_CHANGED);
    EXPECT_EQ(g_raw[0].userData, &ud);
    EXPECT_EQ(g_raw[0].param, &param);
    EXPECT_EQ(g_raw[0].flags, 0);
    EXPECT_EQ(g_raw[1].flags, 4) << "stop bubbling is bit 2";
    w.removeEventCB(&rawStop);
    zel::zel_obj_remove_event_cb(w.getObj(), &rawSeen);
    g_raw.clear();
    w.sendEvent(LV_EVENT_VALUE_CHANGED, &param);
    EXPECT_TRUE(g_raw.empty());
}

// ------------------------------------------------------------------ drag

TEST_F(WidgetBase, ADraggedWidgetFollowsThePointerUntilDragIsOff) {
    TestWidget w(nullptr, "w");
    w.setPos(100, 100);
    w.setSize(80, 60);
    w.enableDrag(true);
    // Enabling twice must not add a second handler, which could move the widget twice for each
    // pointer step.
    w.enableDrag(true);  // still one handler
    EXPECT_TRUE(w.priv()->flags & zel::WidgetFlag::Drag);
    // The pointer travels 60 right and 30 down, so the widget goes from 100,100 to 160,130. The
    // cached position has to follow as well, not just the object.
    pointer().drag({120, 120}, {180, 150}, 3);
    EXPECT_EQ(w.getX(), 160);
    EXPECT_EQ(w.getY(), 130);
    EXPECT_EQ(w.cachedX(), 160);
    EXPECT_EQ(w.cachedY(), 130);

    w.enableDrag(false);
    EXPECT_FALSE(w.priv()->flags & zel::WidgetFlag::Drag);
    // The drag starts at 170,140, inside the widget's new place at 160,130, so the press does land
    // on it. Only the disabled drag keeps it still.
    pointer().drag({170, 140}, {250, 200}, 3);
    EXPECT_EQ(w.getX(), 160);
    EXPECT_EQ(w.getY(), 130);
}

// ------------------------------------------------------------------ registry and geometry

TEST_F(WidgetBase, RegistryRules) {
    // Emptying the registry first makes the entry counts below exact. The two ints serve only as
    // distinct addresses, which is all the registry needs for its keys.
    InternalUtil::mapLvZel.clear();
    int o1 = 0, o2 = 0;
    TestWidget page(nullptr, "page", true);
    TestWidget plain(nullptr, "plain");
    InternalUtil::add(&o1, nullptr);
    InternalUtil::add(&o1, &plain);  // the first entry has no widget: appended
    InternalUtil::add(&o1, &page);   // an entry with a widget exists: nothing
    InternalUtil::add(&o2, &page);
    // The entries are now o1 without a widget, o1 with plain, and o2 with page. A lookup takes the
    // first match, so o1 gives null until that entry is erased.
    ASSERT_EQ(InternalUtil::mapLvZel.size(), 3u);
    EXPECT_EQ(InternalUtil::findWidget(static_cast<void*>(&o1)), nullptr);  // the first entry's
    EXPECT_EQ(InternalUtil::findWidget(&page), static_cast<void*>(&o2));
    EXPECT_EQ(InternalUtil::findWidget(static_cast<ZELWidget*>(nullptr)), static_cast<void*>(&o1));
    EXPECT_EQ(InternalUtil::findLastPage(), &page);
    // Erasing by object removes one entry, not all that share the address, which is why plain
    // becomes visible under o1 next.
    InternalUtil::erase(static_cast<void*>(&o1));
    EXPECT_EQ(InternalUtil::findWidget(static_cast<void*>(&o1)), &plain);
    InternalUtil::erase(&page);
    EXPECT_EQ(InternalUtil::findLastPage(), nullptr);
    EXPECT_EQ(InternalUtil::findWidget(static_cast<void*>(&o2)), nullptr);
    InternalUtil::erase(&plain);
    EXPECT_TRUE(InternalUtil::mapLvZel.empty());
}

TEST_F(WidgetBase, WidgetsEnterTheRegistryAtTheirFirstPlacementAndLeaveWhenDestroyed) {
    InternalUtil::mapLvZel.clear();
    struct Row {
        const char* what;
        void (*place)(TestWidget&);
    };
    const Row rows[] = {
        {"setPos", [](TestWidget& w) { w.setPos(1, 2); }},
        {"setSize", [](TestWidget& w) { w.setSize(30, 40); }},
        {"setMainArg", [](TestWidget& w) { w.setMainArg(1, 2, 30, 40); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto* w = new TestWidget(nullptr, "w");
        // setX and setWidth do not register the widget, so the lookup after them still finds
        // nothing. Only the call under test may add the entry.
        w->setX(5);
        w->setWidth(9);
        EXPECT_EQ(InternalUtil::findWidget(static_cast<void*>(w->getObj())), nullptr);
        r.place(*w);
        // The second placement must find the existing entry and not append another, so the size
        // stays 1.
        r.place(*w);
        EXPECT_EQ(InternalUtil::mapLvZel.size(), 1u);
        EXPECT_EQ(InternalUtil::findWidget(static_cast<void*>(w->getObj())), w);
        delete w;
        EXPECT_TRUE(InternalUtil::mapLvZel.empty());
    }
    auto* w = new TestWidget(nullptr, "w");
    w->setPos(1, 1);
    // del() removes the graphics object and the registry entry but not the widget. The later
    // delete therefore runs with a null object pointer and has to cope with it.
    w->del();
    EXPECT_EQ(w->getObj(), nullptr);
    EXPECT_TRUE(InternalUtil::mapLvZel.empty());
    delete w;
    EXPECT_TRUE(InternalUtil::mapLvZel.empty());
}

TEST_F(WidgetBase, AbsolutePositions) {
    TestWidget parent(nullptr, "p");
    parent.setPos(100, 40);
    parent.setSize(300, 200);
    TestWidget w(&parent, "w");
    // The offsets are added to the parent's position: 100 + 5 gives 105 and 40 + 7 gives 47. Only
    // the first corner is filled in, x2 and y2 stay 0, and without a parent the offsets come back
    // as they are.
    const zel::LvArea a = w.getAbsPosition(5, 7);
    EXPECT_EQ(a.x1, 105);
    EXPECT_EQ(a.y1, 47);
    EXPECT_EQ(a.x2, 0);
    EXPECT_EQ(a.y2, 0);
    TestWidget orphan(nullptr, "o");
    EXPECT_EQ(orphan.getAbsPosition(5, 7).x1, 5);

    w.setPos(10, 20);
    w.setSize(50, 30);
    int x = 0, y = 0;
    ZELWidget::getAbsPosition(x, y, w.getObj());
    EXPECT_EQ(x, w.getX() + parent.getX());
    EXPECT_EQ(y, w.getY() + parent.getY());
    // Scrolling shifts the children against the parent, so the result drops by 4 and 9 although
    // neither widget's own position changes. With the animation off, the shift is complete before
    // the next call reads it.
    lv_obj_scroll_to(parent.getObj(), 4, 9, LV_ANIM_OFF);
    int sx = 0, sy = 0;
    ZELWidget::getAbsPosition(sx, sy, w.getObj());
    EXPECT_EQ(sx, w.getX() + parent.getX() - 4);
    EXPECT_EQ(sy, w.getY() + parent.getY() - 9);

    // The layout is brought up to date first, since the stored coordinates compared here may
    // otherwise lag behind the setters.
    lv_obj_update_layout(w.getObj());
    zel::LvArea c = w.getAbsPosition();
    lv_area_t raw;
    lv_obj_get_coords(w.getObj(), &raw);
    EXPECT_EQ(c.x1, raw.x1);
    EXPECT_EQ(c.y2, raw.y2);
}

TEST_F(WidgetBase, TheCacheKeepsWhatTheSettersWereGiven) {
    TestWidget w(nullptr, "w");
    w.setPos(10, 20);
    // 70000 is 65536 too large for 16 bits, so the cache holds 4464.
    w.setSize(70000, 30);  // truncated to 16 bits in the cache only
    EXPECT_EQ(w.cachedW(), static_cast<int16_t>(70000));
    w.setWidth(50);
    // moveTo, align and center change the object but leave the cache alone, so it still reads
    // 10,20. setWidth does write it, which replaces the truncated width with 50.
    w.moveTo(300, 200);
    w.align(LV_ALIGN_CENTER, 0, 0);
    w.center();
    EXPECT_EQ(w.cachedX(), 10);
    EXPECT_EQ(w.cachedY(), 20);
    EXPECT_EQ(w.cachedW(), 50);
    lv_obj_update_layout(w.getObj());
    EXPECT_NE(w.getX(), 10);  // the getters read the object
}

TEST_F(WidgetBase, RootWidgetsFlagsAndStates) {
    TestWidget page(nullptr, "page", true);
    TestWidget panel(&page, "panel");
    TestWidget w(&panel, "w");
    EXPECT_EQ(w.getRootWidget(), &page);
    EXPECT_EQ(w.getRootObject(), page.getObj());
    EXPECT_EQ(page.getRootWidget(), &page);
    EXPECT_EQ(page.getChildWidget(0), &panel);
    // A graphics object made without a widget takes index 1, after w at index 0. Looking it up
    // gives null, just as an index past the end does.
    lv_obj_t* bare = lv_obj_create(panel.getObj());
    EXPECT_EQ(panel.getChildWidget(1), nullptr);
    EXPECT_EQ(panel.getChildWidget(5), nullptr);
    lv_obj_del(bare);

    // The parent here is a page too, but it sits on the top layer, and the root lookup does not
    // accept it.
    TestWidget top(nullptr, "top", true, lv_layer_top());
    TestWidget onTop(&top, "onTop");
    EXPECT_EQ(onTop.getRootWidget(), nullptr);

    w.setEnable(false);
    EXPECT_TRUE(w.hasState(LV_STATE_DISABLED));
    w.setEnable(true);
    EXPECT_FALSE(w.hasState(LV_STATE_DISABLED));
    w.setHidden(true);
    EXPECT_TRUE(w.hasFlag(LV_OBJ_FLAG_HIDDEN));
    w.setClickable(false);
    EXPECT_FALSE(w.hasFlag(LV_OBJ_FLAG_CLICKABLE));

    w.setBeep(true)->setOpLog(true)->authorize(true);
    w.setConfirm(true, "sure?");
    w.setAuth(true, "{}");
    w.setAuth(false, "{}");  // authority stays required
    // The comparison is for equality, so it also shows that no other flag, such as Drag, was set
    // along the way.
    EXPECT_EQ(w.priv()->flags, zel::WidgetFlag::Beep | zel::WidgetFlag::Confirm | zel::WidgetFlag::OpLog |
                                   zel::WidgetFlag::AuthRequired | zel::WidgetFlag::Authorized);
    EXPECT_EQ(w.priv()->confirmText, "sure?");
    EXPECT_TRUE(w.isAuthorized());
    w.setButtonerCode(9);
    EXPECT_EQ(w.getButtonerCode(), 9);
    EXPECT_EQ(w.getId(), "w");

    // setParentWidget moves the object unless in widget-pool mode.
    TestWidget other(nullptr, "other");
    w.setParentWidget(&other);
    EXPECT_EQ(w.getParentWidget(), &other);
    EXPECT_EQ(w.getParent(), other.getObj());
    // The switch is static and affects all widgets, so it has to be turned off again straight
    // after the call. In this mode only the widget link changes: the parent widget becomes panel
    // while the object stays under other.
    ZELWidget::enWidgetPool = true;
    w.setParentWidget(&panel);
    ZELWidget::enWidgetPool = false;
    EXPECT_EQ(w.getParentWidget(), &panel);
    EXPECT_EQ(w.getParent(), other.getObj());
}

TEST_F(WidgetBase, DestructionDeletesChildrenObjectsAndHelpers) {
    auto* w = new TestWidget(nullptr, "w");
    auto* child = new TestWidget(w, "child");
    bool childGone = false;
    child->onDestroy = [&] { childGone = true; };
    // Nothing in the test deletes the child widget, this object or the bare graphics objects. All
    // of them must go when w is deleted.
    new zel::ZelObject(w);  // a plain child object goes too (LeakSanitizer)
    lv_obj_t* bare = lv_obj_create(w->getObj());
    lv_obj_create(bare);

    struct Helper : zel::ZelObject {
        explicit Helper(std::vector<int>* log, int k) : log(log), k(k) {}
        ~Helper() override { log->push_back(-k); }
        std::vector<int>* log;
        int k;
    };
    std::vector<int> log;
    zel::WidgetHelperOps ops;
    ops.refresh = [](zel::ZelObject* h) {
        auto* me = static_cast<Helper*>(h);
        me->log->push_back(me->k);
    };
    ops.holdsHidden = [](zel::ZelObject*) { return true; };
    // Enable is added before Visible, yet refresh gives 1 and then 4, so helpers run by kind and
    // not in the order they were added. They are destroyed in the same order, giving -1 and -4.
    EXPECT_TRUE(w->addHelper(zel::HelperKind::Enable, new Helper(&log, 4), ops));
    EXPECT_TRUE(w->addHelper(zel::HelperKind::Visible, new Helper(&log, 1), ops));
    Helper* extra = new Helper(&log, 9);
    // A second helper of the same kind is refused and stays with the caller, who has to delete it.
    // Its destructor logs -9, hence the clear that follows.
    EXPECT_FALSE(w->addHelper(zel::HelperKind::Visible, extra, ops));
    delete extra;
    log.clear();
    EXPECT_TRUE(w->helperHoldsHidden());
    w->refresh();
    EXPECT_EQ(log, (std::vector<int>{1, 4}));
    log.clear();
    delete w;
    EXPECT_TRUE(childGone);
    EXPECT_EQ(log, (std::vector<int>{-1, -4}));
    EXPECT_EQ(lv_obj_get_child_cnt(lv_scr_act()), 0u);
}

// A receiver destroyed before the event never hears it; the receivers
// still alive do, and a widget that goes first leaves no watch behind.
TEST_F(WidgetBase, ADestroyedReceiverIsDroppedFromTheHandlers) {
    std::vector<std::string> pageLog;
    struct Row {
        const char* what;
        bool textArea;  // the text area's own dispatch instead of the base's
    };
    for (const Row& r : {Row{"plain widget", false}, Row{"text area", true}}) {
        SCOPED_TRACE(r.what);
        pageLog.clear();
        // The cast gives both branches a common pointer type, since ZELTextArea and TestWidget are
        // not derived from one another.
        ZELWidget* w = r.textArea ? static_cast<ZELWidget*>(new zel::ZELTextArea(kitRuntime(), nullptr, "w"))
                                  : new TestWidget(nullptr, "w");
        auto* gone = new Sink();
        auto* page = new ReceiverPage(&pageLog);
        Sink stays;
        auto* dropped = new Sink();
        w->onEventHandler(7, gone, H(&Sink::a));
        w->onEventHandler(7, page, static_cast<zel::LvEventHandler>(&ReceiverPage::onClick));
        w->onEventHandler(7, &stays, H(&Sink::dropper));
        w->onEventHandler(7, dropped, H(&Sink::a));  // destroyed by the handler before it
        w->onEventHandler(7, &stays, H(&Sink::b));
        // The dropper handler deletes this receiver just before its turn, so the dispatch must
        // check that each receiver is alive right before calling it and not only when the event
        // begins.
        stays.other = dropped;
        // These two receivers go before the event. Calling them would use freed memory, and the
        // page would also leave an entry in pageLog, which outlives it.
        delete gone;
        delete page;
        w->sendEvent(7, nullptr);
        EXPECT_EQ(pageLog, std::vector<std::string>{});
        EXPECT_EQ(stays.who(), (std::vector<std::string>{"drop:7", "b:7"}));
        // The widget goes before its last receiver: the receiver's own end
        // must not reach the widget.
        delete w;
    }
    // The widget itself and its page as receivers are still called.
    auto* page = new ReceiverPage(&pageLog);
    pageLog.clear();
    auto* w = new TestWidget(page, "w");
    w->onEventHandler(7, page, static_cast<zel::LvEventHandler>(&ReceiverPage::onClick));
    w->sendEvent(7, nullptr);
    EXPECT_EQ(pageLog, std::vector<std::string>{"page:7"});
    // The page is the widget's parent as well as its receiver, so this delete takes w along.
    delete page;
}

namespace {
std::vector<void*> g_animated;
void moveX(void* var, int v) {
    g_animated.push_back(var);
    static_cast<ZELWidget*>(var)->setX(v);
}
}  // namespace

TEST_F(WidgetBase, DestroyingAWidgetStopsItsAnimations) {
    auto* w = new TestWidget(nullptr, "w");
    TestWidget other(nullptr, "other");
    g_animated.clear();
    w->getStyle()->anim->doAnim(w, 0, 300, 1000, &moveX, nullptr, -1, 0, 0, 0);
    // The second widget runs the same animation as a control: if it stopped too, an empty record
    // would say nothing about the deleted one.
    other.getStyle()->anim->doAnim(&other, 0, 300, 1000, &moveX, nullptr, -1, 0, 0, 0);
    advance(100);
    delete w;
    // Calls made while both widgets were alive are dropped here, so whatever is recorded next
    // comes from after the delete.
    g_animated.clear();
    advance(100);
    ASSERT_FALSE(g_animated.empty()) << "the other widget still moves";
    for (void* var : g_animated) EXPECT_EQ(var, static_cast<void*>(&other));
}

// An object whose user data was replaced is cut off from its widget: the
// event path finds no widget and its presses do nothing, whatever the data.
TEST_F(WidgetBase, ForeignUserDataCutsTheObjectOffWithoutACrash) {
    int foreign[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    TestWidget parent(nullptr, "parent");
    parent.setPos(0, 0);
    parent.setSize(400, 300);
    TestWidget w(&parent, "w");
    w.setPos(10, 10);
    w.setSize(100, 50);
    w.setBeep(true);
    Sink s;
    w.onEventHandler(7, &s, H(&Sink::a));
    // The data now points at plain integers. Treating them as a widget would read garbage, so the
    // lookup has to reject the pointer without relying on what it points to.
    w.setUserData(foreign);
    EXPECT_EQ(w.getUserData(), static_cast<void*>(foreign));
    EXPECT_EQ(ZELWidget::widgetOfObj(w.getObj()), nullptr);
    EXPECT_EQ(parent.getChildWidget(0), nullptr);
    const int before = pages().evdevCount();
    pointer().click(50, 30);
    EXPECT_TRUE(s.calls.empty());
    EXPECT_EQ(pages().evdevCount(), before);
    // "-1" is still the value from SetUp, so the press and release were dropped before they could
    // write the coordinates.
    EXPECT_EQ(cx->toStr(0), "-1");

    // Widgets with callbacks of their own: a press reaches no foreign data.
    zel::ZELButton button(kitRuntime(), &parent, "b", 0);
    button.setMainArg(200, 10, 100, 50, false);
    button.onEventHandler(7, &s, H(&Sink::b));
    button.setUserData(foreign);
    // The button's own callback still dispatches the click to its handlers, but since the lookup
    // finds no widget the event carries a null currentTarget. Handlers must be ready for that.
    pointer().click(250, 30);
    ASSERT_EQ(s.calls.size(), 1u);
    EXPECT_EQ(s.calls[0].ev.currentTarget, nullptr);
    zel::ZELTextArea ta(kitRuntime(), &parent, "ta");
    ta.setMainArg(10, 100, 200, 50, false, true, 0, 255, 0, -1, -1, false);
    ta.setUserData(foreign);
    pointer().click(100, 125);
    lv_textarea_add_text(ta.getObj(), "5");  // the pre-input check still finds its field

    // Given back, the widget hears its presses again.
    w.setUserData(&w);
    // The handler registered on w before it was cut off is still there, so restoring the user data
    // is enough. The earlier "b:7" was not cleared and comes first in the list.
    pointer().click(50, 30);
    EXPECT_EQ(s.who(), (std::vector<std::string>{"b:7", "a:7"}));
}

TEST_F(WidgetBase, RefreshAllRefreshesChildrenNotItself) {
    zel::data::TInt a("a");
    TestWidget page(nullptr, "page", true);
    page.bindData(&a);
    TestWidget c1(&page, "c1"), c2(&page, "c2");
    TestWidget gc(&c1, "gc");
    c1.bindData(&a);
    gc.bindData(&a);
    // gc sits two levels down, so the refresh has to recurse. The page is bound as well, yet it is
    // left out and records nothing.
    page.refreshAll();
    EXPECT_TRUE(page.changes.empty());
    EXPECT_EQ(c1.changes.size(), 1u);
    EXPECT_EQ(gc.changes.size(), 1u);
    EXPECT_TRUE(c2.changes.empty());  // nothing bound
}

// ------------------------------------------------------------------ open boxes

namespace {

// A widget that asks for confirmation the way the input widgets do.
class Asking : public TestWidget {
public:
    using TestWidget::TestWidget;
    void ask() {
        zel::IDialog* box = zel::getRuntime()->getIPageMgr()->getConfirmBox("sure?");
        box->onEventHandler(0, this, static_cast<zel::LvEventHandler>(&Asking::onKey))
            ->onEventHandler(1, this, static_cast<zel::LvEventHandler>(&Asking::onKey));
        // The handlers are attached before the box is shown, and the box is held only afterwards.
        // That order relies on show() never answering by itself: otherwise forgetBox() would run
        // first and a finished box would remain held.
        box->show();
        holdBox(box);
    }
    void onKey(uint16_t key, LvEvent) {
        // The box is let go before anything else, because the widget's destructor dismisses a box
        // that is still held. Deleting the widget below would otherwise dismiss the very box that
        // is calling this handler.
        forgetBox();
        keys->push_back(key);
        // Nothing may touch the object after this, so it comes last, and the widget must have been
        // created with new.
        if (deleteSelf) delete this;
    }
    std::vector<int>* keys = nullptr;
    bool deleteSelf = false;
};

}  // namespace

TEST_F(WidgetBase, DeletingAWidgetWithAnOpenBoxDismissesItFirst) {
    std::vector<int> keys;
    auto* w = new Asking(nullptr, "w");
    w->keys = &keys;
    w->ask();
    RecBox* box = pages().lastBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(w->heldBox(), box);
    delete w;
    EXPECT_EQ(pages().events, (std::vector<std::string>{"dismiss confirm sure?"}));
    EXPECT_TRUE(box->closed);
    // The handlers registered on the box point at the deleted widget, so an answer that still
    // reached them would run onKey on freed memory.
    box->answer(1);  // a closed box calls nobody
    EXPECT_TRUE(keys.empty());
}

TEST_F(WidgetBase, AnAnsweredBoxIsForgottenAndNotDismissedLater) {
    std::vector<int> keys;
    auto* w = new Asking(nullptr, "w");
    w->keys = &keys;
    w->ask();
    RecBox* box = pages().lastBox();
    box->answer(1);
    EXPECT_EQ(keys, std::vector<int>{1});
    EXPECT_EQ(w->heldBox(), nullptr);
    delete w;
    EXPECT_EQ(box->dismissed, 0);

    // Closed by something else (its dispose callback runs): forgotten too.
    auto* w2 = new Asking(nullptr, "w2");
    w2->keys = &keys;
    w2->ask();
    // No key is answered here. The dispose callback alone has to clear the held pointer, or
    // deleting w2 would dismiss a box that is already closed.
    pages().lastBox()->dispose();
    EXPECT_EQ(w2->heldBox(), nullptr);
    delete w2;
}

TEST_F(WidgetBase, AWidgetDeletedInItsKeyHandlerLeavesTheBoxToCloseItself) {
    std::vector<int> keys;
    auto* w = new Asking(nullptr, "w");
    w->keys = &keys;
    w->deleteSelf = true;
    w->ask();
    RecBox* box = pages().lastBox();
    // onKey deletes the widget while the box is still inside answer(). The box must finish closing
    // without going back to the widget.
    box->answer(0);
    EXPECT_EQ(keys, std::vector<int>{0});
    EXPECT_EQ(box->dismissed, 0);
    EXPECT_TRUE(box->closed);
}

// ------------------------------------------------------------------ null objects and seams

TEST_F(WidgetBase, NullDialogsAnswerCancelOnceOnTheNextPass) {
    zel::base::internal::NullPageManager nullPages;
    usePageManager(&nullPages);
    zel::util::DEBUG::set(1, false, false);  // below WARN: nothing
    {
        StdoutCapture quiet;
        nullPages.getFileBox("f")->show();
        EXPECT_EQ(quiet.take(), "");
    }
    // The file box's pending answer runs here, while the level is still low, so it cannot add to
    // the output counted below.
    pump();
    zel::util::DEBUG::set(2, false, false);
    std::vector<int> keys;
    auto* w = new Asking(nullptr, "w");
    w->keys = &keys;
    StdoutCapture cap;
    w->ask();
    EXPECT_TRUE(keys.empty()) << "never inside show()";
    // The widget rebinds meanwhile: the answer is the dialog's task, not its.
    zel::data::TInt a("a");
    // Rebinding drops the changes queued for the widget. An answer queued in the same way would be
    // lost with them, and keys would stay empty.
    w->bindData(&a);
    w->bindData(&a);
    pump();
    // A second pass would bring out a repeated answer, so the single key below also proves that
    // the box answers once.
    pump();
    const std::string out = cap.take();
    EXPECT_EQ(keys, std::vector<int>{0});
    EXPECT_EQ(w->heldBox(), nullptr);
    size_t warns = 0;
    for (size_t p = out.find("answers Cancel"); p != std::string::npos; p = out.find("answers Cancel", p + 1))
        ++warns;
    EXPECT_EQ(warns, 1u) << out;
    EXPECT_NE(out.find("sure?"), std::string::npos) << out;

    // Dismissed before the next pass: never answers.
    keys.clear();
    w->ask();
    // Deleting the widget dismisses the held box, and that must cancel the answer already queued,
    // or the next pass would call onKey on a deleted widget.
    delete w;
    pump();
    EXPECT_TRUE(keys.empty());
    zel::util::DEBUG::set(0, false, false);
}

TEST(NullPageManager, AnswersNullFalseAndZero) {
    zel::base::internal::NullPageManager pm;
    EXPECT_EQ(pm.open("p", 0, nullptr), nullptr);
    EXPECT_EQ(pm.open2(3, 0, nullptr), nullptr);
    EXPECT_EQ(pm.build("p", 2, nullptr), nullptr);
    EXPECT_FALSE(pm.close("p"));
    EXPECT_EQ(pm.getCurrentPage(), nullptr);
    EXPECT_EQ(pm.getPage("p"), nullptr);
    EXPECT_EQ(pm.getScreenSaverStatus(), 0);
    EXPECT_EQ(pm.getScreenSaverType(), 0);
    // These calls return nothing to compare, so getting through them without a crash is the check.
    pm.setScreenSaver("s", 1, 10);
    pm.setBackLightHoldingTime(5, 1);
    pm.mapping(1, "p");
    pm.bindSwitchPageVar(nullptr);
    pm.addResidentPage("p");
    pm.removeResidentPage("p");
    pm.clearCache();
    for (zel::IDialog* d : {pm.getConfirmBox("c"), pm.getInputBox("i", "t"), pm.getProgressBox("p", 0, "s"),
                            pm.getFileBox("f"), pm.getLoginBox("l"), pm.getLogoutBox("o", "")}) {
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->getRootWidget(), nullptr);
        EXPECT_EQ(d->setBoxSize(2), d);
        EXPECT_EQ(d->setFontSize(3), d);
        d->dismiss();  // never shown: nothing
    }
    // Boxes were obtained and dismissed but never shown, and only a shown box may leave its text
    // here.
    EXPECT_TRUE(pm.shownTexts().empty());
}

TEST(NullDialog, AnswersInOrderKeyZeroHandlersCancelThenDispose) {
    zel::base::internal::NullPageManager pm;
    std::vector<std::string> order;
    struct Rx : zel::ZelObject {
        std::vector<std::string>* order;
        void k(uint16_t key, LvEvent) { order->push_back("key" + std::to_string(key)); }
    } rx;
    rx.order = &order;
    zel::IDialog* d = pm.getLoginBox("who?");
    // Key 1 is registered first on purpose: the answer is 0, so neither this handler nor onOK may
    // appear in the order.
    d->onEventHandler(1, &rx, static_cast<zel::LvEventHandler>(&Rx::k))
        ->onEventHandler(0, &rx, static_cast<zel::LvEventHandler>(&Rx::k))
        ->onOK([&] { order.push_back("ok"); })
        ->onCancel([&] { order.push_back("cancel"); })
        ->onDispose([&] { order.push_back("dispose"); })
        ->onDispose(nullptr);  // an empty function keeps the one set
    // Showing twice must queue one answer, otherwise the three entries would appear twice.
    d->show();
    d->show();
    EXPECT_TRUE(order.empty());
    zel::ZelLooper::currentLooper()->exec(0);
    EXPECT_EQ(order, (std::vector<std::string>{"key0", "cancel", "dispose"}));
    d->dismiss();
    zel::ZelLooper::currentLooper()->exec(0);
    EXPECT_EQ(order.size(), 3u);
}

TEST_F(WidgetBase, NeighbourStandInsAndTheOperationLog) {
    using zel::base::internal::Wiring;
    zel::data::TInt v("speed");  // outlives the widget bound to it
    TestWidget page(nullptr, "page", true);
    TestWidget w(&page, "w");
    w.addOpLog("change", "1 -> 2");
    w.bindData(&v);
    w.addOpLog("change", "2 -> 3");
    // The columns are page, widget, action, variable and text. The variable column is empty until
    // something is bound, and then it holds "speed".
    EXPECT_EQ(opLog().rows, (std::vector<std::string>{"page|w|change||1 -> 2", "page|w|change|speed|2 -> 3"}));

    // The stand-ins, once the recorder is out of the way.
    zel::base::internal::IOpLog* rec = Wiring::installOpLog(nullptr);
    Wiring::opLog()->add("a", "b", "c", "d", "e");  // dropped
    EXPECT_EQ(Wiring::installOpLog(rec), nullptr);
    EXPECT_FALSE(Wiring::alarmViews()->bind(&w, true, 1, 2, "", 255, true, true));
    EXPECT_FALSE(Wiring::alarmViews()->bind2(&w, true, 1, 2, 3, "", "", 255, true, true));
    EXPECT_FALSE(Wiring::cellEditor()->isCellEdit());
    Wiring::cellEditor()->onConfirm("x");
    Wiring::cellEditor()->onCancel();
}

TEST_F(WidgetBase, InnerTableUnlessATableVariableIsBound) {
    TestWidget w(nullptr, "w");
    EXPECT_TRUE(zel::ZELWidgetInfo::isUseInnerTable(nullptr));
    EXPECT_TRUE(zel::ZELWidgetInfo::isUseInnerTable(&w));
    struct Typed : zel::IVariable {
        explicit Typed(uint8_t t) : IVariable("t"), t(t) {}
        uint8_t type() const override { return t; }
        uint8_t t;
    };
    for (uint8_t t : {0, 2, 4, 5, 6, 12}) {
        // The variable lives for one round only, so the widget has to be unbound before the round
        // ends.
        Typed v(t);
        w.bindData(&v);
        // Types 4, 5 and 6 turn the inner table off, while 0, 2 and 12 leave it on, as having
        // nothing bound does.
        EXPECT_EQ(zel::ZELWidgetInfo::isUseInnerTable(&w), t != 4 && t != 5 && t != 6) << int(t);
        w.disBindData();
    }
}

TEST(GraphicsPump, RunsTheLayersTimersOnlyOnceTheLayerIsUp) {
    using zel::base::internal::Wiring;
    // The test needs the graphics layer to be down at the start, so it does not use the widget
    // fixture, whose tests already have the layer running.
    ASSERT_FALSE(lv_is_initialized());
    Wiring::pump();  // no layer: nothing, no crash
    zel::lvkit::Harness h(0, 0);
    // The counter is static because a lambda passed as a plain function pointer cannot capture a
    // local.
    static int fired = 0;
    lv_timer_t* t = lv_timer_create([](lv_timer_t*) { ++fired; }, 10, nullptr);
    // This makes the timer due at once, so one pump fires it without waiting for its 10 ms period.
    lv_timer_ready(t);
    Wiring::pump();
    EXPECT_EQ(fired, 1);
    lv_timer_del(t);
}
