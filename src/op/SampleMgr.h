#pragma once
// The sampling manager: builds one sampling task per row of S_SAMPLES in the
// project database, starts, pauses and resumes them, hands out their live
// tables and paged views of their stored rows, deletes stored rows, and
// removes daily sample files once they are older than their definition keeps
// them (ExportSampleAndEventHelper runs that sweep once a minute).
//
// Ownership: the manager owns its tasks, and shares with the callers of
// `get` the views and live tables it hands out: what `get` returns stays
// valid for as long as the caller holds it (or a copy of it), across reloads
// too. A view is cached by (id, day, order): asking again returns the same
// view, reloaded. Views are not freed before the process ends, because pages
// closed late in the shutdown may still be bound to them; the live table of
// a task a reload replaced is let go by that reload (or a later one) once no
// widget shows it, and goes when no caller holds it any more.
//
// Threads: load, destroy, pause, resume, get and bind run on the
// user-interface thread (get, lock and unlock also on a trend's background
// job); the sweep runs on the "ExportSampeAndEvent" thread. The task lists
// are written only by load and destroy, under a mutex that the other threads'
// look-ups take too; a task leaves the lists before it is deleted, and its
// deletion waits until no one holds its locks.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "type/TTable.h"

namespace zel {

class IDialog;
class IRuntime;
class ZELWidget;

namespace op {

class DSTaskTimerHandler;
class DSTaskTriHandler;

class SampleMgr {
public:
    // The singleton, made by the first call and holding that runtime; later
    // calls ignore their argument.
    static SampleMgr* getInstance(IRuntime* runtime);

    // Saves what the current tasks took since their last save and deletes
    // them (periodic first), then builds the tasks of
    // "SELECT * FROM S_SAMPLES ORDER BY SID" and starts those whose MODE has
    // bit 1 set after max(delayS, 5) seconds. Table widgets that bind() gave
    // a replaced task's live table get the new task's (the blank view when
    // the id is gone); a replaced live table is freed once no widget shows
    // it. Always true, also when there is no definition or no project
    // database.
    static bool load(int delayS);

    // Every task whose SID is `id` ("" : every task) of both kinds. 0 / 1.
    static int pause(const std::string& id);
    static int resume(const std::string& id);
    // Periodic tasks only: the task's live-table lock / navigation lock.
    // A lock belongs to the id, not to a thread: unlock/unlocknav, from any
    // thread, release what the id's latest lock/locknav took, even when a
    // load replaced the task meanwhile (nothing when that found no periodic
    // task; a WARN, releasing nothing, when the id holds no such lock). All
    // give 0.
    static int lock(const std::string& id);
    static int unlock(const std::string& id);
    static int locknav(const std::string& id);
    static int unlocknav(const std::string& id);

    // The live table of sample `id` (live), or a paged view of the rows it
    // stored on `date` (yyyymmdd; "" today), newest first with `desc`. Null
    // for an empty or unknown id, a daily file that does not exist, or a
    // date that is not eight digits. `pageSize` is not used. Valid while
    // held, from any thread (a live table a reload replaced stops getting
    // rows; read it under its task's lock while it still has one).
    std::shared_ptr<data::TTable> get(const std::string& id, const std::string& date, int pageSize, bool live,
                                      bool desc);
    // Binds a table widget (type 20) to get's result, or to the shared blank
    // view when there is none, with the widget's page size, and loads it. A
    // chart (type 6) is accepted and gets nothing. False for a null widget,
    // an empty id or any other widget.
    bool bind(ZELWidget* widget, const std::string& id, const std::string& date, int pageSize, bool live,
              bool desc);

    // Scales every later row of one sampled variable.
    static void setFactorAndOffset(const std::string& id, const std::string& varName, double factor,
                                   double offset);
    // "SELECT SID, SNAME, STBL FROM S_SAMPLES" on the project database.
    data::TTable allSamples();

    // ---- deletion and expiry (SampleMgrDelete.cpp) ----
    // Deletes the rows stored from `fromDate` to `toDate` (yyyymmdd) of the
    // samples `ids` (integers or quoted texts separated by commas; "" every
    // sample): single files lose those rows (count 1 per file), daily files
    // of those days are removed (count 1 each). An `ids` of any other form is
    // refused with 0.
    static int deleteDB(const std::string& ids, int fromDate, int toDate);
    // Removes the daily files of sample `id` older than its STORERULE days
    // (today and the days before it that many stay). False for an unknown or
    // invalid id.
    static bool deleteExpiredDB(const std::string& id);
    // The same for every definition.
    static void deleteExpiredDB();

    // ---- shut-down ----
    // Shut-down: saves every started task, pauses all, deletes them and
    // empties both lists. Nothing when no task was ever loaded.
    static void destroy(IRuntime* runtime);

    // ---- the export (SampleMgrExport.cpp) ----
    // Writes the stored rows of the samples `ids` (as for deleteDB) to CSV
    // files in ./data in the background, one per sample file: the single
    // file whole ("SAMPLE_<id>.csv"), the daily files of fromDate..toDate
    // ("<yyyymmdd>_SAMPLE_<id>.csv"). A box says "Exporting csv..." meanwhile;
    // the result box says "导出成功" or "导出失败" for the CSV path that sorts
    // last. Unknown ids show "采样不存在". One export at a time: a second one
    // while the first runs is refused. `text` and `flag` are not used.
    void exportCSV(const std::string& ids, int fromDate, int toDate, const std::string& text, bool flag);
    // True while the export job runs.
    static bool isExporting();
    // CSV path to "1" when written, else the export's error text; "csv" to
    // "0" when there was no file to export.
    std::map<std::string, std::string> getExportResult();

    // The files of the export in progress or last run: database paths,
    // their views and CSV paths; the status by CSV path.
    static std::vector<std::string> vec1;
    static std::vector<std::string> vec2;
    static std::vector<std::string> vec3;
    static std::map<std::string, std::string> mapExportStatus;
    static std::atomic<bool> isexporting;
    // Held by the export job for its whole run.
    static std::mutex mtxExport;
    // The box the export showed last.
    static IDialog* msg;

    // The tasks, in S_SAMPLES order.
    static std::vector<DSTaskTimerHandler*> vct_DSTaskTimerHandler;
    static std::vector<DSTaskTriHandler*> vct_DSTaskTriHandler;

private:
    SampleMgr() = default;
    // Builds and starts the tasks of S_SAMPLES.
    static void loadTasks(int delayS);
};

}  // namespace op
}  // namespace zel
