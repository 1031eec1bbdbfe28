#include "base/internal/PageLife.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/IDialog.h"
#include "base/IPage.h"
#include "base/internal/PageStack.h"
#include "core/ZelDispatch.h"
#include "core/ZelHandlers.h"
#include "lvgl.h"
#include "util/Debug.h"
#include "util/internal/ClockSource.h"
#include "widgets/ZELAsyncWorker.h"
#include "widgets/ZELPage.h"
#include "widgets/internal/LayerHooks.h"

namespace zel {
namespace base {
namespace internal {

namespace {

// A page or box waiting for the sweep: the widget when it is one (its token
// tells whether something else freed it meanwhile), else the bare page.
struct Retired {
    ZELWidget* widget;
    IPage* page;
    std::shared_ptr<bool> alive;
    // Since when code of it has been found running on another thread (the
    // monotonic clock, ns; -1: not found), and whether that was said.
    int64_t busySinceNs = -1;
    bool warned = false;
};

// How long a retired page may wait for code of it on another thread before
// the wait is said.
constexpr int64_t kBusyWarnNs = 1000 * 1000 * 1000;

std::vector<Retired>& retiredList() {
    static auto* r = new std::vector<Retired>();
    return *r;
}

bool t_sweeping = false;

void endWork(ZELWidget* root, bool workers);

// The boxes open now, each with the page that opened it.
std::vector<BoxOpener*>& openBoxes() {
    static auto* b = new std::vector<BoxOpener*>();
    return *b;
}

BoxOpener* openerOf(const IDialog* box) {
    for (BoxOpener* o : openBoxes())
        if (o->box() == box) return o;
    return nullptr;
}

bool liesUnder(const ZelObject* object, const ZelObject* root) {
    for (const ZelObject* o = object; o; o = o->parent())
        if (o == root) return true;
    return false;
}

// The pages under `obj` that emptying it would free: the outermost of each
// branch; resident pages go to the page cache with all they hold.
void collectEmbedded(lv_obj_t* obj, std::vector<ZELPage*>& out) {
    const uint32_t n = lv_obj_get_child_cnt(obj);
    for (uint32_t i = 0; i < n; ++i) {
        lv_obj_t* child = lv_obj_get_child(obj, static_cast<int32_t>(i));
        auto* page = dynamic_cast<ZELPage*>(ZELWidget::widgetOfObj(child));
        if (page) {
            if (!PageStack::residentPage(page)) out.push_back(page);
            continue;
        }
        collectEmbedded(child, out);
    }
}

}  // namespace

void PageLife::runHook(IPage* page, void (IPage::*hook)()) {
    const ZelDispatch::Frame frame(PageStack::pageOf(page));
    (page->*hook)();
}

bool PageLife::agreesToClose(IPage* page) {
    const ZelDispatch::Frame frame(PageStack::pageOf(page));
    return page->onClosing();
}

ZelObject* PageLife::runningPage() {
    ZelObject* subject = ZelDispatch::innermost();
    for (ZelObject* o = subject; o; o = o->parent()) {
        // A box's own code runs for the page that opened it.
        if (auto* box = dynamic_cast<IDialog*>(o)) {
            BoxOpener* opener = openerOf(box);
            return opener ? opener->page() : nullptr;
        }
        if (dynamic_cast<ZELPage*>(o)) return o;
    }
    return subject;
}

void PageLife::retireWithoutDispose(IPage* page) {
    if (!page || isRetired(page)) return;
    if (ZELPage* p = PageStack::pageOf(page)) {
        retireWithoutDispose(static_cast<ZELWidget*>(p));
        return;
    }
    retiredList().push_back(Retired{nullptr, page, nullptr});
}

void PageLife::retireWithoutDispose(ZELWidget* widget) {
    if (!widget) return;
    for (const Retired& r : retiredList())
        if (r.widget == widget) return;
    widget->endDispatch();
    // What its code handed the layer would call it until the sweep and
    // after: also an embedded page's, which no stopWork reaches, and what
    // an onDispose or a dispose callback started last.
    endWork(widget, false);
    lv_obj_t* obj = widget->getObj();
    if (obj && lv_obj_is_valid(obj)) lv_obj_add_flag(obj, LV_OBJ_FLAG_HIDDEN);
    retiredList().push_back(Retired{widget, dynamic_cast<IPage*>(widget), widget->aliveToken()});
}

bool PageLife::isRetired(const IPage* page) {
    if (!page) return false;
    for (const Retired& r : retiredList())
        if (r.page == page) return true;
    return false;
}

namespace {

// A copy: the widget hands out its id by value.
std::string nameOf(const Retired& r) { return r.widget ? r.widget->getId() : std::string("?"); }

// Frees what was retired and is no longer running anywhere; keeps the rest.
// `waitMs` > 0: waits that long in all for code still running elsewhere.
void sweepRetired(int waitMs) {
    if (t_sweeping || ZelDispatch::depth() > 0) return;
    t_sweeping = true;
    const int64_t deadlineNs = util::internal::ClockSource::monoNowNs() + int64_t(waitMs) * 1000000;
    std::vector<Retired> kept;
    // Freeing a page may retire more (the boxes its widgets held): they go
    // in the same sweep. The bound only stops a destructor that retires
    // something new every time.
    for (int round = 0; round < 64 && !retiredList().empty(); ++round) {
        std::vector<Retired> batch;
        batch.swap(retiredList());
        for (Retired& r : batch) {
            if (r.alive && !*r.alive) continue;
            if (r.widget && ZelDispatch::runsElsewhere(r.widget)) {
                const int64_t now = util::internal::ClockSource::monoNowNs();
                const int64_t leftMs = (deadlineNs - now) / 1000000;
                if (leftMs <= 0 || !ZelDispatch::waitElsewhere(r.widget, static_cast<int>(leftMs))) {
                    if (r.busySinceNs < 0) r.busySinceNs = now;
                    if (!r.warned && (waitMs > 0 || now - r.busySinceNs >= kBusyWarnNs)) {
                        r.warned = true;
                        ZLOG(2, "page %s: closed, but code of it still runs on another thread; it is freed once that "
                             "has returned", nameOf(r).c_str());
                    }
                    kept.push_back(r);
                    continue;
                }
            }
            if (r.widget)
                delete r.widget;
            else
                delete r.page;
        }
    }
    for (Retired& r : kept) retiredList().push_back(r);
    t_sweeping = false;
}

}  // namespace

void PageLife::sweep() { sweepRetired(0); }

void PageLife::sweepWaiting(int ms) { sweepRetired(ms > 0 ? ms : 0); }

size_t PageLife::waiting() { return retiredList().size(); }

namespace {

// The pointers code may have handed the layer for an object (an animation's
// variable, a timer's or a callback's data): the object as a ZelObject, as
// the whole it is part of, a page or box as the IPage the page manager's
// open() gives, and a box as the IDialog the page code was given.
void addKeysOf(const ZelObject* object, std::vector<const void*>& keys) {
    const void* whole = dynamic_cast<const void*>(object);
    for (const void* key : {static_cast<const void*>(object), whole,
                            static_cast<const void*>(dynamic_cast<const IPage*>(object)),
                            static_cast<const void*>(dynamic_cast<const IDialog*>(object))})
        if (key && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
}

// Ends what code of `object` and of everything under it (not a resident
// page it holds, which lives on) handed the graphics layer, and with
// `workers` stops the workers under it. What may be the data of a raw
// callback on any object of the screen (page code hands its widgets too,
// on an object that stays) is gathered in `keys`.
void endWorkUnder(ZelObject* object, bool workers, std::vector<const void*>& keys) {
    if (auto* worker = dynamic_cast<ZELAsyncWorker*>(object); worker && workers) worker->stop();
    if (auto* widget = dynamic_cast<ZELWidget*>(object)) widgets::internal::LayerHooks::endFor(widget);
    std::vector<const void*> own;
    addKeysOf(object, own);
    widgets::internal::LayerHooks::endKeyedBy(own);
    keys.insert(keys.end(), own.begin(), own.end());
    for (ZelObject* child : object->children()) {
        if (auto* page = dynamic_cast<ZELPage*>(child); page && PageStack::residentPage(page)) continue;
        endWorkUnder(child, workers, keys);
    }
}

void endWork(ZELWidget* root, bool workers) {
    std::vector<const void*> keys;
    endWorkUnder(root, workers, keys);
    widgets::internal::LayerHooks::endCallbacksWith(keys);
}

}  // namespace

void PageLife::stopWork(ZELWidget* page, int ms) {
    if (!page) return;
    endWork(page, true);
    if (ZelDispatch::waitElsewhere(page, ms)) return;
    ZLOG(2, "page %s: code of it still runs on another thread %d ms after it was closed; its onDispose runs now",
         page->getId().c_str(), ms);
}

void PageLife::endLayerWork(ZELWidget* root) {
    if (root) endWork(root, false);
}

void PageLife::closeBoxesOf(ZelObject* root) {
    if (!root) return;
    std::vector<IDialog*> boxes;
    for (BoxOpener* o : openBoxes())
        if (!o->closed() && o->page() && liesUnder(o->page(), root)) boxes.push_back(o->box());
    // Closing one may close or open others: each is looked for again.
    for (IDialog* box : boxes) {
        BoxOpener* o = openerOf(box);
        if (o && !o->closed()) box->dismiss();
    }
}

void PageLife::toScreen(ZELPage* page) {
    lv_obj_t* obj = page->getObj();
    lv_obj_t* screen = lv_scr_act();
    if (!obj || !screen || lv_obj_get_parent(obj) == screen) return;
    lv_obj_set_parent(obj, screen);
    if (ZelObject* holder = page->parent()) holder->removeAchild(page);
    page->setParentWidget(nullptr);
}

void PageLife::retireEmbedded(ZELWidget* widget) {
    if (!widget || !widget->getObj()) return;
    std::vector<ZELPage*> pages;
    collectEmbedded(widget->getObj(), pages);
    for (ZELPage* page : pages) {
        closeBoxesOf(page);
        toScreen(page);
        retireWithoutDispose(static_cast<ZELWidget*>(page));
    }
}

// ---- the page that opened a box ---------------------------------------------

BoxOpener::BoxOpener(IDialog* box) : box_(box), page_(PageLife::runningPage()) {
    if (page_) page_->addWatcher(this);
    openBoxes().push_back(this);
}

BoxOpener::~BoxOpener() {
    if (page_) page_->removeWatcher(this);
    std::vector<BoxOpener*>& all = openBoxes();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void BoxOpener::watchedDestroyed(ZelObject* object) {
    if (object != page_) return;
    page_ = nullptr;
    gone_ = true;
}

bool BoxOpener::runs() const { return !gone_ && ZelDispatch::mayRun(page_); }

bool BoxOpener::callHandlers(ZelHandlers& handlers, uint16_t key, const LvEvent& event) {
    const size_t n = handlers.size();
    for (size_t i = 0; i < n; ++i) {
        if (handlers.at(i).code != key) continue;
        if (!runs()) return true;
        if (!handlers.callAt(i, key, event)) return false;
    }
    return true;
}

bool BoxOpener::run(const std::function<void()>& fn) {
    if (!fn || !runs()) return false;
    return ZelDispatch::run(page_, fn);
}

void BoxOpener::runAlways(const std::function<void()>& fn) {
    closed_ = true;
    if (!fn) return;
    const ZelDispatch::Frame frame(page_);
    fn();
}

// ---- an object kept for code that runs later -------------------------------

WatchedObject::WatchedObject(ZelObject* object) : object_(object) {
    if (!object_) return;
    home_ = object_->eventLooper();
    watch_.reset(new ZelReceiverWatch(object_, nullptr, object_), [](ZelReceiverWatch* w) { ZelReceiverWatch::end(w); });
}

WatchedObject WatchedObject::caller() { return WatchedObject(PageLife::runningPage()); }

ZelLife WatchedObject::life() const { return watch_ ? watch_->life() : ZelLife(); }

bool WatchedObject::runs() const { return !life().gone() && ZelDispatch::mayRun(object_); }

bool WatchedObject::run(const std::function<void()>& fn) const {
    if (!fn) return false;
    const ZelDispatch::Frame frame(nullptr, object_, life(), home_);
    if (!frame) return false;
    fn();
    return true;
}

}  // namespace internal
}  // namespace base
}  // namespace zel
