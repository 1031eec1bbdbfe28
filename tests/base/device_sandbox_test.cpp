// The device build's own platform with nothing replaced, run only inside the
// device sandbox (scripts/device-sandbox.sh): its reboot ends a PID
// namespace and nothing else, and the clock cannot be set there. On the
// desktop build, or outside the sandbox, these tests do nothing: outside
// it, the real calls would act on this machine.
// test-labels: base arm
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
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

TEST(DeviceSandbox, RebootEndsItsPidNamespaceNotTheMachine) {
    ZEL_REQUIRE_DEVICE_SANDBOX();
    zel::IDevicePlatform& platform = zel::defaultDevicePlatform();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A PID namespace of its own, whose first process asks for the reboot.
        if (::unshare(CLONE_NEWPID) != 0) ::_exit(2);
        const pid_t first = ::fork();
        if (first == 0) {
            if (::getpid() != 1) ::_exit(3);
            platform.reboot();
            ::_exit(4);  // the reboot came back
        }
        int st = 0;
        if (first < 0 || ::waitpid(first, &st, 0) != first) ::_exit(5);
        // The kernel ends a namespace that restarts as if by SIGHUP.
        ::_exit(WIFSIGNALED(st) && WTERMSIG(st) == SIGHUP ? 0 : 6);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(child, &st, 0), child);
    ASSERT_TRUE(WIFEXITED(st)) << st;
    EXPECT_EQ(WEXITSTATUS(st), 0) << "2 no namespace, 3 not its first process, 4 the reboot returned, 6 not ended "
                                     "by a restart";
}

TEST(DeviceSandbox, TheClockCannotBeSet) {
    ZEL_REQUIRE_DEVICE_SANDBOX();
    // The time it is already: even a sandbox that failed would move no clock.
    struct timespec now {};
    ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &now), 0);
    errno = 0;
    EXPECT_EQ(zel::base::internal::LinuxPlatform::systemCalls().setRealtime(now), -1);
    EXPECT_EQ(errno, EPERM);

    // The platform sets no clock and says why.
    struct tm local {};
    ASSERT_NE(::localtime_r(&now.tv_sec, &local), nullptr);
    zel::util::DEBUG::set(2, false, false);
    zel_test::StdoutCapture out;
    EXPECT_EQ(zel::defaultDevicePlatform().setDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                                       local.tm_hour, local.tm_min, local.tm_sec),
              -1);
    const std::string said = out.take();
    zel::util::DEBUG::set(0, false, false);
    EXPECT_NE(said.find("clock"), std::string::npos) << said;
}

}  // namespace
