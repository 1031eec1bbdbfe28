// test-labels: threads
// Alarm writes on the handlers' thread while refresher passes run on another
// thread: every raise and end reaches the file whole (its log row and its
// counter in the copy of the definitions together), nothing waits for ever,
// and the views are redrawn from the other thread.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <fstream>
#include <vector>
#include <string>
#include <thread>

#include "base/AsynWorker.h"
#include "base/IVariable.h"
#include "core/ZelSignal.h"
#include "op/kit/AlarmKit.h"
#include "util/KVUtil.h"
#include "type/TTableView.h"

using namespace zel;
using op::EventMgr;
using zel_test::sqlite3;

namespace {

const char* const kLog = "./data/eventlog.db";

class Listener : public ZelObject {
public:
    void onChanged(ZelObject*, IVariable*) { ++count; }
    std::atomic<int> count{0};
};

class AlarmThreads : public zel_test::AlarmTest {};

TEST_F(AlarmThreads, RaisesOnThisThreadWhilePassesRunOnAnother) {
    IVariable* v = addVar("V", 0, "0");
    addAlarm("1", "V", "0");
    ASSERT_EQ(mgr_->load(), 1);
    op::EventTaskHandler* h = handler("1");
    ASSERT_NE(h, nullptr);
    auto view = std::make_shared<data::TTableView>("v", "S_EVENTLOG", "LID", "LID", EventMgr::getdb("", false), "",
                                                   true, "");
    Listener listener;
    view->changed.connect(&listener, &Listener::onChanged, CONNECT_DIRECT);
    {
        std::lock_guard<std::mutex> lk(mgr_->viewsMutex());
        mgr_->mapTableView["1_v"] = view;
    }

    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    std::atomic<int> torn{0};
    // The file's tables come with the first alarm transaction: an outside
    // reader looks once the first round has committed.
    std::atomic<bool> firstCommitted{false};
    std::string tornText;
    std::thread refresher([&] {
        int checks = 0;
        while (!stop.load()) {
            op::internal::refresherPass(mgr_);
            ++passes;
            // From outside: one snapshot of both tables.
            if (firstCommitted.load() && checks++ < 15) {
                const std::string both = sqlite3(
                    kLog, "SELECT (SELECT COUNT(*) FROM S_EVENTLOG WHERE EID=1), (SELECT IFNULL(ACCE,0) FROM S_EVENTS WHERE EID=1)");
                const size_t bar = both.find('|');
                if (bar == std::string::npos || both.substr(0, bar) + "\n" != both.substr(bar + 1)) {
                    ++torn;
                    tornText = both;
                }
            }
        }
    });
    const int kRaises = 150;
    for (int i = 0; i < 2 * kRaises; ++i) {
        // Each change is taken when it is made and evaluated in order when
        // this thread runs its queue.
        v->set(i % 2 ? "0" : "1");
        // The round's end: its commit runs, the passes' requests too.
        if (i % 3 == 0) {
            pump();
            firstCommitted = true;
        }
    }
    pump();
    ASSERT_TRUE(zel_test::waitFor([&] { return passes.load() > 20; }));
    stop = true;
    refresher.join();
    pump();
    EXPECT_EQ(torn.load(), 0) << tornText;
    EXPECT_EQ(h->ACCE, kRaises);
    EXPECT_EQ(sqlite3(kLog, "SELECT COUNT(*), COUNT(EXT1) FROM S_EVENTLOG WHERE EXT1<>''"),
              std::to_string(kRaises) + "|" + std::to_string(kRaises) + "\n");
    EXPECT_EQ(sqlite3(kLog, "SELECT ACCE,STAT FROM S_EVENTS WHERE EID=1"), std::to_string(kRaises) + "|0\n");
    EXPECT_EQ(sqlite3(kLog, "PRAGMA integrity_check"), "ok\n");
    EXPECT_GT(listener.count.load(), 0);
    {
        std::lock_guard<std::mutex> lk(mgr_->viewsMutex());
        mgr_->mapTableView.clear();
    }
}

TEST_F(AlarmThreads, ExportReadsOneSnapshotWhileTheCapDeletesRows) {
    util::KVUtil::setVal(op::EventHelper::K_Event_RowLimit, "10000");
    db::IDatabase* db = op::internal::alarmConnection("", true);
    ASSERT_NE(db, nullptr);
    std::vector<db::IDatabase::BoundRow> rows;
    // One below the cap, which deletes the oldest quarter when it is reached.
    for (int i = 0; i < 9999; ++i)
        rows.push_back({std::string("1"), std::to_string(1709600000000LL + i), std::string("row ") + std::to_string(i)});
    ASSERT_TRUE(db->executeRows("INSERT INTO S_EVENTLOG(EID,LTIME,MEMO) VALUES(?,?,?)", rows));
    ASSERT_EQ(sqlite3(kLog, "SELECT COUNT(*) FROM S_EVENTLOG"), "9999\n");

    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread writer([&] {
        // Batches of rows; reaching the cap makes the trigger delete the
        // oldest quarter, every fifth batch or so.
        while (!stop.load() || written.load() < 2000) {
            std::vector<db::IDatabase::BoundRow> batch;
            for (int i = 0; i < 500; ++i)
                batch.push_back({std::string("2"), std::to_string(1709700000000LL + written + i), std::string("late")});
            db->executeRows("INSERT INTO S_EVENTLOG(EID,LTIME,MEMO) VALUES(?,?,?)", batch);
            written += 500;
        }
    });
    ASSERT_TRUE(zel_test::waitFor([&] { return written.load() >= 500; }));
    const int ok = op::EventHelper::exportCSV(std::string());
    stop = true;
    writer.join();
    ASSERT_EQ(ok, 1);
    std::ifstream in("./data/eventlog.csv");
    std::string line;
    std::getline(in, line);
    long long previous = -1, lines = 0;
    bool consecutive = true;
    while (std::getline(in, line)) {
        const long long lid = std::stoll(line.substr(0, line.find(',')));
        if (previous >= 0 && lid != previous + 1) consecutive = false;
        previous = lid;
        ++lines;
    }
    EXPECT_TRUE(consecutive) << "rows skipped or written twice";
    EXPECT_GE(lines, 7500);
    EXPECT_EQ(sqlite3(kLog, "PRAGMA integrity_check"), "ok\n");
}

// The application's acknowledgement from other threads (a plain thread, a
// worker's job) is carried to the handlers' thread and applied there: the
// log's connection is free afterwards, the acknowledgement is in the log and
// the next raise on this thread is logged.
TEST_F(AlarmThreads, AcknowledgementsFromOtherThreads) {
    IVariable* v = addVar("V", 0, "0");
    addAlarm("2", "V", "0", {{"ASKV", "0"}});
    ASSERT_EQ(mgr_->load(), 1);
    op::EventTaskHandler* h = handler("2");
    ASSERT_NE(h, nullptr);
    struct Case {
        const char* what;
        std::function<void(std::function<void()>)> elsewhere;
    } const cases[] = {
        {"a plain thread", [](std::function<void()> f) { std::thread(f).join(); }},
        {"a worker's job",
         [](std::function<void()> f) {
             std::atomic<bool> done{false};
             auto* worker = new AsynWorker(nullptr);
             worker->invoke([&] {
                 f();
                 done = true;
             })->start();
             EXPECT_TRUE(zel_test::waitFor([&] { return done.load(); }));
             delete worker;
         }},
    };
    int raises = 0;
    for (const Case& c : cases) {
        v->set("1");
        pump();
        ++raises;
        ASSERT_TRUE(h->active) << c.what;
        advance(500);
        bool known = false, unknown = true;
        c.elsewhere([&] {
            known = mgr_->confirm("2");
            unknown = mgr_->confirm("8");
        });
        EXPECT_TRUE(known) << c.what;
        EXPECT_FALSE(unknown) << c.what;
        pump();
        EXPECT_FALSE(h->active) << c.what;
        EXPECT_EQ(v->toStr(0), "0") << c.what;
        // Nobody holds the log's connection: another thread could take it.
        db::IDatabase* db = EventMgr::getdb("", false);
        ASSERT_NE(db, nullptr);
        bool free = false;
        std::thread([&] {
            free = db->connectionLock().try_lock();
            if (free) db->connectionLock().unlock();
        }).join();
        ASSERT_TRUE(free) << c.what;
        op::internal::refresherPass(mgr_);
        EXPECT_EQ(sqlite3(kLog, "SELECT STAT FROM S_EVENTS WHERE EID=2"), "0\n") << c.what;
        EXPECT_EQ(sqlite3(kLog, "SELECT EXT1 FROM S_EVENTLOG WHERE EID=2 ORDER BY LID DESC LIMIT 1"), "500\n")
            << c.what;
        // A new raise on this thread is written.
        v->set("1");
        pump();
        ++raises;
        op::internal::refresherPass(mgr_);
        EXPECT_EQ(sqlite3(kLog, "SELECT COUNT(*) FROM S_EVENTLOG WHERE EID=2"), std::to_string(raises) + "\n")
            << c.what;
        EXPECT_EQ(sqlite3(kLog, "SELECT STAT FROM S_EVENTS WHERE EID=2"), "1\n") << c.what;
        v->set("0");
        pump();
    }
    EXPECT_EQ(h->ACCE, raises);
}

}  // namespace
