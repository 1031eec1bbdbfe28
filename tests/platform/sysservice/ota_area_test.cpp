// test-labels: threads
// The fake system service's OTA area as the program serves it: the download
// reports follow each other by themselves, and of the packages below only
// the one whose signed manifest matches it, checks with the device key and
// names a version newer than the installed one is reported ready and
// installed; what the server folder claims about the version never counts.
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

    enum class Fault { None, ManifestEdited, Unsigned, OtherKey };
    struct Case {
        const char* signedVersion;
        const char* served;
        Fault fault;
        int outcome;
        const char* message;
        const char* installedAfter;
    } const cases[] = {
        // 10 > 9 field by field, not as text.
        {"1.0.10", "1.0.10", Fault::None, 100, "", "1.0.10"},
        {"1.0.8", "9.9.9", Fault::None, -1, "package version not newer than the installed one", "1.0.9"},
        // A missing field counts as 0.
        {"1.0.9.0", "9.9.9", Fault::None, -1, "package version not newer than the installed one", "1.0.9"},
        {"1.0.8", "9.9.9", Fault::ManifestEdited, -1, "package signature invalid", "1.0.9"},
        {"1.0.10", "1.0.10", Fault::Unsigned, -1, "package signature invalid", "1.0.9"},
        {"1.0.10", "1.0.10", Fault::OtherKey, -1, "package signature invalid", "1.0.9"},
    };

    const std::string program = std::string(ZEL_TEST_BIN_DIR) + "/bin/zel-sysservice-fake";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(program.c_str(), program.c_str(), "--socket", rt_.address.c_str(), "--root", root.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    ASSERT_EQ(link_.start(), 1);
    auto status = [&] {
        int v = 0;
        vars_->getInt(zel::constant::SysVar::OTAStatus, v, false);
        return v;
    };
    const int kAsked = 7;  // set before each request: the next report changes it
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        writeFile(root + "/customer/ota/installed_version", "1.0.9\n");
        const std::string package = "firmware " + std::string(c.signedVersion) + std::string(100000, 'p');
        ASSERT_TRUE(zel::sysfake::publishOtaPackage(root + "/srv", package, c.signedVersion,
                                                    c.fault == Fault::OtherKey ? other.sk : device.sk, c.served));
        if (c.fault == Fault::ManifestEdited) {
            std::string manifest = readFile(root + "/srv/manifest");
            const size_t at = manifest.find(c.signedVersion);
            ASSERT_NE(at, std::string::npos);
            manifest.replace(at, std::string(c.signedVersion).size(), c.served);
            writeFile(root + "/srv/manifest", manifest);
        }
        if (c.fault == Fault::Unsigned) {
            ASSERT_EQ(::unlink((root + "/srv/manifest.sig").c_str()), 0);
        }

        vars_->setInt(zel::constant::SysVar::OTAStatus, kAsked, false);
        ASSERT_TRUE(zel::SysMsg::send(zel::SysMsg::request("OTA", "download")));
        ASSERT_TRUE(runUntil([&] { return status() == 100 || status() < 0; }, std::chrono::seconds(20)))
            << "status " << status();
        EXPECT_EQ(status(), c.outcome);
        if (c.outcome < 0) {
            EXPECT_EQ(text(zel::constant::SysVar::OTAMsg), c.message);
        }
        // Asked to install all the same: only a verified copy is applied.
        vars_->setInt(zel::constant::SysVar::OTAStatus, kAsked, false);
        ASSERT_TRUE(zel::SysMsg::send(zel::SysMsg::request("OTA", "upgrade")));
        ASSERT_TRUE(runUntil([&] { return status() != kAsked; }, std::chrono::seconds(20)));
        EXPECT_EQ(status(), c.outcome == 100 ? 0 : -1);
        EXPECT_EQ(readFile(root + "/customer/ota/installed_version"), std::string(c.installedAfter) + "\n");
        struct stat s {};
        EXPECT_NE(::stat((root + "/customer/ota/download.bin").c_str(), &s), 0) << "no copy is left behind";
    }
    link_.quit();
    ::kill(pid, SIGTERM);
    int exit = 0;
    ::waitpid(pid, &exit, 0);
    EXPECT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 0);
}

}  // namespace
