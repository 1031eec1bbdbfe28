#include "base/PageMgrBase.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <map>
#include <mutex>

#include "base/GlobalStatic.h"
#include "base/IApplication.h"
#include "base/IDeviceManager.h"
#include "base/IPage.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/ConfirmDialog.h"
#include "base/Constants.h"
#include "base/FileDialog.h"
#include "base/InputDialog.h"
#include "base/MsgBox.h"
#include "base/ProgressDialog.h"
#include "base/ScreenSaverCalHelper.h"
#include "base/ScreenSaverDefault.h"
#include "base/ScreenSaverMask.h"
#include "base/internal/PageMgrAccess.h"
#include "misc/BackLight.h"
#include "base/internal/NullObjects.h"
#include "base/internal/Wiring.h"
#include "core/ZelSignal.h"
#include "lvgl.h"
#include "util/Debug.h"
#include "util/SyncRTCTimeFromNTP.h"
#include "util/internal/PlatformHook.h"
#include "widgets/ZELPage.h"

namespace zel {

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

// Where page managers register their screen-saver timing; tests choose
// none and tick it themselves.
struct SaverTicker {
    std::mutex mtx;
    bool chosen = false;
    op::_RTThread_VarOpHelper* ticker = nullptr;
};
SaverTicker& saverTicker() {
    static auto* t = new SaverTicker();
    return *t;
}

const char* const kRebootCommand = "$rebott";
const char* const kRebootText = "_L(\"设备重启中..\")";
const char* const kLastPageText = "_L(\"已是最后一个页面\")";

}  // namespace

struct PageMgrBase::Private {
    // The dialogs not yet built by their own classes come from here; it
    // goes after the pages.
    std::unique_ptr<base::internal::NullPageManager> nullDialogs =
        std::make_unique<base::internal::NullPageManager>();
    std::unique_ptr<ZelObject> exportHelper;
    util::SyncRTCTimeFromNTP* timeSync = nullptr;
    // The variables bound with bindSwitchPageVar, disconnected when the
    // manager goes: variables live on and would queue calls to it.
    std::vector<IVariable*> switchVars;
};

op::_RTThread_VarOpHelper* base::internal::PageMgrAccess::setScreenSaverTicker(bool chosen,
                                                                              op::_RTThread_VarOpHelper* ticker) {
    SaverTicker& t = saverTicker();
    std::lock_guard<std::mutex> lk(t.mtx);
    op::_RTThread_VarOpHelper* old = t.ticker;
    t.chosen = chosen;
    t.ticker = ticker;
    return old;
}

ScreenSaverCalHelper* base::internal::PageMgrAccess::screenSaverHelper(PageMgrBase* manager) {
    return manager ? manager->ssHelper_ : nullptr;
}

ScreenSaverMask* base::internal::PageMgrAccess::mask(PageMgrBase* manager) {
    return manager ? manager->mask_ : nullptr;
}

IPage* base::internal::PageMgrAccess::saverPage(PageMgrBase* manager) { return manager ? manager->saverPage_ : nullptr; }

uint8_t base::internal::PageMgrAccess::dimLevel(PageMgrBase* manager) { return manager ? manager->dimLevel_ : 0; }

base::internal::NullPageManager* base::internal::standInDialogs(PageMgrBase* manager) {
    return manager ? manager->d_->nullDialogs.get() : nullptr;
}

PageMgrBase::PageMgrBase(IApplication* application)
    : ZelObject(nullptr), app_(application), uiThread_(std::this_thread::get_id()), d_(std::make_unique<Private>()) {
    (void)kPageMgrInstalled;
    if (!app_) {
        ZLOG(3, "%s", "page manager: no application; no page can be opened");
        return;
    }
    runtime_ = app_->getRuntime();
    {
        SaverTicker& t = saverTicker();
        std::lock_guard<std::mutex> lk(t.mtx);
        ssHelper_ = t.chosen ? new ScreenSaverCalHelper(this, t.ticker) : new ScreenSaverCalHelper(this, 1000);
    }
    ssSignal_.connect(this, &PageMgrBase::onSSndBLChanged, CONNECT_QUEUED);
    d_->exportHelper.reset(Wiring::makeExportHelper(runtime_, 60000));
    d_->timeSync = new util::SyncRTCTimeFromNTP();
}

PageMgrBase::~PageMgrBase() {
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
    clearCache();
    closeAll();
    current_ = nullptr;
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

ZELPage* PageMgrBase::pageOf(IPage* page) { return dynamic_cast<ZELPage*>(page); }

std::string PageMgrBase::idOf(IPage* page) {
    ZELPage* p = pageOf(page);
    return p ? p->getId() : std::string();
}

bool PageMgrBase::onStack(IPage* page) const {
    for (IPage* p : stack_)
        if (p == page) return true;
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
    return !stacked || onStack(page);
}

bool PageMgrBase::runLifeCycle(IPage* page, bool stacked) {
    // Each step may open another page (a login redirect) and so close or
    // delete this one: from then on it is not touched again.
    ZELPage* p = pageOf(page);
    const std::shared_ptr<bool> alive = p ? p->aliveToken() : nullptr;
    page->onInit();
    if (!stillOpen(page, alive, stacked)) return false;
    page->createParts();
    if (!stillOpen(page, alive, stacked)) return false;
    page->onLoad();
    if (!stillOpen(page, alive, stacked)) return false;
    page->display();
    return stillOpen(page, alive, stacked);
}

void PageMgrBase::push(IPage* page) {
    // A page is stacked once: opening it again brings that instance to the
    // top instead of adding a second entry that would be deleted twice.
    stack_.erase(std::remove(stack_.begin(), stack_.end(), page), stack_.end());
    stack_.push_back(page);
    current_ = page;
}

void PageMgrBase::leaveCurrent(bool hide) {
    if (!current_) return;
    ZELPage* p = pageOf(current_);
    if (!p) return;
    const std::string id = p->getId();
    if (GlobalStatic::residentPageIds.count(id) == 0) return;
    GlobalStatic::cachedPages[id] = p;
    if (hide) p->setHidden(true);
}

IPage* PageMgrBase::build(const std::string& name, int kind, ZELWidget* parent) {
    assertUiThread("build");
    if (!app_) return nullptr;
    return app_->buildPage(std::string(name), static_cast<uint8_t>(kind), parent);
}

IPage* PageMgrBase::open(const std::string& name, int kind, ZELWidget* parent) {
    assertUiThread("open");
    if (!app_) return nullptr;
    if (static_cast<unsigned>(kind) > 3) return nullptr;

    if (name == kRebootCommand) {
        if (IDialog* box = getMessageBox(kRebootText, 0)) box->show();
        util::internal::platformHook().perform(util::internal::PlatformHook::kReboot, "");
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
        push(page);
        raiseDevsRefresh();
        return page;
    }

    if (kind == 2) {
        if (!parent) return nullptr;
        parent->clean();
        auto cached = GlobalStatic::cachedPages.find(name);
        if (cached != GlobalStatic::cachedPages.end()) {
            cached->second->setParentWidget(parent);
            cached->second->setHidden(false);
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
        closeAll();
        push(home);
        if (!runLifeCycle(home, true)) return nullptr;
        raiseDevsRefresh();
        return home;
    }

    if (current_ && idOf(current_) == name) return current_;

    auto cached = GlobalStatic::cachedPages.find(name);
    if (cached != GlobalStatic::cachedPages.end()) {
        if (kind == 3) return nullptr;
        ZELPage* page = cached->second;
        const std::shared_ptr<bool> alive = page->aliveToken();
        if (kind == 0) {
            leaveCurrent(true);
            closeAll();
            push(page);
            page->onLoad();
            // A redirect from onLoad: the page asked for is not shown over
            // the one the redirect opened.
            if (!stillOpen(page, alive, true)) return nullptr;
            page->setHidden(false);
        } else {
            // Possibly still on the stack under the current page: it comes
            // to the top, drawn above the pages it now covers.
            leaveCurrent(false);
            push(page);
            page->setHidden(false);
            if (page->getObj()) lv_obj_move_foreground(page->getObj());
        }
        page->display();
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
        leaveCurrent(true);
        closeAll();
        push(page);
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
        push(page);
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
    Wiring::mediaCloseAll(50);
    size_t at = 0;
    while (at < stack_.size() && idOf(stack_[at]) != name) ++at;
    if (at == stack_.size()) return true;
    if (stack_.size() == 1) {
        if (IDialog* box = getMessageBox(kLastPageText, 0)) box->show();
        return true;
    }
    IPage* page = stack_[at];
    if (GlobalStatic::residentPageIds.count(name) == 0) {
        if (!page->onClosing()) return false;
        stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(at));
        current_ = stack_.back();
        page->onDispose();
        delete page;
        return true;
    }
    ZELPage* p = pageOf(page);
    if (p) {
        GlobalStatic::cachedPages[name] = p;
        p->setHidden(true);
    }
    stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(at));
    current_ = stack_.back();
    return true;
}

bool PageMgrBase::closeAll() {
    std::vector<IPage*> pages;
    pages.swap(stack_);
    for (IPage* page : pages) {
        auto cached = GlobalStatic::cachedPages.find(idOf(page));
        // A cached page lives on in the cache; only that very instance is
        // spared, so a second instance of the same id is not left behind.
        if (cached != GlobalStatic::cachedPages.end() && static_cast<IPage*>(cached->second) == page) continue;
        page->onClosing();
        page->onDispose();
        delete page;
    }
    return true;
}

ZELWidget* PageMgrBase::getCurrentPage() { return pageOf(current_); }

IPage* PageMgrBase::firstStacked(const std::string& name) const {
    for (IPage* p : stack_)
        if (idOf(p) == name) return p;
    return nullptr;
}

ZELWidget* PageMgrBase::getPage(const std::string& name) { return pageOf(firstStacked(name)); }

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

void PageMgrBase::onSSndBLChanged(int code) {
    switch (code) {
    // The codes come queued from the ticker: a saver or a dimming switched
    // off since it was sent is not started.
    case 1:
        if (ssStatus_ != 0 || ssTimeout_.load() <= 0) return;
        ssStatus_ = 1;
        showScreenSaver();
        openMaskScreen();
        return;
    case 2:
        if (blStatus_ != 0 || holdTime_.load() <= 0) return;
        blStatus_ = 1;
        openMaskScreen();
        if (mask_) mask_->setBacklight(dimLevel_);
        return;
    case 3: {
        IVarManager* vars = runtime_ ? runtime_->getIVarMgr() : nullptr;
        if (vars) {
            long long now = 0;
            vars->getLong(constant::SysVar::Now, now, false);
            vars->setLong(constant::SysVar::LAST_TOUCH, now, false);
        }
        closeMaskScreen();
        return;
    }
    default:
        return;
    }
}

void PageMgrBase::showScreenSaver() {
    if (saverPage_) return;
    if (ssType_ == 0) {
        auto* page = new ScreenSaverDefault(runtime_, nullptr);
        page->createParts();
        page->refreshAll();
        saverPage_ = page;
        return;
    }
    if (ssPageName_.empty()) return;
    // Already open (the user's own page, or one below it): it stays the
    // user's. Nothing is opened, and the wake has nothing to close.
    if (firstStacked(ssPageName_)) return;
    saverPage_ = open(ssPageName_, 1, nullptr);
    if (!saverPage_) ZLOG(2, "Not found screen saver page %s", ssPageName_.c_str());
}

void PageMgrBase::openMaskScreen() {
    if (mask_) return;
    mask_ = new ScreenSaverMask(runtime_, nullptr);
    mask_->createParts();
}

void PageMgrBase::closeMaskScreen() {
    if (mask_) {
        ScreenSaverMask* mask = mask_;
        mask_ = nullptr;
        delete mask;
        if (blStatus_ == 1) {
            blStatus_ = 0;
            const int level = misc::BackLight::get();
            misc::BackLight::change(level >= 2 && level <= 100 ? level : 50);
        }
    }
    if (saverPage_) {
        IPage* page = saverPage_;
        saverPage_ = nullptr;
        if (ssType_ == 0) {
            delete page;
        } else if (!ssPageName_.empty() && firstStacked(ssPageName_) == page) {
            // Only the page the saver opened, while it is still the first of
            // its name on the stack: close() goes by name.
            close(ssPageName_);
        }
    }
    // Also after a project saver page that did not open: the next idle
    // period tries again.
    ssStatus_ = 0;
}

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

void PageMgrBase::addResidentPage(const std::string& name) { GlobalStatic::residentPageIds.insert(name); }

void PageMgrBase::removeResidentPage(const std::string& name) {
    GlobalStatic::residentPageIds.erase(name);
    auto it = GlobalStatic::cachedPages.find(name);
    if (it == GlobalStatic::cachedPages.end()) return;
    ZELPage* page = it->second;
    GlobalStatic::cachedPages.erase(it);
    if (onStack(page)) return;
    page->onDispose();
    delete page;
}

void PageMgrBase::clearCache() {
    // Emptied first: a page's destruction must not find itself cached.
    std::vector<ZELPage*> cached;
    for (auto& kv : GlobalStatic::cachedPages) cached.push_back(kv.second);
    GlobalStatic::cachedPages.clear();
    for (ZELPage* page : cached) {
        if (onStack(page)) continue;
        page->onDispose();
        delete page;
    }
}

}  // namespace zel
