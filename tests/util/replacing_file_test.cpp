// test-labels: threads
// Temporary files that a writer killed in mid-write leaves beside its target
// are removed by the next replacement of that target, and only those: not
// a running writer's, not another target's. The killed writer is a real
// process, held in mid-write until it is killed. Two writers replacing one
// target over and over, as threads, processes, processes of two PID
// namespaces, and on a tmpfs of a mount namespace of the test's own, lose
// no commit.
#include <dirent.h>
#include <sched.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <new>
#include <string>
#include <thread>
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

// ---- two writers of one target ----------------------------------------------------

enum class Writers { Threads, Processes, PidNamespaces };

// What one writer writes in its commit `n`: its name, the number and
// enough bytes that a part of it would show.
std::string content(char writer, int n) {
    return std::string(1, writer) + " " + std::to_string(n) + "\n" + std::string(300, writer) + "\n";
}

// Replaces `target` `commits` times; the commits that failed.
int replaceOver(const std::string& target, char writer, int commits) {
    int lost = 0;
    for (int n = 0; n < commits; ++n) {
        ReplacingFile out(target);
        if (!(out.write(content(writer, n)) && out.commit())) ++lost;
    }
    return lost;
}

// Runs `body` in a child process; its exit status (-1 when it did not exit).
template <class Body>
int inChild(Body body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Starts `body` in a process of its own (with `how` PidNamespaces, the first
// process of a PID namespace of its own: every such writer has the number
// 1, as two containers' first processes do). -1 when it cannot be made.
template <class Body>
pid_t start(Writers how, Body body) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (how == Writers::PidNamespaces) _exit(unshare(CLONE_NEWPID) == 0 ? inChild(body) : 1);
    _exit(body());
}

// A replacement of `target` started and given up (an export that fails
// half-way): it removes what no writer holds, as every replacement does.
void giveUpOne(const std::string& target) {
    ReplacingFile out(target);
    out.write(std::string("given up\n"));
}

// Writers 'a' and 'b' each replacing `target` `commits` times, started as
// `how` says, while a third keeps starting replacements and giving them up;
// "lost=A+B". A writer that cannot be made counts all its commits lost.
std::string race(const std::string& target, Writers how, int commits) {
    // Seen by every thread and process of the race, in whatever namespace.
    struct Shared {
        std::atomic<int> done{0};
        std::atomic<int> lost[2];
    };
    void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return "no shared memory";
    Shared* shared = new (memory) Shared;
    std::atomic<int>& done = shared->done;
    std::atomic<int>* lost = shared->lost;
    lost[0] = lost[1] = commits;
    const auto third = [&] {
        while (!done) giveUpOne(target);
        return 0;
    };
    const auto writer = [&](int w) {
        lost[w] = replaceOver(target, w == 0 ? 'a' : 'b', commits);
        return 0;
    };
    if (how == Writers::Threads) {
        std::thread t(third), a(writer, 0);
        writer(1);
        a.join();
        done = 1;
        t.join();
    } else {
        const pid_t t = start(how, third);
        const pid_t a = start(how, [&] { return writer(0); });
        const pid_t b = start(how, [&] { return writer(1); });
        for (pid_t p : {a, b})
            if (p > 0) waitpid(p, nullptr, 0);
        done = 1;
        if (t > 0) waitpid(t, nullptr, 0);
    }
    const std::string said = "lost=" + std::to_string(lost[0]) + "+" + std::to_string(lost[1]);
    shared->~Shared();
    munmap(memory, sizeof(Shared));
    return said;
}

// Two writers replace one target thousands of times each, a third starts
// replacements and gives them up, and a fourth, killed in mid-write, has
// left its temporary beside it: no commit of either is lost, the target is
// one of the two last commits whole, and nothing is left beside it, the
// killed writer's temporary included.
TEST(ReplacingFile, TwoWritersOfOneTargetLoseNoCommit) {
    struct Row {
        const char* what;
        Writers writers;
        bool tmpfs;  // the folder is a tmpfs of a mount namespace of its own
        bool root;   // needs root to make the namespaces
    } const rows[] = {
        {"two threads of one process", Writers::Threads, false, false},
        {"two processes", Writers::Processes, false, false},
        {"two PID namespaces", Writers::PidNamespaces, false, true},
        {"two processes on a tmpfs", Writers::Processes, true, true},
    };
    const int kCommits = 2000;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.root && geteuid() != 0) {
            std::printf("skipped \"%s\": needs root to make its namespaces\n", r.what);
            continue;
        }
        zel_test::TempDir root;
        const std::string dir = root.file("export");
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        const std::string target = dir + "/data.csv";
        const auto raceThere = [&] {
            zel_test::writeFile(target, "old\n");
            HeldWriter killed(target);
            const bool held = killed.held();
            killed.kill();
            std::string said = race(target, r.writers, kCommits);
            const std::string now = zel_test::readFile(target);
            return said + (held ? "" : " (no writer killed)") +
                   (now == content('a', kCommits - 1) || now == content('b', kCommits - 1) ? "" : " torn") +
                   " left=" + std::to_string(hidden(dir).size());
        };
        if (!r.tmpfs) {
            EXPECT_EQ(raceThere(), "lost=0+0 left=0");
            continue;
        }
        // The race on a tmpfs runs in a process of its own, in a mount
        // namespace of its own; what it found comes back through a pipe.
        int found[2];
        ASSERT_EQ(pipe(found), 0);
        const int status = inChild([&] {
            close(found[0]);
            const std::string said =
                unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                        mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=8m,mode=0700") != 0
                    ? "no mount namespace"
                    : raceThere();
            return write(found[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 1;
        });
        close(found[1]);
        char buf[256] = {0};
        const ssize_t n = read(found[0], buf, sizeof buf - 1);
        close(found[0]);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "lost=0+0 left=0");
    }
}

}  // namespace
