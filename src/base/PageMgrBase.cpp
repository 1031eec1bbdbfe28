// The page service: the stack of open pages, the cache of resident ones and
// the life cycle that opens, closes and retires them. The boxes it hands
// out, the screen saver, page numbers and the reboot command live beside it
// (PageMgrBase*.cpp).
#include "base/PageMgrBase.h"

#include <algorithm>

#include "base/IApplication.h"
#include "base/IDevicePlatform.h"
#include "base/IDeviceManager.h"
#include "base/IPage.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/MsgBox.h"
#include "base/ScreenSaverCalHelper.h"
#include "base/ScreenSaverMask.h"
#include "base/internal/PageLife.h"
#include "base/internal/PageMgrAccess.h"
#include "base/internal/PageMgrPrivate.h"
#include "base/internal/Wiring.h"
#include "core/ZelDispatch.h"
#include "core/ZelSignal.h"
#include "core/ZelTask.h"
#include "lvgl.h"
#include "util/Debug.h"
#include "util/SyncRTCTimeFromNTP.h"
#include "widgets/ZELPage.h"

namespace zel {

using base::internal::PageLife;
using base::internal::PageStack;
using base::internal::Wiring;

namespace {

IPageManager* makePageMgrBase(IApplication* app) { return new PageMgrBase(app); }

// From the moment the library is loaded every application gets this page
// manager.
const bool kPageMgrInstalled = (Wiring::installPageManagerFactory(&makePageMgrBase), true);

// The system setting pages, in the order a name is matched. The last one is
// recognised but built by nobody.
const char* const kBuiltinPages[] = {
    "$PageBacklight", "$PageFG",   "$PageIP",     "$PageLocTime", "$PageNetTest",  "$PageSetting",
    "$PageSysInfo",   "$PageWeb",  "$PageWifi",   "$PageWifiTest", "$PageOTA",     "$PageFile",
    "$PageSerial",    "$PageUserInfo", "$PageCode", "$PageWifiAP", "$PagePass",
};

bool isBuiltinPage(const std::string& name) {
    for (const char* n : kBuiltinPages)
        if (name == n) return true;
    return false;
}

// The page's widget token of life; null for a page that is no widget, which
// counts as alive.
std::shared_ptr<bool> tokenOf(IPage* page) {
    ZELPage* p = PageStack::pageOf(page);
    return p ? p->aliveToken() : nullptr;
}

bool lives(const std::shared_ptr<bool>& token) { return !token || *token; }

void runHook(IPage* page, void (IPage::*hook)()) { PageLife::runHook(page, hook); }

bool agreesToClose(IPage* page) { return PageLife::agreesToClose(page); }

// A page that was embedded in a panel goes back to the screen, where the
// pages of the stack live, so that showing it shows it whatever becomes of
// the panel.
void toScreen(ZELPage* page) { PageLife::toScreen(page); }

// The resident pages embedded at any depth under `obj` (the outermost of
// each branch: one holds the rest).
void collectResident(lv_obj_t* obj, std::vector<ZELPage*>& out) {
    const uint32_t n = lv_obj_get_child_cnt(obj);
    for (uint32_t i = 0; i < n; ++i) {
        lv_obj_t* child = lv_obj_get_child(obj, static_cast<int32_t>(i));
        ZELWidget* w = ZELWidget::widgetOfObj(child);
        if (ZELPage* page = PageStack::residentPage(w)) {
            out.push_back(page);
            continue;
        }
        collectResident(child, out);
    }
}

// A page that goes lets the resident pages embedded in it go first: onto
// the screen, hidden, filed in the page cache, running as before.
void releaseResident(ZELPage* page) {
    if (!page->getObj()) return;
    std::vector<ZELPage*> resident;
    collectResident(page->getObj(), resident);
    for (ZELPage* r : resident) {
        toScreen(r);
        r->setHidden(true);
        PageStack::cache(r, true);
    }
}

const char* const kRebootCommand = "$rebott";
const char* const kLastPageText = "_L(\"已是最后一个页面\")";

}  // namespace

PageMgrBase::PageMgrBase(IApplication* application)
    : ZelObject(nullptr), app_(application), uiThread_(std::this_thread::get_id()), d_(std::make_unique<Private>()) {
    (void)kPageMgrInstalled;
    if (!app_) {
        ZLOG(3, "%s", "page manager: no application; no page can be opened");
        return;
    }
    runtime_ = app_->getRuntime();
    ssHelper_ = base::internal::newScreenSaverTiming(this);
    ssSignal_.connect(this, &PageMgrBase::onSSndBLChanged, CONNECT_QUEUED);
    d_->exportHelper.reset(Wiring::makeExportHelper(runtime_, 60000));
    d_->timeSync = new util::SyncRTCTimeFromNTP();
}

PageMgrBase::~PageMgrBase() {
    *d_->alive = false;
    // Also drops the codes still queued.
    ssSignal_.disconnect(this, &PageMgrBase::onSSndBLChanged);
    // The mask and the built-in saver page would outlive the manager; a
    // project saver page is stacked and goes with the others.
    if (mask_) PageLife::retireWithoutDispose(static_cast<ZELWidget*>(mask_));
    mask_ = nullptr;
    if (saverPage_ && ssType_ == 0) PageLife::retireWithoutDispose(saverPage_);
    saverPage_ = nullptr;
    for (IVariable* v : d_->switchVars) v->changed.disconnect(this, &PageMgrBase::onSwitchPageVarChanged);
    d_->switchVars.clear();
    Wiring::mediaCloseAll(50);
    d_->shuttingDown = true;
    clearCache();
    closeAll();
    d_->pages.setCurrent(nullptr);
    // No page outlives the manager, unless the manager goes under code of
    // theirs (a handler deletes it): then the main loop's next sweep frees
    // them, once that code has returned. An action of a page's worker still
    // running on its thread is waited for, within a bound.
    constexpr int kSweepWaitMs = 2000;
    PageLife::sweepWaiting(kSweepWaitMs);
    // Each leaves its ticker first, so no tick reaches it afterwards.
    delete ssHelper_;
    ssHelper_ = nullptr;
    delete d_->timeSync;
    d_->timeSync = nullptr;
    d_->exportHelper.reset();
}

bool PageMgrBase::onUiThread(const char* what) const {
    if (std::this_thread::get_id() == uiThread_) return true;
    ZLOG(3, "page manager: %s called outside the user-interface thread: refused", what);
    return false;
}

void PageMgrBase::raiseDevsRefresh() {
    IDeviceManager* devs = runtime_ ? runtime_->getIDvcMgr() : nullptr;
    if (devs) devs->setDevsRefreshFlag();
}

void PageMgrBase::restoreStyleRefresh() {
    lv_obj_enable_style_refresh(true);
    lv_obj_t* scr = lv_scr_act();
    if (scr) lv_obj_invalidate(scr);
}

bool PageMgrBase::stillOpen(IPage* page, const std::shared_ptr<bool>& alive, bool stacked) const {
    if (alive && !*alive) return false;
    return !stacked || d_->pages.contains(page);
}

bool PageMgrBase::runLifeCycle(IPage* page, bool stacked) {
    // Each step may open another page (a login redirect) and so close this
    // one: from then on it is not touched again.
    const std::shared_ptr<bool> alive = tokenOf(page);
    for (void (IPage::*step)() : {&IPage::onInit, &IPage::createParts, &IPage::onLoad, &IPage::display}) {
        runHook(page, step);
        if (!stillOpen(page, alive, stacked)) return false;
    }
    return true;
}

void PageMgrBase::leaveCurrent(bool hide) {
    ZELPage* p = PageStack::pageOf(d_->pages.current());
    if (!p || !PageStack::isResident(p->getId())) return;
    PageStack::cache(p, true);
    if (hide) p->setHidden(true);
}

bool PageMgrBase::replaceAllWith(IPage* page, bool leave) {
    if (leave) leaveCurrent(true);
    closeAll();
    // A closing page opened a page of its own: that one stays.
    if (!d_->pages.empty()) return false;
    d_->pages.push(page);
    return true;
}

void PageMgrBase::disposeAndRetire(IPage* page) {
    if (PageLife::isRetired(page)) return;
    const std::shared_ptr<bool> alive = tokenOf(page);
    ZELPage* p = PageStack::pageOf(page);
    // Its boxes close while it is whole: their dispose callbacks may still
    // use it. The resident pages it holds leave it, running as before. Then
    // no code of it starts any more, on any thread (a slot connected
    // directly and emitted elsewhere, an action of its workers, which
    // stop), and what of it runs elsewhere returns (within a bound) before
    // onDispose, its own hook, frees what that code may read.
    if (p) {
        PageLife::closeBoxesOf(p);
        releaseResident(p);
        p->endDispatch();
        constexpr int kWorkWaitMs = 1000;
        PageLife::stopWork(p, kWorkWaitMs);
    }
    runHook(page, &IPage::onDispose);
    if (!lives(alive)) return;
    // A cached page may sit in a panel: it leaves it, so that the panel
    // never takes it along.
    if (p && p->getParentWidget()) toScreen(p);
    // From here on nothing of it runs by dispatch (timers, handlers, queued
    // calls, boxes); only the code already on the call stack returns. It is
    // freed between two passes of the main loop.
    PageLife::retireWithoutDispose(page);
    // A box its onDispose opened.
    if (p) PageLife::closeBoxesOf(p);
}

IPage* PageMgrBase::build(const std::string& name, int kind, ZELWidget* parent) {
    if (!onUiThread("build") || !app_) return nullptr;
    return app_->buildPage(std::string(name), static_cast<uint8_t>(kind), parent);
}

IPage* PageMgrBase::open(const std::string& name, int kind, ZELWidget* parent) {
    if (!onUiThread("open") || !app_ || d_->shuttingDown) return nullptr;
    if (static_cast<unsigned>(kind) > 3) return nullptr;

    if (name == kRebootCommand) {
        reboot();
        return nullptr;
    }

    if (isBuiltinPage(name)) {
        // Always built anew, whatever the kind: the pages below stay.
        Wiring::BuiltinPageFactory make = Wiring::builtinPage(name);
        IPage* page = make ? make(runtime_, nullptr, name) : nullptr;
        if (!page) {
            ZLOG(2, "Cann't find page[%s]", name.c_str());
            return nullptr;
        }
        d_->pages.push(page);
        raiseDevsRefresh();
        return page;
    }

    if (kind == 2) {
        if (!parent) return nullptr;
        ZELPage* stacked = PageStack::cached(name);
        if (stacked && d_->pages.contains(stacked)) {
            // Hidden with the panel, or cached away by its clean(), it would
            // leave the stack without a page to show.
            ZLOG(2, "page [%s] is open on the page stack: it is not embedded", name.c_str());
            return nullptr;
        }
        // The pages in it are retired, not freed: one of them may be what
        // asked for this.
        parent->clean();
        if (ZELPage* cached = PageStack::cached(name)) {
            cached->setParentWidget(parent);
            cached->setHidden(false);
        } else {
            IPage* page = build(name, 2, parent);
            if (!page) return nullptr;
            if (!runLifeCycle(page, false)) return nullptr;
        }
        raiseDevsRefresh();
        return nullptr;
    }

    if (name.empty()) {
        IPage* home = build(std::string(), 0, nullptr);
        if (!home) {
            ZLOG(2, "%s", "No Home Page");
            return nullptr;
        }
        if (!replaceAllWith(home, false)) {
            PageLife::retireWithoutDispose(home);
            return nullptr;
        }
        if (!runLifeCycle(home, true)) return nullptr;
        raiseDevsRefresh();
        return home;
    }

    IPage* current = d_->pages.current();
    if (current && PageStack::idOf(current) == name) return current;

    if (ZELPage* page = PageStack::cached(name)) {
        if (kind == 3) return nullptr;
        const std::shared_ptr<bool> alive = page->aliveToken();
        if (kind == 0) {
            if (!replaceAllWith(page, true)) return nullptr;
            toScreen(page);
            runHook(page, &IPage::onLoad);
            // A redirect from onLoad: the page asked for is not shown over
            // the one the redirect opened.
            if (!stillOpen(page, alive, true)) return nullptr;
            page->setHidden(false);
        } else {
            // Possibly still on the stack under the current page: it comes
            // to the top, drawn above the pages it now covers.
            leaveCurrent(false);
            d_->pages.push(page);
            toScreen(page);
            page->setHidden(false);
            if (page->getObj()) lv_obj_move_foreground(page->getObj());
        }
        runHook(page, &IPage::display);
        if (!stillOpen(page, alive, true)) return nullptr;
        raiseDevsRefresh();
        return page;
    }

    if (kind == 3) return nullptr;
    IPage* page = nullptr;
    if (kind == 0) {
        // The old page's widgets go and the new page's come in one batch;
        // style changes are applied once it is all there.
        lv_obj_enable_style_refresh(false);
        page = build(name, 0, nullptr);
        if (!page) {
            ZLOG(2, "Cann't find page[%s]", name.c_str());
            restoreStyleRefresh();
            return nullptr;
        }
        if (!replaceAllWith(page, true)) {
            PageLife::retireWithoutDispose(page);
            restoreStyleRefresh();
            return nullptr;
        }
        const bool stayed = runLifeCycle(page, true);
        restoreStyleRefresh();
        if (!stayed) return nullptr;
    } else {
        page = build(name, 1, nullptr);
        if (!page) {
            ZLOG(2, "Cann't find page[%s]", name.c_str());
            return nullptr;
        }
        leaveCurrent(false);
        d_->pages.push(page);
        if (!runLifeCycle(page, true)) return nullptr;
    }
    raiseDevsRefresh();
    return page;
}

bool PageMgrBase::close(const std::string& name) {
    if (!onUiThread("close")) return false;
    Wiring::mediaCloseAll(50);
    PageStack& pages = d_->pages;
    IPage* page = pages.firstNamed(name);
    if (!page) return true;
    if (pages.size() == 1) {
        if (IDialog* box = getMessageBox(kLastPageText, 0)) box->show();
        return true;
    }
    if (PageStack::isResident(name)) {
        if (ZELPage* p = PageStack::pageOf(page)) {
            PageStack::cache(p, true);
            p->setHidden(true);
        }
        pages.remove(page);
        pages.setCurrent(pages.top());
        return true;
    }
    std::vector<IPage*>& closing = d_->closing;
    // Its onClosing is running further up: that close finishes it.
    if (std::find(closing.begin(), closing.end(), page) != closing.end()) return true;
    closing.push_back(page);
    const bool agreed = agreesToClose(page);
    closing.erase(std::find(closing.begin(), closing.end(), page));
    // onClosing may have changed the stack: the page is looked for again.
    // A kind-0 opening from it has taken the page off already, and then it
    // is closed whatever it answered.
    if (pages.contains(page)) {
        if (!agreed) return false;
        if (pages.size() == 1) {
            // It closed every other page: the last one stays.
            if (IDialog* box = getMessageBox(kLastPageText, 0)) box->show();
            return true;
        }
        pages.remove(page);
        pages.setCurrent(pages.top());
    }
    disposeAndRetire(page);
    return true;
}

bool PageMgrBase::closeAll() {
    std::vector<IPage*> pages = d_->pages.takeAll();
    // The current page is among them: a page a hook opens meanwhile must
    // not find it current and cache or cover it.
    d_->pages.setCurrent(nullptr);
    std::vector<std::shared_ptr<bool>> alive;
    for (IPage* page : pages) alive.push_back(tokenOf(page));
    const std::vector<IPage*>& closing = d_->closing;
    for (size_t i = 0; i < pages.size(); ++i) {
        IPage* page = pages[i];
        // Gone with a cache entry a hook removed; kept in the cache (only
        // that very instance, so a second one of the same id is not left
        // behind); or being closed by a close() further up, which finishes
        // it.
        if (!lives(alive[i])) continue;
        if (PageStack::isCached(page)) {
            // Off the stack it is shown no more.
            if (ZELPage* p = PageStack::pageOf(page)) p->setHidden(true);
            continue;
        }
        if (std::find(closing.begin(), closing.end(), page) != closing.end()) continue;
        agreesToClose(page);
        disposeAndRetire(page);
    }
    // What the hooks opened meanwhile.
    if (!d_->pages.empty()) d_->pages.setCurrent(d_->pages.top());
    return true;
}

ZELWidget* PageMgrBase::getCurrentPage() { return PageStack::pageOf(d_->pages.current()); }

IPage* PageMgrBase::firstStacked(const std::string& name) const { return d_->pages.firstNamed(name); }

ZELWidget* PageMgrBase::getPage(const std::string& name) { return PageStack::pageOf(firstStacked(name)); }

// ---- resident pages ---------------------------------------------------------

void PageMgrBase::addResidentPage(const std::string& name) { PageStack::addResident(name); }

void PageMgrBase::removeResidentPage(const std::string& name) {
    PageStack::removeResident(name);
    ZELPage* page = PageStack::uncache(name);
    if (!page || d_->pages.contains(page)) return;
    disposeAndRetire(page);
}

void PageMgrBase::clearCache() {
    for (ZELPage* page : PageStack::takeCache()) {
        if (!page || d_->pages.contains(page)) continue;
        disposeAndRetire(page);
    }
}

}  // namespace zel
