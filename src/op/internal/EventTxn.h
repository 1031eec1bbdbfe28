#pragma once
// The alarm transaction of the handlers' thread, and the refresher's pass.
//
// A transaction holds its connection's lock for the thread that began it,
// until that thread ends it. The alarm writes are made on the handlers'
// thread, so that thread begins the transaction (at the first raise or end
// that finds none open) and is the only one to commit it: at once, from a
// task it posts to its own looper when it begins, so the writes of one round
// of queued work share one commit; or from a refresher pass that runs there
// (tests, shut-down). The refresher's own thread never begins one and hands
// its commits to the handlers' looper, so no thread ever waits for the
// refresher while holding the connection.
//
// Lock order (the event log's): a connection's lock, the event-log cache
// mutex, the registry. Code on the handlers' thread commits its open alarm
// transaction before it asks EventHelper::getEventDB for another file.
#include <string>

namespace zel {
class IDialog;
class IRuntime;
class ZelLooper;
namespace db {
class IDatabase;
}
namespace op {
class EventMgr;
namespace internal {

class IEventLogManager;

// The manager as the event-log files see it (null before the manager; in
// EventMgr.cpp).
IEventLogManager* eventLogManager();

// ---- the transaction and the refresher (EventTxn.cpp) ----

// Handlers' thread. The prepared connection of the file of `day` (yyyymmdd,
// "" today): the one of the alarm transaction already open when it is that
// file's, else (the open one committed first) EventHelper::getEventDB with
// `create`, prepared for the manager. Null when there is none.
db::IDatabase* alarmConnection(const std::string& day, bool create);
// Handlers' thread, with `db`'s lock held: makes sure an alarm transaction is
// open on `db` and its commit posted to this thread's looper.
void joinAlarmTransaction(db::IDatabase* db, const std::string& day);
// Handlers' thread: commits the alarm transaction when one is open.
void commitAlarmTransaction();
// The calling thread is the handlers' thread (or none is known yet).
bool isAlarmThread();
// The looper of the handlers' thread (set by load), null before.
ZelLooper* alarmLooper();
void setAlarmLooper(ZelLooper* looper);

// yyyymmdd of today.
std::string eventToday();

// Starts the refresher thread, which runs a pass each second until
// stopRefresher (the manager's first instance does).
void startRefresher(EventMgr* mgr);
// The pass counter back to 0 (the manager's reset for tests).
void resetRefresherCount();
// One refresher pass: count it; today's connection without creating it;
// when alarms changed and there is one: redraw every view, clear the flag,
// commit; on pass 60 commit whatever happened and restart the count.
void refresherPass(EventMgr* mgr);
// The pass counter (0..59).
int refresherCount();
// Stops and joins the refresher thread (bounded); true when it has ended.
bool stopRefresher();
// A running refresher thread exists.
bool refresherRunning();

// ---- the manager's (EventMgrExport.cpp, EventMgr.cpp) ----

// Hides the Close button of the export's progress box, when it has one.
void hideCloseButton(IDialog* box);

// Tests: the runtime the manager hands to its handlers and asks for fonts.
void setEventRuntime(IRuntime* runtime);
// Tests: deletes every handler and forgets the views, the retries, the
// colour maps and the confirm id (the manager stays).
void resetEventMgr();

}  // namespace internal
}  // namespace op
}  // namespace zel
