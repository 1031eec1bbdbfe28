// test-labels: threads
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/TestSupport.h"
#include "util/Debug.h"

using namespace zel::util;

namespace {

// The tests check which log messages DEBUG prints and in what form, the last error text shared
// between threads, and CPU usage worked out from two readings. A log case sets threshold and flag
// through DEBUG::set, logs one message and compares the captured standard output. These settings
// and the last error belong to the process, so the fixtures reset them around or before each test.
struct LogCase {
    int threshold;
    bool flag;
    int level;
    const char* expected;
};

class DebugTest : public ::testing::Test {
protected:
    void SetUp() override { DEBUG::set(0, false, false); }
    void TearDown() override { DEBUG::set(0, false, false); }
};

// The location is fixed so that expected lines can spell it out. The message goes through "%s", so
// a percent sign in it is not read as a conversion.
std::string logOnce(int level, const char* msg) {
    zel_test::StdoutCapture cap;
    DEBUG::LOG(level, "src/util/Util.cpp", 1259, "%s", msg);
    return cap.take();
}

}  // namespace

// Levels 1 to 3 print once the threshold reaches them, so at threshold 2 a WARN (2) appears but an
// ERR (3) does not. Levels outside that range print even at threshold 0. The flag adds the
// location and tag, except at level 0.
TEST_F(DebugTest, LineShapeByLevelThresholdAndFlag) {
    const LogCase cases[] = {
        {0, false, 1, ""},
        {0, false, 2, ""},
        {0, false, 3, ""},
        {0, false, 0, "m\n"},
        {0, true, 0, "m\n"},  // level 0 never carries a location
        {1, false, 1, "m\n"},
        {1, false, 2, ""},
        {2, false, 1, "m\n"},
        {2, false, 2, "m\n"},
        {2, false, 3, ""},
        {3, false, 3, "m\n"},
        {3, true, 1, "[src/util/Util.cpp:1259] LOG: m\n"},
        {3, true, 2, "[src/util/Util.cpp:1259] WARN: m\n"},
        {3, true, 3, "[src/util/Util.cpp:1259] ERR: m\n"},
        {0, true, 4, "[src/util/Util.cpp:1259]  m\n"},  // empty tag between two blanks
        {0, true, -1, "[src/util/Util.cpp:1259]  m\n"},
        {0, false, 7, "m\n"},
    };
    for (const auto& c : cases) {
        DEBUG::set(c.threshold, c.flag, false);
        EXPECT_EQ(logOnce(c.level, "m"), c.expected)
            << "threshold " << c.threshold << " flag " << c.flag << " level " << c.level;
    }
}

TEST_F(DebugTest, FormatIsFormattedNotVerbatim) {
    DEBUG::set(1, false, false);
    zel_test::StdoutCapture cap;
    DEBUG::LOG(1, "f", 1, "%d%% of %s", 50, "x");
    EXPECT_EQ(cap.take(), "50% of x\n");
}

// 10000 characters would overrun a formatting buffer of a usual fixed size, so a cut would show
// here.
TEST_F(DebugTest, LongMessageIsNotTruncated) {
    DEBUG::set(1, false, false);
    std::string big(10000, 'a');
    EXPECT_EQ(logOnce(1, big.c_str()), big + "\n");
}

// A line break inside a message would make its rest look like a separate log entry, so control
// characters are written as visible escapes. Tabs and UTF-8 bytes pass unchanged, and a backslash
// is not doubled, so the escaping cannot be reversed.
TEST_F(DebugTest, TextsFromOutsideStayOnTheirLine) {
    DEBUG::set(3, true, false);
    const struct {
        const char* msg;
        const char* line;
    } cases[] = {
        {"dll [x\nERR: forged]", "[src/util/Util.cpp:1259] WARN: dll [x\\nERR: forged]\n"},
        {"a\rb\x1b[2Kc\x7f", "[src/util/Util.cpp:1259] WARN: a\\rb\\x1B[2Kc\\x7F\n"},
        {"tab\there \xe4\xb8\xad \\n", "[src/util/Util.cpp:1259] WARN: tab\there \xe4\xb8\xad \\n\n"},
        // A message that ends its own line (as some do) keeps that end.
        {"table is not exist. t\n", "[src/util/Util.cpp:1259] WARN: table is not exist. t\n\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(logOnce(2, c.msg), c.line);
}

// A threshold outside 0 to 3 rejects the whole call: the flag passed with it is false, yet it
// stays true.
TEST_F(DebugTest, SetOutsideRangeChangesNothing) {
    DEBUG::set(2, true, false);
    DEBUG::set(4, false, false);
    DEBUG::set(-1, false, false);
    EXPECT_EQ(DEBUG::level(), 2);
    EXPECT_TRUE(DEBUG::showFileLine());
    EXPECT_EQ(logOnce(2, "w"), "[src/util/Util.cpp:1259] WARN: w\n");
}

// The last error is process-wide and other tests of this binary set it:
// each test starts from none.
class LastError : public ::testing::Test {
protected:
    void SetUp() override { DEBUG::setLastErrorString(std::string()); }
};

// Clearing the source afterwards shows that the stored text does not depend on the caller's
// string.
TEST_F(LastError, EmptyBeforeAnyErrorThenHoldsCopy) {
    EXPECT_EQ(DEBUG::getLastErrorString(), "");
    std::string t = "create path fail.";
    DEBUG::setLastErrorString(t);
    t.clear();
    EXPECT_EQ(DEBUG::getLastErrorString(), "create path fail.");
}

// The two texts differ in letter and length, so a mixture or a cut text equals neither. An empty
// text is allowed because a reader may run before the first write.
TEST_F(LastError, ConcurrentWritersAndReadersSeeWholeTexts) {
    const std::string a(200, 'a'), b(300, 'b');
    std::vector<std::thread> ts;
    for (int i = 0; i < 4; ++i) {
        // The index is captured by value, since the loop changes it while the thread runs; even
        // threads write b, odd ones a.
        ts.emplace_back([&, i] {
            for (int k = 0; k < 2000; ++k) DEBUG::setLastErrorString(i % 2 ? a : b);
        });
        ts.emplace_back([&] {
            for (int k = 0; k < 2000; ++k) {
                std::string s = DEBUG::getLastErrorString();
                // A failed ASSERT leaves only this lambda, so the other threads finish and can
                // still be joined.
                ASSERT_TRUE(s.empty() || s == a || s == b);
            }
        });
    }
    for (auto& t : ts) t.join();
}

// Usage is the busy share of the growth between samples: 60 + 15 busy out of 100 gives 75. Two
// equal samples have no growth and give 0 instead of a division by zero.
TEST(Cpu, UsageFromTwoSamples) {
    DEBUG::CPUData p;
    p.name = "cpu";
    p.user = 10;
    p.idle = 50;
    EXPECT_EQ(DEBUG::calculateCPUUsage(p, p), 0.0);
    DEBUG::CPUData c = p;
    c.user += 60;
    c.system += 15;
    c.idle += 25;
    EXPECT_DOUBLE_EQ(DEBUG::calculateCPUUsage(p, c), 75.0);
}

TEST(Cpu, ReadsThisMachineAndToleratesMissingFile) {
    DEBUG::CPUData d = DEBUG::readCPUStats();
    EXPECT_EQ(d.name, "cpu");
    EXPECT_GT(d.user + d.system + d.idle, 0u);

    DEBUG::CPUData none = DEBUG::readCPUStats("/nonexistent/stat");
    EXPECT_EQ(none.name, "");
    EXPECT_EQ(none.user + none.nice + none.system + none.idle + none.iowait + none.irq + none.softirq, 0u);

    zel_test::TempDir dir;
    // A line with only two counters is not used in part: user stays 0 although a 1 was there.
    zel_test::writeFile(dir.file("stat"), "cpu 1 2\n");
    DEBUG::CPUData shortLine = DEBUG::readCPUStats(dir.file("stat"));
    EXPECT_EQ(shortLine.user + shortLine.nice, 0u);
}

// Starting and stopping either monitor must leave the published values at their initial text and
// 0.
TEST(Monitors, EntryPointsExistAndDoNothing) {
    DEBUG::MEM::startMemoryMonitor(1);
    DEBUG::MEM::printAvailableMemory();
    DEBUG::MEM::stopMemoryMonitor();
    DEBUG::CPU::startCpuMonitor(1);
    DEBUG::CPU::stopMemoryMonitor();
    EXPECT_EQ(DEBUG::MEM::availableMemory, "used in arm after startMemoryMonitor!");
    EXPECT_EQ(DEBUG::CPU::cpuUsage, 0);
}
