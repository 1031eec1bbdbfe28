/*
 * Collects operation-log entries in a memory queue and writes them in batches to the S_OPLOG
 * table. add() stamps and queues an entry; a background thread empties the queue once a minute,
 * and refresh() does it on demand. Entries that meet a failing database go back to the front of
 * the queue, while those refused for their own values are dropped. The shutdown hook joins the
 * thread, writes what is left and switches add() to writing directly.
 */
#include "op/OpLogMgr.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/AppRuntime.h"
#include "base/Constants.h"
#include "base/IDialog.h"
#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/OpLogHelper.h"
#include "op/SampleMgrHelper.h"
#include "op/internal/Console.h"
#include "op/internal/OpLogAccess.h"
#include "op/internal/StopWaiter.h"
#include "type/TTableView.h"
#include "util/DateUtil.h"
#include "util/Debug.h"
#include "util/FileUtil.h"
#include "util/StringUtil.h"
#include "widgets/ZELWidget.h"
#include "widgets/ZELWidgetTypes.h"

namespace zel {
namespace op {

using base::internal::Wiring;

namespace {

const char* const kOpLogFile = "./data/operationlog.db";
const char* const kOpLogCreate =
    "CREATE TABLE IF NOT EXISTS S_OPLOG(LID INTEGER PRIMARY KEY AUTOINCREMENT,TDATE INTEGER,UID TEXT(16),WIN "
    "TEXT(32),CNAME TEXT(32),COMMENT TEXT(32),ACTION TEXT(32),TAG_NAME TEXT(32),INFORMATION TEXT(32));";
// The table's own cap: a longer queue could never be kept in full anyway.
constexpr size_t kOpLogQueueCap = internal::OpLogAccess::kQueueCap;

// Set once the manager is complete and its writer runs. The shutdown hook reads it directly, so
// that it never creates a manager just to flush it.
std::atomic<OpLogMgr*> g_opLogMgr{nullptr};
std::mutex g_opLogMakeMtx;

const char* const kOpLogInsert =
    "INSERT INTO S_OPLOG(TDATE,UID,WIN,CNAME,ACTION,TAG_NAME,INFORMATION) VALUES(?,?,?,?,?,?,?)";

std::string opLogVar(const std::string& name) {
    IVariable* v = Wiring::varManager()->get(name);
    return v ? v->toStr(0) : std::string();
}

// A text up to its first zero byte, as the savable variables store theirs.
std::string upToZero(const std::string& text) { return text.substr(0, text.find('\0')); }

// The statement was refused for the values of this one entry (a constraint,
// a trigger's RAISE, a text too big), as opposed to the database failing
// (gone, busy, read-only, full, broken, its table changed), which would
// refuse every entry alike.
bool refusedForItsValues(int code) {
    if (code < 0) return false;  // no connection
    // The low byte is the primary SQLite code; extended codes carry detail above it. A unique
    // violation, 2067, gives 2067 & 0xFF = 19, which is SQLITE_CONSTRAINT.
    switch (code & 0xFF) {
    case SQLITE_CONSTRAINT:
    case SQLITE_TOOBIG:
    case SQLITE_MISMATCH:
    case SQLITE_RANGE:
        return true;
    default:
        return false;
    }
}

}  // namespace

struct OpLogMgr::Data {
    // One entry: the values of kOpLogInsert, in order.
    using Entry = db::IDatabase::BoundRow;
    IRuntime* runtime = nullptr;
    std::mutex m;  // guards queue, warned
    std::deque<Entry> queue;
    // Keeps the "oldest are dropped" message to one line per overflow period; a successful write
    // clears it.
    bool warned = false;
    std::atomic<bool> enabled{true};
    // After the shutdown flush: every entry is written as it is added.
    std::atomic<bool> direct{false};
    // Replaced only while no writer runs.
    std::unique_ptr<internal::StopWaiter> waiter{new internal::StopWaiter()};
    std::thread writer;
    std::atomic<bool> joined{false};
    std::mutex viewsMtx;
    // Index 0 is the ascending view, 1 the descending one; bind() makes each at its first use,
    // under viewsMtx.
    data::TTableView* views[2] = {nullptr, nullptr};

    // Appends under the lock, dropping the oldest beyond the cap.
    void push(Entry entry);
    // Puts entries not written back in front of what came meanwhile.
    void requeue(std::vector<Entry>::iterator first, std::vector<Entry>::iterator last);
    void writeQueue();
    // After a failed batch: one entry at a time; an entry refused on its
    // own is dropped (one ERR line each). False, with the rest put back,
    // when the database itself fails.
    bool writeOneByOne(db::IDatabase* db, std::vector<Entry>& batch);
    // The table and its row cap. False when the table cannot be made.
    static bool ensureSchema(db::IDatabase* db);
    void runWriter(internal::StopWaiter& w);
    void stopWriter();
};

// Each call adds one entry, so removing a single one is enough to return to the cap.
void OpLogMgr::Data::push(Entry entry) {
    std::lock_guard<std::mutex> lk(m);
    queue.push_back(std::move(entry));
    if (queue.size() <= kOpLogQueueCap) return;
    queue.pop_front();
    if (!warned) ZLOG(2, "operation log: more than %zu entries wait, the oldest are dropped", kOpLogQueueCap);
    warned = true;
}

// Inserting at the front keeps the queue oldest first, which the dropping in push() relies on. If
// the cap were 3 and A, B, C came back after D had been queued, the queue would be A, B, C, D and
// A would be dropped.
void OpLogMgr::Data::requeue(std::vector<Entry>::iterator first, std::vector<Entry>::iterator last) {
    std::lock_guard<std::mutex> lk(m);
    queue.insert(queue.begin(), std::make_move_iterator(first), std::make_move_iterator(last));
    while (queue.size() > kOpLogQueueCap) {
        queue.pop_front();
        if (!warned) ZLOG(2, "operation log: more than %zu entries wait, the oldest are dropped", kOpLogQueueCap);
        warned = true;
    }
}

// Safe to repeat before every write: the table is made only if missing, and the trigger only when
// sqlite_master counts none of that name. A trigger that cannot be made is only printed and the
// result stays true, because entries can be stored without the row cap.
bool OpLogMgr::Data::ensureSchema(db::IDatabase* db) {
    if (!db->execute(kOpLogCreate)) return false;
    data::TTable t("", "", "");
    db->query("SELECT COUNT(name) AS C1 FROM sqlite_master WHERE type = 'trigger' AND name = 'delete25';", &t);
    if (t.getValue(0, 0) == "0" &&
        !db->execute(SampleMgrHelper::sql_create_trigger_for_delete25("delete25", "S_OPLOG", 10000)))
        internal::consoleLine(std::to_string(db->errCode) + db->errMsg);
    return true;
}

// Takes the whole queue under the lock but writes after releasing it, so add() on other threads
// does not wait for the database. The caller must not hold m, since this method, requeue() and
// writeOneByOne() lock it themselves.
void OpLogMgr::Data::writeQueue() {
    std::vector<Entry> batch;
    {
        std::lock_guard<std::mutex> lk(m);
        if (queue.empty()) return;
        batch.assign(std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.end()));
        queue.clear();
    }
    db::IDatabase* db = OpLogHelper::getOpLogDB();
    const bool ready = db && ensureSchema(db);
    if (ready && db->executeRows(kOpLogInsert, batch)) {
        std::lock_guard<std::mutex> lk(m);
        warned = false;
        return;
    }
    // One entry the database refuses must not hold back the others for good.
    if (ready && refusedForItsValues(db->errCode) && writeOneByOne(db, batch)) return;
    if (!batch.empty()) {
        ZLOG(2, "operation log: %zu entries not written, kept for the next write: %s", batch.size(),
             db ? db->errMsg.c_str() : "no database");
        requeue(batch.begin(), batch.end());
    }
}

// Starts again from the first entry, so it relies on the failed batch having stored nothing.
// Example with five entries: if index 1 is refused and the database fails at index 3, then 0 and 2
// are stored, 1 is dropped, and 3 and 4 stay in the batch for the caller.
bool OpLogMgr::Data::writeOneByOne(db::IDatabase* db, std::vector<Entry>& batch) {
    for (size_t i = 0; i < batch.size(); ++i) {
        if (db->executeRows(kOpLogInsert, {batch[i]})) continue;
        if (!refusedForItsValues(db->errCode)) {
            batch.erase(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(i));
            return false;
        }
        // TDATE and CNAME tell which entry it was.
        ZLOG(3, "operation log: the entry of [%s] at %s was refused and is dropped: %s",
             batch[i][3].text().c_str(), batch[i][0].text().c_str(), db->errMsg.c_str());
    }
    batch.clear();
    std::lock_guard<std::mutex> lk(m);
    warned = false;
    return true;
}

// One round takes 60 seconds: the table is prepared after 2, the queue written after 30, then 30
// more of waiting. Preparing it separately matters because writeQueue() returns early on an empty
// queue and would not create the table. A stop ends the loop without a last write; flush() does
// that.
void OpLogMgr::Data::runWriter(internal::StopWaiter& w) {
    using std::chrono::milliseconds;
    for (;;) {
        if (w.wait(milliseconds(2000)) == internal::StopWaiter::kStopped) return;
        if (db::IDatabase* db = OpLogHelper::getOpLogDB()) ensureSchema(db);
        if (w.wait(milliseconds(28000)) == internal::StopWaiter::kStopped) return;
        writeQueue();
        if (w.wait(milliseconds(30000)) == internal::StopWaiter::kStopped) return;
    }
}

void OpLogMgr::Data::stopWriter() {
    waiter->stop();
    // A write in progress is waited for. joinable() allows repeated calls, and the id check keeps
    // the writer from joining itself.
    if (writer.joinable() && writer.get_id() != std::this_thread::get_id()) writer.join();
    joined.store(true, std::memory_order_release);
}

// ---------------------------------------------------------------- helpers

db::IDatabase* OpLogHelper::getOpLogDB() { return db::DBMgr::getdb(kOpLogFile, 0, kOpLogFile, 3306, "", "", ""); }

namespace {

// The input widgets' entries.
class OpLogSink final : public base::internal::IOpLog {
public:
    void add(const std::string& window, const std::string& control, const std::string& action,
             const std::string& tag, const std::string& info) override {
        OpLogMgr* m = g_opLogMgr.load(std::memory_order_acquire);
        // The first entry from a widget creates the manager, and with it the writer thread.
        if (!m) m = OpLogMgr::getInstance(zel::getRuntime());
        m->add(window, control, action, tag, info);
    }
};

void flushOperationLogAtShutdown(IRuntime*) {
    if (OpLogMgr* m = g_opLogMgr.load(std::memory_order_acquire)) internal::OpLogAccess::flush(*m);
}

// Installed while the library loads; never freed, and reachable from here
// while a test has another sink installed.
OpLogSink* const g_opLogSink = new OpLogSink();
const bool g_opLogInstalled = [] {
    Wiring::installOpLog(g_opLogSink);
    // Starts from the hooks already installed and changes one member, so that the others are kept.
    base::internal::ShutdownHooks hooks = Wiring::shutdownHooks();
    hooks.flushOperationLog = &flushOperationLogAtShutdown;
    Wiring::installShutdownHooks(hooks);
    return true;
}();

}  // namespace

// ---------------------------------------------------------------- manager

OpLogMgr::OpLogMgr(IRuntime* runtime) : d_(new Data()) { d_->runtime = runtime; }

// The second check under the lock stops two first callers from making two managers and two
// writers. The runtime counts only in the call that creates the manager; later calls ignore
// theirs.
OpLogMgr* OpLogMgr::getInstance(IRuntime* runtime) {
    (void)g_opLogInstalled;
    if (OpLogMgr* m = g_opLogMgr.load(std::memory_order_acquire)) return m;
    std::lock_guard<std::mutex> lk(g_opLogMakeMtx);
    if (OpLogMgr* m = g_opLogMgr.load(std::memory_order_acquire)) return m;
    auto* m = new OpLogMgr(runtime);
    Data* d = m->d_;
    internal::StopWaiter* w = d->waiter.get();
    d->writer = std::thread([d, w] { d->runWriter(*w); });
    g_opLogMgr.store(m, std::memory_order_release);
    return m;
}

void OpLogMgr::add(const std::string& win, const std::string& cname, const std::string& action,
                   const std::string& tagName, const std::string& information) {
    const std::string info = upToZero(information);
    // An entry without information text is not logged, and that includes a text starting with a
    // zero byte. While paused, entries are discarded, not held for later.
    if (info.empty() || !d_->enabled.load(std::memory_order_acquire)) return;
    const std::string tdate = util::DateUtil::getTimeString("%Y-%m-%d %H:%M:%S");
    const std::string uid = opLogVar(constant::SysVar::UserID);
    // User id "12" with name "admin" is stored as "12(admin)"; without an id the field stays
    // empty, whatever the name.
    const std::string user = uid.empty() ? std::string() : uid + "(" + opLogVar(constant::SysVar::UserName) + ")";
    Data::Entry entry;
    // The order must match the column list of kOpLogInsert, because values are bound by position.
    for (const std::string* v : {&tdate, &user, &win, &cname, &action, &tagName, &info})
        entry.emplace_back(upToZero(*v));
    d_->push(std::move(entry));
    // Testing the flag after the push leaves no entry stranded: either flush() still finds it in
    // the queue, or this call sees the flag and writes it.
    if (d_->direct.load(std::memory_order_acquire)) d_->writeQueue();
}

// Stops only the intake; entries already queued are still written.
void OpLogMgr::pause() { d_->enabled.store(false, std::memory_order_release); }
void OpLogMgr::resume() { d_->enabled.store(true, std::memory_order_release); }
void OpLogMgr::refresh() { d_->writeQueue(); }

// Works on the table alone, so entries still in the queue appear in it after the next write.
void OpLogMgr::clear() {
    db::IDatabase* db = OpLogHelper::getOpLogDB();
    if (!db) {
        ZLOG(2, "%s", "operation log: database not open, nothing cleared");
        return;
    }
    db->execute("DELETE FROM S_OPLOG");
    // SQLite keeps the last AUTOINCREMENT value here; resetting it makes LID start at 1 again.
    db->execute("UPDATE sqlite_sequence SET seq=0 WHERE name='S_OPLOG'");
}

bool OpLogMgr::bind(ZELWidget* widget, bool descending) {
    if (!widget || widget->widgetType() != WidgetType::Table) return false;
    db::IDatabase* db = OpLogHelper::getOpLogDB();
    if (!db) {
        ZLOG(2, "%s", "operation log: database not open, nothing bound");
        return false;
    }
    data::TTableView* view = nullptr;
    {
        std::lock_guard<std::mutex> lk(d_->viewsMtx);
        data::TTableView*& slot = d_->views[descending ? 1 : 0];
        if (!slot) slot = new data::TTableView("OPLOG", "S_OPLOG", "LID", "TDATE", db, "", descending, "");
        // The view is kept between calls, so it is given the connection just obtained.
        slot->resetDB(db);
        view = slot;
    }
    widget->bindData(view);
    const int size = Wiring::tablePageSize(widget);
    // Set before drawData() so that the first drawing already uses the widget's page size; a size
    // of 0 or less leaves the view's own.
    if (size > 0) view->setPageSize(size);
    view->drawData(true);
    return true;
}

// Exports the table's rows in LID order, without entries still queued, and shows a message box for
// success and failure alike. "log.csv" goes to "./data/log.csv"; "a/log.csv" and "..log" are
// refused.
bool OpLogMgr::exportAs(const std::string& fileName) {
    bool ok = false;
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName.find("..") != std::string::npos) {
        ZLOG(2, "operation log: export to [%s] refused, not a plain file name", fileName.c_str());
    } else if (db::IDatabase* db = OpLogHelper::getOpLogDB()) {
        data::TTable table("", "", "");
        db->query("SELECT * FROM S_OPLOG order by LID", &table);
        ok = util::FileUtil::exportTableToFile(table, "./data/" + fileName, true) == 0;
    } else {
        ZLOG(2, "%s", "operation log: database not open, nothing exported");
    }
    IRuntime* rt = d_->runtime;
    IPageManager* pages = rt ? rt->getIPageMgr() : nullptr;
    if (pages) {
        if (IDialog* box = pages->getMessageBox(ok ? "_L(\"操作日志成功\")" : "_L(\"操作日志失败\")", 0)) box->show();
    }
    return ok;
}

void OpLogMgr::exportAsAsync(const std::string& csvPath) {
    std::string error;
    if (!util::FileUtil::exportDB2CSV(kOpLogFile, "S_OPLOG", "", csvPath, error))
        ZLOG(2, "operation log: export to [%s] failed: %s", csvPath.c_str(), error.c_str());
}

// ---------------------------------------------------------------- internals

void internal::OpLogAccess::flush(OpLogMgr& m) {
    OpLogMgr::Data* d = m.d_;
    d->stopWriter();
    d->direct.store(true, std::memory_order_release);
    d->writeQueue();
}

void internal::OpLogAccess::stopWriter(OpLogMgr& m) { m.d_->stopWriter(); }

// Returns the manager to its starting state, discarding whatever is still queued. The old waiter
// may be replaced only after the join, because the writer thread uses it by reference.
void internal::OpLogAccess::restartWriter(OpLogMgr& m) {
    OpLogMgr::Data* d = m.d_;
    d->stopWriter();
    {
        std::lock_guard<std::mutex> lk(d->m);
        d->queue.clear();
        d->warned = false;
    }
    d->direct.store(false, std::memory_order_release);
    d->joined.store(false, std::memory_order_release);
    d->waiter.reset(new internal::StopWaiter());
    internal::StopWaiter* w = d->waiter.get();
    d->writer = std::thread([d, w] { d->runWriter(*w); });
}

// Deletes the cached views, so nothing may use a view from an earlier bind() afterwards; the next
// bind() makes a new one.
void internal::OpLogAccess::forgetViews(OpLogMgr& m) {
    std::lock_guard<std::mutex> lk(m.d_->viewsMtx);
    for (data::TTableView*& v : m.d_->views) {
        delete v;
        v = nullptr;
    }
}

// A batch being written has already left the queue and is not counted.
size_t internal::OpLogAccess::queued(OpLogMgr& m) {
    std::lock_guard<std::mutex> lk(m.d_->m);
    return m.d_->queue.size();
}

bool internal::OpLogAccess::writerJoined(OpLogMgr& m) { return m.d_->joined.load(std::memory_order_acquire); }

}  // namespace op
}  // namespace zel
