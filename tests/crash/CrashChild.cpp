// The program the crash test kills: it runs in the folder it is started in
// (with ./data), starts the runtime as a project application does and writes
// through every stored path at once: a periodic sampling task on one file,
// one on daily files, a triggered task fed edges, an alarm raised and
// cleared, operation-log entries and a recipe saved over and over.
//
// After each write the library reports done, one line goes to stdout (a
// pipe to the parent):
//   R <round>                        the application started (load succeeded)
//   T <sid> <count> <lo> <hi>        rows taken so far by this run (STIME lo..hi)
//   S <sid> <count> <lo> <hi>        rows saved by this run: count rows, STIME lo..hi
//   A <lid> <eid> <cleared 0|1>      an alarm row as committed (read back by another connection)
//   O <count>                        operation-log entries "r<round>-1".."r<round>-<count>" written
//   Q <value>                        the recipe's two columns both hold value after a successful save
//   X <text>                         something failed: the parent fails the round
//
// Arguments: <round> <iterations>; with a positive iteration count it quits in
// order after that many, otherwise it runs until killed. CRASH_CHILD_EARLY=1 is
// the test's self-check: a sample batch is reported before it is saved.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/AppRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "core/ZelLooper.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/DSTaskBaseHandler.h"
#include "op/DSTaskTimerHandler.h"
#include "op/DSTaskTriHandler.h"
#include "op/EventMgr.h"
#include "op/EventTaskHandler.h"
#include "op/OpLogMgr.h"
#include "op/RcpMgr.h"
#include "op/SampleMgr.h"
#include "op/internal/OpLogAccess.h"
#include "op/internal/SampleTaskAccess.h"
#include "op/internal/StopWaiter.h"
#include "op/internal/TaskLock.h"
#include "type/TRecipe.h"
#include "type/TTable.h"

using namespace zel;
using zel::op::internal::StopWaiter;

namespace {

void say(const std::string& line) {
    std::string text = line + "\n";
    // One write per line: a line is either whole in the pipe or not there.
    if (::write(1, text.data(), text.size()) < 0) std::_Exit(3);
}

[[noreturn]] void fail(const std::string& what) {
    say("X " + what);
    std::_Exit(2);
}

// The runtime's waits (start delays, the once-a-minute saves) pass a
// thousand times faster, so saves of its own come every 60 ms besides the
// ones this program asks for.
class FastWaits : public StopWaiter::Hook {
public:
    StopWaiter::Result wait(StopWaiter& waiter, std::chrono::milliseconds duration) override {
        const auto until = std::chrono::steady_clock::now() + duration / 1000;
        while (!waiter.stopped() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return waiter.stopped() ? StopWaiter::kStopped : StopWaiter::kElapsed;
    }
};

bool exec(db::IDatabase* db, const std::string& sql) {
    if (!db->execute(sql)) fail("statement failed: " + sql + ": " + db->errMsg);
    return true;
}

// What another connection sees is committed.
void reportAlarmRows(sqlite3_int64& lastLid, std::string& lastState) {
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2("data/eventlog.db", &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(raw);
        return;
    }
    sqlite3_busy_timeout(raw, 2000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(raw, "SELECT LID, EID, EXT1 <> '' FROM S_EVENTLOG WHERE LID >= ? ORDER BY LID", -1, &st,
                           nullptr) == SQLITE_OK) {
        sqlite3_bind_int64(st, 1, lastLid);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const sqlite3_int64 lid = sqlite3_column_int64(st, 0);
            const std::string line = "A " + std::to_string(lid) + " " + std::to_string(sqlite3_column_int(st, 1)) +
                                     " " + std::to_string(sqlite3_column_int(st, 2));
            if (lid == lastLid && line == lastState) continue;
            say(line);
            lastLid = lid;
            lastState = line;
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(raw);
}

struct Stimes {
    uint64_t lo = 0;
    uint64_t hi = 0;
    uint64_t count = 0;
};

// Rows of this run in the live table with STIME in [from, to): range and
// count. The ticker's own rows (wall-clock STIMEs) are not ours to count.
Stimes liveRows(op::DSTaskBaseHandler* task, uint64_t from, uint64_t to) {
    Stimes s;
    std::lock_guard<op::internal::TaskLock> lk(task->liveMutex());
    data::TTable* t = task->liveTable();
    for (int r = 0; t && r < t->size(); ++r) {
        uint64_t stime = 0;
        t->getValue(r, 1, stime);
        if (stime < from || stime >= to) continue;
        s.hi = s.count == 0 ? stime : std::max(s.hi, stime);
        s.lo = s.count == 0 ? stime : std::min(s.lo, stime);
        ++s.count;
    }
    return s;
}

std::string stimeLine(char kind, op::DSTaskBaseHandler* task, const Stimes& s) {
    return std::string(1, kind) + " " + task->SID + " " + std::to_string(s.count) + " " + std::to_string(s.lo) + " " +
           std::to_string(s.hi);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <round> <iterations>\n", argv[0]);
        return 1;
    }
    const long round = std::atol(argv[1]);
    const long iterations = std::atol(argv[2]);
    const bool early = std::getenv("CRASH_CHILD_EARLY") && std::string(std::getenv("CRASH_CHILD_EARLY")) == "1";
    ::mkdir("data", 0755);
    static FastWaits fast;
    StopWaiter::installHook(&fast);

    IRuntime* rt = getRuntime();
    if (!rt) fail("no runtime");
    IVarManager* vm = rt->getIVarMgr();
    IVariable* a = vm->add("A", 0, "{}");
    IVariable* trig = vm->add("T", 0, "{}");
    IVariable* alarm = vm->add("ALM", 0, "{}");
    IVariable* ra = vm->add("RA", 0, "{}");
    IVariable* rb = vm->add("RB", 0, "{}");
    if (!a || !trig || !alarm || !ra || !rb) fail("variables");
    a->set("7");
    trig->set("0");
    alarm->set("0");

    db::IDatabase* db = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    if (!db) fail("no project database");
    exec(db,
         "CREATE TABLE IF NOT EXISTS S_SAMPLES (SID INTEGER, SNAME TEXT, STBL TEXT, MODE INTEGER, PERIOD INTEGER, "
         "VARS TEXT, TRIVAR TEXT, TRIMODE INTEGER, INVERT INTEGER, PAUSECTRL INTEGER, PAUSEVAR TEXT, PAUSECON "
         "INTEGER, CLEARCTRL INTEGER, CLEARVAR TEXT, CLEARCON INTEGER, STOREPLACE INTEGER, STOREFOLDER TEXT, "
         "STORERULE INTEGER, STORELIMIT INTEGER)");
    // One statement: a kill leaves all three tasks or none.
    exec(db,
         "INSERT INTO S_SAMPLES (SID, SNAME, STBL, MODE, PERIOD, VARS, TRIVAR, TRIMODE, STORERULE, STORELIMIT) "
         "SELECT * FROM (VALUES (1, 'periodic', 'SAMPLE_1', 2, 2000000000, 'A', '', 0, 0, 0), "
         "(2, 'daily', 'SAMPLE_2', 2, 2000000000, 'A', '', 0, 1, 0), (3, 'triggered', 'SAMPLE_3', 3, 0, 'A', 'T', 2, "
         "0, 0)) WHERE NOT EXISTS (SELECT 1 FROM S_SAMPLES)");
    op::EventMgr* events = op::EventMgr::getInstance(rt);
    exec(db,
         "INSERT INTO S_EVENTS (EID, ENAME, RVAR, TRIC, CMPR, SAVE, DELY) SELECT 1, 'alarm', 'ALM', 5, '0', 1, 0 "
         "WHERE NOT EXISTS (SELECT 1 FROM S_EVENTS)");
    exec(db, "CREATE TABLE IF NOT EXISTS S_RECIPES (RID TEXT, RNAME TEXT, RTBL TEXT)");
    exec(db, "CREATE TABLE IF NOT EXISTS S_RECIPEVARS (RID TEXT, COLID TEXT, VNAME TEXT)");
    const int added = op::RcpMgr::add("Mix", "CA,CB", "CA:RA,CB:RB");
    if (added != op::RcpMgr::kAdded && added != op::RcpMgr::kNameTaken) fail("recipe add " + std::to_string(added));
    auto* recipe = dynamic_cast<data::TRecipe*>(vm->add("Mix", 4, "{}"));
    if (!recipe) fail("no recipe");
    if (recipe->size() == 0) {
        // A start killed earlier may have used up an id: the table is named
        // by the row that lists it.
        const std::string table = db->query("SELECT RTBL FROM S_RECIPES WHERE RNAME='Mix'").getValue(0, "RTBL");
        if (table.empty()) fail("recipe table");
        exec(db, "INSERT INTO " + table + " (LNAME, CA, CB) VALUES ('only', '0', '0')");
        recipe->drawData(false);
        if (recipe->size() != 1) fail("recipe row");
    }

    op::SampleMgr::getInstance(rt);
    if (!op::SampleMgr::load(0)) fail("sampling load");
    if (op::SampleMgr::vct_DSTaskTimerHandler.size() != 2 || op::SampleMgr::vct_DSTaskTriHandler.size() != 1)
        fail("sampling tasks");
    if (events->load() != 1 || op::EventMgr::vct_Event_Handler.size() != 1) fail("alarm load");
    op::OpLogMgr* oplog = op::OpLogMgr::getInstance(rt);
    op::DSTaskBaseHandler* tasks[3] = {op::SampleMgr::vct_DSTaskTimerHandler[0],
                                       op::SampleMgr::vct_DSTaskTimerHandler[1], op::SampleMgr::vct_DSTaskTriHandler[0]};
    if (tasks[1]->STORERULE == 0) std::swap(tasks[0], tasks[1]);
    for (auto* t : tasks) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (t->state() != op::DSTaskBaseHandler::kRunning) {
            if (std::chrono::steady_clock::now() > until) fail("task " + t->SID + " did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // A periodic task's ticker takes one row as it starts; this program takes
    // the rest. Seen under the live lock, so the two never take at once.
    for (int i = 0; i < 2; ++i) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (liveRows(tasks[i], 0, UINT64_MAX).count == 0) {
            if (std::chrono::steady_clock::now() > until) fail("task " + tasks[i]->SID + " took no first row");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    op::EventTaskHandler* alarmTask = op::EventMgr::vct_Event_Handler[0];
    ZelLooper* looper = ZelLooper::currentLooper();
    say("R " + std::to_string(round));

    // STIMEs of the rows this program takes: each run its own range, far from
    // the wall clock the triggered task uses; the daily task's rows twenty
    // minutes apart, so a run fills several daily files.
    const uint64_t base = 1600000000000ULL + static_cast<uint64_t>(round) * 100000000000ULL;
    const uint64_t step[2] = {100, 1200000};
    const uint64_t wallStart = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    uint64_t taken[2] = {0, 0};
    auto ours = [&](op::DSTaskBaseHandler* t) {
        return t == tasks[2] ? liveRows(t, wallStart, UINT64_MAX) : liveRows(t, base, base + 100000000000ULL);
    };
    sqlite3_int64 lastLid = 0;
    std::string lastAlarm;
    long logged = 0;
    long written = 0;
    bool alarmOn = false;
    for (long it = 1; iterations <= 0 || it <= iterations; ++it) {
        // Rows: a few per task per round.
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < 2; ++i)
                op::internal::SampleTaskAccess::takeRow(*tasks[i], base + step[i] * taken[i]++);
            trig->set((it * 3 + k) % 2 ? "1" : "0");
        }
        for (auto* t : tasks) say(stimeLine('T', t, ours(t)));
        // Ask for a save every few rounds, as the minute timer would.
        if (it % 4 == 0) {
            for (auto* t : tasks) {
                const Stimes before = ours(t);
                if (early) {
                    // As a commit that lands well after its report would.
                    say(stimeLine('S', t, before));
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                }
                if (!t->saveToDB()) fail("save of task " + t->SID);
                if (!early) say(stimeLine('S', t, before));
            }
        }
        // The alarm: raised and cleared in turn, the round committed by the
        // looper's task as in the application.
        alarmOn = !alarmOn;
        alarm->set(alarmOn ? "1" : "0");
        alarmTask->onDataChanged(nullptr, alarm);
        looper->exec_once(0);
        reportAlarmRows(lastLid, lastAlarm);
        // Operation log: written in batches.
        oplog->add("crash", "sw", "switch", "v", "r" + std::to_string(round) + "-" + std::to_string(++logged));
        if (it % 5 == 0) {
            op::internal::OpLogAccess::flush(*oplog);
            op::internal::OpLogAccess::restartWriter(*oplog);
            written = logged;
            say("O " + std::to_string(written));
        }
        // The recipe: both columns one value per save.
        const long value = round * 1000000 + it;
        ra->set(std::to_string(value));
        rb->set(std::to_string(value));
        recipe->setSelectedIndex(0, nullptr);
        if (!recipe->setValue(0, 2, std::to_string(value)) || !recipe->setValue(0, 3, std::to_string(value)))
            fail("recipe value");
        if (!recipe->save()) fail("recipe save: " + recipe->lastError());
        say("Q " + std::to_string(value));
    }
    delete static_cast<AppRuntime*>(rt);
    say("E");
    // An orderly end: the runtime's deletion has left nothing behind that
    // the leak checker would count.
    return 0;
}
