// test-labels: threads
// Values that trigger something are taken when they change: pulses set and
// cleared on another thread before the handlers' thread runs still give an
// alarm its raises and ends, and a triggered sampling task its rows, each at
// the time of its own change and in order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "base/IVariable.h"
#include "core/ZelLooper.h"
#include "op/DSTaskBaseHandler.h"
#include "op/internal/SampleTaskBuilder.h"
#include "op/kit/AlarmKit.h"
#include "type/TTable.h"

using namespace zel;
using zel_test::sqlite3;

namespace {

class CapturedEdges : public zel_test::AlarmTest {
protected:
    // Three pulses of `var` on another thread: 1 for 100 ms, then 0 for
    // 900 ms, the clock moved between the writes.
    void pulses(IVariable* var) {
        std::thread writer([&] {
            for (int i = 0; i < 3; ++i) {
                var->set("1");
                advance(100);
                var->set("0");
                advance(900);
            }
        });
        writer.join();
    }
    zel_test::RecordingWaiter waiter_;
};

TEST_F(CapturedEdges, PulsesShorterThanTheHandlersTurn) {
    // Rows as "time offset|value" from the first pulse, oldest first: rises
    // at 0, 1000, 2000, falls 100 ms later.
    struct Case {
        const char* what;
        int trimode;  // -1: the alarm
        const char* rows;
    } const cases[] = {
        {"alarm: a raise and an end per pulse", -1, "0|100\n1000|100\n2000|100\n"},
        {"rising edges", 0, "0|1\n1000|1\n2000|1\n"},
        {"falling edges", 1, "100|0\n1100|0\n2100|0\n"},
        {"both edges", 2, "0|1\n100|0\n1000|1\n1100|0\n2000|1\n2100|0\n"},
    };
    for (const Case& c : cases) {
        const std::string name = "V" + std::to_string(c.trimode + 1);
        IVariable* v = addVar(name, 0, "0");
        const int64_t first = static_cast<int64_t>(nowMs());
        std::string rows;
        if (c.trimode < 0) {
            addAlarm("1", name, "0");
            ASSERT_EQ(mgr_->load(), 1);
            pulses(v);
            pump();
            op::EventTaskHandler* h = handler("1");
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(h->ACCE, 3) << c.what;
            EXPECT_EQ(h->ACCT, 300u) << c.what;
            EXPECT_FALSE(h->active) << c.what;
            op::internal::refresherPass(mgr_);
            rows = sqlite3("./data/eventlog.db",
                           "SELECT LTIME - " + std::to_string(first) + ", EXT1 FROM S_EVENTLOG ORDER BY LID");
            EXPECT_EQ(sqlite3("./data/eventlog.db", "SELECT ACCE, ACCT, STAT FROM S_EVENTS WHERE EID=1"),
                      "3|300|0\n")
                << c.what;
        } else {
            addSample({{"SID", "5"}, {"STBL", "SAMPLE_5"}, {"VARS", name}, {"STORERULE", "0"}, {"MODE", "3"},
                       {"TRIVAR", name}, {"TRIMODE", std::to_string(c.trimode)}});
            std::unique_ptr<op::DSTaskBaseHandler> task(op::internal::buildSampleTask(sampleRow("5"), &rt_));
            ASSERT_NE(task, nullptr);
            task->start(0);
            ASSERT_TRUE(zel_test::runUntil([&] { return task->state() == op::DSTaskBaseHandler::kRunning; }));
            pulses(v);
            pump();
            data::TTable* live = task->liveTable();
            for (int r = live->size() - 1; r >= 0; --r)
                rows += std::to_string(std::stoll(live->getValue(r, "STIME")) - first) + "|" +
                        live->getValue(r, "TVAL") + "\n";
            task.reset();
            clearSamples();
        }
        EXPECT_EQ(rows, c.rows) << c.what;
    }
}

}  // namespace
