#include "base/AppRuntime.h"

#include <vector>

#include "base/Constants.h"
#include "base/IDeviceManager.h"
#include "base/IFontManager.h"
#include "base/ILanguageManager.h"
#include "base/IPageManager.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/RuntimeLink.h"
#include "base/internal/SndMsgQueue.h"
#include "base/internal/VarMgrBase.h"
#include "base/internal/Wiring.h"
#include "core/RTThreadVarOpHelper.h"
#include "db/DBMgr.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/Util.h"
#include "util/internal/DateLanguage.h"

namespace zel {

using base::internal::Wiring;

const char* const AppRuntime::kDefaultFontName = "文泉驿微米黑";
const char* const AppRuntime::kDefaultFontFile = "./fnt/wenquanyiweimihei.ttf";

namespace {

enum RuntimeState : int { kNone = 0, kBuilding = 1, kAlive = 2, kGone = 3 };

std::atomic<AppRuntime*> gbl_runtime{nullptr};
std::atomic<int> g_state{kNone};

// The runtime while it is alive, without building or logging: for the
// seams that reach it from low layers (dates, input activity).
AppRuntime* liveRuntime() { return gbl_runtime.load(std::memory_order_acquire); }

std::string seamLanguage() {
    AppRuntime* r = liveRuntime();
    return r ? r->getLanguage() : std::string("zh_CN");
}

ILanguageManager* seamLanguageManager() {
    AppRuntime* r = liveRuntime();
    return r ? r->getILanguageMgr() : nullptr;
}

void forwardEvdevInput(bool flag) {
    AppRuntime* r = liveRuntime();
    IPageManager* pm = r ? r->getIPageMgr() : nullptr;
    if (pm) pm->notifyEvdevInput(flag);
}

// Messages of the update protocol that carry a command, not a text to show.
const char* const kOtaKeywords[] = {"CFGSCR", "DELSCR", "UPPRM", "CLRDDD", "CLRALR", "SYCCLK",
                                    "UPLOG",  "STRIGT", "CLRPRO", "SETENV", "UPDAT",  "RERUN"};

}  // namespace

IRuntime* getRuntime() {
    if (AppRuntime* r = gbl_runtime.load(std::memory_order_acquire)) return r;
    int expected = kNone;
    if (!g_state.compare_exchange_strong(expected, kBuilding, std::memory_order_acq_rel)) {
        if (expected == kAlive) return gbl_runtime.load(std::memory_order_acquire);
        if (expected == kBuilding)
            ZLOG(3, "%s", "getRuntime: called while the runtime is being built");
        else
            ZLOG(3, "%s", "getRuntime: the runtime has been destroyed");
        return nullptr;
    }
    AppRuntime* r = new AppRuntime();
    gbl_runtime.store(r, std::memory_order_release);
    g_state.store(kAlive, std::memory_order_release);
    return r;
}

AppRuntime::AppRuntime() : ZelObject(nullptr) {
    IFontManager* fonts = Wiring::makeFontManager();
    fontMgr_.store(fonts);
    fonts->registerFontFile(kDefaultFontName, kDefaultFontFile);
    defaultFont_.store(fonts->getFont(kDefaultFontName, 12, 0));

    ownDvcMgr_ = Wiring::makeDeviceManager(this);
    dvcMgr_.store(ownDvcMgr_);

    // Makes the system variables; the variables need the device manager.
    IVarManager* vars = new VarMgrBase(this);
    varMgr_.store(vars);
    // Before the language manager exists, so it starts in Chinese.
    if (IVariable* lang = vars->get(constant::SysVar::Language)) lang->set(constant::Language::zh_CN);

    langMgr_.store(Wiring::makeLanguageManager(this));

    // "$sndmsg" feeds the outgoing message queue itself, at each write
    // (SndMsgVar): a queued change notification would read the variable
    // only later, losing all but the last of several texts.

    util::internal::DateLanguage::install({&seamLanguage, &seamLanguageManager});
    Wiring::installEvdevInputHandler(&forwardEvdevInput);
}

AppRuntime::~AppRuntime() {
    // The link first: a reply arriving now would reach pages being closed.
    ubus_.quit();
    // Everything that may still write goes first, so nothing it writes is
    // lost or reaches a closed connection: the tickers (joined), then the
    // project timers, sampling, events and the operation log.
    op::_RTThread_VarOpHelper::ExportSampeAndEventInstance().stop();
    op::_RTThread_VarOpHelper::SampleThreadInstance().stop();
    op::_RTThread_VarOpHelper::VarOpHelperThreadInstance().stop();
    const base::internal::ShutdownHooks hooks = Wiring::shutdownHooks();
    if (hooks.removeTimers) hooks.removeTimers(this);
    if (hooks.destroySampling) hooks.destroySampling(this);
    if (hooks.destroyEvents) hooks.destroyEvents(this);
    if (hooks.flushOperationLog) hooks.flushOperationLog(this);
    // The pages close before the databases: what a page saves as it goes
    // (its onDispose) still reaches an open connection and is committed.
    delete pageMgr_.exchange(nullptr);
    db::DBMgr::commitAll();
    db::DBMgr::closeAll();

    // From here on the runtime is no longer reachable.
    Wiring::installEvdevInputHandler(nullptr);
    util::internal::DateLanguage::install({});
    gbl_runtime.store(nullptr, std::memory_order_release);
    g_state.store(kGone, std::memory_order_release);

    defaultFont_.store(nullptr);
    delete overlay_;
    overlay_ = nullptr;
    delete fontMgr_.exchange(nullptr);
    delete langMgr_.exchange(nullptr);
    // Last, once nothing that writes the variables runs any more: the
    // drivers leave their port threads and go with their devices.
    IDeviceManager* own = ownDvcMgr_;
    ownDvcMgr_ = nullptr;
    IDeviceManager* current = own;
    dvcMgr_.compare_exchange_strong(current, nullptr);
    delete own;
    std::lock_guard<std::mutex> lk(mapMtx_);
    apps_.clear();
    params_.clear();
}

UbusHelper* base::internal::RuntimeLink::of(IRuntime* runtime) {
    auto* app = dynamic_cast<AppRuntime*>(runtime);
    return app ? &app->ubus_ : nullptr;
}

void AppRuntime::setIPageMgr(IPageManager* manager) {
    IPageManager* old = pageMgr_.exchange(manager, std::memory_order_acq_rel);
    // The old one is left alone: whoever replaced it may still be using it.
    if (old && old != manager) ZLOG(2, "%s", "runtime: page manager replaced; the previous one is not deleted");
}

std::string AppRuntime::getLanguage() {
    IVarManager* vars = getIVarMgr();
    IVariable* v = vars ? vars->get(constant::SysVar::Language) : nullptr;
    return v ? v->toStr(0) : std::string();
}

int AppRuntime::setLanguage(std::string code) {
    IVarManager* vars = getIVarMgr();
    IVariable* v = vars ? vars->get(constant::SysVar::Language) : nullptr;
    if (!v || v->type() == IVariable::kUntyped) {
        ZLOG(2, "setLanguage(%s): no language variable", code.c_str());
        return 0;
    }
    v->set(code);
    return 1;
}

void AppRuntime::setParameter(const std::string& json) {
    std::vector<KV_Str_Str> pairs;
    if (!util::Util::getValsFromJsonc(json, pairs)) return;
    std::lock_guard<std::mutex> lk(mapMtx_);
    for (auto& kv : pairs) params_[kv.key] = kv.value;
}

std::string AppRuntime::getParameter(const std::string& key) {
    std::lock_guard<std::mutex> lk(mapMtx_);
    return params_[key];
}

void AppRuntime::setAppInstance(const std::thread::id& id, HmiAppBase* app) {
    std::lock_guard<std::mutex> lk(mapMtx_);
    if (app)
        apps_[id] = app;
    else
        apps_.erase(id);
}

HmiAppBase* AppRuntime::getAppInstance(const std::thread::id& id) {
    std::lock_guard<std::mutex> lk(mapMtx_);
    auto it = apps_.find(id);
    if (it != apps_.end()) return it->second;
    return apps_.empty() ? nullptr : apps_.begin()->second;
}

void AppRuntime::doSndMsg(ZelObject*, IVariable* var) {
    if (!var) return;
    if (base::internal::SndMsgQueue::global().push(var->toStr(0))) Wiring::notifySndMsg();
}

void AppRuntime::onUNetworkOTA(const std::string& msg) {
    for (const char* k : kOtaKeywords)
        if (msg == k) return;
    if (overlayCount_ != 0) {
        overlay_->setText(msg);
        return;
    }
    overlay_ = Wiring::makeOverlay(this);
    if (!overlay_) {
        ZLOG(3, "%s", "runtime: no overlay for network messages");
        return;
    }
    overlay_->setText("Downloading...");
    ++overlayCount_;
}

}  // namespace zel
