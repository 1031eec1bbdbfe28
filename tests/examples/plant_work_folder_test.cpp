// The demo's work folder on the files a panel has: dated past 2038 (its
// clock offers years to 2050) and larger than 2 GiB.
// test-labels: examples arm
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "PlantWorkFolder.h"
#include "support/TestSupport.h"

namespace {

// 2040-01-01 00:00:00 UTC: past what a 32-bit time_t holds.
constexpr time_t k2040 = static_cast<time_t>(2208988800LL);

// The ASSERT macros only return from this helper, so a failed step marks the test as failed but
// the caller still carries on. The file's content is all zero bytes, so default.db here is no real
// database.
void writeFile(const std::string& path, off_t size, time_t when) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::ftruncate(fd, size), 0) << path;  // sparse: no disk is used
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    // The times are set last because changing the size would stamp the file with the present time
    // again.
    ASSERT_EQ(::futimens(fd, times), 0) << path;
    ::close(fd);
}

// lstat looks at the entry itself, so a dangling symlink counts as existing. Any error, not just a
// missing file, reads as absent.
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

TEST(PlantWorkFolder, TakesItsOwnFolderWithFilesDatedPast2038OrLargerThan2GiB) {
    // 3 GiB is 3221225472 bytes, above the 2147483647 a signed 32-bit off_t can hold, so narrower
    // types would spoil the cases below.
    static_assert(sizeof(time_t) == 8 && sizeof(off_t) == 8, "the tree is built with 64-bit times and sizes");
    // Declared first, so it is destroyed last, after every PlantWorkFolder in the test.
    zel_test::TempDir tmp;
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = cwd;
    // A date of 0 stands for the present time, which leaves the size as the only unusual thing in
    // that case.
    const struct {
        const char* what;
        off_t clipSize;
        time_t dated;
    } cases[] = {
        {"dated 2040", 1000, k2040},
        {"a clip of 3 GiB", off_t(3) << 30, 0},
        {"a clip of 3 GiB dated 2040", off_t(3) << 30, k2040},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh folder (work0, work1, work2), as mkdir fails on one that exists.
        const std::string work = tmp.path() + "/work" + std::to_string(n++);
        ASSERT_EQ(::mkdir(work.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((work + "/data").c_str(), 0755), 0);
        const time_t when = c.dated ? c.dated : ::time(nullptr);
        writeFile(work + "/.zel-demo-work", 0, when);
        writeFile(work + "/plant-clip.mp4", c.clipSize, when);
        writeFile(work + "/data/default.db", 4096, when);
        writeFile(work + "/data/mine.txt", 10, when);  // the user's: it stays
        {
            // The inner scope destroys the folder object before the test changes directory and
            // starts the next case.
            PlantWorkFolder folder;
            std::string error;
            ASSERT_TRUE(folder.enter(work, &error)) << error;
            EXPECT_FALSE(exists(work + "/plant-clip.mp4"));
            EXPECT_FALSE(exists(work + "/data/default.db"));
            EXPECT_TRUE(exists(work + "/data/mine.txt"));
        }
        ASSERT_EQ(::chdir(here.c_str()), 0);
    }
}

// A restart that keeps the last run's data: nothing the demo wrote goes. A
// folder the demo did not make is refused all the same, and one another
// demo uses too.
TEST(PlantWorkFolder, ARestartThatKeepsTheDataLeavesWhatTheLastRunWrote) {
    zel_test::TempDir tmp;
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = cwd;
    const std::string work = tmp.path() + "/work";
    ASSERT_EQ(::mkdir(work.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((work + "/data").c_str(), 0755), 0);
    const time_t now = ::time(nullptr);
    writeFile(work + "/.zel-demo-work", 0, now);
    writeFile(work + "/data/default.db", 4096, now);
    writeFile(work + "/data/default.db-journal", 512, now);
    writeFile(work + "/data/plant_recipes.csv", 10, now);
    {
        PlantWorkFolder folder;
        std::string error;
        // With true as third argument the database must survive, while the two-argument call in
        // the test above must remove it.
        ASSERT_TRUE(folder.enter(work, &error, true)) << error;
        EXPECT_TRUE(exists(work + "/data/default.db"));
        EXPECT_TRUE(exists(work + "/data/default.db-journal"));
        EXPECT_TRUE(exists(work + "/data/plant_recipes.csv"));
        // This has to run while the first object is alive: the refusal must work between two
        // objects of one process.
        PlantWorkFolder second;
        EXPECT_FALSE(second.enter(work, &error, true));
        EXPECT_NE(error.find("another demo is using it"), std::string::npos) << error;
    }
    ASSERT_EQ(::chdir(here.c_str()), 0);
    const std::string theirs = tmp.path() + "/theirs";
    ASSERT_EQ(::mkdir(theirs.c_str(), 0755), 0);
    writeFile(theirs + "/notes.txt", 10, now);
    PlantWorkFolder folder;
    std::string error;
    // Keeping the data does not relax the ownership check: this folder has no .zel-demo-work file,
    // and notes.txt must survive the refusal.
    EXPECT_FALSE(folder.enter(theirs, &error, true));
    EXPECT_NE(error.find("holds files the demo did not make"), std::string::npos) << error;
    EXPECT_TRUE(exists(theirs + "/notes.txt"));
    ASSERT_EQ(::chdir(here.c_str()), 0);
}

}  // namespace
