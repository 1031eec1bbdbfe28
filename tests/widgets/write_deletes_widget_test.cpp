// test-labels: threads
// Input widgets whose own user change deletes them: the write to the bound
// variable reaches a receiver that deletes the page holding the widget (a
// page switch, say). The widget is not touched afterwards, its handlers do
// not run, and the operation that wrote stays until it has returned. Run
// under AddressSanitizer this catches any use of the freed widget.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/IVarManager.h"
#include "type/TInt.h"
#include "widgets/ZELArc.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELDropdown.h"
#include "widgets/ZELList.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELRoller.h"
#include "widgets/ZELSlider.h"
#include "widgets/ZELSwitch.h"
#include "widgets/ZELTextArea.h"
#include "widgets/ZELTextAreaInfo.h"

using namespace zel_test;
using zel::LvEvent;
using zel::ZELPage;
using zel::ZELWidget;

namespace {

// Ids count from 1 and positions from 0, so choosing position 2 picks the entry with id "3".
const char* const kOptions = R"([{"id":"1","name":"one"},{"id":"2","name":"two"},{"id":"3","name":"three"}])";

// Deletes the host page the first time the variable changes.
class HostKiller : public zel::ZelObject {
public:
    // The host pointer is cleared before the delete, so a further change, even one made while the
    // page is being torn down, finds null and deletes nothing.
    void on(zel::ZelObject*, zel::IVariable*) {
        ++changes;
        ZELPage* h = host;
        host = nullptr;
        delete h;
    }
    ZELPage* host = nullptr;
    int changes = 0;
};

// Counts the handler calls of the widget made after the host went.
class Handlers : public zel::ZelObject {
public:
    explicit Handlers(const HostKiller& killer) : killer_(killer) {}
    // Calls before the first change are legitimate and not counted; after it the widget is gone
    // and any call is one too many.
    void h(uint16_t, LvEvent) {
        if (killer_.changes > 0) ++late;
    }
    void attach(ZELWidget& w) {
        for (uint16_t code : {1, 7, 8, 16, 28})
            w.onEventHandler(code, this, static_cast<zel::LvEventHandler>(&Handlers::h));
    }
    int late = 0;

private:
    const HostKiller& killer_;
};

class WriteDeletesWidget : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // The font is set up after the base fixture and, in TearDown, given back before it, so it
        // lives entirely within the kit's time.
        font_ = std::make_unique<BuiltinDefaultFont>();
        // These two are static and would carry over from an earlier test, so they are put into a
        // known state.
        zel::ZELTextArea::isSelectAllOnFocus = true;
        zel::ZELTextAreaInfo::currentInputPageId.clear();
    }
    void TearDown() override {
        font_.reset();
        WidgetTest::TearDown();
    }
    static void centreClick(zel::lvkit::FakePointer& p, lv_obj_t* obj) {
        // Coordinates are only current after a layout pass; without it a widget just created could
        // be clicked at a stale place.
        lv_obj_update_layout(obj);
        lv_area_t a;
        lv_obj_get_coords(obj, &a);
        p.click(static_cast<lv_coord_t>((a.x1 + a.x2) / 2), static_cast<lv_coord_t>((a.y1 + a.y2) / 2));
    }
    std::unique_ptr<BuiltinDefaultFont> font_;
};

}  // namespace

TEST_F(WriteDeletesWidget, NothingOfTheWidgetIsTouchedAfterItsWrite) {
    using Make = std::function<ZELWidget*(ZELPage* host, zel::IVariable* v)>;
    // The user's change; `alive` tells whether the widget is still there.
    using Act = std::function<void(zel::lvkit::FakePointer&, ZELWidget* w, const std::shared_ptr<bool>& alive)>;
    // make() builds a widget already bound to the variable, and act() performs one user change on
    // it.
    struct Row {
        const char* what;
        Make make;
        Act act;
    };
    auto button = [](const char* settings) -> Make {
        // Only the pointer to the settings is captured, so they must outlive the row; the string
        // literals passed in do.
        return [settings](ZELPage* host, zel::IVariable* v) -> ZELWidget* {
            auto* b = new zel::ZELButton(kitRuntime(), host, "b", 0);
            b->setMainArg(100, 100, 100, 50, false);
            b->bindData(v);
            // A non-fatal check, because the fatal kind returns without a value and cannot be used
            // in a function that returns a widget.
            EXPECT_EQ(b->opDataObj(LV_EVENT_CLICKED, v, settings), 0);
            return b;
        };
    };
    auto click = [](zel::lvkit::FakePointer& p, ZELWidget* w, const std::shared_ptr<bool>&) {
        centreClick(p, w->getObj());
    };
    // A change as the layer reports one.
    auto changed = [](void (*set)(lv_obj_t*)) -> Act {
        return [set](zel::lvkit::FakePointer&, ZELWidget* w, const std::shared_ptr<bool>&) {
            set(w->getObj());
            // Setting a value from code raises no event in the layer, so the event is sent by
            // hand, after the value is in place for the widget to read.
            lv_event_send(w->getObj(), LV_EVENT_VALUE_CHANGED, nullptr);
        };
    };
    const Row rows[] = {
        {"button writing a text", button(R"({"op":"6","setvalue":"42"})"), click},
        {"button stepping per click", button(R"({"op":"16","step":"1","lowerlimit":"0","uplimit":"10"})"), click},
        {"button toggling", button(R"({"op":"2"})"), click},
        {"switch",
         [](ZELPage* host, zel::IVariable* v) -> ZELWidget* {
             auto* sw = new zel::ZELSwitch(nullptr, host, "sw");
             sw->setMainArg(100, 100, 60, 30, false, false);
             sw->bindData(v);
             return sw;
         },
         click},
        {"slider",
         [](ZELPage* host, zel::IVariable* v) -> ZELWidget* {
             auto* s = new zel::ZELSlider(nullptr, host, "sl");
             s->setMainArg(100, 200, 200, 20, 10, 0, 100, false);
             s->bindData(v);
             return s;
         },
         changed([](lv_obj_t* o) { lv_bar_set_value(o, 40, LV_ANIM_OFF); })},
        {"arc",
         [](ZELPage* host, zel::IVariable* v) -> ZELWidget* {
             auto* a = new zel::ZELArc(nullptr, host, "arc");
             a->setMainArg(100, 100, 200, 200, 10, 0, 100, 135, 45);
             a->bindData(v);
             return a;
         },
         changed([](lv_obj_t* o) { lv_arc_set_value(o, 40); })},
        {"list",
         [](ZELPage* host, zel::IVariable* v) -> ZELWidget* {
             auto* l = new zel::ZELList(nullptr, host, "l");
             l->setMainArg(100, 20, 200, 400, false);
             l->setOptions(kOptions);
             l->bindData(v);
             return l;
         },
         [](zel::lvkit::FakePointer& p, ZELWidget* w, const std::shared_ptr<bool>&) {
             // The entries are children of the list's object, so child 2 is the third one.
             centreClick(p, lv_obj_get_child(w->getObj(), 2));
         }},
        {"roller",
         [](ZELPage* host, zel::IVariable* v) -> ZELWidget* {
             auto* r = new zel::ZELRoller(nullptr, host, "r");
             r->setMainArg(100, 100, 120, 120, 0, kOptions, 0, false);
             r->bindData(v);
             return r;
         },
         changed([](lv_obj_t* o) { lv_roller_set_selected(o, 2, LV_ANIM_OFF); })},
        {"dropdown",
         [](ZELPage* host, zel::IVariable* v) -> ZELWidget* {
             auto* d = new zel::ZELDropdown(nullptr, host, "d");
             d->setMainArg(100, 50, 150, 40, kOptions, 0, LV_DIR_BOTTOM, nullptr, 0, false);
             d->bindData(v);
             return d;
         },
         changed([](lv_obj_t* o) { lv_dropdown_set_selected(o, 2); })},
        {"text area",
         [](ZELPage* host, zel::IVariable* v) -> ZELWidget* {
             auto* ta = new zel::ZELTextArea(kitRuntime(), host, "ta");
             ta->setMainArg(10, 10, 300, 60, false, true, 0, 255, 0, -1, -1, false);
             ta->bindData(v);
             ta->setImeMode(2);
             return ta;
         },
         [](zel::lvkit::FakePointer& p, ZELWidget* w, const std::shared_ptr<bool>& alive) {
             centreClick(p, w->getObj());
             ASSERT_TRUE(zel::lvkit::ime_tap(p, "6"));
             // Confirms only if the widget outlived the digit, since the write may already have
             // happened with the first tap. The token is asked because w itself may be dangling by
             // then.
             if (*alive) {
                 ASSERT_TRUE(zel::lvkit::ime_tap(p, LV_SYMBOL_OK));
             }
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto* v = new zel::data::TInt("wdw");
        // The rows start from 0 and move away from it, so that the write is a real change and the
        // receiver is called.
        v->set(0);
        vars()->reg(v);
        auto* host = new ZELPage(kitRuntime(), nullptr, "host", "");
        host->setMainArg(0, 0, 800, 480, 0);
        ZELWidget* w = r.make(host, v);
        ASSERT_NE(w, nullptr);
        // With the operation log on, the recording of the user's operation is exercised along with
        // the write.
        w->setOpLog(true);
        HostKiller killer;
        killer.host = host;
        // Handlers keeps a reference to the killer, so the killer is declared first and destroyed
        // last.
        Handlers handlers(killer);
        handlers.attach(*w);
        // Shared with the widget and valid after it, unlike w, which must not be used once the
        // change has been made.
        const std::shared_ptr<bool> alive = w->aliveToken();
        // Connected only now, so that values written while building and binding do not delete the
        // page early. The direct connection runs the receiver inside the write, while the widget's
        // own code is still on the call stack.
        v->changed.connect(&killer, &HostKiller::on, zel::CONNECT_DIRECT);

        r.act(pointer(), w, alive);
        // Lets work that was put off during the change run before anything is checked, so a late
        // handler call would be counted.
        pump();
        EXPECT_EQ(killer.changes, 1);
        EXPECT_FALSE(*alive) << "the host did not go";
        EXPECT_EQ(handlers.late, 0) << "a handler ran for a widget already gone";

        // The killer lives only for this pass of the loop, so the variable has to let go of it
        // before it goes out of scope.
        v->changed.disconnect(&killer, &HostKiller::on);
        // Still set only if the change never arrived; deleting the page here keeps a failed row
        // from leaving its widgets to the next one.
        if (killer.host) delete killer.host;
        // Taken out after the page, so no bound widget is left when the variable goes, and the
        // name is free for the next row to register.
        vars()->remove("wdw");
        opLog().rows.clear();
        pump();
    }
}
