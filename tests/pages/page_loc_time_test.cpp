// test-labels: threads arm
// The date, time and time-sync page over the library's page manager, whose
// time-sync scheduler and the page's timer run on the real "varop" ticker,
// driven through the pinned clock; the clock and zone requests reach the
// fixture's recording platform hook.
#include "pages/PageLocTime.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <ctime>

#include "PagePicture.h"
#include "PageTestSupport.h"
#include "base/IDevicePlatform.h"
#include "base/IRuntime.h"
#include "base/internal/LinuxPlatform.h"
#include "support/DateTable.h"
#include "support/TickerClock.h"
#include "util/DateUtil.h"
#include "util/IniFileUtil.h"
#include "util/internal/ClockSource.h"
#include "util/internal/TimeSyncHook.h"
#include "widgets/ZELDropdown.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELRoller.h"
#include "widgets/ZELSwitch.h"

using zel::GlobalStatic;

namespace {

// 2024-01-01 00:00:00 UTC.
constexpr int64_t kBasePageLocTime = 1704067200000LL;

// timegm reads the fields as UTC whatever zone a ScopedTz has put in force, so a case's instant
// does not shift with its zone. std::tm counts years from 1900 and months from 0, hence the two
// subtractions. utcMs(2024, 1, 1, 0, 0, 0) gives 1704067200000, the value of kBasePageLocTime. The
// cast comes before the multiplication, so that is done in 64 bits.
int64_t utcMs(int y, int mo, int d, int h, int mi, int s) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return static_cast<int64_t>(timegm(&t)) * 1000;
}

// What the time source answers the scheduler's attempts.
std::atomic<bool> g_sourceSucceeds{true};
// The answer is read at the moment of the call, so a test has to choose it before the tick that
// starts an attempt. The fixture does not reset the value; a test that depends on it stores its
// own.
bool testTimeSource() { return g_sourceSucceeds.load(); }

class LocTime : public zel_test::PageTest {
protected:
    // The globals and the time source are put in place before the base set-up, so whatever that
    // starts already finds zeroed flags and testTimeSource.
    void SetUp() override {
        GlobalStatic::rtc_sync_state = 0;
        GlobalStatic::rtc_sync_flag = 0;
        oldSource_ = zel::util::internal::installTimeSyncFn(&testTimeSource);
        PageTest::SetUp();
    }
    // Reverse order of SetUp: the base goes down while the test source is still installed, and
    // only then does the former source return. The two globals outlive the fixture object, so they
    // are zeroed here for whatever runs next in the process.
    void TearDown() override {
        PageTest::TearDown();
        zel::util::internal::installTimeSyncFn(oldSource_);
        GlobalStatic::rtc_sync_state = 0;
        GlobalStatic::rtc_sync_flag = 0;
    }

    // The folder of the switch's ini file.
    void makeCustomerFolder() { ASSERT_EQ(::mkdir(folder().file("customer").c_str(), 0700), 0); }
    // The text "(none)" remains when the read finds no value, which keeps a missing file or key
    // apart from a stored "0".
    std::string storedSwitch() {
        std::string v = "(none)";
        zel::util::iniFileUtil::readIniValue(PageLocTime::kSwitchKey, v, PageLocTime::kSwitchFile);
        return v;
    }

    // Opens the page and brings it in step with the ticker before a test looks at it. The clock is
    // armed at the first opening of a test and rearmed at later ones, which armed_ remembers; the
    // pump then delivers what the tick queued. The result is null when the page did not open, so
    // callers assert on it first.
    PageLocTime* openPage() {
        auto* page = open<PageLocTime>("$PageLocTime");
        if (page) {
            // After the page's timer: a pass the probe saw has ticked it.
            if (armed_) {
                clock_.rearm();
            } else {
                clock_.arm();
                armed_ = true;
            }
            zel_test::pump();
        }
        return page;
    }
    // One second on: the page's timer fires, its handler is delivered.
    void nextSecond() {
        // The second is added to now_, which TickerClock::pin does not touch. The first call in a
        // test therefore goes to kBasePageLocTime + 1000, whatever the clock was pinned to in
        // between.
        clock_.at(now_ += 1000);
        zel_test::pump();
    }

    // The order year, month, day, hour, minute, second is the one the expected vectors are written
    // in.
    static std::vector<std::string> shown(PageLocTime* p) {
        std::vector<std::string> out;
        for (zel::ZELRoller* r :
             {p->yearRoller, p->monthRoller, p->dayRoller, p->hourRoller, p->minuteRoller, p->secondRoller})
            out.push_back(r->getSelectedText());
        return out;
    }
    // A row's text is read through the selection, so the selection is walked over all the rows and
    // put back to where it was. Callers can use this in the middle of a test without changing what
    // the page shows.
    static std::vector<std::string> rows(zel::ZELRoller* r) {
        const int keep = r->getSelectedIndex();
        std::vector<std::string> out;
        for (int i = 0; i < r->getOptionCnt(); ++i) {
            r->setSelected(i, false);
            out.push_back(r->getSelectedText());
        }
        r->setSelected(keep, false);
        return out;
    }
    // Selects by text, because the index of a year depends on which rows the page was opened with:
    // "2020" is row 0 normally, but row 1 once 2019 has joined in front. The ASSERT leaves only
    // this helper; the calling test goes on with the failure recorded.
    static void selectText(zel::ZELRoller* r, const std::string& text) {
        const std::vector<std::string> all = rows(r);
        const auto it = std::find(all.begin(), all.end(), text);
        ASSERT_NE(it, all.end()) << text;
        r->setSelected(static_cast<int>(it - all.begin()), false);
    }
    // The label's state as shown: "ok", "failed", "" or "both".
    static std::string statusOf(PageLocTime* p) {
        // Both labels are read before choosing, so that two visible at once give "both", a text no
        // case expects, instead of passing for one of them.
        const bool ok = p->syncOkLabel->isVisible();
        const bool failed = p->syncFailedLabel->isVisible();
        return ok && failed ? "both" : ok ? "ok" : failed ? "failed" : "";
    }
    // LVGL puts off layout work until it is needed, so the layout is forced first. Without that, a
    // row that has just been shown or hidden would still have its neighbours at their old
    // coordinates.
    static lv_coord_t top(zel::ZELWidget* w) {
        lv_obj_update_layout(lv_obj_get_screen(w->getObj()));
        return coordsOf(w).y1;
    }

    // Pinned before the page manager builds its time-sync scheduler, so
    // that its intervals count from kBasePageLocTime.
    zel_test::TickerClock clock_{kBasePageLocTime};
    int64_t now_ = kBasePageLocTime;
    bool armed_ = false;
    zel::util::internal::TimeSyncFn oldSource_ = nullptr;
};

// In a POSIX zone string the number is what is added to local time to get UTC, so "CST-8" lies
// eight hours ahead: 20:00:05 UTC on the 15th shows as 04:00:05 on the 16th. The confirm must send
// that local time, not the UTC one.
TEST_F(LocTime, RollersShowTheLocalTimeAndConfirmSetsIt) {
    struct Case {
        const char* tz;
        int64_t utc;
        std::vector<std::string> shown;
        const char* firstYear;
        const char* lastYear;
        const char* sent;
    } cases[] = {
        {"UTC0", utcMs(2024, 3, 15, 13, 45, 30), {"2024", "03", "15", "13", "45", "30"}, "2020", "2050",
         "datetime|2024-03-15 13:45:30"},
        {"CST-8", utcMs(2024, 3, 15, 20, 0, 5), {"2024", "03", "16", "04", "00", "05"}, "2020", "2050",
         "datetime|2024-03-16 04:00:05"},
        // Years outside the rows join them and are kept by a confirm.
        {"UTC0", utcMs(2019, 12, 31, 23, 59, 59), {"2019", "12", "31", "23", "59", "59"}, "2019", "2050",
         "datetime|2019-12-31 23:59:59"},
        {"UTC0", utcMs(2051, 6, 1, 8, 9, 10), {"2051", "06", "01", "08", "09", "10"}, "2020", "2051",
         "datetime|2051-06-01 08:09:10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        zel_test::ScopedTz tz(c.tz);
        // The zone and the clock are both set before the page is opened, since the rollers are
        // compared right after the opening with nothing else having moved them.
        zel_test::TickerClock::pin(c.utc);
        PageLocTime* page = openPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(shown(page), c.shown);
        const std::vector<std::string> years = rows(page->yearRoller);
        EXPECT_EQ(years.front(), c.firstYear);
        EXPECT_EQ(years.back(), c.lastYear);
        EXPECT_EQ(rows(page->monthRoller).size(), 12u);

        // Requests noted so far are dropped, so the comparison after the click sees the confirm's
        // request alone.
        platform().requests.clear();
        click(page->wMButton2);
        EXPECT_EQ(platform().requests, std::vector<std::string>{c.sent});
        EXPECT_EQ(messages(), std::vector<std::string>{"修改成功"});
        // The message box is answered before the page is left, and the case ends at Home, so the
        // next one starts from the same state with a page opened under its own zone and clock.
        ASSERT_TRUE(answerTopDialog(true));
        click(page->wMButton4);
        ASSERT_EQ(currentId(), "Home");
    }
}

TEST_F(LocTime, OneReadingOfTheClockFillsTheRollersAtTheYearsTurn) {
    zel_test::ScopedTz tz("UTC0");
    PageLocTime* page = openPage();
    ASSERT_NE(page, nullptr);
    // The last microsecond of 2024, and every reading moves the clock on by
    // one: a second reading is in 2025. Choosing a zone shows the clock again.
    const int64_t lastMicro = utcMs(2024, 12, 31, 23, 59, 59) * 1000000LL + 999999000LL;
    // The arguments are nanoseconds: a millisecond count times 1000000, plus 999999000 for the
    // last microsecond of the second. One step of 1000 then lands exactly on 2025-01-01 00:00:00,
    // so fields taken from two readings would mix the years.
    zel::util::internal::ClockSource::pin(lastMicro, lastMicro, 1000);
    page->wMDropdown2->setSelected(12, false);
    // The handler is called directly, straight after the selection, so that no pump comes between
    // the stepping pin and the reading it is meant to catch.
    page->wMDropdown2_vch_cb(LV_EVENT_VALUE_CHANGED, zel::LvEvent());
    // The clock goes back to a still value at the start of 2024. The confirm below sends the end
    // of December, which can then have come only from the rollers.
    zel_test::TickerClock::pin(kBasePageLocTime);
    EXPECT_EQ(shown(page), (std::vector<std::string>{"2024", "12", "31", "23", "59", "59"}));
    platform().requests.clear();
    click(page->wMButton2);
    EXPECT_EQ(platform().requests, std::vector<std::string>{"datetime|2024-12-31 23:59:59"})
        << "a confirm sets the time shown, not one a year back";
}

TEST_F(LocTime, OnTheDesktopConfirmAndZoneChangeNothingOnTheHost) {
    if (zel::isDeviceBuild()) GTEST_SKIP() << "the device build carries them out";
    zel_test::ScopedTz tz("CST-8");
    // From here the recording platform is out of use. Its pointer has to be kept and reinstalled,
    // because the other tests and the fixture's own checks rely on it.
    zel::IDevicePlatform* fixtures = zel::installDevicePlatform(nullptr);  // the build's own
    struct timespec before {};
    // Read from the operating system and not through the pinned clock source, as the question is
    // whether the host's clock is left alone.
    clock_gettime(CLOCK_REALTIME, &before);
    PageLocTime* page = openPage();
    std::vector<std::string> shown;
    // A plain if, not an ASSERT: an early return here would leave the test without the fixture's
    // platform reinstalled. The assertion on the page follows once that is done.
    if (page) {
        // 2024-01-01, years from the host's real date.
        click(page->wMButton2);
        shown = messages();
        answerTopDialog(true);
        zel::lvkit::pickDropdownOption(pointer(), page->wMDropdown2->getObj(), 7);
        zel_test::pump();
    }
    zel::installDevicePlatform(fixtures);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(shown, std::vector<std::string>{"修改成功"}) << "nothing failed";
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(page->wMDropdown2->getSelectedText(), "UTC-5");
    struct timespec after {};
    clock_gettime(CLOCK_REALTIME, &after);
    // The two bounds catch different jumps. A clock set back to 2024 fails the second comparison,
    // a clock set forward fails this one, and the minute leaves room for a slow run.
    EXPECT_LT(after.tv_sec - before.tv_sec, 60) << "the host's clock moved";
    EXPECT_GE(after.tv_sec, before.tv_sec);
    // getTimezone has the sign of the POSIX string, opposite to the dropdown's labels: -8 here is
    // the zone the page calls UTC+8.
    EXPECT_EQ(zel::util::DateUtil::getTimezone(), -8) << "the process's zone moved";
    EXPECT_TRUE(platform().requests.empty());
}

// The clock stands at midnight, so the time part is 00:00:00 in all the requests and only the date
// differs. 2023 and 2024 give the two lengths of February: the 29th becomes the 28th in the first
// and stays in the second.
TEST_F(LocTime, ADayPastTheMonthsEndIsClampedToIt) {
    zel_test::TickerClock::pin(utcMs(2023, 1, 10, 0, 0, 0));
    PageLocTime* page = openPage();
    ASSERT_NE(page, nullptr);
    struct Case {
        const char* year;
        const char* month;
        const char* day;
        const char* sent;
    } cases[] = {
        {"2023", "04", "31", "datetime|2023-04-30 00:00:00"},
        {"2023", "02", "29", "datetime|2023-02-28 00:00:00"},
        {"2024", "02", "31", "datetime|2024-02-29 00:00:00"},
        {"2024", "02", "29", "datetime|2024-02-29 00:00:00"},
        {"2023", "12", "31", "datetime|2023-12-31 00:00:00"},
    };
    // One page serves all the cases. Year, month and day are each selected afresh, so a day that
    // was clamped in one case has no effect on the next.
    for (const Case& c : cases) {
        selectText(page->yearRoller, c.year);
        selectText(page->monthRoller, c.month);
        selectText(page->dayRoller, c.day);
        platform().requests.clear();
        click(page->wMButton2);
        EXPECT_EQ(platform().requests, std::vector<std::string>{c.sent});
        ASSERT_TRUE(answerTopDialog(true));
    }
}

// The same answer is given to both requests of a case. For the clock, kSystemClockOnly has a
// message of its own; for the zone it counts as a plain failure, and the dropdown goes back to the
// zone in force.
TEST_F(LocTime, TheClockAndTheZoneShowWhatThePlatformAnswered) {
    struct Case {
        int answer;
        const char* clockMessage;
        const char* zoneShown;  // after choosing UTC-5 with the zone UTC+8 in force
        std::vector<std::string> zoneMessages;
    } const cases[] = {
        {0, "修改成功", "UTC-5", {}},
        {-1, "修改失败", "UTC+8", {"修改失败"}},
        // The hardware clock refused the time after the system clock took
        // it: the time holds until the next start only.
        {zel::IDevicePlatform::kSystemClockOnly, "系统时钟已修改，硬件时钟未修改", "UTC+8", {"修改失败"}},
    };
    zel_test::ScopedTz tz("CST-8");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        platform().answer = c.answer;
        platform().requests.clear();
        PageLocTime* page = openPage();
        ASSERT_NE(page, nullptr);
        click(page->wMButton2);
        // The request goes out in local time, midnight UTC being 08:00:00 at UTC+8, and it is the
        // same whatever the platform answers.
        EXPECT_EQ(platform().requests, std::vector<std::string>{"datetime|2024-01-01 08:00:00"});
        EXPECT_EQ(messages(), std::vector<std::string>{c.clockMessage});
        if (c.answer == zel::IDevicePlatform::kSystemClockOnly) {
            zel_test::pagePicture("loc_time_system_clock_only_zh_CN");
            ASSERT_TRUE(answerTopDialog(true));
            // In the panel's language.
            zel_test::kitRuntime()->setLanguage("en_US");
            zel_test::pump();
            // The confirm is pressed again because the message is composed when the box is made;
            // the box from the first press was answered before the language changed.
            click(page->wMButton2);
            EXPECT_EQ(messages(),
                      std::vector<std::string>{"The system clock was set; the hardware clock was not"});
            zel_test::pagePicture("loc_time_system_clock_only_en_US");
            zel_test::kitRuntime()->setLanguage("zh_CN");
            zel_test::pump();
        }
        // Closes the one box still open: the first confirm's in most cases, the English one after
        // the language round.
        ASSERT_TRUE(answerTopDialog(true));

        platform().requests.clear();
        zel::lvkit::pickDropdownOption(pointer(), page->wMDropdown2->getObj(), 7);
        zel_test::pump();
        EXPECT_EQ(platform().requests, std::vector<std::string>{"timezone|-5"});
        EXPECT_EQ(page->wMDropdown2->getSelectedText(), c.zoneShown);
        EXPECT_EQ(messages(), c.zoneMessages);
        // One box is answered for each expected message, so this does nothing when the zone was
        // accepted. A box left open would be in the way of the button that leaves the page.
        for (size_t i = 0; i < c.zoneMessages.size(); ++i) ASSERT_TRUE(answerTopDialog(true));
        click(page->wMButton4);
        ASSERT_EQ(currentId(), "Home");
    }
}

// The device build's own platform, with the calls a test may not make
// standing in for the system: setting the system clock moves the pinned
// clock, the hardware clock keeps the UTC fields it was given.
struct DeviceClock {
    // The platform takes plain function pointers, which carry no object, so the record lives in a
    // function-local static. It persists between dates, and the test clears it for each one.
    static std::vector<std::string>& hardware() {
        static std::vector<std::string> set;
        return set;
    }
    static int reboot() { return -1; }
    static int setRealtime(const struct timespec& when) {
        using zel::util::internal::ClockSource;
        // Seconds and nanoseconds are joined into one nanosecond count. The monotonic reading is
        // passed back as it is, so only the wall clock jumps and intervals measured on the other
        // are not disturbed.
        ClockSource::pin(static_cast<int64_t>(when.tv_sec) * 1000000000LL + when.tv_nsec, ClockSource::monoNowNs());
        return 0;
    }
    static int rtc(int, unsigned long request, struct rtc_time* t) {
        // Only a set request is recorded. Others report success and leave the caller's fields as
        // they were.
        if (request == RTC_SET_TIME) {
            char text[80];
            // rtc_time has the offsets of std::tm, years from 1900 and months from 0. The buffer
            // fits even the widest values: six ints of up to 11 characters, five separators and
            // the terminator make 72 of the 80 bytes.
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t->tm_year + 1900, t->tm_mon + 1,
                          t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec);
            hardware().push_back(text);
        }
        return 0;
    }
};

// For each date the path runs from the rollers through the confirm to the device platform, which
// sets the pinned clock and the recorded hardware clock; the page is then opened again to show the
// date from that clock.
TEST_F(LocTime, EveryDateOfTheTableIsSetThroughThePageAndReadBack) {
    using zel::base::internal::LinuxPlatform;
    using zel::util::internal::ClockSource;
    zel_test::ScopedTz tz(zel_test::kTableZone);
    ASSERT_EQ(::mkdir(folder().file("dev").c_str(), 0700), 0);
    zel_test::writeFile(folder().file("dev/rtc"), "");
    LinuxPlatform::Options options;
    options.zoneFile = folder().file("TZ");
    options.calls = LinuxPlatform::Calls{&DeviceClock::reboot, &DeviceClock::setRealtime, &DeviceClock::rtc};
    LinuxPlatform device(options);
    zel::installDevicePlatform(&device);
    // Declared after device and so destroyed before it: the fixture's platform is installed again
    // while device still exists, also when an ASSERT leaves the test early.
    struct Restore {
        zel::IDevicePlatform* was;
        ~Restore() { zel::installDevicePlatform(was); }
    } restore{&platform()};

    // Gives the texts as the rollers show them, the year unpadded and the other five with two
    // digits, so they serve both for selecting rows and for comparing with shown().
    auto fieldsOf = [](const zel_test::TableDate& d) {
        char t[6][8];
        const int v[] = {d.year, d.month, d.day, d.hour, d.minute, d.second};
        std::vector<std::string> out;
        for (int i = 0; i < 6; ++i) {
            std::snprintf(t[i], sizeof t[i], i == 0 ? "%d" : "%02d", v[i]);
            out.push_back(t[i]);
        }
        return out;
    };
    for (const zel_test::TableDate& d : zel_test::kTableDates) {
        SCOPED_TRACE(d.text());
        // The hardware record is compared as a whole below, so it has to hold this date's entry
        // alone.
        DeviceClock::hardware().clear();
        // A year outside the page's rows is offered only while the clock
        // shows it: the page is opened then and confirmed as it shows it.
        const bool inRows = d.year >= 2020 && d.year <= 2050;
        // For a year within the rows the clock shows 2024-01-01, so the date must be dialled in.
        // For one outside, the clock already shows the date, and the confirm has to send it back
        // unchanged.
        if (inRows)
            zel_test::TickerClock::pin(kBasePageLocTime);
        else
            ClockSource::pin(d.utcMs() * 1000000LL, ClockSource::monoNowNs());
        PageLocTime* page = openPage();
        ASSERT_NE(page, nullptr);
        const std::vector<std::string> fields = fieldsOf(d);
        if (inRows) {
            EXPECT_EQ(rows(page->yearRoller).back(), "2050") << "the table ends on the page's last day";
            zel::ZELRoller* rollers[] = {page->yearRoller,   page->monthRoller,  page->dayRoller,
                                         page->hourRoller,   page->minuteRoller, page->secondRoller};
            // The array above follows the order of fieldsOf, so index i names the same field on
            // both sides.
            for (int i = 0; i < 6; ++i) selectText(rollers[i], fields[i]);
        }
        EXPECT_EQ(shown(page), fields);
        click(page->wMButton2);
        EXPECT_EQ(messages(), std::vector<std::string>{"修改成功"});
        ASSERT_TRUE(answerTopDialog(true));
        click(page->wMButton4);
        ASSERT_EQ(currentId(), "Home");
        // Read back: the system clock, the hardware clock in UTC, and the page
        // opened again.
        EXPECT_EQ(ClockSource::wallNowNs(), d.utcMs() * 1000000LL);
        const time_t utc = static_cast<time_t>(d.utcSeconds);
        struct tm u {};
        // gmtime_r ignores the zone, which gives the fields the hardware clock should hold while
        // the page itself works in the table's zone.
        ASSERT_NE(gmtime_r(&utc, &u), nullptr);
        char hw[32];
        std::strftime(hw, sizeof hw, "%Y-%m-%d %H:%M:%S", &u);
        EXPECT_EQ(DeviceClock::hardware(), std::vector<std::string>{hw});
        // The clock now stands at the date just set, so a year outside the rows is offered at this
        // second opening too.
        page = openPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(shown(page), fields);
        click(page->wMButton4);
        ASSERT_EQ(currentId(), "Home");
    }
}

// The sign turns round between the zone string and the label: "EST5" is five hours behind UTC and
// shows as UTC-5, "XXX-12" shows as UTC+12. Thirteen hours either way has no row, and the page
// falls back to UTC+8.
TEST_F(LocTime, TheZoneRowFollowsTheHostsZone) {
    struct Case {
        const char* tz;
        const char* shown;
    } cases[] = {
        {"CST-8", "UTC+8"}, {"UTC0", "UTC"}, {"EST5", "UTC-5"}, {"XXX-12", "UTC+12"},
        {"XXX12", "UTC-12"},
        // Outside the rows.
        {"XXX13", "UTC+8"}, {"XXX-13", "UTC+8"},
    };
    for (const Case& c : cases) {
        zel_test::ScopedTz tz(c.tz);
        PageLocTime* page = openPage();
        ASSERT_NE(page, nullptr);
        // Twelve rows behind UTC, twelve ahead and UTC itself.
        EXPECT_EQ(page->wMDropdown2->getOptionCnt(), 25);
        EXPECT_EQ(page->wMDropdown2->getSelectedText(), c.shown) << c.tz;
        click(page->wMButton4);
        ASSERT_EQ(currentId(), "Home");
    }
}

TEST_F(LocTime, ChoosingAZoneSetsItAndRereadsTheClock) {
    zel_test::TickerClock::pin(utcMs(2024, 3, 15, 13, 45, 30));
    PageLocTime* page = openPage();
    ASSERT_NE(page, nullptr);
    // Rollers moved without confirming: the zone change shows the clock again.
    page->yearRoller->setSelected(0, false);
    page->dayRoller->setSelected(0, false);
    page->hourRoller->setSelected(0, false);
    platform().requests.clear();
    // The rows go by whole hours from UTC-12, so row 7 is 7 - 12 = -5.
    zel::lvkit::pickDropdownOption(pointer(), page->wMDropdown2->getObj(), 7);
    zel_test::pump();
    EXPECT_EQ(page->wMDropdown2->getSelectedText(), "UTC-5");
    EXPECT_EQ(platform().requests, std::vector<std::string>{"timezone|-5"});
    // The recording platform only notes the zone and does not change it, so the clock read again
    // still gives 13:45:30 and not a time shifted by the chosen hours.
    EXPECT_EQ(shown(page), (std::vector<std::string>{"2024", "03", "15", "13", "45", "30"}));
}

TEST_F(LocTime, TheSwitchIsStoredKeptAndClosesTheColumnUp) {
    makeCustomerFolder();
    PageLocTime* page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->wMSwitch1->isOn());
    EXPECT_TRUE(page->dateTimeRow->isVisible());
    EXPECT_TRUE(page->wMButton2->isVisible());
    EXPECT_FALSE(page->wMButton3->isVisible());
    // The date row's top is kept as the yardstick: with that row hidden the zone row must take
    // exactly this place. The assertion below makes sure that it was lower before, without which
    // the later equality would show nothing.
    const lv_coord_t dateTop = top(page->dateTimeRow);
    ASSERT_GT(top(page->zoneRow), dateTop);

    click(page->wMSwitch1);
    EXPECT_TRUE(page->wMSwitch1->isOn());
    EXPECT_EQ(storedSwitch(), "1");
    EXPECT_EQ(GlobalStatic::rtc_sync_state.load(), 1);
    EXPECT_FALSE(page->dateTimeRow->isVisible());
    EXPECT_FALSE(page->wMButton2->isVisible());
    EXPECT_TRUE(page->wMButton3->isVisible());
    EXPECT_EQ(top(page->zoneRow), dateTop);
    EXPECT_GT(top(page->buttonRow), top(page->zoneRow));

    // Reopened: the state stays and is shown.
    click(page->wMButton4);
    ASSERT_EQ(currentId(), "Home");
    // The new page has to take the switch from what was kept, and lay its rows out closed up from
    // the start, without a click having hidden the date row.
    page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(GlobalStatic::rtc_sync_state.load(), 1);
    EXPECT_TRUE(page->wMSwitch1->isOn());
    EXPECT_FALSE(page->dateTimeRow->isVisible());
    EXPECT_TRUE(page->wMButton3->isVisible());
    EXPECT_EQ(top(page->zoneRow), dateTop);

    click(page->wMSwitch1);
    EXPECT_FALSE(page->wMSwitch1->isOn());
    // Switching off writes "0" and does not remove the key, so storedSwitch can tell it from a
    // switch that was not stored.
    EXPECT_EQ(storedSwitch(), "0");
    EXPECT_EQ(GlobalStatic::rtc_sync_state.load(), 0);
    EXPECT_TRUE(page->dateTimeRow->isVisible());
    EXPECT_TRUE(page->wMButton2->isVisible());
    EXPECT_FALSE(page->wMButton3->isVisible());
    EXPECT_EQ(top(page->dateTimeRow), dateTop);
}

// The customer folder is deliberately not made. Storing then has nowhere to go, yet the state in
// memory must change, and the page must not create the folder by itself.
TEST_F(LocTime, WithoutTheIniFolderTheSwitchStillActs) {
    PageLocTime* page = openPage();
    ASSERT_NE(page, nullptr);
    click(page->wMSwitch1);
    EXPECT_EQ(GlobalStatic::rtc_sync_state.load(), 1);
    EXPECT_EQ(storedSwitch(), "(none)");
    struct stat st {};
    EXPECT_NE(::stat(folder().file("customer").c_str(), &st), 0) << "no folder is made";
}

// ---- synchronisation results, each case with a scheduler of its own ---------

struct SyncCase {
    const char* name;
    bool syncNow;       // press "synchronise now"
    bool sourceOk;      // what the time source answers
    uint8_t earlierFlag;  // the flag before the switch turns on
    const char* shown;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name; without
// it the parameter would appear as raw bytes.
void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.name; }

class LocTimeSync : public LocTime, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(LocTimeSync, TheResultShowsAtTheNextTickAndGoesWithTheSwitch) {
    const SyncCase& c = GetParam();
    makeCustomerFolder();
    g_sourceSucceeds = c.sourceOk;
    // Written after SetUp has zeroed it and before the page opens. In the cases below 0 stands for
    // no result, 1 for an attempt asked for, 2 for success and 255 for failure.
    GlobalStatic::rtc_sync_flag = c.earlierFlag;
    PageLocTime* page = openPage();
    ASSERT_NE(page, nullptr);
    // A tick with the switch off must leave the label empty even where the flag already holds 2 or
    // 255.
    nextSecond();
    EXPECT_EQ(statusOf(page), "") << "nothing while switched off";

    click(page->wMSwitch1);
    ASSERT_EQ(GlobalStatic::rtc_sync_state.load(), 1);
    if (c.syncNow) {
        click(page->wMButton3);
        EXPECT_EQ(GlobalStatic::rtc_sync_flag.load(), 1);
        EXPECT_EQ(statusOf(page), "");
        // The scheduler starts the attempt at this tick.
        nextSecond();
        // The result may arrive off this thread, so the flag is polled until it leaves 1. Going on
        // at once could tick the page while the attempt is still running.
        ASSERT_TRUE(zel_test::waitFor([] { return GlobalStatic::rtc_sync_flag.load() != 1; }));
    }
    // The labels change when the page's timer fires, so one more second is needed after the flag
    // has its result.
    nextSecond();
    EXPECT_EQ(statusOf(page), c.shown);

    click(page->wMSwitch1);
    EXPECT_EQ(statusOf(page), "");
    // The flag may still hold the earlier result here. A further tick shows that the page does not
    // bring the label back from it.
    nextSecond();
    EXPECT_EQ(statusOf(page), "");
}

// In the two Earlier cases the source would answer the opposite of the expected label, so a result
// from a fresh attempt could not pass for the one kept in the flag. The names become part of the
// test names, which GoogleTest wants unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Results, LocTimeSync,
    ::testing::Values(SyncCase{"NowSucceeds", true, true, 0, "ok"}, SyncCase{"NowFails", true, false, 0, "failed"},
                      SyncCase{"EarlierSuccess", false, false, 2, "ok"},
                      SyncCase{"EarlierFailure", false, true, 255, "failed"},
                      SyncCase{"NothingYet", false, true, 0, ""}),
    [](const ::testing::TestParamInfo<SyncCase>& info) { return std::string(info.param.name); });

}  // namespace
