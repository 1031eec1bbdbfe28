#include "base/HmiAppBase.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <mutex>

#include "base/Constants.h"
#include "base/IAsynWorker.h"
#include "base/IDeviceManager.h"
#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/AppRuntime.h"
#include "base/internal/PageLife.h"
#include "base/internal/RuntimeLink.h"
#include "base/internal/WorkerCompletions.h"
#include "base/internal/Wiring.h"
#include "core/ZelLooper.h"
#include "db/DBMgr.h"
#include "type/TTable.h"
#include "util/Debug.h"
#include "util/internal/CfgPassword.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELTextAreaInfo.h"

namespace zel {

std::vector<ZELPage*> HmiAppBaseHelper::mCmdWins;

namespace {
// Applications of several threads register and destroy windows.
std::mutex& cmdWinsMutex() {
    static auto* m = new std::mutex();
    return *m;
}
bool isCmdWindow(ZELPage* page) {
    std::lock_guard<std::mutex> lk(cmdWinsMutex());
    const auto& all = HmiAppBaseHelper::mCmdWins;
    return std::find(all.begin(), all.end(), page) != all.end();
}
}  // namespace

void HmiAppBaseHelper::forget(ZELPage* page) {
    std::lock_guard<std::mutex> lk(cmdWinsMutex());
    mCmdWins.erase(std::remove(mCmdWins.begin(), mCmdWins.end(), page), mCmdWins.end());
}

namespace {
IVariable* completionVar(IVarManager* vars) {
    IVariable* v = vars ? vars->get(constant::SysVar::ResvInt0) : nullptr;
    return v && v->type() != IVariable::kUntyped ? v : nullptr;
}
}  // namespace

HmiAppBase::HmiAppBase(IRuntime* runtime)
    : ZelObject(nullptr),
      uiThread_(std::this_thread::get_id()),
      hooks_(std::make_shared<base::internal::WorkerHooks>()) {
    // The default database lives in ./data; on a first start the folder
    // does not exist yet and nothing could be opened or saved.
    if (::mkdir("data", 0755) != 0 && errno != EEXIST)
        ZLOG(2, "application: cannot create ./data: %s", std::strerror(errno));
    db::DBMgr::restore(false);
    running_.store(true);
    // The screen size that overlays, dialogs and the screen saver use is the
    // display's, once there is one (the host may start the board first).
    base::internal::Wiring::followDisplaySize();
    runtime_ = runtime ? runtime : zel::getRuntime();
    if (!runtime_) {
        ZLOG(3, "%s", "application: no runtime; the application cannot run");
        return;
    }
    mPageMgr = base::internal::Wiring::makePageManager(this);
    runtime_->setIPageMgr(mPageMgr);
    mVarMgr = runtime_->getIVarMgr();
    mDvcMgr = runtime_->getIDvcMgr();
    mFntMgr = runtime_->getIFntMgr();
    runtime_->setAppInstance(uiThread_, this);
    if (IVariable* done = completionVar(mVarMgr)) done->changed.connect(this, &HmiAppBase::onDataChanged, CONNECT_QUEUED);
}

HmiAppBase::~HmiAppBase() {
    running_.store(false);
    // Also deletes the completion tasks still queued for this application.
    if (IVariable* done = completionVar(mVarMgr)) done->changed.disconnect(this, &HmiAppBase::onDataChanged);
    if (runtime_) {
        runtime_->setAppInstance(uiThread_, nullptr);
        delete runtime_;
        runtime_ = nullptr;
    }
    // Workers still waiting for their hooks are not deleted: their threads
    // may not have finished yet.
    hooks_->clear();
    // Its windows are not another application's to build.
    for (ZELPage* page : cmdWins_) HmiAppBaseHelper::forget(page);
}

void HmiAppBase::init() {
    if (std::this_thread::get_id() != uiThread_) {
        ZLOG(3, "%s", "init: must run on the thread that constructed the application; refused");
        return;
    }
    if (inInit_) {
        ZLOG(3, "%s", "init: already running; refused");
        return;
    }
    inInit_ = true;
    // A display registered by a hook counts from the next step on.
    construct();
    base::internal::Wiring::followDisplaySize();
    onInit();
    base::internal::Wiring::followDisplaySize();
    loadValue();
    onReady();
    base::internal::Wiring::followDisplaySize();
    // Once the project has its stores in place.
    util::internal::reportLongCfgPassword();
    // Asked before each: a window's code may delete another window.
    const std::vector<ZELPage*> own = cmdWins_;
    for (ZELPage* page : own) {
        if (!isCmdWindow(page)) continue;
        IPage* p = page;
        p->onInit();
        p->createParts();
        p->onLoad();
        p->display();
    }
    // After onReady, where a project may set the "sysservice" parameter;
    // before the home page, whose requests then find the link running.
    if (UbusHelper* link = base::internal::RuntimeLink::of(runtime_)) link->start();
    if (mPageMgr) mPageMgr->open("", 0, nullptr);
    if (mDvcMgr) mDvcMgr->run();
    ZelLooper* looper = ZelLooper::currentLooper();
    while (running_.load()) {
        // Bounded whatever is queued: a task due later must not stop the
        // timers, animations and input reading of the pump.
        looper->exec_for(20);
        // A display registered, made the default or turned meanwhile.
        base::internal::Wiring::followDisplaySize();
        base::internal::Wiring::pump();
        // Between two passes no dispatched code is on the stack: the pages
        // and boxes closed during this one are freed here.
        base::internal::PageLife::sweep();
    }
    inInit_ = false;
    delete this;
}

void HmiAppBase::suspend() { onSuspend(); }

void HmiAppBase::resume() { onResume(); }

void HmiAppBase::quit() {
    if (std::this_thread::get_id() != uiThread_) {
        // From another thread the quit is handed to the user-interface
        // thread: the hooks, the loop's end and the destruction happen
        // there. Dropped with the application's other tasks if it goes
        // first.
        ZelTaskBase* task = makeZelTask(this, [this] { quit(); });
        eventLooper()->enqueue(task);
        return;
    }
    if (!running_.load()) return;
    onQuit();
    running_.store(false);
    if (inInit_) return;  // init() deletes the application after its loop
    if (dispatching_) {
        deletePending_ = true;  // onDataChanged deletes it once its hook returned
        return;
    }
    delete this;
}

std::size_t base::internal::pendingWorkerHooks(const HmiAppBase& app) { return app.hooks_->size(); }

void HmiAppBase::fucHook(IAsynWorker* worker, std::function<void()> hook) {
    if (!worker || !hook) return;
    // The hook is code of whoever registers it (a page, usually capturing
    // itself): it runs only while that one may run, and never once it is
    // gone, however long the worker takes.
    hooks_->set(worker, worker->flag(),
                [caller = base::internal::WatchedObject::caller(), hook = std::move(hook)] { caller.run(hook); });
}

void HmiAppBase::onDataChanged(ZelObject*, IVariable*) {
    dispatching_ = true;
    for (int id : base::internal::WorkerCompletions::takeAll()) {
        // After quit() the remaining hooks no longer run: the user interface
        // they would touch is going away.
        if (!running_.load()) break;
        IAsynWorker* worker = nullptr;
        std::function<void()> hook;
        // No hook: its creator owns the worker.
        if (!hooks_->take(id, worker, hook)) continue;
        hook();
        delete worker;
    }
    dispatching_ = false;
    if (deletePending_) delete this;
}

void HmiAppBase::loadValue() {
    db::IDatabase* db = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    if (!db) {
        ZLOG(2, "%s", "loadValue: no default database; variables keep their initial values");
        return;
    }
    if (!mVarMgr) return;
    data::TTable rows("", "", "");
    db->query("SELECT K, V FROM S_CFG;", &rows);
    for (int r = 0; r < rows.size(); ++r) {
        IVariable* v = mVarMgr->get(rows.getValue(r, 0));
        if (!v || v->type() == IVariable::kUntyped || !v->isSavable()) continue;
        v->set(rows.getValue(r, 1));
    }
}

void HmiAppBase::regCmdWindow(ZELPage*& slot, ZELPage* page) {
    if (!page) return;
    slot = page;
    cmdWins_.push_back(page);
    std::lock_guard<std::mutex> lk(cmdWinsMutex());
    HmiAppBaseHelper::mCmdWins.push_back(page);
}

void HmiAppBase::regNumPadPage(const std::string& id) { ZELTextAreaInfo::currentInputPageId = id; }

int HmiAppBase::onThreadRun() {
    ZelLooper::currentLooper()->exec_for(20);
    return 1;
}

}  // namespace zel
