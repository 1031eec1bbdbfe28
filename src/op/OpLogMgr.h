#pragma once
// The operation log: what users did on the panel, one row per change an input
// widget made (time, user, page, control, kind, variable, description), in
// the table S_OPLOG of "./data/operationlog.db" (at most 10000 rows, the
// oldest quarter dropped when full). Entries are queued and written in one
// batch about once a minute by a writer thread; at shutdown the queue is
// written last and later entries are written at once.
//
// Threads: add runs on the user-interface thread, the writer on its own;
// refresh, clear, bind and the exports run on the caller's thread.
#include <string>

namespace zel {

class IRuntime;
class ZELWidget;

namespace op {

namespace internal {
struct OpLogAccess;
}

class OpLogMgr {
public:
    // The singleton; the first call makes it with that runtime and starts
    // the writer. Never destroyed: pages closed late may still show its views.
    static OpLogMgr* getInstance(IRuntime* runtime);

    // Queues one row; nothing for an empty `information` or while paused.
    // The user is "$uid(" + "$uname)", or empty when nobody is logged in.
    // Each text is kept up to its first zero byte.
    void add(const std::string& win, const std::string& cname, const std::string& action,
             const std::string& tagName, const std::string& information);
    // Stops / restarts recording; what was queued is still written.
    void pause();
    void resume();
    // Writes the queue now. When the database fails (gone, busy, full) the
    // entries stay queued for the next try; an entry the database refuses
    // on its own is dropped with one ERR line and the others are written.
    void refresh();
    // Empties the log and restarts its row numbers at 1; entries still queued
    // are written later.
    void clear();
    // Binds a table widget (type 20) to the paged view of the log, newest
    // first with `descending`, with the widget's page size. One view per
    // order, kept by the manager. False for anything but a table widget or
    // without the log's database.
    bool bind(ZELWidget* widget, bool descending);
    // Writes the whole log as CSV to "./data/" + fileName (a plain file name)
    // and shows "操作日志成功" or "操作日志失败" in a message box.
    bool exportAs(const std::string& fileName);
    // Writes the log as CSV to `csvPath` on this thread, without a message.
    void exportAsAsync(const std::string& csvPath);

private:
    friend struct internal::OpLogAccess;
    struct Data;
    explicit OpLogMgr(IRuntime* runtime);
    Data* d_;
};

}  // namespace op
}  // namespace zel
