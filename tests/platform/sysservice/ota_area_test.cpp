// test-labels: threads
// The fake system service's OTA area as the program serves it: the download
// reports follow each other by themselves, and of the packages of
// OtaPackages.h only the one whose signed manifest matches it, checks with
// the device key and names a version newer than the installed one is
// reported ready and installed; what the server folder claims about the
// version never counts. The restart that follows an installed package is
// recorded by the program's stand-ins on every build: a device build's own
// platform would restart the machine the test runs on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/Constants.h"
#include "base/SysLinkTestSupport.h"
#include "base/SysMsg.h"
#include "platform/sysservice/OtaPackages.h"
#include "support/TestSupport.h"

using namespace zel_test;

namespace {

std::string hex(const unsigned char* bytes, size_t n) {
    std::string out(2 * n + 1, '\0');
    sodium_bin2hex(&out[0], out.size(), bytes, n);
    out.pop_back();
    return out;
}

struct KeyPair {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    KeyPair() { crypto_sign_keypair(pk, sk); }
};

TEST_F(SysLinkTest, TheProgramInstallsOnlyASignedNewerVersion) {
    ASSERT_GE(sodium_init(), 0);
    const std::string root = dir_.file("root");
    for (const char* d : {"", "/customer", "/customer/ota", "/srv"}) ASSERT_EQ(::mkdir((root + d).c_str(), 0755), 0);
    KeyPair device, other;
    writeFile(root + "/customer/ota/ota_pub.key", hex(device.pk, sizeof device.pk) + "\n");
    writeFile(root + "/customer/ota.conf", "[ota]\nenable = 1\nserver = /srv\n");

    const std::string program = std::string(ZEL_TEST_BIN_DIR) + "/bin/zel-sysservice-fake";
    const std::string printed = dir_.file("fake.out");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0) ::_exit(126);
        ::execl(program.c_str(), program.c_str(), "--socket", rt_.address.c_str(), "--root", root.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    // A failed assertion ends the test early: the program goes with it.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            if (pid <= 0) return;
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    } reaper{pid};
    ASSERT_EQ(link_.start(), 1);
    auto status = [&] {
        int v = 0;
        vars_->getInt(zel::constant::SysVar::OTAStatus, v, false);
        return v;
    };
    const int kAsked = 7;  // set before each request: the next report changes it
    int n = 0;
    size_t installed = 0;
    for (const OtaPackage& c : otaPackages()) {
        SCOPED_TRACE(n++);
        installCase(root, c);
        ASSERT_NO_FATAL_FAILURE(publishCase(root + "/srv", c, device.sk, other.sk));

        vars_->setInt(zel::constant::SysVar::OTAStatus, kAsked, false);
        ASSERT_TRUE(zel::SysMsg::send(zel::SysMsg::request("OTA", "download")));
        ASSERT_TRUE(runUntil([&] { return status() == 100 || status() < 0; }, std::chrono::seconds(20)))
            << "status " << status();
        EXPECT_EQ(status(), c.outcome);
        EXPECT_EQ(text(zel::constant::SysVar::OTAMsg), c.message);
        // Asked to install all the same: only a verified copy is applied.
        vars_->setInt(zel::constant::SysVar::OTAStatus, kAsked, false);
        ASSERT_TRUE(zel::SysMsg::send(zel::SysMsg::request("OTA", "upgrade")));
        ASSERT_TRUE(runUntil([&] { return status() != kAsked; }, std::chrono::seconds(20)));
        EXPECT_EQ(status(), c.outcome == 100 ? 0 : -1);
        if (c.outcome == 100) ++installed;
        EXPECT_EQ(readFile(root + "/customer/ota/installed_version"),
                  c.installedAfter ? std::string(c.installedAfter) + "\n" : std::string());
        struct stat s {};
        EXPECT_NE(::stat((root + "/customer/ota/download.bin").c_str(), &s), 0) << "no copy is left behind";
    }
    link_.quit();
    ::kill(pid, SIGTERM);
    int exit = 0;
    ::waitpid(pid, &exit, 0);
    reaper.pid = 0;
    EXPECT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 0);
    ASSERT_GT(installed, 0u);
    const std::string out = readFile(printed);
    size_t reboots = 0;
    for (size_t at = out.find("recorded, not carried out: reboot\n"); at != std::string::npos;
         at = out.find("recorded, not carried out: reboot\n", at + 1))
        ++reboots;
    EXPECT_EQ(reboots, installed) << out;
}

}  // namespace
