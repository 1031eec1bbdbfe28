// The alarm transaction of the handlers' thread and the refresher that
// draws the alarm views and commits once a second. They share one rule
// (only the handlers' thread begins or ends the transaction; every other
// thread hands its commit to that thread's looper), so they stand together
// and apart from the manager's alarm bookkeeping.
#include "op/internal/EventTxn.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/ZelLooper.h"
#include "core/ZelTask.h"
#include "db/IDatabase.h"
#include "op/EventHelper.h"
#include "op/EventMgr.h"
#include "op/internal/SampleSchema.h"
#include "op/internal/StopWaiter.h"
#include "type/TTableView.h"
#include "util/DateUtil.h"
#include "util/Debug.h"

namespace zel {
namespace op {

namespace {

constexpr int kCommitPasses = 60;
constexpr auto kRefresherPeriod = std::chrono::milliseconds(1000);
constexpr auto kRefresherJoinBound = std::chrono::seconds(5);

std::atomic<int> g_runCount{0};

// The refresher thread. Never freed: the process may end while it waits.
struct Refresher {
    internal::StopWaiter waiter;
    std::thread thread;
    std::mutex m;
    std::condition_variable cv;
    bool running = false;
};

Refresher& refresher() {
    static Refresher* r = new Refresher();
    return *r;
}

// The alarm transaction, touched on the handlers' thread only.
struct AlarmTxn {
    db::IDatabase* db = nullptr;
    std::string day;
};
AlarmTxn g_txn;
std::atomic<ZelLooper*> g_alarmLooper{nullptr};

// Set on the refresher's own thread, which is never the alarm thread.
thread_local bool t_refresherThread = false;

bool onAlarmThread() {
    if (t_refresherThread) return false;
    ZelLooper* owner = g_alarmLooper.load();
    return !owner || owner == ZelLooper::currentLooper();
}

void refresherLoop(EventMgr* mgr) {
    t_refresherThread = true;
    Refresher& r = refresher();
    while (r.waiter.wait(kRefresherPeriod) != internal::StopWaiter::kStopped) internal::refresherPass(mgr);
    std::lock_guard<std::mutex> lk(r.m);
    r.running = false;
    r.cv.notify_all();
}

}  // namespace

namespace internal {

void startRefresher(EventMgr* mgr) {
    Refresher& r = refresher();
    std::lock_guard<std::mutex> lk(r.m);
    r.running = true;
    r.thread = std::thread(refresherLoop, mgr);
}

void resetRefresherCount() { g_runCount = 0; }

std::string eventToday() { return dayText(util::DateUtil::today()); }

bool isAlarmThread() { return onAlarmThread(); }
ZelLooper* alarmLooper() { return g_alarmLooper.load(); }
void setAlarmLooper(ZelLooper* looper) { g_alarmLooper.store(looper); }

void commitAlarmTransaction() {
    db::IDatabase* db = g_txn.db;
    g_txn = AlarmTxn();
    if (db) db->commit_transaction();
}

db::IDatabase* alarmConnection(const std::string& day, bool create) {
    const std::string key = day.empty() ? eventToday() : day;
    if (g_txn.db && g_txn.day == key) {
        std::lock_guard<std::recursive_mutex> lk(g_txn.db->connectionLock());
        if (g_txn.db->inTransaction) return g_txn.db;
    }
    // Another file (or none open): the round's writes so far are committed.
    commitAlarmTransaction();
    db::IDatabase* db = EventHelper::getEventDB(day, create);
    if (db) EventHelper::createEventTablesAndViews(db, eventLogManager());
    return db;
}

void joinAlarmTransaction(db::IDatabase* db, const std::string& day) {
    if (!db) return;
    // Handlers made without load: their thread is the alarm thread.
    if (!g_alarmLooper.load()) g_alarmLooper.store(ZelLooper::currentLooper());
    // Only the handlers' thread commits; begun elsewhere, a transaction
    // would hold the connection for good. The writes then go one by one.
    if (!onAlarmThread()) {
        ZLOG(3, "%s", "alarm writes outside the handlers' thread: no transaction begun");
        return;
    }
    if (db->inTransaction && g_txn.db == db) return;
    if (!db->inTransaction) db->begin_transaction();
    if (!db->inTransaction) return;
    g_txn.db = db;
    g_txn.day = day;
    // Runs after the work already queued on this thread: one commit for the
    // whole round, and the lock is given back before the thread idles.
    ZelLooper::currentLooper()->enqueue(makeZelTask(nullptr, [] { commitAlarmTransaction(); }));
}

void refresherPass(EventMgr* mgr) {
    if (!mgr) return;
    if (onAlarmThread()) commitAlarmTransaction();
    const int count = ++g_runCount;
    db::IDatabase* db = EventHelper::getEventDB("", false);
    bool commit = false;
    if (db && mgr->dataChanged.load(std::memory_order_seq_cst)) {
        std::vector<std::shared_ptr<data::TTableView>> views;
        {
            std::lock_guard<std::mutex> lk(mgr->viewsMutex());
            for (auto& entry : mgr->mapTableView)
                if (entry.second) views.push_back(entry.second);
        }
        // Drawn outside the lock; a view dropped meanwhile lives until here.
        for (auto& view : views) view->drawData(true);
        mgr->dataChanged.store(false, std::memory_order_seq_cst);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        commit = true;
    }
    if (count >= kCommitPasses) {
        g_runCount = 0;
        commit = true;
    }
    if (commit && db) mgr->commitThenBeginTrans();
}

int refresherCount() { return g_runCount.load(); }

bool stopRefresher() {
    Refresher& r = refresher();
    r.waiter.stop();
    std::unique_lock<std::mutex> lk(r.m);
    const bool ended = r.cv.wait_for(lk, kRefresherJoinBound, [&r] { return !r.running; });
    if (r.thread.joinable()) {
        if (ended) {
            r.thread.join();
        } else {
            ZLOG(2, "%s", "alarm refresher did not stop in time; left running");
            r.thread.detach();
        }
    }
    return ended;
}

bool refresherRunning() {
    Refresher& r = refresher();
    std::lock_guard<std::mutex> lk(r.m);
    return r.running;
}

}  // namespace internal

void EventMgr::commitThenBeginTrans() {
    auto commit = [] {
        internal::commitAlarmTransaction();
        if (db::IDatabase* db = EventHelper::getEventDB("", false)) db->commit_transaction();
    };
    if (onAlarmThread()) {
        commit();
        return;
    }
    // Only the thread that began a transaction may end it.
    if (ZelLooper* owner = g_alarmLooper.load()) owner->enqueue(makeZelTask(nullptr, commit));
}

}  // namespace op
}  // namespace zel
