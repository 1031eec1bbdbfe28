// The widget base's hot paths against their plain equivalents: a click
// through both base callbacks to the page handlers, a registry lookup, and
// the queued delivery of a variable change to many bound widgets.
#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "core/ZelLooper.h"
#include "lvgl.h"
#include "type/TInt.h"
#include "widgets/InternalUtil.h"
#include "widgets/ZELWidget.h"
#include "zel_lvgl_ext.h"

namespace {

// Keeps LVGL alive for one benchmark run. Declare it before any widget: locals are destroyed in
// reverse order, so lv_deinit then runs last. The display must exist before a widget is built, as
// lv_scr_act needs one.
struct Lib {
    Lib() {
        lv_init();
        zel_lv_headless_display_create(800, 480);
    }
    ~Lib() { lv_deinit(); }
};

class BenchWidget : public zel::ZELWidget {
public:
    // A null parent puts the LVGL object on the active screen.
    explicit BenchWidget(zel::ZELWidget* parent) : ZELWidget(nullptr, parent, "b") {
        lv_obj_t* o = lv_obj_create(parent ? parent->getObj() : lv_scr_act());
        setObj(o);
        lv_obj_set_user_data(o, this);
        // Registered for every event, while the next callback takes clicks only, so a single click
        // runs both.
        lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler, LV_EVENT_ALL, nullptr);
        lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler, LV_EVENT_CLICKED, nullptr);
    }
    void onDataChanged(zel::ZelObject*, zel::IVariable*) override { ++changes; }
    long changes = 0;
};

class Counter : public zel::ZelObject {
public:
    // Adds the event code rather than one, so the total is the number of calls times the code.
    void handler(uint16_t code, zel::LvEvent ev) {
        benchmark::DoNotOptimize(ev);
        calls += code;
    }
    long calls = 0;
};

// A click sent to a widget with `n` page handlers for it.
void BM_ClickThroughBaseHandlers(benchmark::State& state) {
    Lib lib;
    BenchWidget w(nullptr);
    Counter c;
    for (int i = 0; i < state.range(0); ++i)
        w.onEventHandler(LV_EVENT_CLICKED, &c, static_cast<zel::LvEventHandler>(&Counter::handler));
    // lv_event_send runs the callbacks before it returns, so each iteration times the whole
    // dispatch.
    for (auto _ : state) lv_event_send(w.getObj(), LV_EVENT_CLICKED, nullptr);
    benchmark::DoNotOptimize(c.calls);
}
BENCHMARK(BM_ClickThroughBaseHandlers)->Arg(1)->Arg(8);

// The same member functions called directly.
void BM_ClickDirectCalls(benchmark::State& state) {
    Counter c;
    auto h = static_cast<zel::LvEventHandler>(&Counter::handler);
    zel::ZelObject* r = &c;
    for (auto _ : state)
        for (int i = 0; i < state.range(0); ++i) {
            // Makes the pointer opaque before each call, so the compiler cannot assume which
            // object it names.
            benchmark::DoNotOptimize(r);
            (r->*h)(LV_EVENT_CLICKED, zel::LvEvent{});
        }
    benchmark::DoNotOptimize(c.calls);
}
BENCHMARK(BM_ClickDirectCalls)->Arg(1)->Arg(8);

// A lookup in the middle of a registry of `n` widgets.
void BM_RegistryFindWidget(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // Sized once and never grown, so the element addresses stay distinct and valid as keys. The
    // same addresses stand in for widget pointers and must not be dereferenced.
    std::vector<int> objects(n);
    // The registry is static and shared with the rest of the process; emptying it makes its size
    // exactly n.
    zel::util::InternalUtil::mapLvZel.clear();
    for (int i = 0; i < n; ++i)
        zel::util::InternalUtil::add(&objects[i], reinterpret_cast<zel::ZELWidget*>(&objects[i]));
    // With n = 500 this is element 250, in the middle by both address and insertion order.
    void* key = &objects[n / 2];
    for (auto _ : state) benchmark::DoNotOptimize(zel::util::InternalUtil::findWidget(key));
    // The keys point into the local vector, so they must go before it does.
    zel::util::InternalUtil::mapLvZel.clear();
}
BENCHMARK(BM_RegistryFindWidget)->Arg(500)->Arg(5000);

void BM_HashMapFind(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<int> objects(n);
    std::unordered_map<void*, zel::ZELWidget*> map;
    for (int i = 0; i < n; ++i) map[&objects[i]] = reinterpret_cast<zel::ZELWidget*>(&objects[i]);
    void* key = &objects[n / 2];
    for (auto _ : state) benchmark::DoNotOptimize(map.find(key));
}
BENCHMARK(BM_HashMapFind)->Arg(500)->Arg(5000);

// One change of a variable bound to 1 000 widgets, delivered through the
// looper.
void BM_QueuedDeliveryTo1000Widgets(benchmark::State& state) {
    Lib lib;
    zel::data::TInt v("v");
    std::vector<std::unique_ptr<BenchWidget>> widgets;
    for (int i = 0; i < 1000; ++i) {
        widgets.push_back(std::make_unique<BenchWidget>(nullptr));
        widgets.back()->bindData(&v);
    }
    zel::ZelLooper* looper = zel::ZelLooper::currentLooper();
    int value = 0;
    for (auto _ : state) {
        // The value differs each round (1, 2, 3 and so on), so no set repeats the one before.
        v.set(++value);
        looper->exec(0);
    }
    benchmark::DoNotOptimize(widgets[0]->changes);
    // Destroys the widgets while the variable and LVGL still exist.
    widgets.clear();
}
BENCHMARK(BM_QueuedDeliveryTo1000Widgets);

void BM_DirectDeliveryTo1000Widgets(benchmark::State& state) {
    Lib lib;
    zel::data::TInt v("v");
    std::vector<std::unique_ptr<BenchWidget>> widgets;
    // These widgets are not bound to the variable; the loop below calls them itself.
    for (int i = 0; i < 1000; ++i) widgets.push_back(std::make_unique<BenchWidget>(nullptr));
    int value = 0;
    for (auto _ : state) {
        // Kept in the timed loop so that both delivery benchmarks pay for a set.
        v.set(++value);
        for (auto& w : widgets) w->onDataChanged(nullptr, &v);
    }
    benchmark::DoNotOptimize(widgets[0]->changes);
    widgets.clear();
}
BENCHMARK(BM_DirectDeliveryTo1000Widgets);

}  // namespace
