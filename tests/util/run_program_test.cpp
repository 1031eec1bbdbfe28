// test-labels: threads
// Stopping a program the core runs (a DHCP client replaced by a newer
// request): real programs, stopped from another thread once they run; one
// that ignores SIGTERM is killed after its grace. Without the stop each
// would run for half a minute and end well.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"
#include "util/internal/RunProgram.h"

using zel::util::internal::ProgramStop;
using zel::util::internal::runProgram;

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

TEST(ProgramStopTest, ARunningProgramIsStoppedAndOneNotYetStartedNeverStarts) {
    zel_test::TempDir dir;
    struct Case {
        const char* what;
        std::string script;  // touches the marker once it runs
        bool stop;
        int result;
    } const cases[] = {
        {"stopped", "touch " + dir.file("m1") + "; exec sleep 30", true, -1},
        {"deaf to SIGTERM, killed", "trap '' TERM; touch " + dir.file("m2") + "; exec sleep 30", true, -1},
        {"not stopped", "touch " + dir.file("m3") + "; exit 3", false, 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string marker = dir.file("m" + std::to_string(++n));
        ProgramStop stop;
        int result = 0;
        std::thread runner([&] {
            std::string out;
            result = runProgram("test", {"sh", "-c", c.script}, {}, nullptr, -1, out, &stop);
        });
        if (c.stop) {
            ASSERT_TRUE(zel_test::waitFor([&] { return exists(marker); }, std::chrono::seconds(10)));
            stop.raise();
        }
        runner.join();
        EXPECT_EQ(result, c.result);
    }

    ProgramStop early;
    early.raise();
    EXPECT_TRUE(early.wait(0));
    std::string out;
    EXPECT_EQ(runProgram("test", {"sh", "-c", "touch " + dir.file("never")}, {}, nullptr, -1, out, &early), -1);
    EXPECT_FALSE(exists(dir.file("never")));
}

}  // namespace
