#pragma once
// The event-log database: where its SQLite files lie ("./data/eventlog.db",
// or one "./data/<yyyymmdd>_EVENTLOG.db" a day when the setting
// Event_IsByDay is "1"), the connections to them, and what a file holds: the
// log table S_EVENTLOG with its index and row cap, the views S_EVENTLOG_V
// and S_WARNING_V, the current-alarm table S_WARNING_V_TMP and a copy of the
// alarm definitions S_EVENTS with their running counters.
//
// Connections are opened and cached only here (getEventDB) and belong to the
// database registry. Every user prepares a connection with
// createEventTablesAndViews before use. In daily mode the first getEventDB of
// a new day commits and closes the connections of earlier days (they reopen
// on demand), and today's file, when getEventDB creates it, gets the copy of
// the definitions with the counters of the most recent earlier file.
//
// Threads: one mutex guards the cache and the preparation flags. Lock order:
// a connection's lock, then that mutex, then the registry: a writer may call
// getEventDB inside its transaction, and nothing here opens a connection or
// runs a statement while it holds the mutex (a preparation takes its
// connection's lock first).
#include <cstdint>
#include <memory>
#include <string>

namespace zel {
class ZELWidget;
namespace data {
class TTableView;
}
namespace db {
class IDatabase;
}
namespace op {
class EventMgr;
namespace internal {
class IEventLogManager;
}

class EventHelper {
public:
    // Setting keys (S_CFG) and their defaults.
    static const char* const K_Event_IsByDay;    // "0"; "1": a file a day
    static const char* const K_Event_DayLimit;   // "7": days a daily file is kept
    static const char* const K_Event_RowLimit;   // "10000": row cap of S_EVENTLOG
    static const char* const K_Event_FileLimit;  // "0": reserved
    static const char* const K_Event_ExportDir;  // "event": reserved
    static const char* const K_Event_SavePlace;  // "2": reserved

    EventHelper() = default;
    virtual ~EventHelper() = default;

    // Event_IsByDay reads "1" (read from the database at every call).
    static bool isByDay();
    // "./data", created when missing; the arguments are not used.
    static std::string calPath(const std::string& folder, const std::string& place);
    // The file of a day (yyyymmdd; "" for today): "./data/eventlog.db" in
    // single-file mode, else "./data/<yyyymmdd>_EVENTLOG.db".
    static std::string getPathOfEventDB(const std::string& date, bool byDay);
    static std::string getPathOfEventDB(const std::string& date);
    static std::string getPathOfEventDB(int year, int month, int day);
    // The connection of the file of `date` ("" for today), cached under the
    // date. A missing file is created only with `autoCreate`; otherwise null
    // and a WARN. A failed open is not cached, so the next call tries again.
    // A date that is not a plain name gives null.
    static db::IDatabase* getEventDB(const std::string& date, bool autoCreate);
    // Prepares a connection once: the table (whose failure stops the
    // preparation of that connection for good), index, views, current-alarm
    // table with its seed, and row cap. Views made stale by the manager are
    // dropped and made again.
    static void createEventTablesAndViews(db::IDatabase* db, internal::IEventLogManager* manager);
    // At the load of the alarms: carries the log over a change of storage
    // mode, copies the project's S_EVENTS into today's file and restores the
    // counters (the previous daily file's first, then the file's own), also
    // into the manager.
    static void cloneEventTable(internal::IEventLogManager* manager);
    // Zeroes the counters of today's copy of the definitions and ends every
    // open occurrence with its duration up to now.
    static void resetEventAcctAcce();
    // The connection of the most recent existing file of the seven days
    // before today, or null.
    static db::IDatabase* getEventDBLast();
    // The largest LID of today's file, 0 when none.
    static int64_t getLastEventID();

    // ---- alarm views ----------------------------------------------------
    // A table (type 20) or label (9) bound to the view of the current alarms
    // (current) or the history of one class and level on one day (yyyymmdd,
    // "" today); `extra` only tells views apart. A view that cannot be made
    // queues a retry with the manager. False for another widget, and for a
    // date that is not digits (yyyy .. yyyymmddhhmmss), without a retry.
    static bool bind1(EventMgr* mgr, ZELWidget* widget, bool current, int cls, int level, const std::string& date,
                      int extra, bool autoCreate, bool desc);
    // The same over a class range, a level mask (bit n: level n) and a date
    // range; no retry.
    static bool bind2(EventMgr* mgr, ZELWidget* widget, bool current, int firstCls, int lastCls, int levelMask,
                      const std::string& fromDate, const std::string& toDate, int extra, bool autoCreate, bool desc);
    // The view builders: the cached view of the identifier, else a new one
    // (cached); empty when the file's connection cannot be had. TV1* read the
    // daily file of `date`, TV2* the single file filtered by dates.
    // `pageSize` (above 0): a view for bindings of that page size, cached
    // apart from the others of the same filter, so that a banner (one page
    // of 255 rows) and a table bound to one filter each show their own pages.
    static std::shared_ptr<data::TTableView> getTV1(EventMgr* mgr, bool current, int cls, int level,
                                                    const std::string& date, int extra, bool autoCreate, bool desc,
                                                    int pageSize = 0);
    static std::shared_ptr<data::TTableView> getTV1A(EventMgr* mgr, bool current, int firstCls, int lastCls,
                                                     int levelMask, const std::string& date, int extra,
                                                     bool autoCreate, bool desc, int pageSize = 0);
    static std::shared_ptr<data::TTableView> getTV2(EventMgr* mgr, bool current, int cls, int level,
                                                    const std::string& fromDate, const std::string& toDate,
                                                    int extra, bool autoCreate, bool desc, int pageSize = 0);
    static std::shared_ptr<data::TTableView> getTV2A(EventMgr* mgr, bool current, int firstCls, int lastCls,
                                                     int levelMask, const std::string& fromDate,
                                                     const std::string& toDate, int extra, bool autoCreate,
                                                     bool desc, int pageSize = 0);

    // ---- retention and export -------------------------------------------
    // Removes the daily files older than Event_DayLimit days (with their
    // -journal, -wal and -shm files). Always 1.
    static int deleteExpiredDB();
    // One day's log: its daily file, or its rows of the single file.
    static bool deleteDB(int year, int month, int day);
    // The days from..to (yyyymmdd): daily files removed, or rows deleted;
    // how many.
    static int deleteDB(int fromDate, int toDate);
    // S_EVENTLOG_V of that day's file as CSV. 1 written, 0 not.
    static int exportCSV(int year, int month, int day, const std::string& csvPath);
    // The single file, or in daily mode today's file, to ./data/eventlog.csv.
    static int exportCSV(const std::string& text);
};

}  // namespace op
}  // namespace zel
