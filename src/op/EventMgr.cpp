/*
 * Runs the alarms: load turns the rows of S_EVENTS into handlers, has the event log hand back
 * their counters through setACCE and setACCT, and then starts them. The handler list belongs to
 * the thread that called load, so confirm queues acknowledgements from other threads on that
 * thread's looper. The paged views that EventHelper builds are cached here by identifier under a
 * mutex, and drawData and release work on that cache. One manager is made on first use and stays
 * for the life of the process; shut-down removes only its handlers.
 */
#include "op/EventMgr.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/AppRuntime.h"
#include "base/IFontManager.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "core/ZelLooper.h"
#include "core/ZelTask.h"
#include "db/IDatabase.h"
#include "db/internal/DefaultDb.h"
#include "op/EventHelper.h"
#include "op/EventTaskHandler.h"
#include "op/internal/EventSweep.h"
#include "op/internal/EventTxn.h"
#include "op/internal/IEventLogManager.h"
#include "type/TTable.h"
#include "type/TTableView.h"
#include "util/DateUtil.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"

namespace zel {
namespace op {

using base::internal::Wiring;
using util::StringUtil;

// Owns its handlers: load makes them and deleteHandlers frees them, so a pointer got from find is
// not valid after the next load.
std::vector<EventTaskHandler*> EventMgr::vct_Event_Handler;
// The keys are the same levels 0 to 3 that the level masks of bind2 select, bit n for level n.
std::map<std::string, std::string> EventMgr::mapEventLevel = {
    {"0", "低级"}, {"1", "一般"}, {"2", "高级"}, {"3", "紧急"}};
std::map<std::string, std::string> EventMgr::mapEventCatalog;
std::map<std::string, uint32_t> EventMgr::mapBgColorConfirmed;
bool EventMgr::isConfirmWithDoubleClick = false;
// Read when a view is built and not part of the view's identifier, so a cached view keeps the
// filter it was made with.
bool EventMgr::isShowUnwarn = true;

namespace {

// IF NOT EXISTS leaves a table that is already there as it is, so a column added here does not
// reach an existing project database.
const char* const kCreateEvents =
    "CREATE TABLE IF NOT EXISTS S_EVENTS (EID INTEGER PRIMARY KEY, ENAME TEXT, CLSS INTEGER, WLVL INTEGER, "
    "RVAR TEXT, TRIC INTEGER, DYNC INTEGER, CMPR TEXT, ENTF INTEGER, ENTS INTEGER, ENTV TEXT, ENTR INTEGER, "
    "EVOI INTEGER, EVWV TEXT, INFO TEXT, WTHS TEXT, FONT TEXT, COLR TEXT, ECNT INTEGER, ECNV TEXT, "
    "ACCE INTEGER, ECTT INTEGER, ECTV TEXT, ACCT BIGINT, DELY INTEGER, ASKV TEXT, SAVE INTEGER, STAT INTEGER)";

// Stored with release after construction and loaded with acquire, so whoever sees the pointer also
// sees the finished manager.
std::atomic<EventMgr*> g_eventMgr{nullptr};
std::mutex g_eventMgrMakeMtx;
std::mutex g_confirmMtx;
std::string g_confirmEID;

// Ids are joined into SQL text further down, so only an optional minus and digits pass: "-12" is
// accepted, "12a" is not. The size of the number is not checked.
bool isIntegerId(const std::string& text) {
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    // Catches both the empty text (0 == 0) and a lone "-" (1 == 1).
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// The leading hexadecimal digits of `text` as a number.
uint32_t leadingHex(const std::string& text) {
    // Stays 0 when the text does not begin with a hexadecimal digit.
    uint32_t v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        // "1F" gives 1, then 1 * 16 + 15 = 31. From the ninth digit on, the highest ones are
        // shifted out.
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    return v;
}

// Four fields are read as name, size, style, colour; three as name, size, colour. getFont and
// getForeColor both depend on this order.
std::vector<std::string> fontFields(const std::string& font) {
    std::vector<std::string> fields;
    StringUtil::split(font, ",", fields);
    return fields;
}

// The manager as the event-log files see it.
class LogView final : public internal::IEventLogManager {
public:
    // Without a manager the answers are those a reset manager has: mode 2 here, unit 1 below.
    int dateMode() const override {
        EventMgr* m = EventMgr::existing();
        return m ? m->dateMode() : 2;
    }
    int durationUnit() const override {
        EventMgr* m = EventMgr::existing();
        return m ? m->durationUnit() : 1;
    }
    // Clears the mark as it reads it, so a caller that gets true has to remake the views.
    bool takeViewsStale() override {
        EventMgr* m = EventMgr::existing();
        return m && m->takeViewsStale();
    }
    void setACCE(const std::string& eid, int count) override {
        if (EventMgr* m = EventMgr::existing()) m->setACCE(eid, count);
    }
    void setACCT(const std::string& eid, int64_t ms) override {
        // A negative duration would wrap to a huge unsigned number, so it is stored as 0.
        if (EventMgr* m = EventMgr::existing()) m->setACCT(eid, static_cast<uint64_t>(ms < 0 ? 0 : ms));
    }
};

// Holds no state and looks the manager up at each call, so one instance serves throughout.
LogView g_logView;

// The ids of the handlers, for the acknowledgements of other threads, which
// may not walk the handler list.
std::mutex g_handlerIdsMtx;
std::set<std::string> g_handlerIds;

// Walks the handler list, so it runs where the list may be changed, and again after each change.
// The set is built before the lock is taken and swapped in whole: other threads see the old ids or
// the new ones, never a mixture.
void setHandlerIds() {
    std::set<std::string> ids;
    for (EventTaskHandler* h : EventMgr::vct_Event_Handler) ids.insert(h->EID);
    std::lock_guard<std::mutex> lk(g_handlerIdsMtx);
    g_handlerIds.swap(ids);
}

bool hasHandlerId(const std::string& eid) {
    std::lock_guard<std::mutex> lk(g_handlerIdsMtx);
    return g_handlerIds.count(eid) > 0;
}

void deleteHandlers() {
    for (EventTaskHandler* h : EventMgr::vct_Event_Handler) delete h;
    EventMgr::vct_Event_Handler.clear();
    // From here until load publishes the new ids, acknowledgements from other threads are refused.
    setHandlerIds();
}

// At shut-down, after sampling: the handlers go, a last pass draws and
// commits, the refresher is joined. A manager is never made here.
void destroyEventsAtShutdown(IRuntime* runtime) {
    EventMgr* mgr = EventMgr::existing();
    if (!mgr) return;
    EventMgr::destroy(runtime);
    internal::refresherPass(mgr);
    internal::stopRefresher();
    if (internal::isAlarmThread()) internal::commitAlarmTransaction();
}

// The first sweep makes the manager; every sweep removes expired files.
void eventSweep(IRuntime* runtime) { EventMgr::getInstance(runtime)->deleteExpiredDB(); }

// What the label and table widgets bind alarm views through.
class AlarmBinder final : public base::internal::IAlarmViews {
public:
    bool bind(ZELWidget* widget, bool current, int cls, int level, const std::string& date, int count, bool a,
              bool b) override {
        // A widget bound before the first sweep makes the manager with a null runtime;
        // setEventRuntime can supply one later.
        return EventMgr::getInstance(nullptr)->bind(widget, current, cls, level, date, count, a, b);
    }
    bool bind2(ZELWidget* widget, bool current, int a, int b, int c, const std::string& from, const std::string& to,
               int count, bool x, bool y) override {
        return EventMgr::getInstance(nullptr)->bind2(widget, current, a, b, c, from, to, count, x, y);
    }
};

// Installed while the library loads, next to the other managers' hooks.
const bool g_eventHooksInstalled = [] {
    // The installed set is read, one entry changed and the whole put back, so the hooks of the
    // other managers survive.
    base::internal::ShutdownHooks hooks = Wiring::shutdownHooks();
    hooks.destroyEvents = &destroyEventsAtShutdown;
    Wiring::installShutdownHooks(hooks);
    internal::installEventSweepHook(&eventSweep);
    static AlarmBinder* binder = new AlarmBinder();
    Wiring::installAlarmViews(binder);
    return true;
}();

}  // namespace

struct EventMgrAccess {
    static void setRuntime(EventMgr* m, IRuntime* runtime) { m->runtime_.store(runtime); }
    // Empties the manager but keeps the object, so pointers to it held elsewhere stay valid. The
    // open transaction is committed first, while the handlers still exist.
    static void reset(EventMgr* m) {
        internal::commitAlarmTransaction();
        deleteHandlers();
        {
            std::lock_guard<std::mutex> lk(m->viewsMtx_);
            m->mapTableView.clear();
        }
        m->retryQueue.clear();
        m->mapFont.clear();
        m->mapBgColor.clear();
        m->mapFgColor.clear();
        m->dataChanged.store(false);
        m->dateMode_.store(2);
        m->durationUnit_.store(1);
        m->viewsStale_.store(true);
        internal::resetRefresherCount();
        EventMgr::setConfirmEID("");
        // With no looper set, confirm runs directly on the calling thread until the next load.
        internal::setAlarmLooper(nullptr);
    }
};

namespace internal {

// Null until a manager exists, so callers must check it.
IEventLogManager* eventLogManager() { return EventMgr::existing() ? &g_logView : nullptr; }

void setEventRuntime(IRuntime* runtime) {
    if (EventMgr* m = EventMgr::existing()) EventMgrAccess::setRuntime(m, runtime);
}

}  // namespace internal

void internal::resetEventMgr() {
    if (EventMgr* m = EventMgr::existing()) EventMgrAccess::reset(m);
}

// ---------------------------------------------------------------- manager

EventMgr::EventMgr(IRuntime* runtime) : runtime_(runtime) {
    // A failure here is only logged: the manager still comes into being and load can be tried
    // later. The constructor runs under the making mutex, which is not recursive, so nothing in it
    // may call getInstance.
    if (db::IDatabase* db = db::internal::defaultDb()) {
        if (!db->execute(kCreateEvents)) ZLOG(2, "alarms: S_EVENTS not created: %s", db->errMsg.c_str());
    } else {
        ZLOG(2, "%s", "alarms: project database not open, S_EVENTS not created");
    }
    dataChanged.store(false, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

// Only the call that makes the manager uses the runtime argument; later calls ignore it.
EventMgr* EventMgr::getInstance(IRuntime* runtime) {
    (void)g_eventHooksInstalled;
    if (EventMgr* m = g_eventMgr.load(std::memory_order_acquire)) return m;
    std::lock_guard<std::mutex> lk(g_eventMgrMakeMtx);
    // Another thread may have made the manager while this one waited for the mutex; without this
    // second look there could be two.
    if (EventMgr* m = g_eventMgr.load(std::memory_order_acquire)) return m;
    // Never freed: pages closed after the shut-down hook may still be bound
    // to its views.
    auto* m = new EventMgr(runtime);
    g_eventMgr.store(m, std::memory_order_release);
    // Started after the pointer is published, so existing already finds the manager from the
    // refresher's first pass.
    internal::startRefresher(m);
    return m;
}

EventMgr* EventMgr::existing() { return g_eventMgr.load(std::memory_order_acquire); }

// Every handler is paused before the first is deleted. The manager and its cached views remain.
void EventMgr::destroy(IRuntime*) {
    if (!existing()) return;
    for (EventTaskHandler* h : vct_Event_Handler) h->pause();
    deleteHandlers();
}

// Walks the handler list, so it belongs on the alarm thread. Null for an unknown id and for a
// definition that load skipped.
EventTaskHandler* EventMgr::find(const std::string& eid) {
    for (EventTaskHandler* h : vct_Event_Handler)
        if (h->EID == eid) return h;
    return nullptr;
}

int EventMgr::load() {
    // The calling thread becomes the alarm thread: confirm from any other thread is queued on this
    // looper.
    internal::setAlarmLooper(ZelLooper::currentLooper());
    // In single-file mode the date mode goes back to 2, and views made under another mode are
    // marked for remaking.
    if (!EventHelper::isByDay() && dateMode_.load() != 2) {
        dateMode_.store(2);
        viewsStale_.store(true);
    }
    // Written out first, so that the reset on the next line also finds the records of the open
    // transaction.
    internal::commitAlarmTransaction();
    EventHelper::resetEventAcctAcce();
    deleteHandlers();
    if (db::IDatabase* db = db::internal::defaultDb()) {
        data::TTable rows("", "", "");
        db->query("SELECT * FROM S_EVENTS ORDER BY EID", &rows);
        for (int r = 0; r < rows.size(); ++r) {
            const std::vector<KV_Str_Str> row = util::KVUtil::buildFromRow(rows, r);
            // A definition without RVAR gets no handler: find returns null for it and confirm
            // returns false.
            if (util::KVUtil::getVal(row, "RVAR").empty()) continue;
            auto* h = new EventTaskHandler(runtime());
            h->load(row);
            // Must come before the three lookups below: they find the handler by its id in this
            // list and would otherwise return defaults.
            vct_Event_Handler.push_back(h);
            mapFont[h->EID] = getFont(h->EID);
            mapFgColor[h->EID] = getForeColor(h->EID);
            mapBgColor[h->EID] = getBackColor(h->EID);
        }
    } else {
        ZLOG(2, "%s", "alarms: project database not open, no alarm loaded");
    }
    setHandlerIds();
    // Needs the full list, because the restored counters arrive through setACCE and setACCT, which
    // ignore ids without a handler. It comes before start, so that the handlers go on from the
    // restored values.
    EventHelper::cloneEventTable(&g_logView);
    for (EventTaskHandler* h : vct_Event_Handler) h->start();
    // Also 1 when the project database was not open and the list is empty.
    return 1;
}

// An empty id addresses every handler, here and in resume; an unknown one does nothing.
void EventMgr::pause(const std::string& eid) {
    for (EventTaskHandler* h : vct_Event_Handler)
        if (eid.empty() || h->EID == eid) h->pause();
}

void EventMgr::resume(const std::string& eid) {
    for (EventTaskHandler* h : vct_Event_Handler)
        if (eid.empty() || h->EID == eid) h->resume();
}

bool EventMgr::isPaused(const std::string& eid) {
    EventTaskHandler* h = find(eid);
    return h && h->isPaused();
}

// False for an unknown id too, so it does not tell a missing alarm from an inactive one.
bool EventMgr::getStat(const std::string& eid) {
    EventTaskHandler* h = find(eid);
    return h && h->active;
}

void EventMgr::setACCE(const std::string& eid, int count) {
    EventTaskHandler* h = find(eid);
    if (!h) return;
    h->ACCE = count;
    // The count is passed on as text, and only when ECNT is set and there is a variable to take
    // it.
    if (h->ECNT && h->ECNV) h->ECNV->setWith(h, std::to_string(count));
}

void EventMgr::setACCT(const std::string& eid, uint64_t ms) {
    EventTaskHandler* h = find(eid);
    if (!h) return;
    h->ACCT = ms;
    if (h->ECTT && h->ECTV) h->ECTV->setWith(h, std::to_string(ms));
}

// The swap returns the old mode in one step, and only a real change marks the views: going from 2
// to 1 returns 2 and marks them, setting 1 again returns 1 and does not.
int EventMgr::setDateMode(int mode) {
    const int previous = dateMode_.exchange(mode);
    if (previous != mode) viewsStale_.store(true);
    return previous;
}

int EventMgr::setDurationUnit(int unit) {
    const int previous = durationUnit_.exchange(unit);
    if (previous != unit) viewsStale_.store(true);
    return previous;
}

// Read and clear are one atomic step, so of several callers only one gets true for a change.
bool EventMgr::takeViewsStale() { return viewsStale_.exchange(false); }

uint32_t EventMgr::getBackColor(const std::string& eid) {
    EventTaskHandler* h = find(eid);
    if (!h || h->COLR.empty()) return 0xFFFFFFFFu;
    // The OR forces full opacity: "FF8000" becomes 0xFFFF8000. No COLR at all gives opaque white
    // above.
    return leadingHex(h->COLR) | 0xFF000000u;
}

uint32_t EventMgr::getForeColor(const std::string& eid) {
    EventTaskHandler* h = find(eid);
    if (!h || h->FONT.empty()) return 0xFF000000u;
    const std::vector<std::string> f = fontFields(h->FONT);
    if (f.size() < 3) return 0xFF000000u;
    // The colour is the last of three or four fields: "name,14,1,00FF00" and "name,14,00FF00" both
    // give 0xFF00FF00. Fewer than three fields give opaque black above.
    return leadingHex(f.size() == 4 ? f[3] : f[2]) | 0xFF000000u;
}

void* EventMgr::getFont(const std::string& eid) {
    IRuntime* rt = runtime();
    IFontManager* fonts = rt ? rt->getIFntMgr() : nullptr;
    if (!fonts) return nullptr;
    EventTaskHandler* h = find(eid);
    const std::vector<std::string> f = h ? fontFields(h->FONT) : std::vector<std::string>();
    if (f.size() < 2) return fonts->getFont(AppRuntime::kDefaultFontName, 12, 0);
    // Only four fields carry a style; with three, the third is the colour and must not be read as
    // one.
    const int style = f.size() == 4 ? StringUtil::safeStoi(f[2]) : 0;
    return fonts->getFont(f[0], static_cast<uint16_t>(StringUtil::safeStoi(f[1])), static_cast<uint16_t>(style));
}

// True from another thread means only that the acknowledgement was queued.
bool EventMgr::confirm(const std::string& eid) {
    ZelLooper* handlers = internal::alarmLooper();
    if (handlers && !internal::isAlarmThread()) {
        // Applied on the handlers' thread, after what is queued there: the
        // handler list and the alarm transaction belong to that thread.
        if (!hasHandlerId(eid)) return false;
        // The task carries the id, not a handler pointer, and looks it up again when it runs,
        // since a load in between may have replaced the handlers.
        handlers->enqueue(makeZelTask(zelOwnerOf(this), [this, eid] {
            if (EventTaskHandler* h = find(eid)) h->confirm();
        }));
        return true;
    }
    // Reached on the alarm thread itself, or while no looper is set.
    EventTaskHandler* h = find(eid);
    if (!h) return false;
    h->confirm();
    return true;
}

void EventMgr::setConfirmEID(const std::string& eid) {
    std::lock_guard<std::mutex> lk(g_confirmMtx);
    g_confirmEID = eid;
}

std::string EventMgr::getConfirmEID() {
    std::lock_guard<std::mutex> lk(g_confirmMtx);
    return g_confirmEID;
}

void EventMgr::confirm2(uint16_t, LvEvent) {
    // Copied out, so the mutex is no longer held while confirm runs.
    const std::string eid = getConfirmEID();
    ZLOG(1, "ConfirmEID is %s", eid.c_str());
    confirm(eid);
}

void EventMgr::confirmWarn(const std::string& eid, const std::string& ext2) {
    // A filled EXT2 means the row is already acknowledged, and its first time is kept.
    if (!ext2.empty()) return;
    if (!isIntegerId(eid)) {
        ZLOG(2, "alarm acknowledgement refused: [%s] is not an alarm id", eid.c_str());
        return;
    }
    const uint64_t now = util::DateUtil::getMsTimeStamp2();
    // Formatted before any event-log lock is taken (it asks the project database).
    const std::string local = util::DateUtil::toString(now, "");
    // Creates today's file if it is missing. Without a connection nothing is written and ASKVAR is
    // not set either.
    db::IDatabase* db = internal::alarmConnection("", true);
    if (!db) return;
    {
        std::lock_guard<std::recursive_mutex> unit(db->connectionLock());
        db->begin_transaction();
        // Only the newest record of the alarm is stamped: with LID 7 and 12 for the same EID, 12
        // gets the time. The log holds milliseconds, the current-alarm table below the local time
        // as text.
        db->execute("UPDATE S_EVENTLOG SET EXT2='" + std::to_string(now) +
                    "' WHERE LID=(SELECT MAX(LID) FROM S_EVENTLOG WHERE EID=" + eid + ")");
        db->executeRows("UPDATE S_WARNING_V_TMP SET EXT2=? WHERE EID=" + eid + ";", {{local}});
        db->commit_transaction();
    }
    EventMgr* m = existing();
    EventTaskHandler* h = m ? m->find(eid) : nullptr;
    // Done after the connection's lock is released, so whatever reacts to the variable does not
    // run under it.
    if (h && h->ASKVAR && !h->ASKV.empty()) h->ASKVAR->set(h->ASKV);
}

void EventMgr::confirmEvent(data::TTableView* view, const std::string& lid, const std::string& eid,
                            const std::string& ext2) {
    if (!ext2.empty() || eid.empty() || !view) return;
    if (!isIntegerId(eid) || !isIntegerId(lid)) {
        ZLOG(2, "alarm acknowledgement refused: [%s]/[%s] are not row and alarm ids", lid.c_str(), eid.c_str());
        return;
    }
    // The view's own connection, which in daily mode can be the file of an earlier day.
    db::IDatabase* db = view->getDB();
    if (!db) return;
    const uint64_t now = util::DateUtil::getMsTimeStamp2();
    const std::string local = util::DateUtil::toString(now, "");
    {
        std::lock_guard<std::recursive_mutex> unit(db->connectionLock());
        // The condition on EXT2 keeps the first time when the row was acknowledged after the page
        // was drawn.
        db->execute("UPDATE S_EVENTLOG SET EXT2='" + std::to_string(now) + "' WHERE LID=" + lid + " AND EXT2=''");
        db->executeRows("UPDATE S_WARNING_V_TMP SET EXT2=? WHERE EID=" + eid + ";", {{local}});
    }
    EventMgr* m = existing();
    EventTaskHandler* h = m ? m->find(eid) : nullptr;
    if (h && h->ASKVAR && !h->ASKV.empty()) h->ASKVAR->set(h->ASKV);
}

void EventMgr::rebind() {
    // The length is taken once, so each entry is tried at most once per call: of three entries
    // where the second fails, just that one is left for the next call.
    const size_t n = retryQueue.size();
    for (size_t i = 0; i < n && !retryQueue.empty(); ++i) {
        std::function<bool()> retry = std::move(retryQueue.front());
        // Taken off the queue before it is called, so a retry may itself queue another.
        retryQueue.pop_front();
        if (retry && !retry()) retryQueue.push_back(std::move(retry));
    }
}

bool EventMgr::bind(ZELWidget* widget, bool current, int cls, int level, const std::string& date, int extra,
                    bool autoCreate, bool desc) {
    return EventHelper::bind1(this, widget, current, cls, level, date, extra, autoCreate, desc);
}

bool EventMgr::bind2(ZELWidget* widget, bool current, int firstCls, int lastCls, int levelMask,
                     const std::string& fromDate, const std::string& toDate, int extra, bool autoCreate, bool desc) {
    return EventHelper::bind2(this, widget, current, firstCls, lastCls, levelMask, fromDate, toDate, extra, autoCreate,
                              desc);
}

// The next binding of a dropped identifier builds its view afresh.
void EventMgr::release() {
    std::vector<std::shared_ptr<data::TTableView>> dropped;
    {
        std::lock_guard<std::mutex> lk(viewsMtx_);
        for (auto it = mapTableView.begin(); it != mapTableView.end();) {
            // A view a widget still shows stays: widgets keep no share of it.
            if (!it->second || it->second->changed.connectionCount() == 0) {
                dropped.push_back(std::move(it->second));
                it = mapTableView.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Freed here, outside the lock (a refresher drawing one holds its own share).
}

void EventMgr::drawData(bool current) {
    // createViewId starts an identifier with 1 for current alarms and 0 for history, and the cache
    // is sorted out by that character.
    const char lead = current ? '1' : '0';
    std::vector<std::shared_ptr<data::TTableView>> views;
    {
        std::lock_guard<std::mutex> lk(viewsMtx_);
        for (auto& entry : mapTableView)
            if (!entry.first.empty() && entry.first[0] == lead && entry.second) views.push_back(entry.second);
    }
    // Drawn after the mutex is released, so bindings need not wait for the loading; the shares
    // copied above keep a view alive if release drops it meanwhile.
    for (auto& view : views) view->drawData(true);
}

// Removing a connected file takes the views mutex, so it must not be held when calling this or
// deleteDB.
int EventMgr::deleteExpiredDB() { return EventHelper::deleteExpiredDB(); }
bool EventMgr::deleteDB(int year, int month, int day) { return EventHelper::deleteDB(year, month, day); }
int EventMgr::deleteDB(int fromDate, int toDate) { return EventHelper::deleteDB(fromDate, toDate); }
int EventMgr::exportCSV(int year, int month, int day, const std::string& csvPath) {
    return EventHelper::exportCSV(year, month, day, csvPath);
}

// The retry returns true when it is finished, also when there is nothing left to bind, and false
// to be tried again by a later rebind.
void EventMgr::queueRetry(std::function<bool()> retry) { retryQueue.push_back(std::move(retry)); }

db::IDatabase* EventMgr::getdb(const std::string& day, bool create) { return EventHelper::getEventDB(day, create); }

}  // namespace op
}  // namespace zel
