// test-labels: base arm
// The device build's platform, compiled on every build and run here with
// its device paths in a folder of the test's own and the two calls that
// would restart the machine or move its clock replaced: a reboot and a
// clock the system refuses are answered as failures, a clock without a
// hardware clock changes nothing, and a zone is written where the device
// reads it and followed by this process. (Its network half: eth_tools_test
// and eth_namespace_test.)
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "base/internal/LinuxPlatform.h"
#include "support/TestSupport.h"
#include "util/DateUtil.h"
#include "util/internal/ClockSource.h"
#include "util/internal/DevicePath.h"

using zel::base::internal::LinuxPlatform;

namespace {

struct Seen {
    int reboots = 0;
    std::vector<long long> clocks;  // seconds set
    int answer = 0;
    int error = 0;
};
Seen g_seen;

int fakeReboot() {
    ++g_seen.reboots;
    errno = g_seen.error;
    return g_seen.answer;
}

int fakeSetRealtime(const struct timespec& when) {
    g_seen.clocks.push_back(static_cast<long long>(when.tv_sec));
    errno = g_seen.error;
    return g_seen.answer;
}

class LinuxPlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen = Seen();
        oldRoot_ = zel::util::internal::setDeviceRoot(dir_.path());
        ASSERT_EQ(::mkdir(dir_.file("dev").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(dir_.file("etc").c_str(), 0700), 0);
    }
    void TearDown() override { zel::util::internal::setDeviceRoot(oldRoot_); }

    LinuxPlatform::Options options() const {
        LinuxPlatform::Options o;
        o.zoneFile = dir_.file("etc/TZ");
        o.calls = LinuxPlatform::Calls{&fakeReboot, &fakeSetRealtime};
        return o;
    }

    zel_test::TempDir dir_;
    std::string oldRoot_;
};

TEST_F(LinuxPlatformTest, ARebootTheSystemRefusesIsAFailure) {
    struct Case {
        int answer;
        int error;
        int result;
    } const cases[] = {{0, 0, 0}, {-1, EPERM, -1}};
    for (const Case& c : cases) {
        g_seen = Seen();
        g_seen.answer = c.answer;
        g_seen.error = c.error;
        LinuxPlatform platform(options());
        EXPECT_EQ(platform.reboot(), c.result) << c.answer;
        EXPECT_EQ(g_seen.reboots, 1);
    }
}

TEST_F(LinuxPlatformTest, WithoutAHardwareClockTheClockIsNotSet) {
    struct Case {
        const char* what;
        const char* rtc;  // made under dev/ as a plain file; "" none
    } const cases[] = {
        {"no clock device", ""},
        {"a file that is no clock", "rtc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_seen = Seen();
        if (*c.rtc) std::ofstream(dir_.file(std::string("dev/") + c.rtc)) << "not a clock";
        LinuxPlatform platform(options());
        EXPECT_EQ(platform.setDateTime(2024, 7, 5, 8, 9, 10), -1);
        EXPECT_TRUE(g_seen.clocks.empty()) << "the system clock was asked to move";
    }
}

TEST_F(LinuxPlatformTest, AZoneIsWrittenForTheDeviceAndFollowedByThisProcess) {
    zel_test::ScopedTz saved("UTC0");
    LinuxPlatform platform(options());
    struct Case {
        int hoursEast;
        const char* written;
    } const cases[] = {{8, "UTC-8\n"}, {-5, "UTC+5\n"}, {0, "UTC0\n"}, {12, "UTC-12\n"}, {-12, "UTC+12\n"}};
    for (const Case& c : cases) {
        EXPECT_EQ(platform.setTimezone(c.hoursEast), 0) << c.hoursEast;
        EXPECT_EQ(zel_test::readFile(dir_.file("etc/TZ")), c.written);
        EXPECT_EQ(zel::util::DateUtil::getTimezone(), -c.hoursEast);
    }
    // No such zone: the file and the zone stay.
    for (int zone : {13, -13}) {
        EXPECT_EQ(platform.setTimezone(zone), -1) << zone;
        EXPECT_EQ(zel_test::readFile(dir_.file("etc/TZ")), "UTC+12\n");
        EXPECT_EQ(zel::util::DateUtil::getTimezone(), 12);
    }
}

TEST_F(LinuxPlatformTest, AZoneThatCannotBeWrittenChangesNothing) {
    zel_test::ScopedTz tz("CST-8");
    LinuxPlatform::Options o = options();
    o.zoneFile = dir_.file("missing/TZ");
    LinuxPlatform platform(o);
    EXPECT_EQ(platform.setTimezone(-5), -1);
    EXPECT_EQ(zel::util::DateUtil::getTimezone(), -8);
}

TEST_F(LinuxPlatformTest, AProcessStartedWithoutTzTakesTheZoneChosenLast) {
    zel_test::ScopedTz saved("UTC0");  // puts TZ back as it was
    std::ofstream(dir_.file("etc/TZ")) << "UTC-3\n";
    LinuxPlatform platform(options());
    EXPECT_FALSE(platform.adoptZoneFile()) << "a TZ given is kept";
    EXPECT_EQ(zel::util::DateUtil::getTimezone(), 0);
    {
        std::lock_guard<std::mutex> lk(zel::util::internal::ClockSource::tzMutex());
        unsetenv("TZ");
    }
    EXPECT_TRUE(platform.adoptZoneFile());
    EXPECT_STREQ(std::getenv("TZ"), "UTC-3");
    EXPECT_EQ(zel::util::DateUtil::getTimezone(), -3);
}

// A process takes its zone only from a zone file setTimezone would write
// (a regular file or a link to one) that holds what setTimezone writes: a
// link to /dev/zero, or zero bytes, read as a zone would be TZ="", UTC
// whatever zone was chosen; another text, or a long line cut where the
// reader stops, would be a zone no one chose.
TEST_F(LinuxPlatformTest, AZoneIsTakenOnlyFromAFileSetTimezoneWouldWrite) {
    zel_test::ScopedTz saved("UTC0");
    const std::string path = dir_.file("etc/TZ");
    struct Row {
        const char* what;
        void (*make)(const std::string& path);
        int written;  // setTimezone's answer
    } const rows[] = {
        {"a link to /dev/zero", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }, -1},
        {"zero bytes", [](const std::string& p) { zel_test::writeFile(p, std::string(8, '\0')); }, 0},
        {"a line of words", [](const std::string& p) { zel_test::writeFile(p, "hello world\n"); }, 0},
        {"a line longer than a zone, cut where it is read",
         [](const std::string& p) { zel_test::writeFile(p, "UTC-8" + std::string(195, '0') + "\n"); }, 0},
        {"a zone of another form", [](const std::string& p) { zel_test::writeFile(p, "CST-8\n"); }, 0},
        {"a zone and more", [](const std::string& p) { zel_test::writeFile(p, "UTC-8\nUTC+3\n"); }, 0},
        {"a zone no one can choose", [](const std::string& p) { zel_test::writeFile(p, "UTC-13\n"); }, 0},
    };
    LinuxPlatform platform(options());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_NO_FATAL_FAILURE(r.make(path));
        {
            std::lock_guard<std::mutex> lk(zel::util::internal::ClockSource::tzMutex());
            unsetenv("TZ");
        }
        EXPECT_FALSE(platform.adoptZoneFile());
        EXPECT_EQ(std::getenv("TZ"), nullptr);
        EXPECT_EQ(platform.setTimezone(8), r.written);
        ::unlink(path.c_str());
    }
}

}  // namespace
