// test-labels: threads
// The fake system service's OTA area as the program serves it: the download
// reports follow each other by themselves, the package is reported ready
// only once its copy verified, and the upgrade installs that version.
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

TEST_F(SysLinkTest, TheProgramPacesADownloadAndInstallsTheVerifiedVersion) {
    ASSERT_GE(sodium_init(), 0);
    const std::string root = dir_.file("root");
    for (const char* d : {"", "/customer", "/customer/ota", "/srv"}) ASSERT_EQ(::mkdir((root + d).c_str(), 0755), 0);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    const std::string package(100000, 'p');
    crypto_sign_state st;
    crypto_sign_init(&st);
    crypto_sign_update(&st, reinterpret_cast<const unsigned char*>(package.data()), package.size());
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_final_create(&st, sig, nullptr, sk);
    writeFile(root + "/srv/package.bin", package);
    writeFile(root + "/srv/package.sig", hex(sig, sizeof sig));
    writeFile(root + "/srv/version", "1.0.10\n");
    writeFile(root + "/customer/ota/ota_pub.key", hex(pk, sizeof pk) + "\n");
    writeFile(root + "/customer/ota/installed_version", "1.0.9\n");  // older: 10 > 9 part by part
    writeFile(root + "/customer/ota.conf", "[ota]\nenable = 1\nserver = /srv\n");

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
    vars_->setInt(zel::constant::SysVar::OTAStatus, 7, false);
    ASSERT_TRUE(zel::SysMsg::send(zel::SysMsg::request("OTA", "download")));
    const bool ready = runUntil([&] { return status() == 100; }, std::chrono::seconds(20));
    ASSERT_TRUE(zel::SysMsg::send(zel::SysMsg::request("OTA", "upgrade")));
    const bool installed = runUntil([&] { return status() == 0; }, std::chrono::seconds(20));
    link_.quit();
    ::kill(pid, SIGTERM);
    int exit = 0;
    ::waitpid(pid, &exit, 0);
    EXPECT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 0);
    ASSERT_TRUE(ready) << "status " << status();
    ASSERT_TRUE(installed);
    EXPECT_EQ(readFile(root + "/customer/ota/installed_version"), "1.0.10\n");
    struct stat s {};
    EXPECT_NE(::stat((root + "/customer/ota/download.bin").c_str(), &s), 0) << "the copy goes once applied";
}

}  // namespace
