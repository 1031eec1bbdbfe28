#include "base/internal/PageInUse.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/IPage.h"
#include "base/internal/PageStack.h"
#include "lvgl.h"
#include "widgets/ZELPage.h"

namespace zel {
namespace base {
namespace internal {

namespace {

// The addresses the live frames of this thread name, oldest frame first.
std::vector<const void*>& marks() {
    thread_local std::vector<const void*> m;
    return m;
}

// Per live frame, oldest first: the object whose code it runs.
std::vector<ZelObject*>& subjects() {
    thread_local std::vector<ZelObject*> s;
    return s;
}

// Pages to delete once no frame names them, each with its token of life.
using Orphan = std::pair<IPage*, std::shared_ptr<bool>>;
std::vector<Orphan>& orphans() {
    thread_local std::vector<Orphan> o;
    return o;
}
// Set while orphans are deleted: their destruction makes and ends frames too.
thread_local bool t_deletingOrphans = false;

// What names a page in the marks: its graphics object, or the page itself
// when it has none.
const void* keyOf(IPage* page) {
    ZELPage* p = PageStack::pageOf(page);
    if (p && p->getObj()) return p->getObj();
    return page;
}

void deleteFreeOrphans() {
    if (t_deletingOrphans || orphans().empty()) return;
    t_deletingOrphans = true;
    std::vector<Orphan> pending;
    pending.swap(orphans());
    for (Orphan& o : pending) {
        if (o.second && !*o.second) continue;
        if (PageInUse::holds(o.first))
            orphans().push_back(std::move(o));
        else
            delete o.first;
    }
    t_deletingOrphans = false;
}

}  // namespace

PageInUse::PageInUse(IPage* page) : from_(marks().size()) {
    ZELPage* p = PageStack::pageOf(page);
    subjects().push_back(p);
    if (p && p->getObj())
        mark(p);
    else if (page)
        marks().push_back(page);
}

PageInUse::PageInUse(ZelObject* source, ZelObject* receiver) : from_(marks().size()) {
    subjects().push_back(receiver ? receiver : source);
    mark(source);
    if (receiver != source) mark(receiver);
}

PageInUse::~PageInUse() {
    marks().resize(from_);
    subjects().pop_back();
    deleteFreeOrphans();
}

void PageInUse::mark(const ZelObject* object) {
    // A helper object of a page has no graphics object: the first widget
    // up its parent chain stands for it.
    const ZELWidget* widget = nullptr;
    for (const ZelObject* o = object; o && !widget; o = o->parent()) widget = dynamic_cast<const ZELWidget*>(o);
    if (!widget) return;
    for (const lv_obj_t* o = widget->getObj(); o; o = lv_obj_get_parent(o)) marks().push_back(o);
}

bool PageInUse::holds(IPage* page) {
    if (!page) return false;
    const std::vector<const void*>& m = marks();
    return std::find(m.begin(), m.end(), keyOf(page)) != m.end();
}

ZelObject* PageInUse::runningPage() {
    if (subjects().empty()) return nullptr;
    ZelObject* subject = subjects().back();
    for (ZelObject* o = subject; o; o = o->parent())
        if (dynamic_cast<ZELPage*>(o)) return o;
    return subject;
}

bool PageInUse::call(ZelObject* source, ZelObject* receiver, LvEventHandler handler, uint16_t code,
                     const LvEvent& event) {
    if (!receiver || !handler) return false;
    if (!ZelObject::mayRun(receiver) || (source && !ZelObject::mayRun(source))) return false;
    const PageInUse inUse(source, receiver);
    (receiver->*handler)(code, event);
    return true;
}

void PageInUse::deleteWhenFree(IPage* page, std::shared_ptr<bool> alive) {
    if (!page) return;
    orphans().emplace_back(page, std::move(alive));
    deleteFreeOrphans();
}

// ---- the page that opened a box ---------------------------------------------

BoxOpener::BoxOpener() : page_(PageInUse::runningPage()) {
    if (page_) page_->addWatcher(this);
}

BoxOpener::~BoxOpener() {
    if (page_) page_->removeWatcher(this);
}

void BoxOpener::watchedDestroyed(ZelObject* object) {
    if (object != page_) return;
    page_ = nullptr;
    gone_ = true;
}

bool BoxOpener::openerRuns() const { return !gone_ && (!page_ || ZelObject::mayRun(page_)); }

bool BoxOpener::call(ZelObject* receiver, LvEventHandler handler, uint16_t key, const LvEvent& event) {
    if (!openerRuns()) return false;
    return PageInUse::call(page_, receiver, handler, key, event);
}

bool BoxOpener::run(const std::function<void()>& fn) {
    if (!fn || !openerRuns()) return false;
    const PageInUse inUse(page_, nullptr);
    fn();
    return true;
}

void BoxOpener::runAlways(const std::function<void()>& fn) {
    if (!fn) return;
    const PageInUse inUse(page_, nullptr);
    fn();
}

}  // namespace internal
}  // namespace base
}  // namespace zel
