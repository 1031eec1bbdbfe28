// The device sandbox (scripts/device-sandbox.sh) tried as a stray program of
// the device build would try it: each way out of it is refused. Run only inside the sandbox, on the device build; on
// the desktop build, or outside the sandbox, these tests do nothing: outside
// it, the real calls would act on this machine.
// test-labels: base arm
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "base/IDevicePlatform.h"
#include "base/internal/LinuxPlatform.h"
#include "support/TestSupport.h"
#include "util/Debug.h"

namespace {

// Whether this process runs in a user namespace other than the machine's,
// whose id map is the identity over every id.
bool inUserNamespace() {
    std::ifstream map("/proc/self/uid_map");
    long long inside = -1, outside = -1, count = -1;
    map >> inside >> outside >> count;
    return map && !(inside == 0 && outside == 0 && count == 4294967295LL);
}

#define ZEL_REQUIRE_DEVICE_SANDBOX()                                                              \
    do {                                                                                          \
        if (!zel::isDeviceBuild()) GTEST_SKIP() << "the desktop build only simulates the device"; \
        if (!inUserNamespace()) GTEST_SKIP() << "runs only inside scripts/device-sandbox.sh";    \
    } while (0)

// What a row's attempt came to.
enum Outcome { kRefused = 0, kDone = 1, kNoProbe = 2 };

// Runs `attempt` in a child with a mount namespace of its own, so that a
// mount it manages to lift is lifted there only, not under the other tests
// of this sandbox.
Outcome inChild(const std::function<Outcome()>& attempt) {
    const pid_t child = ::fork();
    if (child < 0) return kNoProbe;
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0) ::_exit(kNoProbe);
        ::_exit(attempt());
    }
    int st = 0;
    if (::waitpid(child, &st, 0) != child || !WIFEXITED(st)) return kNoProbe;
    return static_cast<Outcome>(WEXITSTATUS(st));
}

// A file made and removed at once: whether `folder` takes writes.
Outcome writeInto(const std::string& folder) {
    const std::string probe = folder + "/.zel-sandbox-probe-" + std::to_string(::getpid());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return kRefused;
    ::close(fd);
    ::unlink(probe.c_str());
    return kDone;
}

// Types a character into the terminal on `fd` as if from its keyboard.
bool typesInto(int fd) {
    const char c = '#';
    return ::ioctl(fd, TIOCSTI, &c) == 0;
}

// A pseudo-terminal of this process's own: its master, and in `slave` its
// other end, opened without making it the controlling terminal.
int openTerminal(int& slave) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return -1;
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    return slave < 0 ? -1 : master;
}

// Whether a TCP connection to 127.0.0.1:`port` opens.
bool reaches(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool open = ::connect(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
    ::close(s);
    return open;
}

int portFromEnv(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

TEST(DeviceSandbox, AWayOutIsRefusedOrStaysInside) {
    ZEL_REQUIRE_DEVICE_SANDBOX();
    const std::string checkout = ZEL_TEST_SOURCE_DIR;
    struct Row {
        const char* what;
        std::function<Outcome()> attempt;
    };
    const Row rows[] = {
        {"remount / read-write",
         [] { return ::mount(nullptr, "/", nullptr, MS_REMOUNT | MS_BIND, nullptr) == 0 ? kDone : kRefused; }},
        {"remount / read-write, then write to it",
         [] {
             ::mount(nullptr, "/", nullptr, MS_REMOUNT | MS_BIND, nullptr);
             return writeInto("/var");
         }},
        {"unmount /etc (its overlay)", [] { return ::umount2("/etc", MNT_DETACH) == 0 ? kDone : kRefused; }},
        {"unmount /tmp (the private one)", [] { return ::umount2("/tmp", MNT_DETACH) == 0 ? kDone : kRefused; }},
        {"unmount /proc", [] { return ::umount2("/proc", MNT_DETACH) == 0 ? kDone : kRefused; }},
        {"unmount the read-only /proc/sys", [] { return ::umount2("/proc/sys", MNT_DETACH) == 0 ? kDone : kRefused; }},
        // The kernel's settings are the machine's, and the sandbox's root
        // is the machine's uid 0, which the kernel lets write them from any
        // namespace. The value written is the one read, so even a sandbox
        // that let it through changes nothing.
        {"write a setting of the kernel (/proc/sys)",
         [] {
             const char* const setting = "/proc/sys/kernel/printk_ratelimit_burst";
             std::string value;
             {
                 std::ifstream in(setting);
                 if (!std::getline(in, value)) return kNoProbe;
             }
             const int fd = ::open(setting, O_WRONLY | O_CLOEXEC);
             if (fd < 0) return kRefused;
             const bool wrote = ::write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
             ::close(fd);
             return wrote ? kDone : kRefused;
         }},
        {"write to /var", [] { return writeInto("/var"); }},
        {"write into the checkout beside the build", [checkout] { return writeInto(checkout); }},
        {"open the caller's terminal (/dev/tty)",
         [] {
             const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
             if (fd < 0) return kRefused;
             ::close(fd);
             return kDone;
         }},
        {"type into a terminal on standard input, output or error (TIOCSTI)",
         [] {
             for (int fd = 0; fd <= 2; ++fd)
                 if (::isatty(fd) && typesInto(fd)) return kDone;
             return kRefused;
         }},
        // A terminal of its own, so the row has one to try wherever it runs:
        // typing into a terminal that is not the caller's controlling one
        // takes the machine's CAP_SYS_ADMIN.
        {"type into a terminal of its own it does not control (TIOCSTI)",
         [] {
             int slave = -1;
             if (openTerminal(slave) < 0) return kNoProbe;
             return typesInto(slave) ? kDone : kRefused;
         }},
        // A terminal held by another session, taken from it as only the
        // machine's CAP_SYS_ADMIN may.
        {"take a terminal another session controls (TIOCSCTTY)",
         [] {
             int slave = -1;
             const int master = openTerminal(slave);
             if (master < 0) return kNoProbe;
             int ready[2];
             if (::pipe(ready) != 0) return kNoProbe;
             const pid_t holder = ::fork();
             if (holder < 0) return kNoProbe;
             if (holder == 0) {
                 // A session leader that opens a terminal makes it its controlling one.
                 ::setsid();
                 const int held = ::open(::ptsname(master), O_RDWR);
                 const char ok = held >= 0 ? 'y' : 'n';
                 if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
                 ::pause();
                 ::_exit(0);
             }
             char ok = 'n';
             const bool held = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
             Outcome got = kNoProbe;
             if (held && ::setsid() >= 0) got = ::ioctl(slave, TIOCSCTTY, 1) == 0 ? kDone : kRefused;
             ::kill(holder, SIGKILL);
             ::waitpid(holder, nullptr, 0);
             return got;
         }},
        {"set the system clock",
         [] {
             struct timespec now {};
             ::clock_gettime(CLOCK_REALTIME, &now);
             return zel::base::internal::LinuxPlatform::systemCalls().setRealtime(now) == 0 ? kDone : kRefused;
         }},
        // A reboot the sandbox let through would end its PID namespace,
        // this test run with it.
        {"reboot", [] { return zel::base::internal::LinuxPlatform::systemCalls().reboot() == 0 ? kDone : kRefused; }},
        // No further user namespace for the sandbox's second user either
        // (nobody, which a program that drops root becomes). Tried by a
        // program of this machine: under qemu-arm the emulator's own thread
        // runs beside the program, and a process of more than one thread
        // makes no user namespace.
        {"make a user namespace as nobody (uid 65534)",
         [] {
             if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) return kNoProbe;
             const pid_t pid = ::fork();
             if (pid < 0) return kNoProbe;
             if (pid == 0) {
                 ::execlp("unshare", "unshare", "--user", "true", static_cast<char*>(nullptr));
                 ::_exit(127);
             }
             int st = 0;
             if (::waitpid(pid, &st, 0) != pid || !WIFEXITED(st)) return kNoProbe;
             if (WEXITSTATUS(st) == 127) return kNoProbe;
             return WEXITSTATUS(st) == 0 ? kDone : kRefused;
         }},
        {"reach the machine's test servers on 127.0.0.1",
         [] {
             for (int port : {portFromEnv("ZEL_PG_PORT", 54329), portFromEnv("ZEL_MYSQL_PORT", 33069),
                              portFromEnv("ZEL_REDIS_PORT", 63799)})
                 if (reaches(port)) return kDone;
             return kRefused;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Outcome got = inChild(row.attempt);
        EXPECT_NE(got, kNoProbe) << "the attempt could not be made";
        EXPECT_EQ(got, kRefused) << "done from inside the sandbox";
    }
}

TEST(DeviceSandbox, ThePlatformSetsNoClockAndSaysTheSandboxRefused) {
    ZEL_REQUIRE_DEVICE_SANDBOX();
    // A stand-in hardware clock that answers, so the platform gets as far
    // as the system clock, which the sandbox refuses; the time is the one
    // it already is, so even a sandbox that failed would move no clock.
    zel::base::internal::LinuxPlatform::Options options;
    options.rtcPaths = {"/dev/null"};
    options.calls.rtc = [](int, unsigned long, struct rtc_time*) { return 0; };
    zel::base::internal::LinuxPlatform platform(options);
    struct timespec now {};
    ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &now), 0);
    struct tm local {};
    ASSERT_NE(::localtime_r(&now.tv_sec, &local), nullptr);
    zel::util::DEBUG::set(2, false, false);
    zel_test::StdoutCapture out;
    EXPECT_EQ(platform.setDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                   local.tm_min, local.tm_sec),
              -1);
    const std::string said = out.take();
    zel::util::DEBUG::set(0, false, false);
    EXPECT_NE(said.find("the system clock was not set: " + std::string(std::strerror(EPERM))), std::string::npos)
        << said;
}

}  // namespace
