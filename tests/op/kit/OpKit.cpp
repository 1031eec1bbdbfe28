/*
 * Gives the operations tests control over time, background threads and the project database.
 * OpTest pins the wall and monotonic clocks before it makes the variable manager, and the clocks
 * then move only through setLocal and advance. RecordingWaiter takes over the timed waits of
 * background threads: each is recorded and held until the test releases it or its waiter is
 * stopped, and all its lists are guarded by one mutex. SyncExecutor runs save jobs on the calling
 * thread. TearDown drops the database connections, which would otherwise outlive the test's
 * folder.
 */
#include "op/kit/OpKit.h"

#include "op/internal/ManagerViews.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>

#include "base/IVariable.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/internal/EventLogSql.h"
#include "type/TTable.h"
#include "util/Debug.h"
#include "util/StringUtil.h"
#include "util/Util.h"
#include "util/internal/ClockSource.h"

namespace zel_test {

using zel::util::internal::ClockSource;
using StopWaiter = zel::op::internal::StopWaiter;

namespace {

// These are the only columns addSample can fill. They are created without types, so SQLite stores
// the quoted values as the text they were given.
const char* const kSampleColumns[] = {"SID",       "SNAME",     "STBL",       "MODE",        "PERIOD",
                                      "VARS",      "PAUSECTRL", "PAUSEVAR",   "PAUSECON",    "CLEARCTRL",
                                      "CLEARVAR",  "CLEARCON",  "STOREPLACE", "STOREFOLDER", "STORERULE",
                                      "STORELIMIT", "TRIVAR",   "TRIMODE",    "INVERT"};

void forget(const std::string& key) { zel::db::DBMgr::remove(zel::db::DBMgr::isDbConnected(key)); }

zel::db::IDatabase* defaultDb() { return zel::db::DBMgr::getdb("", 0, "", 3306, "", "", ""); }

}  // namespace

// A separate process reads the file, so it sees only what has been committed. The -init option
// keeps a user's own start-up file from changing the output. Columns are joined by "|" and each
// row ends with a line break, which the expected texts rely on.
std::string sqlite3(const std::string& file, const std::string& statement) {
    std::string out;
    const int status = zel::util::Util::run({"sqlite3", "-batch", "-init", "/dev/null", file, statement}, out);
    EXPECT_EQ(status, 0) << "sqlite3 " << file << " " << statement << ": " << out;
    return out;
}

// The earlier hook is kept and put back on destruction, so nested waiters must be destroyed in
// reverse order.
RecordingWaiter::RecordingWaiter() { previous_ = StopWaiter::installHook(this); }

RecordingWaiter::~RecordingWaiter() {
    // The hook goes first so that no new wait can enter while the held ones are being let go.
    StopWaiter::installHook(previous_);
    // Threads still inside a wait must leave it before this object goes.
    release();
    std::unique_lock<std::mutex> lk(m_);
    // Threads leaving wait() still use the mutex and the lists. The limit of five seconds keeps a
    // stuck thread from hanging the test run.
    cv_.wait_for(lk, std::chrono::seconds(5), [this] { return pending_.empty(); });
}

// The duration is recorded but never waited out. The entry is shared because this call and the
// pending list both refer to it.
StopWaiter::Result RecordingWaiter::wait(StopWaiter& waiter, std::chrono::milliseconds duration) {
    auto entry = std::make_shared<Entry>();
    entry->ms = duration.count();
    entry->waiter = &waiter;
    {
        std::lock_guard<std::mutex> lk(m_);
        requests_.push_back(entry->ms);
        pending_.push_back(entry);
        cv_.notify_all();
    }
    // The mutex must not be held here: release() needs it to set the flag that ends this hold.
    const StopWaiter::Result result = waiter.hold([&entry] { return entry->released.load(); });
    std::lock_guard<std::mutex> lk(m_);
    pending_.remove(entry);
    results_.push_back(result);
    cv_.notify_all();
    return result;
}

std::vector<int64_t> RecordingWaiter::requests() {
    std::lock_guard<std::mutex> lk(m_);
    return requests_;
}

std::vector<StopWaiter::Result> RecordingWaiter::results() {
    std::lock_guard<std::mutex> lk(m_);
    return results_;
}

// The caller must hold m_. A negative ms matches every duration, and entries already released but
// not yet gone are left out.
int RecordingWaiter::pendingLocked(int64_t ms) const {
    int n = 0;
    for (const auto& e : pending_)
        if ((ms < 0 || e->ms == ms) && !e->released) ++n;
    return n;
}

int RecordingWaiter::pending(int64_t ms) {
    std::lock_guard<std::mutex> lk(m_);
    return pendingLocked(ms);
}

// The result counts only waits released by this call, so an immediate second call does not count
// them again.
int RecordingWaiter::release(int64_t ms) {
    std::lock_guard<std::mutex> lk(m_);
    int n = 0;
    for (const auto& e : pending_) {
        if ((ms >= 0 && e->ms != ms) || e->released) continue;
        e->released = true;
        // Under m_: the waiter cannot leave its wait (and go) before this.
        e->waiter->poke();
        ++n;
    }
    return n;
}

// Waits up to five seconds for at least count held waits and returns false if they don't come. The
// wake-up is the notify in wait() after an entry is added.
bool RecordingWaiter::waitPending(int count, int64_t ms) {
    std::unique_lock<std::mutex> lk(m_);
    return cv_.wait_for(lk, std::chrono::seconds(5), [&] { return pendingLocked(ms) >= count; });
}

SyncExecutor::SyncExecutor() { previous_ = SaveExecutor::install(this); }

SyncExecutor::~SyncExecutor() { SaveExecutor::install(previous_); }

// The job has finished by the time this returns, so a test can check its results straight away.
void SyncExecutor::run(const std::shared_ptr<zel::op::internal::SampleTaskState>&, std::function<void()> job) {
    ++runs_;
    job();
}

// The tm fields count years from 1900 and months from 0, so March 2024 is 124 and 2. A tm_isdst of
// -1 leaves the question of summer time to the conversion, whose seconds then become milliseconds.
int64_t localMs(int year, int month, int day, int hour, int minute, int second, int ms) {
    struct tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    return static_cast<int64_t>(ClockSource::makeTime(&fields)) * 1000 + ms;
}

void OpTest::SetUp() {
    zel::util::DEBUG::set(0, false, false);
    // The folder must not exist yet: one left by an earlier test fails here instead of lending its
    // files to this one.
    ASSERT_EQ(::mkdir("data", 0755), 0);
    monoMs_ = 1000000;
    wallMs_ = localMs(2024, 3, 5, 9, 0, 0);
    pin();
    // The clock is pinned by now, so the manager never sees real time. The runtime only borrows
    // the pointer; vm_ owns the object.
    vm_ = std::make_unique<zel::VarMgrBase>(&rt_);
    rt_.vm = vm_.get();
}

void OpTest::TearDown() {
    // The registry outlives the test and keys files by relative path: forget
    // every file of this folder, so a later test in the same process opens
    // its own.
    zel::op::internal::forgetSampleViews();
    forget(zel::db::DBMgr::kDefaultDb);
    zel::op::internal::forgetEventConnections();
    if (DIR* d = ::opendir("data")) {
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                forget(std::string("./data/") + e->d_name);
        ::closedir(d);
    }
    // Cleared before the manager is destroyed, so the runtime never points at a deleted object.
    rt_.vm = nullptr;
    vm_.reset();
    ClockSource::unpin();
    zel::util::DEBUG::set(0, false, false);
}

// Both clocks are kept in milliseconds, while the source takes nanoseconds.
void OpTest::pin() { ClockSource::pin(wallMs_ * 1000000, monoMs_ * 1000000); }

// Moving forward advances both clocks by the same amount: 09:00 to 10:00 adds 3,600,000 ms to
// each. Moving back changes only the wall clock, because a monotonic clock must not run backwards.
void OpTest::setLocal(int year, int month, int day, int hour, int minute, int second, int ms) {
    const int64_t target = localMs(year, month, day, hour, minute, second, ms);
    if (target > wallMs_) monoMs_ += target - wallMs_;
    wallMs_ = target;
    pin();
}

void OpTest::advance(int64_t ms) {
    wallMs_ += ms;
    monoMs_ += ms;
    pin();
}

// A null result from the manager is passed on, and an empty initial text leaves the variable as it
// was created.
zel::IVariable* OpTest::addVar(const std::string& name, uint8_t type, const std::string& initial) {
    zel::IVariable* v = vm_->add(name, type, "{}");
    if (v && !initial.empty()) v->set(initial);
    return v;
}


// The table is made on first use. Columns not in the map stay null, and values are escaped because
// they are placed in the statement as quoted text.
void OpTest::addSample(const std::map<std::string, std::string>& columns) {
    zel::db::IDatabase* db = defaultDb();
    ASSERT_NE(db, nullptr);
    std::string create = "CREATE TABLE IF NOT EXISTS S_SAMPLES (";
    for (size_t i = 0; i < sizeof kSampleColumns / sizeof kSampleColumns[0]; ++i)
        create += std::string(i ? ", " : "") + kSampleColumns[i];
    ASSERT_TRUE(db->execute(create + ")")) << db->errMsg;
    std::string names, values;
    for (const auto& c : columns) {
        names += (names.empty() ? "" : ", ") + c.first;
        values += (values.empty() ? "'" : ", '") + zel::util::StringUtil::sqlEsc(c.second) + "'";
    }
    ASSERT_TRUE(db->execute("INSERT INTO S_SAMPLES (" + names + ") VALUES (" + values + ")")) << db->errMsg;
}

void OpTest::clearSamples() {
    zel::db::IDatabase* db = defaultDb();
    ASSERT_NE(db, nullptr);
    db->execute("DELETE FROM S_SAMPLES");
}

// Gives the first matching row as name and value pairs, or an empty list when there is no
// database.
std::vector<zel::KV_Str_Str> OpTest::sampleRow(const std::string& sid) {
    zel::db::IDatabase* db = defaultDb();
    if (!db) return {};
    zel::data::TTable rows("", "", "");
    db->query("SELECT * FROM S_SAMPLES WHERE SID='" + zel::util::StringUtil::sqlEsc(sid) + "'", &rows);
    return zel::util::KVUtil::buildFromRow(rows, 0);
}

}  // namespace zel_test
