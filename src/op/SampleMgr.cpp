#include "op/SampleMgr.h"

#include <atomic>
#include <iostream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <set>
#include <tuple>
#include <vector>

#include "base/AppRuntime.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "core/RTThreadVarOpHelper.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/DSTaskBaseHandler.h"
#include "op/DSTaskTimerHandler.h"
#include "op/DSTaskTriHandler.h"
#include "op/SampleMgrHelper.h"
#include "op/internal/ManagerViews.h"
#include "op/internal/SampleLocks.h"
#include "op/internal/SampleSchema.h"
#include "op/internal/SampleStore.h"
#include "op/internal/SampleTaskAccess.h"
#include "op/internal/SampleTaskBuilder.h"
#include "op/internal/SampleTaskState.h"
#include "type/TTableView.h"
#include "util/DateUtil.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"
#include "widgets/ZELWidget.h"
#include "widgets/ZELWidgetTypes.h"

namespace zel {
namespace op {

using base::internal::Wiring;

std::vector<DSTaskTimerHandler*> SampleMgr::vct_DSTaskTimerHandler;
std::vector<DSTaskTriHandler*> SampleMgr::vct_DSTaskTriHandler;

namespace {

std::atomic<SampleMgr*> g_sampleMgr{nullptr};
std::mutex g_sampleMgrMakeMtx;
// Some load has built tasks, so the shutdown has something to save.
std::atomic<bool> g_sampleLoaded{false};
IRuntime* g_sampleRuntime = nullptr;

// A view handed out by get, with the file it reads.
struct CachedSampleView {
    std::shared_ptr<data::TTableView> view;
    std::string path;
};

// The views get made, by (id, day, descending). The sweep walks it from its
// own thread, hence the lock; entries are never erased.
struct SampleViewCache {
    std::mutex m;
    std::map<std::tuple<std::string, std::string, bool>, CachedSampleView> views;
};

SampleViewCache& sampleViewCache() {
    // Never freed: pages may stay bound to these views until the process ends.
    static SampleViewCache* c = new SampleViewCache();
    return *c;
}

db::IDatabase* projectDb() { return db::DBMgr::getdb("", 0, "", 3306, "", "", ""); }

// The task lists are written on the user-interface thread only (load,
// destroy), under this mutex, and read under it from other threads (a trend's
// background read locks its task). A task is taken off the lists before it
// is deleted.
std::mutex g_sampleTaskListMtx;

// Under g_sampleTaskListMtx.
DSTaskBaseHandler* findSampleTaskLocked(const std::string& id) {
    for (DSTaskTimerHandler* t : SampleMgr::vct_DSTaskTimerHandler)
        if (t->SID == id) return t;
    for (DSTaskTriHandler* t : SampleMgr::vct_DSTaskTriHandler)
        if (t->SID == id) return t;
    return nullptr;
}

DSTaskBaseHandler* findSampleTask(const std::string& id) {
    std::lock_guard<std::mutex> lk(g_sampleTaskListMtx);
    return findSampleTaskLocked(id);
}

// What get needs of a task, read while the task is surely there.
struct SampleFacts {
    std::string sid;
    uint8_t storePlace = 0;
    std::string storeFolder;
    uint8_t storeRule = 0;
    std::shared_ptr<data::TTable> live;
};

bool sampleFacts(const std::string& id, SampleFacts& facts) {
    std::lock_guard<std::mutex> lk(g_sampleTaskListMtx);
    DSTaskBaseHandler* task = findSampleTaskLocked(id);
    if (!task) return false;
    facts.sid = task->SID;
    facts.storePlace = task->STOREPLACE;
    facts.storeFolder = task->STOREFOLDER;
    facts.storeRule = task->STORERULE;
    facts.live = task->liveTableShare();
    return true;
}

void deleteAllSampleTasks() {
    std::vector<DSTaskTimerHandler*> periodic;
    std::vector<DSTaskTriHandler*> triggered;
    {
        std::lock_guard<std::mutex> lk(g_sampleTaskListMtx);
        periodic.swap(SampleMgr::vct_DSTaskTimerHandler);
        triggered.swap(SampleMgr::vct_DSTaskTriHandler);
    }
    // Each deletion waits until no reader holds the task's locks and until
    // the task is gone from its thread, so no start that was still waiting
    // can run afterwards.
    for (DSTaskTimerHandler* t : periodic) internal::deleteSampleTask(t);
    for (DSTaskTriHandler* t : triggered) internal::deleteSampleTask(t);
}

// Pauses every task, then saves the rows the started ones took since their
// last save, so no row is lost with them (at a reload and at shut-down).
void pauseAndSaveTasks() {
    SampleMgr::pause("");
    for (DSTaskTimerHandler* t : SampleMgr::vct_DSTaskTimerHandler)
        if (t->state() != DSTaskBaseHandler::kCreated) t->saveToDB();
    for (DSTaskTriHandler* t : SampleMgr::vct_DSTaskTriHandler)
        if (t->state() != DSTaskBaseHandler::kCreated) t->saveToDB();
}

// The live tables of the current tasks.
std::set<IVariable*> currentLiveTables() {
    std::set<IVariable*> tables;
    for (DSTaskTimerHandler* t : SampleMgr::vct_DSTaskTimerHandler)
        if (data::TTable* table = t->liveTable()) tables.insert(table);
    for (DSTaskTriHandler* t : SampleMgr::vct_DSTaskTriHandler)
        if (data::TTable* table = t->liveTable()) tables.insert(table);
    return tables;
}

// The table widgets bind() gave a task's live table, so that a reload can
// give each the live table of the task that replaces it. A widget leaves
// when it is destroyed (told through its watchers) or bound otherwise.
class LiveBindings final : public ZelObjectWatcher {
public:
    struct Binding {
        ZELWidget* widget;
        std::string id;
        bool desc;
    };

    void record(ZELWidget* widget, const std::string& id, bool desc) {
        // Outside the lock: the widget's destruction calls back under its
        // own lock of its watchers.
        widget->addWatcher(this);
        std::lock_guard<std::mutex> lk(m_);
        bindings_[static_cast<ZelObject*>(widget)] = Binding{widget, id, desc};
    }
    void forget(ZELWidget* widget) {
        {
            std::lock_guard<std::mutex> lk(m_);
            if (bindings_.erase(static_cast<ZelObject*>(widget)) == 0) return;
        }
        widget->removeWatcher(this);
    }
    std::vector<Binding> snapshot() {
        std::lock_guard<std::mutex> lk(m_);
        std::vector<Binding> out;
        for (const auto& b : bindings_) out.push_back(b.second);
        return out;
    }
    void watchedDestroyed(ZelObject* object) override {
        std::lock_guard<std::mutex> lk(m_);
        bindings_.erase(object);
    }

private:
    std::mutex m_;
    std::map<ZelObject*, Binding> bindings_;
};

LiveBindings& liveBindings() {
    // Never freed: widgets destroyed late in the exit still tell it.
    static LiveBindings* b = new LiveBindings();
    return *b;
}

// After a reload: each widget still showing one of the `replaced` tables
// gets the live table of the new task with its id, or the blank view when
// there is none; then the replaced tables nothing shows any more are freed.
void rebindLiveWidgets(const std::set<IVariable*>& replaced) {
    SampleMgr* mgr = g_sampleMgr.load(std::memory_order_acquire);
    for (const LiveBindings::Binding& b : liveBindings().snapshot()) {
        if (!mgr || replaced.count(b.widget->getVariable()) == 0) {
            liveBindings().forget(b.widget);
            continue;
        }
        mgr->bind(b.widget, b.id, "", 0, true, b.desc);
    }
    internal::releaseUnboundLiveTables();
}

// A lock taken through SampleMgr::lock/locknav: the state whose lock it
// holds (null: no task of the kind had the id) and its task, valid while the
// lock is held because the task's deletion waits for it.
struct HeldSampleLock {
    std::shared_ptr<internal::SampleTaskState> state;
    DSTaskBaseHandler* task = nullptr;
};
using HeldSampleLocks = std::map<std::string, std::vector<HeldSampleLock>>;
using SampleTaskLock = internal::TaskLock internal::SampleTaskState::*;

// By id, newest last. A lock belongs to its id, not to a thread: whichever
// thread unlocks the id releases its newest lock.
struct HeldLocks {
    std::mutex m;
    HeldSampleLocks live;
    HeldSampleLocks nav;
};

HeldLocks& heldLocks() {
    // Never freed: readers on other threads may unlock during the exit.
    static HeldLocks* h = new HeldLocks();
    return *h;
}

template <class Task>
HeldSampleLock lockSampleTaskOf(const std::vector<Task*>& tasks, const std::string& id, SampleTaskLock which) {
    for (;;) {
        HeldSampleLock lock;
        {
            std::lock_guard<std::mutex> lk(g_sampleTaskListMtx);
            for (Task* t : tasks)
                if (t->SID == id) {
                    lock.task = t;
                    lock.state = internal::SampleTaskAccess::sharedState(*t);
                    break;
                }
        }
        if (!lock.state) return lock;
        ((*lock.state).*which).lock();
        if (!lock.state->gone) return lock;
        // Deleted between the look-up and the lock, so it is off the lists
        // already: look again.
        ((*lock.state).*which).unlock();
    }
}

void takeSampleTaskLock(const std::string& id, SampleTaskLock which, HeldSampleLocks HeldLocks::*held) {
    HeldSampleLock lock = lockSampleTaskOf(SampleMgr::vct_DSTaskTimerHandler, id, which);
    HeldLocks& h = heldLocks();
    std::lock_guard<std::mutex> lk(h.m);
    (h.*held)[id].push_back(std::move(lock));
}

void releaseSampleTaskLock(const std::string& id, SampleTaskLock which, HeldSampleLocks HeldLocks::*held) {
    std::shared_ptr<internal::SampleTaskState> state;
    {
        HeldLocks& h = heldLocks();
        std::lock_guard<std::mutex> lk(h.m);
        HeldSampleLocks& locks = h.*held;
        auto it = locks.find(id);
        if (it == locks.end()) {
            ZLOG(2, "sampling: [%s] unlocked while not locked, nothing released", id.c_str());
            return;
        }
        state = std::move(it->second.back().state);
        it->second.pop_back();
        if (it->second.empty()) locks.erase(it);
    }
    if (state) ((*state).*which).unlock();
}

void destroySamplingAtShutdown(IRuntime* runtime) { SampleMgr::destroy(runtime); }

// Installed while the library loads, next to the other managers' hooks.
const bool g_samplingHookInstalled = [] {
    base::internal::ShutdownHooks hooks = Wiring::shutdownHooks();
    hooks.destroySampling = &destroySamplingAtShutdown;
    Wiring::installShutdownHooks(hooks);
    return true;
}();

}  // namespace

void internal::forgetSampleViews() {
    SampleViewCache& cache = sampleViewCache();
    std::lock_guard<std::mutex> lk(cache.m);
    cache.views.clear();
}

void internal::detachSampleViews(const std::string& path, db::IDatabase* fallback) {
    SampleViewCache& cache = sampleViewCache();
    std::lock_guard<std::mutex> lk(cache.m);
    for (auto& entry : cache.views) {
        if (entry.second.path != path || !fallback) continue;
        entry.second.view->resetDB(fallback);
        entry.second.path.clear();
    }
}

SampleMgr* SampleMgr::getInstance(IRuntime* runtime) {
    (void)g_samplingHookInstalled;
    if (SampleMgr* m = g_sampleMgr.load(std::memory_order_acquire)) return m;
    std::lock_guard<std::mutex> lk(g_sampleMgrMakeMtx);
    if (SampleMgr* m = g_sampleMgr.load(std::memory_order_acquire)) return m;
    // Never freed: stopped at shutdown, while pages may still be bound to its
    // views and live tables.
    auto* m = new SampleMgr();
    g_sampleRuntime = runtime;
    g_sampleMgr.store(m, std::memory_order_release);
    return m;
}

bool SampleMgr::load(int delayS) {
    // The replaced tasks' rows go to their files, as at shut-down.
    pauseAndSaveTasks();
    const std::set<IVariable*> replaced = currentLiveTables();
    deleteAllSampleTasks();
    loadTasks(delayS);
    rebindLiveWidgets(replaced);
    return true;
}

void SampleMgr::loadTasks(int delayS) {
    db::IDatabase* db = projectDb();
    if (!db) {
        ZLOG(2, "%s", "sampling: project database not open, no sampling task loaded");
        return;
    }
    data::TTable rows("", "", "");
    db->query("SELECT * FROM S_SAMPLES ORDER BY SID", &rows);
    std::vector<DSTaskTimerHandler*> periodic;
    std::vector<DSTaskTriHandler*> triggered;
    for (int r = 0; r < rows.size(); ++r) {
        DSTaskBaseHandler* task = internal::buildSampleTask(util::KVUtil::buildFromRow(rows, r), g_sampleRuntime);
        if (!task) continue;
        if (auto* tri = dynamic_cast<DSTaskTriHandler*>(task))
            triggered.push_back(tri);
        else
            periodic.push_back(static_cast<DSTaskTimerHandler*>(task));
    }
    {
        std::lock_guard<std::mutex> lk(g_sampleTaskListMtx);
        vct_DSTaskTimerHandler.swap(periodic);
        vct_DSTaskTriHandler.swap(triggered);
    }
    if (!vct_DSTaskTimerHandler.empty() || !vct_DSTaskTriHandler.empty())
        g_sampleLoaded.store(true, std::memory_order_release);
    const int delay = delayS >= 5 ? delayS : 5;
    _RTThread_VarOpHelper& ticker = _RTThread_VarOpHelper::SampleThreadInstance();
    for (DSTaskTimerHandler* t : vct_DSTaskTimerHandler) {
        ticker.put(t);
        t->moveToThread(&ticker);
        if (t->mode & 2) t->start(delay);
    }
    for (DSTaskTriHandler* t : vct_DSTaskTriHandler) {
        t->moveToThread(&ticker);
        if (t->mode & 2) t->start(delay);
    }
}

int SampleMgr::pause(const std::string& id) {
    for (DSTaskTimerHandler* t : vct_DSTaskTimerHandler)
        if (id.empty() || t->SID == id) t->pause();
    for (DSTaskTriHandler* t : vct_DSTaskTriHandler)
        if (id.empty() || t->SID == id) t->pause();
    return 0;
}

int SampleMgr::resume(const std::string& id) {
    for (DSTaskTimerHandler* t : vct_DSTaskTimerHandler)
        if (id.empty() || t->SID == id) t->resume();
    for (DSTaskTriHandler* t : vct_DSTaskTriHandler)
        if (id.empty() || t->SID == id) t->resume();
    return 1;
}

int SampleMgr::lock(const std::string& id) {
    takeSampleTaskLock(id, &internal::SampleTaskState::live, &HeldLocks::live);
    return 0;
}

int SampleMgr::unlock(const std::string& id) {
    releaseSampleTaskLock(id, &internal::SampleTaskState::live, &HeldLocks::live);
    return 0;
}

int SampleMgr::locknav(const std::string& id) {
    takeSampleTaskLock(id, &internal::SampleTaskState::nav, &HeldLocks::nav);
    return 0;
}

int SampleMgr::unlocknav(const std::string& id) {
    releaseSampleTaskLock(id, &internal::SampleTaskState::nav, &HeldLocks::nav);
    return 0;
}

bool internal::readTriggeredLiveTable(const std::string& id, const std::function<void(data::TTable&)>& read) {
    HeldSampleLock lock = lockSampleTaskOf(SampleMgr::vct_DSTaskTriHandler, id, &internal::SampleTaskState::live);
    if (!lock.state) return false;
    data::TTable* table = lock.task->liveTable();
    if (table) read(*table);
    lock.state->live.unlock();
    return table != nullptr;
}

data::TTable* internal::heldLiveTable(const std::string& id) {
    HeldLocks& h = heldLocks();
    std::lock_guard<std::mutex> lk(h.m);
    auto it = h.live.find(id);
    if (it == h.live.end()) return nullptr;
    DSTaskBaseHandler* task = it->second.back().task;
    return task ? task->liveTable() : nullptr;
}

std::shared_ptr<data::TTable> SampleMgr::get(const std::string& id, const std::string& date, int, bool live,
                                             bool desc) {
    if (id.empty()) return nullptr;
    SampleFacts facts;
    if (!sampleFacts(id, facts)) return nullptr;
    if (live) return facts.live;
    const std::string day = date.empty() ? internal::dayText(util::DateUtil::today()) : date;
    if (!internal::isEightDigits(day)) {
        ZLOG(2, "sampling: stored rows of [%s] asked for the day [%s], not yyyymmdd", id.c_str(), date.c_str());
        return nullptr;
    }
    db::IDatabase* db =
        SampleMgrHelper::getSampleDB(facts.sid, day, facts.storePlace, facts.storeFolder, true, facts.storeRule);
    if (!db) return nullptr;
    const std::string path = internal::sampleFilePath(facts.sid, day, facts.storeRule);
    SampleViewCache& cache = sampleViewCache();
    std::shared_ptr<data::TTableView> view;
    {
        std::lock_guard<std::mutex> lk(cache.m);
        CachedSampleView& entry = cache.views[std::make_tuple(id, day, desc)];
        if (!entry.view) {
            const std::string where = facts.storeRule == 0 ? internal::sampleRange(std::stoi(day), std::stoi(day)) : "";
            entry.view = std::make_shared<data::TTableView>(id, "SAMPLE_" + id, "SID", "STIME", db, "", desc, where);
        } else {
            // The sweep may have pointed it away from a file that is back.
            entry.view->resetDB(db);
        }
        entry.path = path;
        view = entry.view;
    }
    view->drawData(true);
    return view;
}

bool SampleMgr::bind(ZELWidget* widget, const std::string& id, const std::string& date, int pageSize, bool live,
                     bool desc) {
    if (!widget || id.empty()) return false;
    const uint8_t type = widget->widgetType();
    if (type != WidgetType::Table && type != WidgetType::Chart) return false;
    const std::string day = date.empty() ? std::to_string(util::DateUtil::today()) : date;
    // Held until the widget shows it; then its task (or the keeper of live
    // tables) or the view cache keeps it for as long as the widget may.
    const std::shared_ptr<data::TTable> got = get(id, day, pageSize, live, desc);
    data::TTable* view = got.get();
    if (!view) {
        if (!data::TTableView::blankTable)
            data::TTableView::blankTable =
                new data::TTableView("blankTable", "NULL", "NULL", "NULL", projectDb(), "", false, "");
        view = data::TTableView::blankTable;
    }
    if (type != WidgetType::Table) return true;
    if (live)
        liveBindings().record(widget, id, desc);
    else
        liveBindings().forget(widget);
    widget->bindData(view);
    if (view->type() == 6) {
        auto* paged = static_cast<data::TTableView*>(view);
        const int size = Wiring::tablePageSize(widget);
        if (size > 0) paged->setPageSize(size);
        paged->drawData(true);
    }
    return true;
}

void SampleMgr::setFactorAndOffset(const std::string& id, const std::string& varName, double factor,
                                   double offset) {
    DSTaskBaseHandler* task = findSampleTask(id);
    if (!task) {
        std::cout << "设置采样变量的因数时，未找到指定采样id" << std::endl;
        return;
    }
    task->setScaling(Wiring::varManager()->get(varName), factor, offset);
}

data::TTable SampleMgr::allSamples() { return internal::querySampleDefinitions(); }

void SampleMgr::destroy(IRuntime*) {
    if (!g_sampleLoaded.exchange(false, std::memory_order_acq_rel)) return;
    // Rows taken since the last save would be lost with the tasks.
    pauseAndSaveTasks();
    deleteAllSampleTasks();
}

}  // namespace op
}  // namespace zel
