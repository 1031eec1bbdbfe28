// Temporary files that a writer killed in mid-write leaves beside its target
// are removed by the next replacement of that target, and only those: not
// a running writer's, not another target's. The killed writer is a real
// process, held in mid-write until it is killed.
#include <dirent.h>
#include <sched.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "util/IniFileUtil.h"
#include "util/internal/DevicePath.h"
#include "util/internal/ReplacingFile.h"

using zel::util::internal::ReplacingFile;

namespace {

// The hidden names in `dir`, sorted.
std::vector<std::string> hidden(const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    while (const dirent* e = d ? readdir(d) : nullptr) {
        const std::string name = e->d_name;
        if (name[0] == '.' && name != "." && name != "..") out.push_back(name);
    }
    if (d) closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

// A process of its own writing a replacement of `target`, held after its
// first bytes reached the temporary file until it is killed.
class HeldWriter {
public:
    explicit HeldWriter(const std::string& target) {
        int ready[2], hold[2];
        if (pipe(ready) != 0 || pipe(hold) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(hold[1]);
            ReplacingFile out(target);
            // More than the writer buffers: bytes on the disk.
            const bool wrote = out.write(std::string(256 * 1024, 'p'));
            const char c = wrote ? 'y' : 'n';
            if (write(ready[1], &c, 1) != 1) _exit(2);
            char any;
            while (read(hold[0], &any, 1) != 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(hold[0]);
        hold_ = hold[1];
        char c = 0;
        held_ = pid_ > 0 && read(ready[0], &c, 1) == 1 && c == 'y';
        close(ready[0]);
    }
    ~HeldWriter() { kill(); }
    bool held() const { return held_; }
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (hold_ >= 0) close(hold_);
        hold_ = -1;
    }

private:
    pid_t pid_ = -1;
    int hold_ = -1;
    bool held_ = false;
};

TEST(ReplacingFile, TheNextReplacementRemovesWhatAKilledWriterLeft) {
    struct Case {
        const char* what;
        std::string name;    // the target of the held writer
        std::string next;    // the target of the next replacement
        bool killed;         // the held writer is killed before it
        bool settings;       // the next write is a settings write
        bool removed;
    } const cases[] = {
        {"the next write of the same file", "data.csv", "data.csv", true, false, true},
        {"a name as long as a folder allows", std::string(255, 'n'), std::string(255, 'n'), true, false, true},
        {"the next write of a settings file", "wifi.ini", "wifi.ini", true, true, true},
        {"a write of another file", "data.csv", "data.csv.bak", true, false, false},
        {"a writer that still runs", "data.csv", "data.csv", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zel_test::TempDir root;
        const std::string dir = root.file("customer");
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        zel_test::writeFile(dir + "/" + c.name, "[s]\nk = old\n");
        HeldWriter writer(dir + "/" + c.name);
        ASSERT_TRUE(writer.held());
        if (c.killed) writer.kill();
        const std::vector<std::string> left = hidden(dir);
        ASSERT_EQ(left.size(), 1u);
        if (c.settings) {
            const std::string old = zel::util::internal::setDeviceRoot(root.path());
            EXPECT_EQ(zel::util::iniFileUtil::writeIniValue("s:k", "new", "/customer/" + c.next), 1);
            zel::util::internal::setDeviceRoot(old);
        } else {
            ReplacingFile next(dir + "/" + c.next);
            ASSERT_TRUE(next.write(std::string("[s]\nk = new\n")));
            ASSERT_TRUE(next.commit());
        }
        EXPECT_EQ(zel_test::readFile(dir + "/" + c.next), "[s]\nk = new\n");
        EXPECT_EQ(hidden(dir), c.removed ? std::vector<std::string>{} : left);
        if (c.next != c.name) {
            EXPECT_EQ(zel_test::readFile(dir + "/" + c.name), "[s]\nk = old\n");
        }
    }
}

// A writer in another PID namespace (a container sharing the folder) cannot
// tell by its number whether this process still runs: it leaves this
// process's temporary alone all the same, and both writes are done.
TEST(ReplacingFile, AWriterInAnotherPidNamespaceKeepsALiveWritersTemporary) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a PID namespace";
    zel_test::TempDir root;
    const std::string target = root.file("wifi.ini");
    zel_test::writeFile(target, "[s]\nk = old\n");
    ReplacingFile mine(target);
    ASSERT_TRUE(mine.write(std::string("[s]\nk = mine\n")));
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWPID) != 0) _exit(3);
        const pid_t inner = fork();  // the first process of the new namespace
        if (inner == 0) {
            ReplacingFile theirs(target);
            _exit(theirs.write(std::string("[s]\nk = theirs\n")) && theirs.commit() ? 0 : 1);
        }
        int status = 0;
        if (inner < 0 || waitpid(inner, &status, 0) != inner || !WIFEXITED(status)) _exit(4);
        _exit(WEXITSTATUS(status));
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "no PID namespace of its own";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other namespace's write";
    EXPECT_EQ(zel_test::readFile(target), "[s]\nk = theirs\n");
    EXPECT_TRUE(mine.commit()) << "this process's write";
    EXPECT_EQ(zel_test::readFile(target), "[s]\nk = mine\n");
    EXPECT_EQ(hidden(root.path()), std::vector<std::string>{});
}

}  // namespace
