// test-labels: arm
// The date table through a sample row and an event row, each kept in the
// daily file of its local day: the stored instant and the time text its
// view shows, before 1970 and past 2038 (checked from outside with the
// sqlite3 tool).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/IVariable.h"
#include "op/DSTaskBaseHandler.h"
#include "op/internal/SampleTaskAccess.h"
#include "op/internal/SampleTaskBuilder.h"
#include "op/kit/AlarmKit.h"
#include "support/DateTable.h"

using namespace zel;
using zel_test::kTableDates;
using zel_test::sqlite3;
using zel_test::TableDate;

namespace {

// Both tests walk one table of dates: the clock is set to a date's local time, a row is written
// through the task or the alarm handler, and the sqlite3 tool reads it from the file named after
// that day. The table must hold UTC milliseconds, the view the local text.
class DateRows : public zel_test::AlarmTest {
protected:
    // As a member it is built before SetUp runs, so the zone is in place for the whole test.
    zel_test::ScopedTz tableZone_{zel_test::kTableZone};
};

TEST_F(DateRows, ASampleRowKeepsItsInstantAndShowsItsLocalTime) {
    addVar("A", 0, "7");
    addSample({{"SID", "5"}, {"SNAME", "five"}, {"STBL", "SAMPLE_5"}, {"MODE", "2"}, {"PERIOD", "1000"},
               {"VARS", "A"}, {"STORERULE", "3"}, {"STORELIMIT", "0"}});
    for (const TableDate& d : kTableDates) {
        SCOPED_TRACE(d.text());
        setLocal(d.year, d.month, d.day, d.hour, d.minute, d.second);
        // Checks the clock against the table first, so that a wrong row below points at the
        // storing and not at setLocal.
        ASSERT_EQ(static_cast<int64_t>(nowMs()), d.utcMs());
        std::unique_ptr<op::DSTaskBaseHandler> task(op::internal::buildSampleTask(sampleRow("5"), &rt_));
        ASSERT_NE(task, nullptr);
        task->createTVtable();
        // The row is taken by hand at the current instant; the task is not started, so its period
        // plays no part.
        op::internal::SampleTaskAccess::takeRow(*task, nowMs(), "", "");
        ASSERT_TRUE(task->saveToDB());
        const std::string file = "./data/" + std::to_string(d.compact()) + "_SAMPLE_5.db";
        EXPECT_EQ(sqlite3(file, "SELECT STIME, D1 FROM SAMPLE_5 ORDER BY SID DESC LIMIT 1"),
                  std::to_string(d.utcMs()) + "|7\n");
        EXPECT_EQ(sqlite3(file, "SELECT STIME FROM SAMPLE_5_V ORDER BY SID DESC LIMIT 1"), d.text() + "\n");
    }
}

TEST_F(DateRows, AnEventRowKeepsItsInstantAndShowsItsLocalTime) {
    byDay(true);
    IVariable* v = addVar("V", 0, "0");
    addAlarm("4", "V", "10");
    ASSERT_EQ(mgr_->load(), 1);
    op::EventTaskHandler* h = handler("4");
    ASSERT_NE(h, nullptr);
    for (const TableDate& d : kTableDates) {
        SCOPED_TRACE(d.text());
        setLocal(d.year, d.month, d.day, d.hour, d.minute, d.second);
        v->set("11");
        h->onDataChanged(nullptr, v);
        // Ends the alarm so that the next date can raise it anew, as one handler serves the whole
        // table.
        v->set("0");
        h->onDataChanged(nullptr, v);
        op::internal::refresherPass(mgr_);
        const std::string file = "./data/" + std::to_string(d.compact()) + "_EVENTLOG.db";
        EXPECT_EQ(sqlite3(file, "SELECT LTIME FROM S_EVENTLOG WHERE EID=4 ORDER BY LID DESC LIMIT 1"),
                  std::to_string(d.utcMs()) + "\n");
        EXPECT_EQ(sqlite3(file, "SELECT LTIME FROM S_WARNING_V_TMP WHERE EID=4"), d.text() + "\n");
    }
}

}  // namespace
