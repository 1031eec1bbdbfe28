// test-labels: threads
// Saving while rows are being taken and a reader holds the task's locks the
// way table widgets do: no deadlock, and every row reaches the file once.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/IVariable.h"
#include "op/DSTaskBaseHandler.h"
#include "op/internal/SampleTaskAccess.h"
#include "op/internal/SampleTaskBuilder.h"
#include "op/internal/TaskLock.h"
#include "op/kit/OpKit.h"
#include "type/TTable.h"

using namespace zel;
using op::DSTaskBaseHandler;
using op::internal::SampleTaskAccess;

namespace {

class SampleSaveThreads : public zel_test::OpTest {};

TEST_F(SampleSaveThreads, SaveTakeAndReadTogether) {
    IVariable* a = addVar("A", 0, "0");
    addVar("B", 2, "b");
    addSample({{"SID", "5"}, {"STBL", "SAMPLE_5"}, {"MODE", "2"}, {"PERIOD", "100"}, {"VARS", "A,B"},
               {"STORERULE", "0"}, {"STORELIMIT", "0"}});
    std::unique_ptr<DSTaskBaseHandler> task(op::internal::buildSampleTask(sampleRow("5"), &rt_));
    ASSERT_NE(task, nullptr);
    task->createTVtable();

    constexpr int kRows = 3000;
    std::atomic<bool> taking{true};
    std::atomic<int> saves{0};
    std::atomic<int> reads{0};
    const uint64_t stime = nowMs();
    std::thread taker([&] {
        for (int i = 1; i <= kRows; ++i) {
            a->set(std::to_string(i));
            SampleTaskAccess::takeRow(*task, stime + i);
        }
        taking = false;
    });
    // Saver and reader each run at least once, even when the taker is
    // through before they get the processor.
    std::thread saver([&] {
        do {
            EXPECT_TRUE(task->saveToDB());
            ++saves;
        } while (taking);
    });
    std::thread reader([&] {
        do {
            std::lock_guard<zel::op::internal::TaskLock> nav(task->navMutex());
            std::lock_guard<zel::op::internal::TaskLock> live(task->liveMutex());
            data::TTable* t = task->liveTable();
            if (t->size() > 0) {
                EXPECT_FALSE(t->getValue(0, "SID").empty());
            }
            ++reads;
        } while (taking);
    });
    taker.join();
    saver.join();
    reader.join();
    ASSERT_TRUE(task->saveToDB());
    EXPECT_GT(saves.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(zel_test::sqlite3("./data/SAMPLE_5.db", "SELECT COUNT(*), COUNT(DISTINCT D1), MIN(D1), MAX(D1) FROM SAMPLE_5"),
              "3000|3000|1|3000\n");
    // Each row kept the value it was taken with.
    EXPECT_EQ(zel_test::sqlite3("./data/SAMPLE_5.db", "SELECT COUNT(*) FROM SAMPLE_5 WHERE STIME - D1 <> " +
                                                          std::to_string(stime)),
              "0\n");
}

}  // namespace
