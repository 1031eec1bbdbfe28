#include "base/PageMgrBase.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <map>

#include "base/IApplication.h"
#include "base/IDevicePlatform.h"
#include "base/IDeviceManager.h"
#include "base/IPage.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/ConfirmDialog.h"
#include "base/FileDialog.h"
#include "base/InputDialog.h"
#include "base/MsgBox.h"
#include "base/ProgressDialog.h"
#include "base/ScreenSaverCalHelper.h"
#include "base/ScreenSaverMask.h"
#include "base/internal/PageInUse.h"
#include "base/internal/PageMgrAccess.h"
#include "base/internal/PageMgrPrivate.h"
#include "base/internal/RebootRequest.h"
#include "base/internal/Wiring.h"
#include "core/ZelSignal.h"
#include "core/ZelTask.h"
#include "lvgl.h"
#include "util/Debug.h"
#include "util/SyncRTCTimeFromNTP.h"
#include "widgets/ZELPage.h"

namespace zel {

using base::internal::PageInUse;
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

// Page numbers to page names, filled by mapping().
std::map<int, std::string>& mapPage() {
    static auto* m = new std::map<int, std::string>();
    return *m;
}

// The page's widget token of life; null for a page that is no widget, which
// counts as alive.
std::shared_ptr<bool> tokenOf(IPage* page) {
    ZELPage* p = PageStack::pageOf(page);
    return p ? p->aliveToken() : nullptr;
}

bool lives(const std::shared_ptr<bool>& token) { return !token || *token; }

// The pages at any depth under `obj` that run code and that deleting its
// children would delete with them: the outermost of each branch (those in
// it go with it). A resident page goes to the cache with all it holds.
void collectRunningPages(lv_obj_t* obj, std::vector<ZELPage*>& out) {
    const uint32_t n = lv_obj_get_child_cnt(obj);
    for (uint32_t i = 0; i < n; ++i) {
        lv_obj_t* child = lv_obj_get_child(obj, static_cast<int32_t>(i));
        auto* page = dynamic_cast<ZELPage*>(ZELWidget::widgetOfObj(child));
        if (page && PageStack::residentPage(page)) continue;
        if (page && PageInUse::holds(page)) {
            out.push_back(page);
            continue;
        }
        collectRunningPages(child, out);
    }
}

// A hook of the page, run with the page marked in use.
void runHook(IPage* page, void (IPage::*hook)()) {
    const PageInUse inUse(page);
    (page->*hook)();
}

bool agreesToClose(IPage* page) {
    const PageInUse inUse(page);
    return page->onClosing();
}

// A page that was embedded in a panel goes back to the screen, where the
// pages of the stack live, so that showing it shows it whatever becomes of
// the panel.
void toScreen(ZELPage* page) {
    lv_obj_t* obj = page->getObj();
    lv_obj_t* screen = lv_scr_act();
    if (!obj || !screen || lv_obj_get_parent(obj) == screen) return;
    lv_obj_set_parent(obj, screen);
    if (ZelObject* holder = page->parent()) holder->removeAchild(page);
    page->setParentWidget(nullptr);
}

const char* const kRebootCommand = "$rebott";
const char* const kRebootText = "_L(\"设备重启中..\")";
const char* const kRebootFailedText = "_L(\"重启失败\")";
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
    delete mask_;
    mask_ = nullptr;
    if (saverPage_ && ssType_ == 0) delete saverPage_;
    saverPage_ = nullptr;
    for (IVariable* v : d_->switchVars) v->changed.disconnect(this, &PageMgrBase::onSwitchPageVarChanged);
    d_->switchVars.clear();
    Wiring::mediaCloseAll(50);
    d_->shuttingDown = true;
    clearCache();
    closeAll();
    d_->pages.setCurrent(nullptr);
    deleteRetired();
    // Still running code (the manager is deleted from one of their
    // handlers): each goes as soon as that code returns.
    for (const auto& r : d_->retired)
        if (lives(r.second)) PageInUse::deleteWhenFree(r.first, r.second);
    d_->retired.clear();
    // Each leaves its ticker first, so no tick reaches it afterwards.
    delete ssHelper_;
    ssHelper_ = nullptr;
    delete d_->timeSync;
    d_->timeSync = nullptr;
    d_->exportHelper.reset();
}

void PageMgrBase::assertUiThread(const char* what) const {
    if (std::this_thread::get_id() == uiThread_) return;
    std::fprintf(stderr, "page manager: %s called outside the user-interface thread\n", what);
    assert(!"page manager used outside the user-interface thread");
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

void PageMgrBase::retire(IPage* page) {
    const std::shared_ptr<bool> alive = tokenOf(page);
    runHook(page, &IPage::onDispose);
    if (!lives(alive)) return;
    if (!PageInUse::holds(page)) {
        delete page;
        return;
    }
    keepUntilFree(page, alive);
}

void PageMgrBase::keepUntilFree(IPage* page, const std::shared_ptr<bool>& alive) {
    // Only the code already on the call stack returns: nothing of the page
    // runs by dispatch any more (timers, handlers, queued calls, boxes).
    if (ZELPage* p = PageStack::pageOf(page)) {
        p->endDispatch();
        p->setHidden(true);
    }
    d_->retired.emplace_back(page, alive);
    queueSweep();
}

void PageMgrBase::queueSweep() {
    if (d_->sweepQueued) return;
    d_->sweepQueued = true;
    eventLooper()->enqueue(makeZelTask(zelOwnerOf(this), [this] {
        d_->sweepQueued = false;
        deleteRetired();
    }));
}

void PageMgrBase::deleteRetired() {
    std::vector<std::pair<IPage*, std::shared_ptr<bool>>> retired;
    retired.swap(d_->retired);
    for (const auto& r : retired) {
        IPage* page = r.first;
        if (!lives(r.second) || PageStack::isCached(page) || d_->pages.contains(page)) continue;
        // Still running (a hook that runs the looper itself): the next
        // page operation or sweep tries again.
        if (PageInUse::holds(page)) {
            d_->retired.push_back(r);
            continue;
        }
        delete page;
    }
}

void PageMgrBase::spareRunningPages(ZELWidget* parent) {
    std::vector<ZELPage*> running;
    if (parent->getObj()) collectRunningPages(parent->getObj(), running);
    for (ZELPage* page : running) {
        toScreen(page);
        keepUntilFree(page, page->aliveToken());
    }
}

IPage* PageMgrBase::build(const std::string& name, int kind, ZELWidget* parent) {
    assertUiThread("build");
    if (!app_) return nullptr;
    return app_->buildPage(std::string(name), static_cast<uint8_t>(kind), parent);
}

void PageMgrBase::reboot() {
    if (IDialog* box = getMessageBox(kRebootText, 0)) {
        dropRebootBox();
        d_->rebootBox = box;
        Private* d = d_.get();
        std::shared_ptr<bool> alive = d_->alive;
        box->onDispose([d, alive, box] {
            if (*alive && d->rebootBox == box) d->rebootBox = nullptr;
        });
        box->show();
    }
    // Said on the screen, not only in the log: the message above would
    // otherwise stay as if the device were restarting.
    auto failed = [this] {
        dropRebootBox();
        if (IDialog* box = getMessageBox(kRebootFailedText, 0)) box->show();
    };
    if (!base::internal::requestReboot(devicePlatform(), eventLooper(), d_->alive, failed)) failed();
}

void PageMgrBase::dropRebootBox() {
    IDialog* box = d_->rebootBox;
    d_->rebootBox = nullptr;
    if (box) box->dismiss();
}

IPage* PageMgrBase::open(const std::string& name, int kind, ZELWidget* parent) {
    assertUiThread("open");
    if (!app_ || d_->shuttingDown) return nullptr;
    if (static_cast<unsigned>(kind) > 3) return nullptr;
    deleteRetired();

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
        spareRunningPages(parent);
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
            delete home;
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
            delete page;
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

IPage* PageMgrBase::open2(int number, int kind, ZELWidget* parent) {
    assertUiThread("open2");
    // An unmapped number opens the home page.
    std::string name = mapPage()[number];
    return open(name, kind, parent);
}

bool PageMgrBase::close(const std::string& name) {
    assertUiThread("close");
    deleteRetired();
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
    retire(page);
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
        retire(page);
    }
    // What the hooks opened meanwhile.
    if (!d_->pages.empty()) d_->pages.setCurrent(d_->pages.top());
    return true;
}

ZELWidget* PageMgrBase::getCurrentPage() { return PageStack::pageOf(d_->pages.current()); }

IPage* PageMgrBase::firstStacked(const std::string& name) const { return d_->pages.firstNamed(name); }

ZELWidget* PageMgrBase::getPage(const std::string& name) { return PageStack::pageOf(firstStacked(name)); }

// ---- dialogs --------------------------------------------------------------

// Dialogs are pages on the active screen; without a display they cannot be
// shown, and the null page manager's stand-ins log (messages) or answer
// Cancel instead.
static bool canShowDialogs() { return lv_disp_get_default() != nullptr; }

IDialog* PageMgrBase::getMessageBox(const std::string& text, int kind) {
    assertUiThread("getMessageBox");
    if (canShowDialogs()) return new MsgBox(runtime_, nullptr, text, kind);
    return d_->nullDialogs->getMessageBox(text, kind);
}

IDialog* PageMgrBase::getConfirmBox(const std::string& text) {
    assertUiThread("getConfirmBox");
    if (canShowDialogs()) return new ConfirmDialog(runtime_, nullptr, text);
    return d_->nullDialogs->getConfirmBox(text);
}

IDialog* PageMgrBase::getInputBox(const std::string& prompt, const std::string& text) {
    assertUiThread("getInputBox");
    if (canShowDialogs()) return new InputDialog(runtime_, nullptr, prompt, text);
    return d_->nullDialogs->getInputBox(prompt, text);
}

IDialog* PageMgrBase::getFileBox(const std::string& text) {
    assertUiThread("getFileBox");
    if (canShowDialogs()) return new FileDialog(runtime_, nullptr, text);
    return d_->nullDialogs->getFileBox(text);
}

IDialog* PageMgrBase::getProgressBox(const std::string& text, int mode, const std::string& source) {
    assertUiThread("getProgressBox");
    if (canShowDialogs()) return new ProgressDialog(runtime_, nullptr, text, mode, source);
    return d_->nullDialogs->getProgressBox(text, mode, source);
}

IDialog* PageMgrBase::getLoginBox(const std::string& title) {
    assertUiThread("getLoginBox");
    if (canShowDialogs())
        if (IDialog* box = Wiring::makeLoginBox(runtime_, nullptr, title)) return box;
    return d_->nullDialogs->getLoginBox(title);
}

IDialog* PageMgrBase::getLogoutBox(const std::string& title, const std::string& unused) {
    assertUiThread("getLogoutBox");
    if (canShowDialogs())
        if (IDialog* box = Wiring::makeLogoutBox(runtime_, nullptr, title)) return box;
    return d_->nullDialogs->getLogoutBox(title, unused);
}

// ---- screen saver and backlight settings ------------------------------------

void PageMgrBase::setScreenSaver(const std::string& page, int type, int timeout) {
    if (type < 0 || (type != 0 && page.empty())) return;
    ssPageName_ = page;
    ssTimeout_ = static_cast<int16_t>(timeout);
    ssType_ = type != 0 ? 1 : 0;
}

void PageMgrBase::setBackLightHoldingTime(int seconds, int level) {
    holdTime_ = static_cast<int16_t>(seconds);
    dimLevel_ = static_cast<uint8_t>(level);
}

void PageMgrBase::notifyEvdevInput(bool flag) { inputSeen_.store(flag ? 0 : 1); }

bool PageMgrBase::getEvdevInput() const { return inputSeen_.load() != 0; }

uint8_t PageMgrBase::getScreenSaverStatus() { return ssStatus_; }

uint8_t PageMgrBase::getScreenSaverType() { return ssType_; }

void PageMgrBase::updateBackLightHoldingTime(int seconds, int level) {
    holdTime_ = static_cast<int16_t>(seconds < 0 ? 0 : seconds);
    dimLevel_ = static_cast<uint8_t>(level >= 1 && level <= 99 ? level : 50);
}

void PageMgrBase::updateScreenSaverTime(int seconds) { ssTimeout_ = static_cast<int16_t>(seconds); }

int PageMgrBase::getScreenSaverTimeout() const { return ssTimeout_.load(); }

int PageMgrBase::getBackLightHoldingTime() const { return holdTime_.load(); }

void PageMgrBase::setScreenSaverStatus(uint8_t status) { ssStatus_ = status; }

uint8_t PageMgrBase::getBackligthStatus() const { return blStatus_.load(); }

void PageMgrBase::setBackligthStatus(uint8_t status) { blStatus_ = status; }

void PageMgrBase::sendScreenSaverCode(int code) { ssSignal_.emit(code); }

// ---- page numbers ---------------------------------------------------------

void PageMgrBase::mapping(int number, const std::string& name) {
    if (number < 0) return;
    mapPage()[number] = name;
}

void PageMgrBase::bindSwitchPageVar(IVariable* variable) {
    if (!variable) return;
    if (!variable->changed.connect(this, &PageMgrBase::onSwitchPageVarChanged, CONNECT_QUEUED)) return;
    d_->switchVars.push_back(variable);
}

void PageMgrBase::disbindSwitchPageVar(IVariable* variable) {
    if (!variable) return;
    variable->changed.disconnect(this, &PageMgrBase::onSwitchPageVarChanged);
    auto& vars = d_->switchVars;
    for (auto it = vars.begin(); it != vars.end(); ++it) {
        if (*it == variable) {
            vars.erase(it);
            break;
        }
    }
}

void PageMgrBase::onSwitchPageVarChanged(ZelObject*, IVariable* variable) {
    if (!variable || !runtime_) return;
    IVarManager* vars = runtime_->getIVarMgr();
    int value = 0;
    if (vars) vars->getInt(variable->getName(), value, false);
    open2(value, 0, nullptr);
}

// ---- resident pages ---------------------------------------------------------

void PageMgrBase::addResidentPage(const std::string& name) { PageStack::addResident(name); }

void PageMgrBase::removeResidentPage(const std::string& name) {
    PageStack::removeResident(name);
    ZELPage* page = PageStack::uncache(name);
    if (!page || d_->pages.contains(page)) return;
    retire(page);
}

void PageMgrBase::clearCache() {
    for (ZELPage* page : PageStack::takeCache()) {
        if (!page || d_->pages.contains(page)) continue;
        retire(page);
    }
}

}  // namespace zel
