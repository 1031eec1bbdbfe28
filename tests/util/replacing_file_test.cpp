// test-labels: threads
// Temporary files that a writer killed in mid-write leaves beside its target
// are removed by the next replacement of that target, and only those: not
// a running writer's, not another target's. The killed writer is a real
// process, held in mid-write until it is killed. Two writers replacing one
// target over and over, as threads, processes, processes of two PID
// namespaces, and on a tmpfs of a mount namespace of the test's own, lose
// no commit. A target that is a link stays one, its final target replaced
// whole, on a full disk too; a FIFO nobody reads is refused at once; on a
// file system without locks the temporaries of writers that are gone are
// removed all the same.
#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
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
    pid_t pid() const { return pid_; }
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


// ---- what the target is --------------------------------------------------------------

// Runs `body` in a child process in a mount namespace of its own, with a
// tmpfs of `size` on `dir`, and gives back what the body said through a
// pipe ("no mount namespace" when it could not be made). The child is
// given `limit` seconds (SIGALRM ends it: a writer that waits for ever).
template <class Body>
std::string inSmallTmpfs(const std::string& dir, const char* size, unsigned limit, Body body) {
    int found[2];
    if (pipe(found) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(found[0]);
        alarm(limit);
        const std::string options = std::string("size=") + size + ",mode=0700";
        const std::string said =
            unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                    mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0
                ? "no mount namespace"
                : body();
        _exit(write(found[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 1);
    }
    close(found[1]);
    std::string said;
    char buf[512];
    for (ssize_t n; (n = read(found[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    close(found[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return "no child";
    if (WIFSIGNALED(status)) return said + "(ended by signal " + std::to_string(WTERMSIG(status)) + ")";
    return said;
}

// A target that is a link (as a settings file kept on the writable
// partition, linked from where programs look for it): the file it names
// at last is replaced whole, its temporary beside it, so a reader that had
// it open still reads the old text, and the link stays a link. On a full
// disk (a 64 KiB tmpfs) the commit fails and the final target keeps its
// old content.
TEST(ReplacingFile, ALinksFinalTargetIsReplacedWholeAndTheLinkStays) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a mount namespace";
    struct Row {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // link name, what it points to
        size_t bytes;                                             // written
        bool committed;
    } const rows[] = {
        {"a link to a file on a full disk", {{"wifi.ini", "small/real.ini"}}, 200000, false},
        {"a link to a file", {{"wifi.ini", "small/real.ini"}}, 1000, true},
        {"a link to a link to a file", {{"wifi.ini", "second"}, {"second", "small/real.ini"}}, 1000, true},
        {"a link by its whole path", {{"wifi.ini", "@/small/real.ini"}}, 1000, true},
        {"a link from inside the folder it names", {{"small/wifi.ini", "real.ini"}}, 1000, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        zel_test::TempDir root;
        const std::string dir = root.path();
        const std::string small = root.file("small");
        ASSERT_EQ(mkdir(small.c_str(), 0700), 0);
        const std::string said = inSmallTmpfs(small, "64k", 20, [&]() -> std::string {
            const std::string real = small + "/real.ini", old = "[s]\nk = old\n";
            zel_test::writeFile(real, old);
            for (const auto& l : r.links) {
                const std::string to = l.second[0] == '@' ? dir + l.second.substr(1) : l.second;
                if (symlink(to.c_str(), (dir + "/" + l.first).c_str()) != 0) return "no link";
            }
            const std::string target = dir + "/" + r.links.front().first;
            const int reader = open(real.c_str(), O_RDONLY);
            const std::string text = "[s]\nk = " + std::string(r.bytes, 'n') + "\n";
            bool committed = false;
            {
                ReplacingFile out(target);
                committed = out.write(text) && out.commit();
            }
            std::string held(old.size() + 1, '\0');
            const ssize_t n = pread(reader, &held[0], held.size(), 0);
            close(reader);
            held.resize(n > 0 ? static_cast<size_t>(n) : 0);
            struct stat st {};
            const bool link = lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
            const std::string now = zel_test::readFile(real);
            return std::string(committed ? "committed" : "refused") + (link ? "" : ", no link any more") +
                   (held == old ? "" : ", the open file changed") +
                   (now == (committed ? text : old) ? "" : ", the file holds " + std::to_string(now.size()) +
                                                               " bytes of something else") +
                   (hidden(small).empty() ? "" : ", a temporary left");
        });
        EXPECT_EQ(said, r.committed ? "committed" : "refused");
    }
}

// A FIFO where the file is to go, or a link to one: nobody reads it, and
// the writer is refused at once rather than waiting for a reader for ever.
TEST(ReplacingFile, AFifoNobodyReadsIsRefusedAtOnce) {
    struct Row {
        const char* what;
        const char* name;  // the target, beside the FIFO "pipe"
    } const rows[] = {{"the FIFO", "pipe"}, {"a link to the FIFO", "link"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        zel_test::TempDir root;
        ASSERT_EQ(mkfifo(root.file("pipe").c_str(), 0600), 0);
        ASSERT_EQ(symlink("pipe", root.file("link").c_str()), 0);
        const std::string target = root.file(r.name);
        int answer[2];
        ASSERT_EQ(pipe(answer), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            alarm(10);
            ReplacingFile out(target);
            const char said = out.isOpen() ? 'o' : errno == ENXIO ? 'r' : 'e';
            _exit(write(answer[1], &said, 1) == 1 ? 0 : 1);
        }
        close(answer[1]);
        char said = 0;
        const ssize_t n = read(answer[0], &said, 1);
        close(answer[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_FALSE(WIFSIGNALED(status)) << "still waiting for a reader after 10 s";
        EXPECT_EQ(n == 1 ? said : '-', 'r');
    }
}

// ---- a file system without locks -----------------------------------------------------

// Makes every flock of this process (and of the processes it starts)
// answer ENOLCK, as a file system without locks does. False when the
// kernel takes no such filter.
bool withoutLocks() {
#if defined(__x86_64__)
    const unsigned arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    const unsigned arch = AUDIT_ARCH_AARCH64;
#elif defined(__arm__)
    const unsigned arch = AUDIT_ARCH_ARM;
#elif defined(__i386__)
    const unsigned arch = AUDIT_ARCH_I386;
#else
    return false;
#endif
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_flock, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOLCK & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog prog = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

// On a file system without locks (ENOLCK), the next replacement removes a
// temporary whose writer is gone all the same: one whose writer is no
// process any more once it has not changed for a minute (a killed export),
// and any that has not changed for a day. One just written may be a
// writer's of another PID namespace, and one of a writer that runs has
// its writer: both stay.
TEST(ReplacingFile, WithoutLocksATemporaryWhoseWriterIsGoneIsRemoved) {
    struct Writer {
        bool killed;
        int secondsUnchanged;
        bool removed;
    };
    struct Row {
        const char* what;
        std::vector<Writer> writers;
    } const rows[] = {
        {"a minute unchanged", {{true, 120, true}, {true, 0, false}, {false, 120, false}}},
        {"a day unchanged", {{true, 2 * 86400, true}, {false, 2 * 86400, true}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        zel_test::TempDir root;
        const std::string target = root.file("data.csv");
        zel_test::writeFile(target, "old\n");
        const int status = inChild([&] {
            if (!withoutLocks()) return 3;
            std::vector<std::unique_ptr<HeldWriter>> held;
            std::vector<std::string> names;
            for (const Writer& w : r.writers) {
                held.emplace_back(new HeldWriter(target));
                if (!held.back()->held()) return 4;
                const std::string mine = "." + std::to_string(held.back()->pid()) + "-";
                std::string name;
                for (const std::string& h : hidden(root.path()))
                    if (h.find(mine) != std::string::npos) name = h;
                if (name.empty()) return 5;
                names.push_back(name);
                const struct timespec when[2] = {{time(nullptr) - w.secondsUnchanged, 0},
                                                 {time(nullptr) - w.secondsUnchanged, 0}};
                if (utimensat(AT_FDCWD, root.file(name).c_str(), when, 0) != 0) return 6;
                if (w.killed) held.back()->kill();
            }
            ReplacingFile next(target);
            if (!next.write(std::string("new\n")) || !next.commit()) return 7;
            const std::vector<std::string> left = hidden(root.path());
            int wrong = 0;
            for (size_t i = 0; i < names.size(); ++i) {
                const bool gone = std::find(left.begin(), left.end(), names[i]) == left.end();
                if (gone != r.writers[i].removed) wrong |= 1 << i;
            }
            return wrong == 0 ? 0 : 16 + wrong;
        });
        if (status == 3) GTEST_SKIP() << "the kernel takes no filter that makes locks fail";
        // 16 + a bit for each writer whose temporary was not as the row says.
        EXPECT_EQ(status, 0);
        EXPECT_EQ(zel_test::readFile(target), "new\n");
    }
}

}  // namespace
