#include "op/SampleMgr.h"

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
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
#include "base/AsynWorker.h"
#include "base/HmiAppBase.h"
#include "base/IDialog.h"
#include "base/IPageManager.h"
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
#include "op/internal/SampleExportGate.h"
#include "op/internal/SampleIds.h"
#include "op/internal/SampleLocks.h"
#include "op/internal/SampleSchema.h"
#include "op/internal/SampleTaskAccess.h"
#include "op/internal/SampleTaskBuilder.h"
#include "op/internal/SampleTaskState.h"
#include "type/TTableView.h"
#include "type/internal/SqlName.h"
#include "util/DateUtil.h"
#include "util/FileUtil.h"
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
std::vector<std::string> SampleMgr::vec1;
std::vector<std::string> SampleMgr::vec2;
std::vector<std::string> SampleMgr::vec3;
std::map<std::string, std::string> SampleMgr::mapExportStatus;
std::atomic<bool> SampleMgr::isexporting{false};
std::mutex SampleMgr::mtxExport;
IDialog* SampleMgr::msg = nullptr;

namespace {

std::atomic<SampleMgr*> g_sampleMgr{nullptr};
std::mutex g_sampleMgrMakeMtx;
// Some load has built tasks, so the shutdown has something to save.
std::atomic<bool> g_sampleLoaded{false};
IRuntime* g_sampleRuntime = nullptr;

// A view handed out by get, with the file it reads.
struct CachedSampleView {
    data::TTableView* view = nullptr;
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

DSTaskBaseHandler* findSampleTask(const std::string& id) {
    std::lock_guard<std::mutex> lk(g_sampleTaskListMtx);
    for (DSTaskTimerHandler* t : SampleMgr::vct_DSTaskTimerHandler)
        if (t->SID == id) return t;
    for (DSTaskTriHandler* t : SampleMgr::vct_DSTaskTriHandler)
        if (t->SID == id) return t;
    return nullptr;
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

bool isEightDigits(const std::string& s) {
    if (s.size() != 8) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// The rows of the local days fromDate..toDate (yyyymmdd). Signed: a day at
// or before the epoch starts before 0 ms, where every row lies after it,
// so the range then runs from the first row.
std::string sampleRange(int fromDate, int toDate) {
    const int64_t from = util::DateUtil::getMsTimeStamp2(fromDate, 0, 0, 0, 0);
    const int64_t to = util::DateUtil::getMsTimeStamp2(toDate, 23, 59, 59, 999);
    char buf[96];
    if (from <= 0)
        std::snprintf(buf, sizeof buf, " STIME <= %lld", static_cast<long long>(to));
    else
        std::snprintf(buf, sizeof buf, " STIME >= %lld AND STIME <= %lld", static_cast<long long>(from),
                      static_cast<long long>(to));
    return buf;
}

// Names in ./data: the daily files of sample `sid` ("yyyymmdd_SAMPLE_<sid>.db")
// and, with `companions`, their "-journal", "-wal" and "-shm" files. The day
// of each, by name.
std::map<std::string, int> dailySampleFiles(const std::string& sid, bool companions) {
    std::map<std::string, int> out;
    DIR* dir = ::opendir(internal::kDataDir);
    if (!dir) return out;
    const std::string middle = "_SAMPLE_" + sid + ".db";
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() < 8 + middle.size() || !isEightDigits(name.substr(0, 8))) continue;
        if (name.compare(8, middle.size(), middle) != 0) continue;
        const std::string rest = name.substr(8 + middle.size());
        if (!(rest.empty() || (companions && (rest == "-journal" || rest == "-wal" || rest == "-shm")))) continue;
        out[name] = std::stoi(name.substr(0, 8));
    }
    ::closedir(dir);
    return out;
}

// Removes a sample file with its companions. The manager's views of it are
// pointed at the project database first (they show no rows instead of
// creating the file again) and its connection is committed and closed, so
// nothing holds the removed file open. True when the database file itself
// was removed.
bool removeSampleFile(const std::string& path) {
    db::IDatabase* fallback = projectDb();
    {
        SampleViewCache& cache = sampleViewCache();
        std::lock_guard<std::mutex> lk(cache.m);
        for (auto& entry : cache.views) {
            if (entry.second.path != path || !fallback) continue;
            entry.second.view->resetDB(fallback);
            entry.second.path.clear();
        }
    }
    if (db::IDatabase* conn = db::DBMgr::isDbConnected(db::DBMgr::registryKey(path, 0, path, 0, "", ""))) {
        conn->commit_transaction();
        conn->close();
    }
    const bool removed = ::unlink(path.c_str()) == 0;
    for (const char* suffix : {"-journal", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
    if (removed) ZLOG(0, "sample file removed: %s", path.c_str());
    return removed;
}

data::TTable querySampleDefinitions() {
    data::TTable out("", "", "");
    db::IDatabase* db = projectDb();
    if (!db) {
        ZLOG(2, "%s", "sampling: project database not open, no sample definitions");
        return out;
    }
    db->query("SELECT SID, SNAME, STBL FROM S_SAMPLES", &out);
    return out;
}

// The status map is read by other threads while the job writes it.
std::mutex g_exportStatusMtx;
// From the start of an export to its completion: the lists are in use.
std::atomic<bool> g_exportBusy{false};
std::mutex g_exportGateMtx;
std::function<void()> g_exportGate;

const char* const kExportOk = "_L(\"导出成功\")";
const char* const kExportFailed = "_L(\"导出失败\")";
const char* const kNoSample = "_L(\"采样不存在\")";

IDialog* showExportBox(const std::string& text) {
    IRuntime* rt = zel::getRuntime();
    IPageManager* pages = rt ? rt->getIPageMgr() : nullptr;
    IDialog* box = pages ? pages->getMessageBox(text, 0) : nullptr;
    if (box) {
        // Its Close button deletes it: the manager must not dismiss it later.
        box->onDispose([box] {
            if (SampleMgr::msg == box) SampleMgr::msg = nullptr;
        });
        box->show();
    } else
        ZLOG(2, "sample export: no message box for [%s]", text.c_str());
    return box;
}

void closeExportProgress() {
    if (SampleMgr::msg) SampleMgr::msg->dismiss();
    SampleMgr::msg = nullptr;
}

// Ends an export that starts no job: the progress box goes, `text` shows.
void abandonExport(const char* text, const char* why) {
    closeExportProgress();
    SampleMgr::msg = showExportBox(text);
    util::DEBUG::setLastErrorString(why);
    g_exportBusy.store(false, std::memory_order_release);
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
    for (auto& entry : cache.views) delete entry.second.view;
    cache.views.clear();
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

data::TTable* SampleMgr::get(const std::string& id, const std::string& date, int, bool live, bool desc) {
    if (id.empty()) return nullptr;
    DSTaskBaseHandler* task = findSampleTask(id);
    if (live) return task ? task->liveTable() : nullptr;
    if (!task) return nullptr;
    const std::string day = date.empty() ? internal::dayText(util::DateUtil::today()) : date;
    if (!isEightDigits(day)) {
        ZLOG(2, "sampling: stored rows of [%s] asked for the day [%s], not yyyymmdd", id.c_str(), date.c_str());
        return nullptr;
    }
    db::IDatabase* db = task->getdb(day, true);
    if (!db) return nullptr;
    const std::string path = internal::sampleFilePath(task->SID, day, task->STORERULE);
    SampleViewCache& cache = sampleViewCache();
    data::TTableView* view = nullptr;
    {
        std::lock_guard<std::mutex> lk(cache.m);
        CachedSampleView& entry = cache.views[std::make_tuple(id, day, desc)];
        if (!entry.view) {
            const std::string where = task->STORERULE == 0 ? sampleRange(std::stoi(day), std::stoi(day)) : "";
            entry.view = new data::TTableView(id, "SAMPLE_" + id, "SID", "STIME", db, "", desc, where);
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
    data::TTable* view = get(id, day, pageSize, live, desc);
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

data::TTable SampleMgr::allSamples() { return querySampleDefinitions(); }

int SampleMgr::deleteDB(const std::string& ids, int fromDate, int toDate) {
    std::string list;
    if (!internal::parseSampleIds(ids, list)) {
        ZLOG(2, "sampling: delete refused, [%s] is not a list of sample ids", ids.c_str());
        return 0;
    }
    db::IDatabase* db = projectDb();
    if (!db) {
        ZLOG(2, "%s", "sampling: project database not open, nothing deleted");
        return 0;
    }
    std::string sql = "SELECT SID, STBL, STORERULE, STORELIMIT, STOREFOLDER, STOREPLACE FROM S_SAMPLES";
    if (!list.empty()) sql += " WHERE SID IN (" + list + ")";
    data::TTable rows("", "", "");
    db->query(sql, &rows);
    int count = 0;
    for (int r = 0; r < rows.size(); ++r) {
        const std::string sid = rows.getValue(r, "SID");
        if (!data::internal::isPlainSqlName(sid)) continue;
        const int rule = std::atoi(rows.getValue(r, "STORERULE").c_str());
        if (rule < 1) {
            db::IDatabase* file = SampleMgrHelper::getSampleDB(sid, "", 0, "", false, 0);
            if (!file) continue;
            // Counted when rows went, as a daily file counts when it went.
            std::lock_guard<std::recursive_mutex> unit(file->connectionLock());
            if (!file->execute("DELETE FROM SAMPLE_" + sid + " WHERE" + sampleRange(fromDate, toDate))) {
                ZLOG(2, "sampling: rows of [%s] not deleted: %s", sid.c_str(), file->errMsg.c_str());
                continue;
            }
            data::TTable changes("", "", "");
            file->query("SELECT changes()", &changes);
            if (changes.size() > 0 && util::StringUtil::safeStoi(changes.getValue(0, 0)) > 0) ++count;
            continue;
        }
        for (const auto& f : dailySampleFiles(sid, false)) {
            if (f.second < fromDate || f.second > toDate) continue;
            if (removeSampleFile(std::string(internal::kDataDir) + "/" + f.first)) ++count;
        }
    }
    return count;
}

bool SampleMgr::deleteExpiredDB(const std::string& id) {
    if (!data::internal::isPlainSqlName(id)) {
        ZLOG(2, "sampling: expiry of [%s] refused, not a sample id", id.c_str());
        return false;
    }
    db::IDatabase* db = projectDb();
    if (!db) {
        ZLOG(2, "%s", "sampling: project database not open, no expiry");
        return false;
    }
    data::TTable rows("", "", "");
    db->query("SELECT SID, STBL, STORERULE, STORELIMIT, STOREFOLDER, STOREPLACE FROM S_SAMPLES WHERE SID='" +
                  util::StringUtil::sqlEsc(id) + "'",
              &rows);
    if (rows.size() == 0) return false;
    const int n = std::atoi(rows.getValue(0, "STORERULE").c_str());
    if (n <= 0) return true;
    const int today = util::DateUtil::today();
    std::set<int> expired;
    for (const auto& f : dailySampleFiles(id, true)) {
        int y = f.second / 10000, m = f.second / 100 % 100, d = f.second % 100;
        util::DateUtil::addDays(y, m, d, n);
        if (y * 10000 + m * 100 + d < today) expired.insert(f.second);
    }
    for (int day : expired) removeSampleFile(internal::sampleFilePath(id, internal::dayText(day), 1));
    return true;
}

void SampleMgr::deleteExpiredDB() {
    data::TTable rows = querySampleDefinitions();
    for (int r = 0; r < rows.size(); ++r) deleteExpiredDB(rows.getValue(r, "SID"));
}

std::function<void()> internal::installSampleExportGate(std::function<void()> gate) {
    std::lock_guard<std::mutex> lk(g_exportGateMtx);
    std::swap(g_exportGate, gate);
    return gate;
}

void SampleMgr::exportCSV(const std::string& ids, int fromDate, int toDate, const std::string&, bool) {
    if (g_exportBusy.exchange(true, std::memory_order_acq_rel)) {
        ZLOG(2, "%s", "sample export refused: an export is running");
        util::DEBUG::setLastErrorString("export is running.");
        return;
    }
    // No close button to hide: the boxes offer none to the core yet.
    msg = showExportBox("Exporting csv...");
    std::string list;
    const bool parsed = internal::parseSampleIds(ids, list);
    if (!parsed) ZLOG(2, "sample export: [%s] is not a list of sample ids", ids.c_str());
    db::IDatabase* db = projectDb();
    if (!db) {
        ZLOG(2, "%s", "sample export: project database not open");
        abandonExport(kExportFailed, "DB open failed.");
        return;
    }
    data::TTable rows("", "", "");
    if (parsed) {
        std::string sql = "SELECT SID, STBL, STORERULE, STORELIMIT, STOREFOLDER, STOREPLACE FROM S_SAMPLES";
        if (!list.empty()) sql += " WHERE SID IN (" + list + ")";
        db->query(sql, &rows);
    }
    if (rows.size() == 0) {
        abandonExport(kNoSample, "sample id is not exists.");
        return;
    }
    vec1.clear();
    vec2.clear();
    vec3.clear();
    const std::string dir = internal::kDataDir;
    for (int r = 0; r < rows.size(); ++r) {
        const std::string sid = rows.getValue(r, "SID");
        const std::string view = rows.getValue(r, "STBL") + "_V";
        if (!data::internal::isPlainSqlName(sid)) continue;
        if (std::atoi(rows.getValue(r, "STORERULE").c_str()) < 1) {
            vec1.push_back(dir + "/SAMPLE_" + sid + ".db");
            vec2.push_back(view);
            vec3.push_back(dir + "/SAMPLE_" + sid + ".csv");
            continue;
        }
        for (const auto& f : dailySampleFiles(sid, false)) {
            if (f.second < fromDate || f.second > toDate) continue;
            vec1.push_back(dir + "/" + f.first);
            vec2.push_back(view);
            vec3.push_back(dir + "/" + f.first.substr(0, f.first.size() - 3) + ".csv");
        }
    }
    IRuntime* rt = zel::getRuntime();
    HmiAppBase* app = rt ? rt->getAppInstance(std::this_thread::get_id()) : nullptr;
    if (!app) {
        ZLOG(2, "%s", "sample export: no application to report to, not started");
        abandonExport(kExportFailed, "no application for the background export.");
        return;
    }
    // Set before this returns, so a caller polling it never reads the end
    // of the previous export as the end of this one; the job clears it.
    isexporting.store(true, std::memory_order_release);
    (new AsynWorker(app))
        ->invoke([] {
            std::lock_guard<std::mutex> lk(mtxExport);
            {
                std::lock_guard<std::mutex> st(g_exportStatusMtx);
                mapExportStatus.clear();
            }
            std::function<void()> gate;
            {
                std::lock_guard<std::mutex> g(g_exportGateMtx);
                gate = g_exportGate;
            }
            if (gate) gate();
            for (size_t i = 0; i < vec1.size(); ++i) {
                std::string status = "1";
                util::FileUtil::exportDB2CSV(vec1[i], "tmpExportView", "", vec3[i], status);
                std::lock_guard<std::mutex> st(g_exportStatusMtx);
                mapExportStatus[vec3[i]] = status;
            }
            if (vec1.empty()) {
                std::lock_guard<std::mutex> st(g_exportStatusMtx);
                mapExportStatus["csv"] = "0";
            }
            isexporting.store(false, std::memory_order_release);
        })
        ->onFinished([] {
            closeExportProgress();
            std::map<std::string, std::string> result;
            {
                std::lock_guard<std::mutex> st(g_exportStatusMtx);
                result = mapExportStatus;
            }
            const char* text = kExportFailed;
            for (const auto& entry : result) text = entry.second == "1" ? kExportOk : kExportFailed;
            msg = showExportBox(text);
            g_exportBusy.store(false, std::memory_order_release);
        })
        ->start();
}

bool SampleMgr::isExporting() { return isexporting.load(std::memory_order_acquire); }

std::map<std::string, std::string> SampleMgr::getExportResult() {
    std::lock_guard<std::mutex> st(g_exportStatusMtx);
    return mapExportStatus;
}

void SampleMgr::destroy(IRuntime*) {
    if (!g_sampleLoaded.exchange(false, std::memory_order_acq_rel)) return;
    // Rows taken since the last save would be lost with the tasks.
    pauseAndSaveTasks();
    deleteAllSampleTasks();
}

}  // namespace op
}  // namespace zel
