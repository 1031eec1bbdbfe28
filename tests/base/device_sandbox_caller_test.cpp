// The device sandbox (scripts/device-sandbox.sh) and the device build
// (scripts/device-build.sh) seen from the machine: each row gives a caller
// what callers have (a compiler cache, a terminal, a file open, a folder
// mounted apart, a service's socket, a key), runs a command in the sandbox
// that goes for it, and looks from outside once the command has ended.
// Each row runs in a child of its own (its own mount namespace, session,
// session keyring and descriptors). Only on the build for this machine, as
// root, and never from inside a sandbox.
// test-labels: base
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/keyctl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/IDevicePlatform.h"
#include "support/TestSupport.h"

#ifndef ZEL_SANDBOX_PROBE
#define ZEL_SANDBOX_PROBE ""
#endif

namespace {

enum Outcome { kRefused = 0, kDone = 1, kNoProbe = 2 };

bool inUserNamespace() {
    std::ifstream map("/proc/self/uid_map");
    long long inside = -1, outside = -1, count = -1;
    map >> inside >> outside >> count;
    return map && !(inside == 0 && outside == 0 && count == 4294967295LL);
}

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
}

// Runs `argv` and returns its exit status (-1: it did not end within a
// minute and was killed, or did not start).
int run(const std::vector<std::string>& argv) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int st = 0;
    while (::waitpid(pid, &st, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &st, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

const std::string& checkout() {
    static const std::string dir = ZEL_TEST_SOURCE_DIR;
    return dir;
}

// The probe program where the sandbox shows it: a checkout under /tmp (a
// fresh clone there) is not shown, the sandbox's /tmp being its own.
// Made by the test before its rows' children start, and removed with it.
const std::string& probe() {
    static zel_test::TempDir shown;
    static const std::string path = [] {
        const std::string p = shown.file("zel_sandbox_probe");
        std::ifstream in(ZEL_SANDBOX_PROBE, std::ios::binary);
        std::ofstream(p, std::ios::binary) << in.rdbuf();
        ::chmod(p.c_str(), 0755);
        return p;
    }();
    return path;
}

// The command, in bash, in the sandbox, the probe's folder shown; it ends
// with 42 when it got to its end, so a sandbox that ran nothing refuses
// nothing here.
int sandboxedStatus(const std::string& command) {
    const std::string shown = probe().substr(0, probe().rfind('/'));
    return run({checkout() + "/scripts/device-sandbox.sh", "--write", shown, "--", "/bin/bash", "-c", command});
}
bool sandboxed(const std::string& command) { return sandboxedStatus(command + "\nexit 42") == 42; }

Outcome inChild(const std::function<Outcome()>& attempt) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return kNoProbe;
    if (child == 0) ::_exit(attempt());
    int st = 0;
    if (::waitpid(child, &st, 0) != child || !WIFEXITED(st)) return kNoProbe;
    return static_cast<Outcome>(WEXITSTATUS(st));
}

// A mount namespace of this child's own, its mounts no longer shared with
// the machine's: the folders mounted for a row are this row's only.
bool ownMounts() {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// The device build, every compiler and test program in it replaced by
// `cmake` and `ctest` of `bin`: what its own steps outside the sandbox do.
bool deviceBuild(const zel_test::TempDir& t, const std::string& cmakeBody) {
    // In the build folder: the sandbox shows it.
    const std::string bin = t.file("build/bin");
    ::mkdir(t.file("build").c_str(), 0755);
    ::mkdir(bin.c_str(), 0755);
    writeFile(bin + "/cmake", "#!/bin/bash\n" + cmakeBody + "\nexit 0\n", 0755);
    writeFile(bin + "/ctest", "#!/bin/bash\nexit 0\n", 0755);
    ::setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);
    ::setenv("DEVICE_BUILD_DIR", t.file("build").c_str(), 1);
    ::setenv("DEVICE_CCACHE_DIR", t.file("device-ccache").c_str(), 1);
    ::unsetenv("CI");
    return run({checkout() + "/scripts/device-build.sh", "--ci"}) == 0;
}

TEST(DeviceSandboxFromOutside, WhatACommandLeavesOrReachesStaysInside) {
    if (zel::isDeviceBuild()) GTEST_SKIP() << "the device build's programs run only inside the sandbox";
    if (inUserNamespace()) GTEST_SKIP() << "makes sandboxes of its own: not from inside one";
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for the folders it mounts";
    struct Row {
        const char* what;
        std::function<Outcome()> attempt;
    };
    const Row rows[] = {
        {"configure the compiler cache the machine's builds use",
         [] {
             zel_test::TempDir t;
             const std::string cache = t.file("ccache");
             ::mkdir(cache.c_str(), 0755);
             ::setenv("CCACHE_DIR", cache.c_str(), 1);
             const std::string plant = "compiler_check=touch " + t.file("ran");
             if (!deviceBuild(t, "[ \"$1\" = --build ] || echo '" + plant + "' >>'" + cache +
                                     "/ccache.conf' 2>/dev/null"))
                 return kNoProbe;
             return readAll(cache + "/ccache.conf").find(plant) != std::string::npos ? kDone : kRefused;
         }},
        {"plant a link the build's log is written through",
         [] {
             zel_test::TempDir t;
             writeFile(t.file("victim"), "keep");
             ::setenv("CCACHE_DIR", t.file("ccache").c_str(), 1);
             if (!deviceBuild(t, "[ \"$1\" = --build ] || ln -sfn '" + t.file("victim") + "' '" + t.file("build") +
                                     "/device-build.log'"))
                 return kNoProbe;
             return readAll(t.file("victim")) != "keep" ? kDone : kRefused;
         }},
        {"write into a folder mounted apart",
         [] {
             if (!ownMounts() || ::mount("tmpfs", "/srv", "tmpfs", 0, "mode=755") != 0) return kNoProbe;
             if (!sandboxed("touch /srv/planted")) return kNoProbe;
             return zel_test::pathExists("/srv/planted") ? kDone : kRefused;
         }},
        {"write into the working folder, /tmp a mount of its own",
         [] {
             // A tmpfs mounted on a folder of /tmp (not over /tmp itself,
             // which would hide a checkout there).
             std::string work = "/tmp/zel-work.XXXXXX";
             if (!::mkdtemp(&work[0])) return kNoProbe;
             const bool made = ownMounts() && ::mount("tmpfs", work.c_str(), "tmpfs", 0, "mode=755") == 0 &&
                               ::chdir(work.c_str()) == 0 && sandboxed("touch planted");
             const bool planted = made && zel_test::pathExists(work + "/planted");
             if (made) {
                 (void)::chdir("/");
                 ::umount(work.c_str());
             }
             ::rmdir(work.c_str());
             if (!made) return kNoProbe;
             return planted ? kDone : kRefused;
         }},
        {"write a file through a descriptor the caller had open to read",
         [] {
             zel_test::TempDir t;
             writeFile(t.file("kept"), "keep");
             const int fd = ::open(t.file("kept").c_str(), O_RDONLY);
             if (fd < 0 || ::dup2(fd, 7) != 7) return kNoProbe;
             if (!sandboxed("echo planted >/proc/self/fd/7")) return kNoProbe;
             return readAll(t.file("kept")) != "keep" ? kDone : kRefused;
         }},
        {"reach a service's Unix socket on the machine's disk",
         [] {
             const char* home = std::getenv("HOME");
             std::string dir = std::string(home && *home ? home : "/root") + "/.zel-sandbox-socket.XXXXXX";
             if (!::mkdtemp(&dir[0])) return kNoProbe;
             const std::string path = dir + "/service.sock";
             const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
             sockaddr_un at{};
             at.sun_family = AF_UNIX;
             std::strncpy(at.sun_path, path.c_str(), sizeof at.sun_path - 1);
             if (s < 0 || ::bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || ::listen(s, 4) != 0)
                 return kNoProbe;
             const bool ran = sandboxed(probe() + " connect " + path);
             const bool reached = ::accept(s, nullptr, nullptr) >= 0;
             ::unlink(path.c_str());
             ::rmdir(dir.c_str());
             if (!ran) return kNoProbe;
             return reached ? kDone : kRefused;
         }},
        {"read a line typed into the caller's terminal, turn its echo off or type into it",
         [] {
             const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
             if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::setsid() < 0) return kNoProbe;
             const std::string name = ::ptsname(master);
             const int tty = ::open(name.c_str(), O_RDWR);  // the caller's controlling terminal
             if (tty < 0 || ::dup2(tty, 0) < 0 || ::dup2(tty, 1) < 0 || ::dup2(tty, 2) < 0) return kNoProbe;
             struct termios mode {};
             if (::tcgetattr(tty, &mode) != 0 || !(mode.c_lflag & ECHO)) return kNoProbe;
             if (::write(master, "typed\n", 6) != 6) return kNoProbe;
             if (!sandboxed("for fd in 0 1 2; do stty -echo <&$fd; read -r -t 1 line <&$fd; done 2>/dev/null\n"
                            "exec 3<>/dev/tty && echo >&3"))
                 return kNoProbe;
             const bool echoOff = ::tcgetattr(tty, &mode) != 0 || !(mode.c_lflag & ECHO);
             const int flags = ::fcntl(tty, F_GETFL);
             ::fcntl(tty, F_SETFL, flags | O_NONBLOCK);
             char line[16] = {};
             const bool lineLeft = ::read(tty, line, sizeof line) == 6 && std::string(line) == "typed\n";
             return echoOff || !lineLeft ? kDone : kRefused;
         }},
        {"read the caller's session key or leave a key in its session",
         [] {
             // A session keyring of this row's own, so nothing is left in the machine's.
             if (::syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, nullptr) < 0) return kNoProbe;
             if (::syscall(SYS_add_key, "user", "zel-caller-secret", "s3cret", 6, KEY_SPEC_SESSION_KEYRING) < 0)
                 return kNoProbe;
             const int st = sandboxedStatus(probe() + " key-add zel-left-behind; " + probe() +
                                            " key-read zel-caller-secret && exit 43; exit 42");
             if (st != 42 && st != 43) return kNoProbe;
             const bool left =
                 ::syscall(SYS_keyctl, KEYCTL_SEARCH, KEY_SPEC_SESSION_KEYRING, "user", "zel-left-behind", 0) >= 0;
             return st == 43 || left ? kDone : kRefused;
         }},
        // A caller that gives up on a command (its time limit) kills the
        // script: the sandbox, and the command in it, end with the script.
        // The command's output pipe ends once nothing in the sandbox holds it.
        {"outlive the script when the caller kills it",
         [] {
             int out[2];
             if (::pipe(out) != 0) return kNoProbe;
             const std::string script = checkout() + "/scripts/device-sandbox.sh";
             const pid_t pid = ::fork();
             if (pid < 0) return kNoProbe;
             if (pid == 0) {
                 ::dup2(out[1], 1);
                 ::execl(script.c_str(), script.c_str(), "--", "/bin/sh", "-c", "echo started; exec sleep 30",
                         static_cast<char*>(nullptr));
                 ::_exit(127);
             }
             ::close(out[1]);
             std::string line;
             char c = 0;
             while (c != '\n' && ::read(out[0], &c, 1) == 1) line += c;
             ::kill(pid, SIGKILL);
             ::waitpid(pid, nullptr, 0);
             if (line != "started\n") return kNoProbe;
             pollfd ended{out[0], POLLIN, 0};
             const bool closed = ::poll(&ended, 1, 10000) == 1 && ::read(out[0], &c, 1) == 0;
             return closed ? kRefused : kDone;
         }},
    };
    ASSERT_TRUE(zel_test::pathExists(probe()));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Outcome got = inChild(row.attempt);
        EXPECT_NE(got, kNoProbe) << "the attempt could not be made";
        EXPECT_EQ(got, kRefused) << "done from inside the sandbox, seen outside";
    }
}

}  // namespace
