#include "WidgetKit.h"

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>

#include "base/AppRuntime.h"
#include "base/FntMgrBase.h"
#include "base/GlobalStatic.h"
#include "base/internal/PageLife.h"
#include "base/IFontManager.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "core/ZelLooper.h"
#include "db/DBMgr.h"
#include "misc/internal/HardwareHooks.h"
#include "widgets/InternalUtil.h"
#include "support/TestSupport.h"
#include "widgets/ZELPage.h"

namespace zel_test {

using zel::base::internal::Wiring;

// ------------------------------------------------------------------ boxes

zel::IDialog* RecBox::onEventHandler(uint16_t key, zel::ZelObject* receiver, zel::LvEventHandler handler) {
    handlers.push_back(zel::EHandlerEntry{key, receiver, handler});
    return this;
}

zel::IDialog* RecBox::onOK(std::function<void()> fn) {
    if (fn) ok = std::move(fn);
    return this;
}

zel::IDialog* RecBox::onCancel(std::function<void()> fn) {
    if (fn) cancel = std::move(fn);
    return this;
}

zel::IDialog* RecBox::onDispose(std::function<void()> fn) {
    if (fn) dispose = std::move(fn);
    return this;
}

void RecBox::dismiss() {
    ++dismissed;
    owner_->events.push_back("dismiss " + kind + " " + text);
    if (closed) return;
    closed = true;
    if (dispose) dispose();
}

void RecBox::answer(int key) {
    if (closed) return;
    const size_t n = handlers.size();
    for (size_t i = 0; i < n; ++i) {
        const zel::EHandlerEntry e = handlers[i];
        if (e.code == key && e.receiver && e.handler) (e.receiver->*e.handler)(static_cast<uint16_t>(key), zel::LvEvent{});
    }
    if (key == 1 && ok) ok();
    if (key == 0 && cancel) cancel();
    closed = true;
    if (dispose) dispose();
}

// ------------------------------------------------------------------ page manager

RecPageManager::~RecPageManager() = default;

zel::IPage* RecPageManager::open(const std::string& name, int kind, zel::ZELWidget*) {
    events.push_back("open " + name + " " + std::to_string(kind));
    return nullptr;
}

bool RecPageManager::close(const std::string& name) {
    events.push_back("close " + name);
    return true;
}

RecBox* RecPageManager::make(const char* kind, const std::string& text) {
    boxes.push_back(std::make_unique<RecBox>(this, kind, text));
    return boxes.back().get();
}

void RecPageManager::reset() {
    events.clear();
    boxes.clear();
    evdev_.store(0);
}

RecInputPages::~RecInputPages() = default;

zel::IPage* RecInputPages::open(const std::string& name, int kind, zel::ZELWidget* parent) {
    RecPageManager::open(name, kind, parent);
    for (const std::string& m : missing)
        if (m == name) return nullptr;
    child = nullptr;
    page.reset(new zel::ZELPage(kitRuntime(), 0, name, ""));
    lv_obj_set_size(page->getObj(), 800, 480);
    child = new TestWidget(page.get(), "child");
    child->setPos(5, 5);
    child->setSize(100, 50);
    return page.get();
}

bool RecInputPages::close(const std::string& name) {
    // A closed page no longer covers the screen.
    if (page) lv_obj_add_flag(page->getObj(), LV_OBJ_FLAG_HIDDEN);
    return RecPageManager::close(name);
}

void RecOpLog::add(const std::string& window, const std::string& control, const std::string& action,
                   const std::string& tag, const std::string& info) {
    rows.push_back(window + "|" + control + "|" + action + "|" + tag + "|" + info);
}

// ------------------------------------------------------------------ beeps

namespace {

std::mutex& beepMtx() {
    static auto* m = new std::mutex();
    return *m;
}
std::vector<int>& beepList() {
    static auto* l = new std::vector<int>();
    return *l;
}
int recordBeep(int ms) {
    std::lock_guard<std::mutex> lk(beepMtx());
    beepList().push_back(ms);
    return 0;
}

struct Kit {
    TempCwd* cwd = nullptr;
    zel::IRuntime* runtime = nullptr;
    RecPageManager* pages = nullptr;
    RecOpLog* opLog = nullptr;
};

Kit& kitState() {
    static Kit* k = [] {
        auto* made = new Kit();
        made->cwd = new TempCwd();
        // The folder goes at exit; the runtime stays: its tickers cannot
        // restart, and its managers stay reachable for the leak checker.
        std::atexit([] { delete kitState().cwd; });
        ::mkdir("data", 0755);
        zel::db::DBMgr::restore(false);
        zel::misc::internal::HardwareHooks hooks{};
        hooks.sound = &recordBeep;
        zel::misc::internal::installHardwareHooks(hooks);
        made->runtime = zel::getRuntime();
        made->pages = new RecPageManager();
        made->runtime->setIPageMgr(made->pages);
        made->opLog = new RecOpLog();
        Wiring::installOpLog(made->opLog);
        return made;
    }();
    return *k;
}

}  // namespace

std::vector<int> beeps() {
    std::lock_guard<std::mutex> lk(beepMtx());
    return beepList();
}

void clearBeeps() {
    std::lock_guard<std::mutex> lk(beepMtx());
    beepList().clear();
}

zel::IRuntime* kitRuntime() { return kitState().runtime; }
RecPageManager& kitPages() { return *kitState().pages; }
RecOpLog& kitOpLog() { return *kitState().opLog; }
zel::IVarManager* kitVars() { return kitState().runtime->getIVarMgr(); }

namespace {
class BuiltInFontManager final : public zel::IFontManager {
public:
    void* getFont(const std::string&, const uint16_t& size, const uint16_t&) override { return getFont(size); }
    void* getFont(int size) override {
        if (size >= 48) return &lv_font_montserrat_48;
        if (size >= 36) return &lv_font_montserrat_36;
        if (size >= 26) return &lv_font_montserrat_26;
        if (size >= 18) return &lv_font_montserrat_18;
        return &lv_font_montserrat_14;
    }
};
}  // namespace

void installBuiltInFonts() {
    Wiring::installFontManagerFactory([]() -> zel::IFontManager* { return new BuiltInFontManager(); });
}

void dropCachedPages() {
    // Moved out first: each page's destructor takes its own entry out of the cache.
    std::map<std::string, zel::ZELPage*> cached = std::move(zel::GlobalStatic::cachedPages);
    zel::GlobalStatic::cachedPages.clear();
    for (auto& kv : cached) delete kv.second;
    zel::GlobalStatic::residentPageIds.clear();
}

void dismissBoxes() {
    std::vector<zel::IDialog*> boxes;
    for (lv_obj_t* layer : {lv_scr_act(), lv_layer_top()}) {
        for (uint32_t i = 0; i < lv_obj_get_child_cnt(layer); ++i) {
            lv_obj_t* child = lv_obj_get_child(layer, static_cast<int32_t>(i));
            auto* w = zel::util::InternalUtil::findWidget(static_cast<void*>(child));
            if (auto* box = dynamic_cast<zel::IDialog*>(w)) boxes.push_back(box);
        }
    }
    for (zel::IDialog* box : boxes) box->dismiss();
    pump();
}

void pump() {
    zel::ZelLooper::currentLooper()->exec(0);
    Wiring::pump();
    // As the main loop does between two passes.
    zel::base::internal::PageLife::sweep();
}

// ------------------------------------------------------------------ fixture

namespace {
// The library's font manager of the kit's runtime; null when the executable
// installed its own.
zel::FntMgrBase* libraryFonts() { return dynamic_cast<zel::FntMgrBase*>(kitRuntime()->getIFntMgr()); }
}  // namespace

void WidgetTest::SetUp() {
    kitState();
    LvKitTest::SetUp();
    // As the application's main loop: what closed during a pass is freed
    // after it (a click that closed a box leaves no box behind).
    kit().setAfterPass([] { zel::base::internal::PageLife::sweep(); });
    // The fonts of the previous test went with its graphics layer: the
    // application's default font is made again, as the runtime made it.
    if (zel::FntMgrBase* fonts = libraryFonts())
        kitRuntime()->setAppDefaultFnt(fonts->getFont(zel::AppRuntime::kDefaultFontName, 12, 0));
    kitPages().reset();
    kitOpLog().rows.clear();
    clearBeeps();
}

void WidgetTest::TearDown() {
    // Whatever the test left queued must not run into the next one.
    zel::ZelLooper::currentLooper()->exec(0);
    if (replacedPages_) {
        kitRuntime()->setIPageMgr(&kitPages());
        replacedPages_ = false;
    }
    // Pages and boxes closed by the test go with the graphics layer they
    // were made in.
    zel::base::internal::PageLife::sweep();
    LvKitTest::TearDown();
    // Shutting the layer down destroyed every FreeType font: the runtime's
    // font manager, which outlives the test, must not hand them out again.
    if (zel::FntMgrBase* fonts = libraryFonts()) fonts->forgetFonts();
}

void WidgetTest::usePageManager(zel::IPageManager* pm) {
    kitRuntime()->setIPageMgr(pm);
    replacedPages_ = true;
}

// ------------------------------------------------------------------ test widget

TestWidget::TestWidget(zel::ZELWidget* parent, const std::string& id, bool pageStyle, lv_obj_t* parentObj)
    : zel::ZELWidget(nullptr, parent, id) {
    lv_obj_t* where = parent ? parent->getObj() : (parentObj ? parentObj : lv_scr_act());
    lv_obj_t* o = lv_obj_create(where);
    setObj(o);
    lv_obj_set_user_data(o, this);
    lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler, LV_EVENT_ALL, nullptr);
    lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler, pageStyle ? LV_EVENT_ALL : LV_EVENT_CLICKED,
                        nullptr);
    setType(pageStyle ? zel::WidgetType::Page : zel::WidgetType::None);
}

TestWidget::~TestWidget() {
    if (onDestroy) onDestroy();
    // Deleted with another widget's object already (moved under it): gone.
    if (lv_obj_t* o = getObj(); o && lv_obj_is_valid(o)) {
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler);
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler);
    }
}

void TestWidget::onDataChanged(zel::ZelObject* sender, zel::IVariable* variable) {
    changes.emplace_back(sender, variable);
}

BuiltinDefaultFont::BuiltinDefaultFont() : old_(kitRuntime()->getAppDefaultFnt()) {
    kitRuntime()->setAppDefaultFnt(const_cast<lv_font_t*>(&lv_font_montserrat_14));
}

BuiltinDefaultFont::~BuiltinDefaultFont() { kitRuntime()->setAppDefaultFnt(old_); }

}  // namespace zel_test
