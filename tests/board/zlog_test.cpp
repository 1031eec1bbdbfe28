// test-labels: threads arm
// The logger stand-in the board library writes to through zlog's calls.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"
#include "zlog.h"

namespace {

// Each test logs to a file in its own temporary folder. TearDown shuts the logger down while dir_
// still exists, and leaves no categories behind for a test that expects none before init.
class Zlog : public ::testing::Test {
protected:
    void TearDown() override { zlog_fini(); }
    std::string conf(const std::string& rules) {
        const std::string p = dir_.file("zlog.conf");
        zel_test::writeFile(p, "[global]\nstrict init = true\n\n[rules]\n" + rules);
        return p;
    }
    std::string logFile() const { return dir_.file("out.log"); }
    zel_test::TempDir dir_;
};

TEST_F(Zlog, UnreadableConfigurationFails) {
    EXPECT_EQ(zlog_init(dir_.file("missing.conf").c_str()), -1);
    // A failed init must leave no category to look up.
    EXPECT_EQ(zlog_get_category("my_cat"), nullptr);
}

TEST_F(Zlog, OnlyCategoriesWithARuleGetAHandleAndLevelsFilter) {
    EXPECT_EQ(zlog_get_category("my_cat"), nullptr) << "before any init";
    // Two rules with different levels and outputs; "nobody" has none, so its lookup below must
    // give null.
    ASSERT_EQ(zlog_init(conf("my_cat.WARN \"" + logFile() + "\"\nother.DEBUG >stdout\n").c_str()), 0);
    zlog_category_t* cat = zlog_get_category("my_cat");
    ASSERT_NE(cat, nullptr);
    EXPECT_NE(zlog_get_category("other"), nullptr);
    EXPECT_EQ(zlog_get_category("nobody"), nullptr);

    // The last number before the format is the level: 40 falls below the WARN rule, while 80 and
    // 100 pass and print as WARN and ERROR.
    zlog(cat, "a.c", 3, "f", 1, 10, 40, "info is below WARN");
    zlog(cat, "a.c", 3, "f", 1, 11, 80, "warned %d", 1);
    // The text arrives as an argument, so its percent signs must survive; formatting the finished
    // message a second time would change them.
    zlog(cat, "a.c", 3, "f", 1, 12, 100, "%s", "100%% and %d%% stay as written");
    zlog(nullptr, "a.c", 3, "f", 1, 13, 120, "no category");
    // Read while the logger is still open, so a line has to be in the file once zlog returns.
    const std::string text = zel_test::readFile(logFile());
    EXPECT_EQ(text.find("info is below"), std::string::npos);
    EXPECT_NE(text.find("WARN   a.c:11 warned 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ERROR  a.c:12 100%% and %d%% stay as written\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("no category"), std::string::npos);

    zel_test::StdoutCapture out;
    // Level 20 passes here because this category's rule starts at DEBUG.
    zlog(zlog_get_category("other"), "", 0, "", 0, 0, 20, "to stdout");
    EXPECT_NE(out.take().find("to stdout\n"), std::string::npos);
}

TEST_F(Zlog, LinesFromFourThreadsNeverInterleave) {
    ASSERT_EQ(zlog_init(conf("my_cat.DEBUG \"" + logFile() + "\"\n").c_str()), 0);
    zlog_category_t* cat = zlog_get_category("my_cat");
    ASSERT_NE(cat, nullptr);
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([cat, t] {
            // Each thread repeats its own letter, so a piece of another thread's line shows up in
            // the comparison below.
            const std::string body(100, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; i++) zlog(cat, "t.c", 3, "", 0, i, 40, "<%d:%s>", t, body.c_str());
        });
    for (auto& th : threads) th.join();
    std::istringstream in(zel_test::readFile(logFile()));
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        count++;
        const size_t open = line.find('<');
        ASSERT_NE(open, std::string::npos) << line;
        // Reads a single digit, so kThreads can't go above 10.
        const int t = line[open + 1] - '0';
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        // Compares through to the end of the line: thread 2 must give "<2:", a hundred letters c
        // and ">", with nothing after.
        EXPECT_EQ(line.substr(open), "<" + std::to_string(t) + ":" + std::string(100, static_cast<char>('a' + t)) + ">");
    }
    // Catches lost lines, 800 being expected; the loop alone would pass on an empty file.
    EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
