// test-labels: threads arm
// The device build's zone file where the device keeps it: under the device
// root, as every other device path, and written in place where it is a
// mount point (a file of the writable partition mounted over a read-only
// root), which a rename cannot replace. The test's thread runs in a mount
// namespace of its own whose /etc is an empty tmpfs: nothing it does
// reaches the host's /etc. Needs root (for the namespace and the mounts);
// skipped with a message otherwise.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "base/internal/LinuxPlatform.h"
#include "support/TestSupport.h"
#include "util/internal/ClockSource.h"
#include "util/Debug.h"
#include "util/internal/DevicePath.h"

using zel::base::internal::LinuxPlatform;

namespace {

int noReboot() { return -1; }
int noClock(const struct timespec&) { return -1; }

LinuxPlatform::Options deviceOptions() {
    LinuxPlatform::Options o;  // the device's own zone file, /etc/TZ
    o.calls = LinuxPlatform::Calls{&noReboot, &noClock};
    return o;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

class DeviceZoneFile : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a mount namespace of its own";
        char cwd[4096];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        cwd_ = cwd;
        hostNs_ = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(hostNs_, 0);
        // This thread moves; the process's other threads stay where they are.
        if (::unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no mount namespace of its own: " << std::strerror(errno);
        moved_ = true;
        ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
        ASSERT_EQ(::mount("tmpfs", "/etc", "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
        ASSERT_FALSE(exists("/etc/passwd")) << "still the host's /etc: nothing is run";
        root_ = dir_.file("root");
        for (const char* d : {"", "/etc", "/data"}) ASSERT_EQ(::mkdir((root_ + d).c_str(), 0755), 0);
        oldRoot_ = zel::util::internal::setDeviceRoot(root_);
    }
    void TearDown() override {
        if (moved_) zel::util::internal::setDeviceRoot(oldRoot_);
        if (hostNs_ >= 0) {
            // The namespace and its mounts go with the last reference.
            if (moved_) {
                EXPECT_EQ(::setns(hostNs_, CLONE_NEWNS), 0);
                EXPECT_EQ(::chdir(cwd_.c_str()), 0);
            }
            ::close(hostNs_);
        }
    }

    zel_test::TempDir dir_;
    std::string root_, oldRoot_, cwd_;
    int hostNs_ = -1;
    bool moved_ = false;
};

TEST_F(DeviceZoneFile, UnderTheDeviceRootAndInPlaceOnAMountPoint) {
    zel_test::ScopedTz saved("UTC0");
    LinuxPlatform platform(deviceOptions());
    EXPECT_EQ(platform.setTimezone(8), 0);
    EXPECT_EQ(zel_test::readFile(root_ + "/etc/TZ"), "UTC-8\n") << "under the device root";
    EXPECT_FALSE(exists("/etc/TZ")) << "written past the device root";
    {
        std::lock_guard<std::mutex> lk(zel::util::internal::ClockSource::tzMutex());
        ::unsetenv("TZ");
    }
    EXPECT_TRUE(platform.adoptZoneFile());
    EXPECT_STREQ(std::getenv("TZ"), "UTC-8") << "read back from under the device root";

    // A file of another partition mounted over the zone file: written in
    // place, into that file.
    const std::string kept = root_ + "/data/TZ";
    zel_test::writeFile(kept, "UTC0\n");
    ASSERT_EQ(::mount(kept.c_str(), (root_ + "/etc/TZ").c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    struct Row {
        int hoursEast;
        const char* kept;
    } const rows[] = {{-5, "UTC+5\n"}, {12, "UTC-12\n"}, {0, "UTC0\n"}};
    for (const Row& r : rows) {
        EXPECT_EQ(platform.setTimezone(r.hoursEast), 0) << r.hoursEast;
        EXPECT_EQ(zel_test::readFile(kept), r.kept) << r.hoursEast;
        EXPECT_EQ(zel_test::readFile(root_ + "/etc/TZ"), r.kept) << r.hoursEast;
    }
}

// A FIFO, a socket or a device where the zone file is kept is refused at
// once: opening a FIFO to write waits for a reader for ever, and a device
// takes what is written and keeps nothing. The zone stays as it was.
TEST_F(DeviceZoneFile, AZoneFileThatIsNoRegularFileIsRefusedAtOnce) {
    zel_test::ScopedTz saved("UTC0");
    // Nodes of the test's own, on a file system of its mount namespace.
    ASSERT_EQ(::mount("tmpfs", (root_ + "/etc").c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
    const std::string path = root_ + "/etc/TZ";
    struct Row {
        const char* what;
        mode_t type;
        dev_t device;
    } const rows[] = {
        {"a FIFO", S_IFIFO, 0},
        {"a socket", S_IFSOCK, 0},
        {"a device", S_IFCHR, makedev(1, 3)},
    };
    LinuxPlatform platform(deviceOptions());
    zel::util::DEBUG::set(2, true, false);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // In a user namespace (the device sandbox) no device node can be
        // made: the machine's /dev/null is bound over a file instead.
        bool bound = false;
        if (::mknod(path.c_str(), r.type | 0644, r.device) != 0) {
            ASSERT_TRUE(errno == EPERM && r.type == S_IFCHR) << std::strerror(errno);
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0) << std::strerror(errno);
            ::close(fd);
            ASSERT_EQ(::mount("/dev/null", path.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
            bound = true;
        }
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        int answer = 0;
        std::string log;
        {
            zel_test::StdoutCapture out;
            std::thread t([&] {
                const int a = platform.setTimezone(8);
                std::lock_guard<std::mutex> lk(m);
                answer = a;
                done = true;
                cv.notify_all();
            });
            bool inTime = false;
            {
                std::unique_lock<std::mutex> lk(m);
                inTime = cv.wait_for(lk, std::chrono::seconds(5), [&] { return done; });
            }
            EXPECT_TRUE(inTime) << "still waiting to open the zone file";
            // A writer held in its open of the FIFO goes on once a reader
            // comes, and the reader stays until it is done.
            const int reader = inTime ? -1 : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            t.join();
            if (reader >= 0) ::close(reader);
            log = out.take();
        }
        EXPECT_EQ(answer, -1);
        EXPECT_EQ(zel_test::occurrences(log, "is no regular file"), 1) << log;
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, r.type) << "the node was replaced";
        EXPECT_STREQ(std::getenv("TZ"), "UTC0");
        if (bound) {
            ASSERT_EQ(::umount2(path.c_str(), MNT_DETACH), 0) << std::strerror(errno);
        }
        ASSERT_EQ(::unlink(path.c_str()), 0);
    }
    zel::util::DEBUG::set(0, false, false);
}

}  // namespace
