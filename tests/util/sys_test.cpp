// test-labels: threads
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/internal/Wiring.h"
#include "support/TestSupport.h"
#include "util/StringUtil.h"
#include "util/SysInfo.h"
#include "util/Util.h"
#include "util/internal/ClockSource.h"
#include "util/internal/DevicePath.h"
#include "util/internal/SysInfoSource.h"

using namespace zel::util;
using zel::util::internal::ClockSource;

namespace {

// The generator is seeded from the current second, so the clock is pinned: without that, the two
// calls compared below could fall on either side of a second boundary and differ. A negative limit
// comes back unchanged, and a limit of 10 gives 0 to 9. The clock is released at the end for the
// tests that follow.
TEST(UtilRandnum, NegativeUnchangedOthersInRangeAndStableWithinASecond) {
    ClockSource::pin(1721075445LL * 1000000000LL, 0);
    EXPECT_EQ(Util::randnum(-3), -3);
    for (int i = 0; i < 20; ++i) {
        int v = Util::randnum(10);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 9);
    }
    EXPECT_EQ(Util::randnum(1000), Util::randnum(1000)) << "same second, same seed";
    EXPECT_GE(Util::randnum(0), 0);
    ClockSource::unpin();
}

TEST(UtilScreen, SizePacksWidthLowHeightHigh) {
    using zel::base::internal::Wiring;
    // The width sits in the low 32 bits and the height in the high ones. The height is widened
    // before the shift, because shifting a 32-bit int by 32 is undefined. This first check relies
    // on the default of 800 by 480, which the last line of the test puts back.
    EXPECT_EQ(Util::getScrSize(), (uint64_t(480) << 32) | 800u);
    Wiring::setScreenSize(1024, 600);
    EXPECT_EQ(Util::getScrSize(), (uint64_t(600) << 32) | 1024u);
    Wiring::setScreenSize(800, 480);
}

// Output is added to what the string already holds, and each piece read gets one more line end. A
// piece that is a full line keeps its own, which is where the blank lines come from. An empty
// command or mode returns false and leaves the string alone.
TEST(UtilShell, ExeSyncSeparatesOutputPiecesWithAnExtraLineEnd) {
    std::string out = "kept|";
    ASSERT_TRUE(Util::exeSync("printf 'first\\nsecond\\n'", "r", out));
    EXPECT_EQ(out, "kept|first\n\nsecond\n\n");
    // A line longer than a piece comes in pieces of 4095 bytes.
    out.clear();
    ASSERT_TRUE(Util::exeSync("head -c 5000 /dev/zero | tr '\\0' a", "r", out));
    // 5000 bytes without a line end arrive as 4095 and the remaining 905, each followed by the
    // added line end.
    EXPECT_EQ(out, std::string(4095, 'a') + "\n" + std::string(905, 'a') + "\n");
    for (auto args : {std::pair<const char*, const char*>{"", "r"}, {"echo x", ""}}) {
        out = "untouched";
        EXPECT_FALSE(Util::exeSync(args.first, args.second, out));
        EXPECT_EQ(out, "untouched");
    }
}

// The result is 0 when the command was started and 1 when it was refused. A started command runs
// on by itself, so the test has to wait for its file.
TEST(UtilShell, ExeRunsDetachedAndRefusesEmptyTexts) {
    zel_test::TempDir dir;
    EXPECT_EQ(Util::exe("echo x > " + dir.file("a"), ""), 1);
    EXPECT_EQ(Util::exe("", "r"), 1);
    // The text is written under another name and then moved. A rename within one folder is atomic,
    // so once "b" exists it is complete and can be read at once.
    EXPECT_EQ(Util::exe("echo done > " + dir.file("b.tmp") + " && mv " + dir.file("b.tmp") + " " +
                            dir.file("b"),
                        "r"),
              0);
    EXPECT_TRUE(zel_test::waitFor([&] { return access(dir.file("b").c_str(), F_OK) == 0; }));
    EXPECT_EQ(zel_test::readFile(dir.file("b")), "done\n");
    // This is checked last, so that a command wrongly started by the first call has had time to
    // create its file.
    EXPECT_NE(access(dir.file("a").c_str(), F_OK), 0) << "an empty mode starts nothing";
}

// Each list element reaches the program as one argument, with no shell to interpret quotes, "$()"
// or pipes; the empty element arrives too, as "[]". The touch commands would create files in the
// current folder, so the test moves to a temporary one and looks for them there.
TEST(UtilRun, ArgumentsReachTheProgramUnchanged) {
    zel_test::TempCwd cwd;
    const std::string hostile = "a b; touch injected 'q' \"d\" $(touch injected2) `touch injected3` | cat &";
    std::string out = "old";
    EXPECT_EQ(Util::run({"printf", "[%s][%s]", hostile, ""}, out), 0);
    EXPECT_EQ(out, "[" + hostile + "][]");
    for (const char* f : {"injected", "injected2", "injected3"}) EXPECT_NE(access(f, F_OK), 0) << f;
}

// A normal end gives the program's exit status, and an end by signal gives 128 plus the signal
// number, 15 for SIGTERM. A program that cannot be started, or an empty list, gives -1, which no
// exit status can equal. Each run replaces the old output.
TEST(UtilRun, ExitStatusSignalsAndStartFailures) {
    std::string out;
    EXPECT_EQ(Util::run({"sh", "-c", "echo out; echo err >&2; exit 3"}, out), 3);
    EXPECT_EQ(out, "out\n") << "standard error is not captured";
    EXPECT_EQ(Util::run({"sh", "-c", "kill -TERM $$"}, out), 128 + 15);
    // With an inherited terminal, cat would wait for input and the test would hang.
    EXPECT_EQ(Util::run({"cat"}, out), 0) << "standard input is empty, not the caller's";
    EXPECT_EQ(out, "");
    EXPECT_EQ(Util::run({"/nonexistent/zel-program"}, out), -1);
    EXPECT_EQ(Util::run({"zel-no-such-program-in-path"}, out), -1);
    EXPECT_EQ(Util::run({}, out), -1);
}

TEST(UtilStubs, DesktopAnswers) {
    EXPECT_EQ(Util::enableWatchdog(10), 1);
    EXPECT_EQ(Util::setMmaSize(64), -1);
    EXPECT_EQ(Util::rgb(1, 2, 3), 0);
    EXPECT_EQ(SysInfo::getOS(), "Linux");
    for (const std::string& s : {SysInfo::getHMIModel(), SysInfo::getSysVersion(), SysInfo::getFwDay(),
                                 SysInfo::getSerialNumber(), SysInfo::getFwVersion(), SysInfo::getSysDay()})
        EXPECT_EQ(s, "");
    for (const auto& v : {SysInfo::getPrinters(), SysInfo::getInputDevs(), SysInfo::getSerialComs(),
                          SysInfo::getEths(), SysInfo::getWLan(), SysInfo::getFGs()})
        EXPECT_TRUE(v.empty());
    // An installed source answers instead, each getter its own; uninstalled,
    // the built-in answers are back.
    struct Source : zel::util::internal::SysInfoSource {
        // Each getter returns a different text, so two getters wired to each other's source method
        // would show up in the comparison.
        std::string getHMIModel() override { return "HMI-7"; }
        std::string getSerialNumber() override { return "SN1"; }
        std::string getSysVersion() override { return "2.1"; }
        std::string getSysDay() override { return "2024-05-01"; }
        // This is empty on purpose: the built-in answer is "Linux", so the check shows that an
        // empty answer from the source is passed on and not replaced by the default.
        std::string getOS() override { return ""; }
        std::string getFwVersion() override { return "fw3"; }
        std::string getFwDay() override { return "2024-06-01"; }
    } source;
    EXPECT_EQ(zel::util::internal::installSysInfoSource(&source), nullptr);
    EXPECT_EQ((std::vector<std::string>{SysInfo::getHMIModel(), SysInfo::getSerialNumber(), SysInfo::getSysVersion(),
                                        SysInfo::getSysDay(), SysInfo::getOS(), SysInfo::getFwVersion(),
                                        SysInfo::getFwDay()}),
              (std::vector<std::string>{"HMI-7", "SN1", "2.1", "2024-05-01", "", "fw3", "2024-06-01"}));
    // Installing returns the source that was active before. The source is a local object, so it
    // has to be uninstalled before the test returns.
    EXPECT_EQ(zel::util::internal::installSysInfoSource(nullptr), &source);
    EXPECT_EQ(SysInfo::getOS(), "Linux");
    EXPECT_EQ(SysInfo::getHMIModel(), "");
    EXPECT_EQ(SysInfo::getProcessByName("init"), 0);
    EXPECT_FALSE(SysInfo::getHotPlugin());
    SysInfo::setHotPlugin(true);
    EXPECT_TRUE(SysInfo::getHotPlugin());
    // The flag outlives the test, so it is put back to false.
    SysInfo::setHotPlugin(false);
}

// Device folders under a temporary root for the test's lifetime.
class DeviceRoot : public ::testing::Test {
protected:
    // setDeviceRoot returns the previous root, which TearDown restores before the temporary folder
    // is destroyed.
    void SetUp() override { old_ = internal::setDeviceRoot(root_.path()); }
    void TearDown() override { internal::setDeviceRoot(old_); }
    std::string vendor() const { return root_.path() + "/vendor/"; }
    // The entries the system lists, in its order, that match `pattern`.
    std::vector<std::string> listed(const char* pattern) const {
        std::vector<std::string> names;
        DIR* d = opendir(vendor().c_str());
        // If the folder cannot be opened the condition is null at once and the list stays empty.
        // The order is the one readdir gives, unsorted, because the tests compare against it.
        while (struct dirent* e = d ? readdir(d) : nullptr)
            if (StringUtil::match(pattern, e->d_name)) names.push_back(vendor() + e->d_name);
        if (d) closedir(d);
        return names;
    }
    zel_test::TempDir root_;
    std::string old_;
};

// A path is moved only if its first folder matches in full: "/vendor" itself is moved,
// "/vendorx/a" and "/devices" are not. Relative paths and other folders stay as they are, and with
// an empty root nothing is moved.
TEST_F(DeviceRoot, PathsMapUnderTheRoot) {
    const std::string r = root_.path();
    struct Case {
        const char* in;
        std::string out;
    } cases[] = {{"/vendor/udisk_a", r + "/vendor/udisk_a"}, {"/vendor", r + "/vendor"},
                 {"/customer/wifi.ini", r + "/customer/wifi.ini"}, {"/misc/x", r + "/misc/x"},
                 {"/sys/class/backlight", r + "/sys/class/backlight"}, {"/dev/ttyS1", r + "/dev/ttyS1"},
                 {"/vendorx/a", "/vendorx/a"}, {"/devices", "/devices"}, {"./data/a.db", "./data/a.db"},
                 {"/tmp/x", "/tmp/x"}};
    for (const auto& c : cases) EXPECT_EQ(internal::devicePath(c.in), c.out) << c.in;
    internal::setDeviceRoot("");
    EXPECT_EQ(internal::devicePath("/vendor/udisk_a"), "/vendor/udisk_a");
}

TEST_F(DeviceRoot, RemovableDisksByNamePattern) {
    EXPECT_TRUE(SysInfo::getUdisks().empty()) << "no /vendor folder";
    EXPECT_TRUE(SysInfo::getSDCards().empty());
    EXPECT_TRUE(SysInfo::getUdisksHot().empty());

    // The folder is created only now, because the checks above need it to be absent.
    ASSERT_EQ(mkdir(vendor().c_str(), 0755), 0);
    // The names sit close to the patterns. "udisk_" lacks a character after the underscore,
    // "udisk_c-1" has a dash and "sda12" one digit too many, while plain "sd" matches because both
    // its letter and its digit are optional.
    for (const char* d : {"udisk_A1", "udisk_", "udisk_b", "udisk_c-1", "xudisk_d", "sda1", "sd", "sdz",
                          "sd9", "sdab", "sda12", "mmcblk0"})
        ASSERT_EQ(mkdir((vendor() + d).c_str(), 0755), 0) << d;
    // Listed by name, but nothing can be created on them.
    zel_test::writeFile(vendor() + "udisk_file", "not a folder");
    // The link points to a folder that is never created. Like the plain file, it makes creation
    // fail whatever the user's rights, whereas permission bits would not stop root.
    ASSERT_EQ(symlink((root_.path() + "/gone").c_str(), (vendor() + "udisk_gone").c_str()), 0);

    const std::vector<std::string> udisks = SysInfo::getUdisks();
    EXPECT_EQ(udisks, listed("^udisk_[A-Za-z0-9]+$"));
    EXPECT_EQ(udisks.size(), 4u);  // A1, b, file, gone
    const std::vector<std::string> sd = SysInfo::getSDCards();
    EXPECT_EQ(sd, listed("^sd[a-z]?[0-9]?$"));
    EXPECT_EQ(sd.size(), 4u);  // sda1, sd, sdz, sd9

    std::vector<std::string> hot = SysInfo::getUdisksHot();
    std::vector<std::string> writable;
    // The expected list is built by going through the listed disks, so it has the same order as
    // the result.
    for (const std::string& u : udisks)
        if (u == vendor() + "udisk_A1" || u == vendor() + "udisk_b") writable.push_back(u);
    EXPECT_EQ(hot, writable);
    DIR* d = opendir((vendor() + "udisk_A1").c_str());
    // Even an empty folder lists "." and "..", so the count leaves them out.
    int entries = 0;
    while (struct dirent* e = readdir(d)) entries += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
    closedir(d);
    EXPECT_EQ(entries, 0) << "the probe folder is removed again";
}

}  // namespace
