// test-labels: arm
// The date table through the date utilities and the schedule check: the
// clock read as local fields and texts, local texts read back as instants,
// and the database's text of an instant, before 1970 and past 2038.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "support/DateTable.h"
#include "support/TestSupport.h"
#include "util/CrontabUtil.h"
#include "util/DateUtil.h"
#include "util/internal/ClockSource.h"

using zel::util::CrontabUtil;
using zel::util::DateUtil;
using zel::util::internal::ClockSource;
using zel_test::kNegativeDate;
using zel_test::kTableDates;
using zel_test::TableDate;

namespace {

// The table and the negative instant.
std::vector<TableDate> allDates() {
    std::vector<TableDate> all(std::begin(kTableDates), std::end(kTableDates));
    all.push_back(kNegativeDate);
    return all;
}

class DateTable : public ::testing::Test {
protected:
    // The default database (DateUtil::toString) lives in ./data, one
    // folder for the suite: its connection stays cached for the process.
    static void SetUpTestSuite() {
        cwd_ = new zel_test::TempCwd();
        ::mkdir("data", 0755);
    }
    static void TearDownTestSuite() {
        delete cwd_;
        cwd_ = nullptr;
    }
    void TearDown() override { ClockSource::unpin(); }

    static zel_test::TempCwd* cwd_;
    zel_test::ScopedTz tz_{zel_test::kTableZone};
};
zel_test::TempCwd* DateTable::cwd_ = nullptr;

TEST_F(DateTable, TheClockReadsAsTheLocalTimeOfEveryDate) {
    for (const TableDate& d : allDates()) {
        SCOPED_TRACE(d.text());
        // A quarter of a second past the date's second.
        ClockSource::pin((d.utcMs() + 250) * 1000000LL, 0);
        EXPECT_EQ(DateUtil::getTimeStamp(), d.utcSeconds);
        EXPECT_EQ(static_cast<int64_t>(DateUtil::getMsTimeStamp2()), d.utcMs() + 250);
        EXPECT_EQ(DateUtil::getTimeString("%Y-%m-%d %H:%M:%S"), d.text());
        EXPECT_EQ(DateUtil::today(), d.compact());
        const std::vector<int> fields = {DateUtil::getDate("Y"),  DateUtil::getDate("M"),  DateUtil::getDate("D"),
                                         DateUtil::getDate("hh"), DateUtil::getDate("mm"), DateUtil::getDate("ss")};
        EXPECT_EQ(fields, (std::vector<int>{d.year, d.month, d.day, d.hour, d.minute, d.second}));
        char schedule[64];
        std::snprintf(schedule, sizeof schedule, "%d %d %d %d %d *", d.second, d.minute, d.hour, d.day, d.month);
        EXPECT_EQ(CrontabUtil::cronExpressParse(schedule), 0) << schedule;
    }
}

TEST_F(DateTable, LocalTextsReadBackAsTheirInstants) {
    for (const TableDate& d : allDates()) {
        SCOPED_TRACE(d.text());
        EXPECT_EQ(DateUtil::getMsTimeStamp2(d.text(), true), d.utcMs());
        EXPECT_EQ(DateUtil::getMsTimeStamp2(d.text(), false), d.utcMs() + 999);
        EXPECT_EQ(DateUtil::getMsTimeStamp2(d.compact(), d.hour, d.minute, d.second, 0), d.utcMs());
        EXPECT_EQ(DateUtil::parse(d.text(), "%Y-%m-%d %H:%M:%S").time_since_epoch(),
                  std::chrono::seconds(d.utcSeconds));
        EXPECT_EQ(DateUtil::diffInSeconds(d.text(), "1969-12-31 19:00:00"), d.utcSeconds);
        // The database's text of the instant.
        if (d.utcSeconds >= 0) {
            EXPECT_EQ(DateUtil::toString(static_cast<unsigned long long>(d.utcMs() + 999), ""), d.text());
        }
    }
}

}  // namespace
