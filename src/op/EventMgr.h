#pragma once
// The alarm manager: creates the definition table S_EVENTS in the project
// database, turns every definition row into one alarm handler, keeps the
// table views that show alarms, redraws them from its refresher thread after
// alarms changed, keeps the event log's writes inside short transactions, and
// offers the two acknowledgement routes.
//
// Life: made by the first getInstance (while the page manager is built, or by
// the expiry sweep) and never freed; at shut-down the runtime's hook pauses
// and deletes the handlers, runs a last refresher pass, then stops and joins
// the refresher. The views it keeps outlive that: pages close later.
//
// The event-log transaction: alarm writes are made by the handlers' thread
// (the thread that called load, normally the user-interface thread). A raise
// or an end begins a transaction on the event-log connection when none is
// open and, at that moment, posts its commit to its own looper, so the
// writes of one round of queued work share one commit and the connection's
// lock is never held while that thread waits. Because a transaction holds
// the connection's lock for the thread that began it, only that thread ends
// it: the refresher, on its own thread, hands its commits to the handlers'
// looper and never begins one.
//
// Threads: load, destroy, handler control, the table widget's
// acknowledgement and the colour and font getters run on the handlers'
// thread; the application's acknowledgement (confirm, confirm2) may come from
// any thread and is carried there; the refresher reads the views under
// viewsMutex().
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/LvEvent.h"
#include "core/ZelObject.h"

namespace zel {

class IDialog;
class IRuntime;
class ZELWidget;

namespace data {
class TTableView;
}
namespace db {
class IDatabase;
}

namespace op {

class EventTaskHandler;

class EventMgr : public ZelObject {
public:
    // The singleton, made by the first call and holding that runtime (later
    // calls ignore the argument): S_EVENTS created, the refresher started.
    static EventMgr* getInstance(IRuntime* runtime);
    // The singleton when one exists, else null (never creates one).
    static EventMgr* existing();

    // Shut-down: pauses and deletes every handler. Nothing when no manager
    // exists.
    static void destroy(IRuntime* runtime);

    // Rebuilds the handlers from "SELECT * FROM S_EVENTS ORDER BY EID" and
    // starts them; the event log's copy of the definitions and the counters
    // are restored first. Always 1.
    int load();

    // Handler control; an empty eid means every handler.
    void pause(const std::string& eid);
    void resume(const std::string& eid);
    // The first handler with that id; false when there is none.
    bool isPaused(const std::string& eid);
    bool getStat(const std::string& eid);
    // Sets the first matching handler's count / accumulated time (ms) and
    // mirrors it into its ECNV / ECTV variable.
    void setACCE(const std::string& eid, int count);
    void setACCT(const std::string& eid, uint64_t ms);

    // Views: 1 date, 2 date and time, else time of day / 1 seconds, 2
    // minutes, 3 hours, else ms. A change makes the views stale. Both
    // return the previous value.
    int setDateMode(int mode);
    int setDurationUnit(int unit);
    int dateMode() const { return dateMode_.load(); }
    int durationUnit() const { return durationUnit_.load(); }

    // Colours (0xAARRGGBB) and font of an alarm's table rows, from its COLR
    // and FONT columns.
    uint32_t getBackColor(const std::string& eid);
    uint32_t getForeColor(const std::string& eid);
    void* getFont(const std::string& eid);

    // The application's acknowledgement through the first handler with that
    // id; false when there is none. Any thread: called elsewhere than on the
    // handlers' thread, it is applied there, after what is queued there, in
    // call order.
    bool confirm(const std::string& eid);
    static void setConfirmEID(const std::string& eid);
    static std::string getConfirmEID();
    // Widget event callback: acknowledges the alarm named by ConfirmEID.
    void confirm2(uint16_t code, LvEvent event);
    // The table widget's acknowledgement: stamps EXT2 of the alarm's newest
    // log row and its current-alarm row, commits, and writes ASKV into the
    // ASKVAR variable. Nothing when ext2 is not empty or eid is not an
    // integer.
    static void confirmWarn(const std::string& eid, const std::string& ext2);
    // The same on a view's own connection for one log row (lid); nothing
    // when ext2 is not empty, eid is empty, or lid / eid is not an integer.
    static void confirmEvent(data::TTableView* view, const std::string& lid, const std::string& eid,
                             const std::string& ext2);

    // Binds a table (type 20) or label (9) to the current alarms or the
    // history of one class and level on one day (yyyymmdd, "" today); a view
    // that cannot be made yet is retried at later rebinds. `extra` tells
    // views apart (a table's page size, 255 for labels).
    bool bind(ZELWidget* widget, bool current, int cls, int level, const std::string& date, int extra,
              bool autoCreate, bool desc);
    // The same over a class range, a level mask (bit n: level n) and a date
    // range; no retry.
    bool bind2(ZELWidget* widget, bool current, int firstCls, int lastCls, int levelMask, const std::string& fromDate,
               const std::string& toDate, int extra, bool autoCreate, bool desc);
    // Drops the cached views nobody listens to any more; views still bound
    // to a widget stay.
    void release();
    // Reloads the current-alarm views (true) or the history views (false).
    void drawData(bool current);

    // Retention and export of the event log (EventHelper).
    int deleteExpiredDB();
    static bool deleteDB(int year, int month, int day);
    static int deleteDB(int fromDate, int toDate);
    static int exportCSV(int year, int month, int day, const std::string& csvPath);
    // The export with boxes (EventMgrExport.cpp). On a background job: a box
    // with `progress` (without its Close button) while the log is written to
    // ./data/eventlog.csv, then a box with `success` or `failure`, or, when
    // the log holds no record yet, one saying there is nothing to export yet
    // (no file is written then). Exports run one after the other.
    void exportCSV(const std::string& path, const std::string& progress, const std::string& failure,
                   const std::string& success);
    // The same with the standard texts (the table widget's export).
    static void exportCSV();

    // Runs the queued view bindings that failed before, each once; one that
    // fails again queues itself anew.
    void rebind();
    // Appends a binding to retry at the next rebind.
    void queueRetry(std::function<bool()> retry);
    size_t retryCount() const { return retryQueue.size(); }

    // (internal/EventTxn.cpp) Commits the alarm transaction, on the handlers'
    // thread: at once when called there, else handed to that thread's
    // looper. The next alarm write begins the next transaction.
    void commitThenBeginTrans();
    // The event-log connection of a day (yyyymmdd, "" today), created when
    // missing only with `create`.
    static db::IDatabase* getdb(const std::string& day, bool create);

    // The views bound to widgets by key ("1..." current alarms, "0..."
    // history), and the lock that guards the map.
    std::map<std::string, std::shared_ptr<data::TTableView>> mapTableView;
    std::mutex& viewsMutex() { return viewsMtx_; }

    // Handlers set it after every raise and end; the refresher clears it.
    std::atomic<bool> dataChanged{false};
    // True once after the date mode or duration unit changed.
    bool takeViewsStale();

    // Row look of the table widget, by alarm id.
    std::map<std::string, void*> mapFont;
    std::map<std::string, uint32_t> mapBgColor;
    std::map<std::string, uint32_t> mapFgColor;

    // The handlers, in definition order (handlers' thread only).
    static std::vector<EventTaskHandler*> vct_Event_Handler;
    static std::map<std::string, std::string> mapEventLevel;
    static std::map<std::string, std::string> mapEventCatalog;
    static std::map<std::string, uint32_t> mapBgColorConfirmed;
    static bool isConfirmWithDoubleClick;
    static bool isShowUnwarn;

    IRuntime* runtime() const { return runtime_.load(); }

private:
    explicit EventMgr(IRuntime* runtime);
    ~EventMgr() override = default;
    friend struct EventMgrAccess;

    EventTaskHandler* find(const std::string& eid);

    std::atomic<IRuntime*> runtime_{nullptr};
    std::deque<std::function<bool()>> retryQueue;
    std::atomic<int> dateMode_{2};
    std::atomic<int> durationUnit_{1};
    std::atomic<bool> viewsStale_{true};
    std::mutex viewsMtx_;
    IDialog* exportBox = nullptr;
    std::string exportPath;
    bool exportOk = false;
};

}  // namespace op
}  // namespace zel
