// test-labels: threads
#include "util/IniFileUtil.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <iniparser/iniparser.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "support/TestSupport.h"
#include "util/Debug.h"
#include "util/internal/DevicePath.h"
#include "util/internal/IniWrite.h"

using zel::util::IniFile;
using zel::util::iniFileUtil;
namespace internal = zel::util::internal;

namespace {

const char* const kFixture =
    "; panel settings\n"
    "[wifi]\n"
    "apname = hall   ; the lobby\n"
    "\n"
    "# the password\n"
    "appass=secret\n"
    "[rtc_sync]\n"
    "switch = 0\n"
    "  ; trailing comment of rtc_sync\n"
    "\n"
    "[cloud]\n"
    "URL = http://x\n";

class Ini : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = internal::setDeviceRoot(root_.path());
        mkdir((root_.path() + "/customer").c_str(), 0700);
        zel::util::DEBUG::set(2, false, false);
    }
    void TearDown() override {
        zel::util::DEBUG::set(0, false, false);
        internal::setDeviceRoot(old_);
    }
    std::string real(const std::string& name = "wifi.ini") const { return root_.path() + "/customer/" + name; }
    std::string text() const { return zel_test::readFile(real()); }
    std::vector<std::string> folder() const {
        std::vector<std::string> names;
        DIR* d = opendir((root_.path() + "/customer").c_str());
        while (struct dirent* e = d ? readdir(d) : nullptr)
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        if (d) closedir(d);
        return names;
    }
    // What the board's parser reads for `key`; "<none>" when absent.
    std::string boardRead(const std::string& key) const {
        dictionary* d = iniparser_load(real().c_str());
        if (!d) return "<unparsable>";
        const std::string v = iniparser_getstring(d, key.c_str(), "<none>");
        iniparser_freedict(d);
        return v;
    }
    zel_test::TempDir root_;
    std::string old_;
    const std::string file_ = "/customer/wifi.ini";
};

TEST_F(Ini, ReadsPresentMissingAndDifferentlyCasedKeys) {
    zel_test::writeFile(real(), kFixture);
    struct Case {
        const char* key;
        int ret;
        const char* value;
    } cases[] = {{"wifi:apname", 1, "hall"},   {"WIFI:AppAss", 1, "secret"}, {"cloud:url", 1, "http://x"},
                 {"wifi:nokey", 0, "unchanged"}, {"nosection:apname", 0, "unchanged"},
                 {"apname", 0, "unchanged"}};
    for (const auto& c : cases) {
        std::string v = "unchanged";
        EXPECT_EQ(iniFileUtil::readIniValue(c.key, v, file_), c.ret) << c.key;
        EXPECT_EQ(v, c.value) << c.key;
    }
}

TEST_F(Ini, WritesChangeOneLineAndKeepEveryOtherByte) {
    const std::string fixture = kFixture;
    struct Case {
        const char* key;
        const char* value;
        std::string expected;
    } cases[] = {
        // Replaced in place, comment of the old line goes with it.
        {"wifi:apname", "door", [&] {
             std::string s = fixture;
             s.replace(s.find("apname = hall   ; the lobby"), 27, "apname = door");
             return s;
         }()},
        {"Rtc_Sync:SWITCH", "1", [&] {
             std::string s = fixture;
             s.replace(s.find("switch = 0"), 10, "SWITCH = 1");
             return s;
         }()},
        // A new key after the section's last entry, before its comments.
        {"rtc_sync:zone", "8", [&] {
             std::string s = fixture;
             s.insert(s.find("switch = 0\n") + 11, "zone = 8\n");
             return s;
         }()},
        {"cloud:port", "80", fixture + "port = 80\n"},
        // A new section at the end.
        {"hotspot:ssid", "panel", fixture + "\n[hotspot]\nssid = panel\n"},
    };
    for (const auto& c : cases) {
        zel_test::writeFile(real(), fixture);
        EXPECT_EQ(iniFileUtil::writeIniValue(c.key, c.value, file_), 1) << c.key;
        EXPECT_EQ(text(), c.expected) << c.key;
        std::string v;
        EXPECT_EQ(iniFileUtil::readIniValue(c.key, v, file_), 1) << c.key;
        EXPECT_EQ(v, c.value) << c.key;
    }
    EXPECT_EQ(folder(), std::vector<std::string>{"wifi.ini"}) << "no temporary file remains";
}

TEST_F(Ini, CrLfFilesAndFilesWithoutAFinalLineEnd) {
    zel_test::writeFile(real(), "[a]\r\nx = 1\r\ny = 2");
    EXPECT_EQ(iniFileUtil::writeIniValue("a:y", "3", file_), 1);
    EXPECT_EQ(iniFileUtil::writeIniValue("a:z", "4", file_), 1);
    EXPECT_EQ(iniFileUtil::writeIniValue("b:w", "5", file_), 1);
    EXPECT_EQ(text(), "[a]\r\nx = 1\r\ny = 3\r\nz = 4\r\n\r\n[b]\r\nw = 5\r\n");
}

TEST_F(Ini, AwkwardValuesReadBackExactlyHereAndOnTheBoard) {
    zel_test::writeFile(real(), kFixture);
    for (const char* value : {"a;b", " lead", "x#y", "trail ", "", "'q'", "ends\\", "中文 ok", "k=v"}) {
        ASSERT_EQ(iniFileUtil::writeIniValue("wifi:appass", value, file_), 1) << value;
        std::string v;
        EXPECT_EQ(iniFileUtil::readIniValue("wifi:appass", v, file_), 1) << value;
        EXPECT_EQ(v, value);
        EXPECT_EQ(boardRead("wifi:appass"), value);
        EXPECT_EQ(boardRead("rtc_sync:switch"), "0") << "the next lines still parse after " << value;
    }
}

TEST_F(Ini, UnsafeValuesAndKeysAreRefusedWithTheFileUntouched) {
    zel_test::writeFile(real(), kFixture);
    chmod(real().c_str(), 0644);
    zel_test::StdoutCapture err;
    for (const char* value : {"a\rb", "a\nb", "x\n[evil]\nk=v", "say \"hi\"", "tab\there", "\x7f"}) {
        EXPECT_EQ(iniFileUtil::writeIniValue("wifi:appass", value, file_), 0);
    }
    for (const char* key : {"wifi", "wifi:", ":k", "wi]fi:k", "wifi:k=v", "wifi:a;b", "wifi:a\nb"})
        EXPECT_EQ(iniFileUtil::writeIniValue(key, "v", file_), 0) << key;
    EXPECT_EQ(iniFileUtil::writeIniValue("wifi:appass", std::string(2000, 'a'), file_), 0)
        << "a line the parser would refuse, losing the whole file";
    const std::string log = err.take();
    EXPECT_EQ(text(), kFixture);
    EXPECT_EQ(folder(), std::vector<std::string>{"wifi.ini"});
    EXPECT_NE(log.find("wifi:appass"), std::string::npos) << log;
    EXPECT_EQ(log.find("[evil]"), std::string::npos) << "values never reach the log";
    EXPECT_EQ(log.find("hi"), std::string::npos) << log;
}

TEST_F(Ini, FileModes) {
    struct stat st {};
    ASSERT_EQ(iniFileUtil::writeIniValue("a:b", "1", file_), 1);
    ASSERT_EQ(stat(real().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a new file";

    chmod(real().c_str(), 0644);
    ASSERT_EQ(iniFileUtil::writeIniValue("a:b", "2", file_), 1);
    ASSERT_EQ(stat(real().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "an existing file keeps its mode";

    ASSERT_EQ(internal::writeIniValue("a:pass", "p", file_, true), 1);
    ASSERT_EQ(stat(real().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a file holding a secret";
}

TEST_F(Ini, MissingFolderHugeFilesAndNonFilesAreRefused) {
    std::string v = "same";
    zel_test::StdoutCapture err;
    EXPECT_EQ(iniFileUtil::writeIniValue("a:b", "1", "/misc/none/x.ini"), 0);
    EXPECT_EQ(iniFileUtil::readIniValue("a:b", v, "/misc/none/x.ini"), 0);
    EXPECT_EQ(iniFileUtil::load("/misc/none/x.ini"), nullptr);
    EXPECT_NE(err.take().find("missing"), std::string::npos);
    struct stat st {};
    EXPECT_NE(stat((root_.path() + "/misc").c_str(), &st), 0) << "no folder is created";

    std::string huge = "[a]\nb = 1\n" + std::string(2 * 1024 * 1024, ';') + "\n";
    zel_test::writeFile(real(), huge);
    EXPECT_EQ(iniFileUtil::readIniValue("a:b", v, file_), 0);
    EXPECT_EQ(iniFileUtil::writeIniValue("a:b", "2", file_), 0);
    EXPECT_EQ(text().size(), huge.size());

    unlink(real().c_str());
    ASSERT_EQ(mkfifo(real().c_str(), 0600), 0);
    EXPECT_EQ(iniFileUtil::readIniValue("a:b", v, file_), 0) << "a FIFO never blocks the reader";
    EXPECT_EQ(iniFileUtil::writeIniValue("a:b", "2", file_), 0);
    EXPECT_EQ(iniFileUtil::load(file_), nullptr);
    EXPECT_EQ(v, "same");
}

TEST_F(Ini, IniFileObjectUsesTheSameReaderAndWriter) {
    EXPECT_EQ(iniFileUtil::load(file_), nullptr) << "no file yet";
    zel_test::writeFile(real(), kFixture);
    IniFile* ini = iniFileUtil::load(file_);
    ASSERT_NE(ini, nullptr);
    std::string v;
    EXPECT_EQ(ini->readString("wifi:apname", v, "d"), 1);
    EXPECT_EQ(v, "hall");
    EXPECT_EQ(ini->readString("wifi:none", v, "d"), 0);
    EXPECT_EQ(v, "d");
    EXPECT_EQ(ini->writeString("wifi:apname", "a;b"), 1);
    EXPECT_EQ(ini->readString("wifi:apname", v, "d"), 1);
    EXPECT_EQ(v, "a;b");
    iniFileUtil::free(ini);
    iniFileUtil::free(nullptr);
}

TEST_F(Ini, ConcurrentWritersLoseNoKey) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 10; ++i)
                iniFileUtil::writeIniValue("s" + std::to_string(t) + ":k" + std::to_string(i), std::to_string(i),
                                           file_);
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 10; ++i) {
            std::string v;
            const std::string key = "s" + std::to_string(t) + ":k" + std::to_string(i);
            EXPECT_EQ(iniFileUtil::readIniValue(key, v, file_), 1) << key;
            EXPECT_EQ(v, std::to_string(i));
        }
}

}  // namespace
