// test-labels: threads arm
#include "util/IniFileUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iniparser/iniparser.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <map>
#include <optional>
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

// Checks the reading and writing of INI settings files against a temporary device root, with
// iniparser standing in as the board's own parser. A typical test puts a file at the real path,
// calls the util functions with the device path, then compares return values, bytes on disk, log
// text and what iniparser reads. The device root and debug settings are shared by the whole
// process, so the fixture sets them before each test and resets them after. Later tests add
// threads, child processes and a held folder lock to check that writers wait for each other.
int quietBoardParser(const char*, ...) { return 0; }

// Every entry the board's parser reads from `path` (a section's own entry
// as "<section>"); nothing when it refuses the file.
std::optional<std::map<std::string, std::string>> boardEntries(const std::string& path) {
    // iniparser keeps one error callback for the whole process, so it stays quiet after this call
    // too. The refused files loaded here would otherwise print parser errors among the test
    // output.
    iniparser_set_error_callback(quietBoardParser);
    dictionary* d = iniparser_load(path.c_str());
    if (!d) return std::nullopt;
    std::map<std::string, std::string> out;
    // d->size counts storage slots rather than entries, so a slot may be empty and its key null. A
    // section's own entry has a key but a null value, which becomes the marker <section>.
    for (ssize_t i = 0; i < d->size; ++i)
        if (d->key[i]) out[d->key[i]] = d->val[i] ? d->val[i] : "<section>";
    iniparser_freedict(d);
    return out;
}

// iniparser stores section and key names in lower case, so names must pass through here before
// they are compared with a map from boardEntries. The cast to unsigned char matters because
// tolower is undefined for negative char values.
std::string lowered(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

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

// Gives each test its own device root with an empty customer folder. Code under test gets file_, a
// path on the device, while the checks use real(), the same file as the host sees it. The folder
// is made here because the writer creates none.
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
        // The string that iniparser_getstring returns belongs to the dictionary, so it is copied
        // into v before iniparser_freedict. A file that fails to load gives its own marker,
        // distinct from an absent key.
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
    // Each case starts from the marker text, so a lookup that returned 0 but cleared or replaced
    // the string would still fail. Section and key names match in either case, and a name without
    // a section finds nothing.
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
             // The 27 characters are the whole old line without its line end: 13 for the entry, 3
             // blanks and 11 for the comment.
             s.replace(s.find("apname = hall   ; the lobby"), 27, "apname = door");
             return s;
         }()},
        {"Rtc_Sync:SWITCH", "1", [&] {
             std::string s = fixture;
             // Names are matched without regard to case, but the key is written as the caller
             // spelled it. The section header keeps its old spelling.
             s.replace(s.find("switch = 0"), 10, "SWITCH = 1");
             return s;
         }()},
        // A new key after the section's last entry, before its comments.
        {"rtc_sync:zone", "8", [&] {
             std::string s = fixture;
             // Skipping 11 characters passes the entry and its line end, so the new line lands
             // directly before the indented comment.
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
    // The last line has no line end, so replacing y must also supply one, or z would run on into
    // the same line. Added lines take the CRLF ends of the file, including the blank line before
    // the new section [b].
    zel_test::writeFile(real(), "[a]\r\nx = 1\r\ny = 2");
    EXPECT_EQ(iniFileUtil::writeIniValue("a:y", "3", file_), 1);
    EXPECT_EQ(iniFileUtil::writeIniValue("a:z", "4", file_), 1);
    EXPECT_EQ(iniFileUtil::writeIniValue("b:w", "5", file_), 1);
    EXPECT_EQ(text(), "[a]\r\nx = 1\r\ny = 3\r\nz = 4\r\n\r\n[b]\r\nw = 5\r\n");
}

TEST_F(Ini, AwkwardValuesReadBackExactlyHereAndOnTheBoard) {
    zel_test::writeFile(real(), kFixture);
    for (const char* value : {"a;b", " lead", "x#y", "trail ", "", "'q'", "ends\\", "中文 ok", "k=v", "say \"hi\"",
                              "\"lead", "it's \"x\"", "\"", "''", "a\\b"}) {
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
    // Quotes of both kinds in a value that needs quoting cannot be written
    // so that the board's parser reads them back.
    for (const char* value : {"a\rb", "a\nb", "x\n[evil]\nk=v", "\"hi' there", "tab\there", "\x7f"}) {
        EXPECT_EQ(iniFileUtil::writeIniValue("wifi:appass", value, file_), 0);
    }
    // These names lack a section or a key, or hold a character that would end the header, the key
    // or the line early. With wifi:k=v, for instance, a parser would see key k instead of the name
    // asked for.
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

    // The last argument marks the content as secret. It overrides the rule checked just above: the
    // existing file is at 0644 here, yet the write must tighten it to 0600.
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

    // The wanted entry stands at the very front, so a reader that stopped early could still find
    // it. A result of 0 therefore shows that the file is refused as a whole.
    std::string huge = "[a]\nb = 1\n" + std::string(2 * 1024 * 1024, ';') + "\n";
    zel_test::writeFile(real(), huge);
    EXPECT_EQ(iniFileUtil::readIniValue("a:b", v, file_), 0);
    EXPECT_EQ(iniFileUtil::writeIniValue("a:b", "2", file_), 0);
    EXPECT_EQ(text().size(), huge.size());

    unlink(real().c_str());
    // Opening a FIFO for reading normally waits until some process opens it for writing. Nobody
    // does so here, so a reader without a guard would hang the test instead of failing it.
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
    // Unlike readIniValue, which leaves the string alone on a miss, readString stores the given
    // default and still returns 0.
    EXPECT_EQ(ini->readString("wifi:none", v, "d"), 0);
    EXPECT_EQ(v, "d");
    EXPECT_EQ(ini->writeString("wifi:apname", "a;b"), 1);
    EXPECT_EQ(ini->readString("wifi:apname", v, "d"), 1);
    EXPECT_EQ(v, "a;b");
    iniFileUtil::free(ini);
    iniFileUtil::free(nullptr);
}

// A write replaces text it read earlier, so two writers that overlap without a lock could each
// drop the other's key. Four threads add ten keys each, and all 40 must be there after the joins.
// No file exists at the start, so its creation is contested as well.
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

// Each file against each write: either the board's parser reads back the
// value written with every other entry as before, and its lookup finds the
// value under the name written, or the write is refused with one WARN and
// the file stays as it was, byte for byte. Before any write, this reader
// agrees with the board's parser on every key.
TEST_F(Ini, EveryWriteReadsBackOnTheBoardOrChangesNothing) {
    enum Node { Regular, Link, Fifo };
    struct File {
        const char* what;
        std::string text;
        Node node;
        bool writable;  // whether writes of storable values are taken
    };
    const std::vector<File> files = {
        {"duplicate key", "[s]\nk = a\nk = b\n[t]\nx = 1\n", Regular, true},
        {"duplicate section in two spellings", "[s]\nk = a\n[t]\nx = 1\n[S]\nk = b\n", Regular, true},
        {"long section name", "[" + std::string(1000, 'L') + "]\nk = a\n[s]\nk = b\n", Regular, true},
        {"short last line without end", "[s]\nk = a\nq", Regular, true},
        {"last line the board refuses", "[s]\nk = a\nqq", Regular, false},
        {"backslash line", "[s]\nk = a\\\nm = b\n[t]\nx = 1\n", Regular, true},
        {"backslash on the last line", "[s]\nk = a\n[t]\nx = 1 \\", Regular, true},
        {"link", "[s]\nk = a\n", Link, false},
        {"FIFO", "", Fifo, false},
        {"quotes in values", "[s]\nk = \"a \\\" b\"\nj = 'x' ; c\nh = say \"hi\"\n", Regular, true},
        {"CRLF", "[s]\r\nk = a\r\n[t]\r\nx = 1\r\n", Regular, true},
    };
    struct Write {
        const char* what;
        std::string key, value;
        bool storable;
    };
    // A name's length is section, colon and key together: 600 + 1 + 423 gives 1024 and is taken,
    // while one more K gives 1025 and is refused. An entry with storable false must be refused for
    // every file in the list above.
    const std::vector<Write> writes = {
        {"replace", "s:k", "new", true},
        {"new key", "S:added", "v w", true},
        {"new section", "fresh:k", "x", true},
        {"double quote", "s:k", "say \"hi\"", true},
        {"leading single quote", "s:k", "'it' s", true},
        {"both quotes needing quotes", "s:k", "\"it's\"", false},
        {"long section", std::string(1100, 'x') + ":k", "v", false},
        // Each line fits; the board's lookup finds a name of up to 1024 bytes.
        {"name of 1024 bytes", std::string(600, 'S') + ":" + std::string(423, 'K'), "v", true},
        {"name of 1025 bytes", std::string(600, 'S') + ":" + std::string(424, 'K'), "v", false},
    };
    const std::string secret = root_.path() + "/shadow.ini";
    // What a write must leave alone: the file's bytes and kind, and the
    // link's target.
    auto state = [&](Node node) {
        struct stat st {};
        // lstat looks at the link itself, where stat would follow it and report on the target.
        if (lstat(real().c_str(), &st) != 0) return std::string("<gone>");
        // Only the kind of a FIFO is checked, since reading its content would wait for a writer.
        if (node == Fifo) return std::string(S_ISFIFO(st.st_mode) ? "<fifo>" : "<not a fifo>");
        if (node == Link) return std::string(S_ISLNK(st.st_mode) ? "<link> " : "<not a link> ") + zel_test::readFile(secret);
        return zel_test::readFile(real());
    };
    zel::util::DEBUG::set(2, true, false);
    for (const File& f : files) {
        for (const Write& w : writes) {
            SCOPED_TRACE(std::string(f.what) + " x " + w.what);
            // The previous round may have left a file, a link or a FIFO under this name, and both
            // symlink and mkfifo fail when the name exists. On the first round there is nothing to
            // remove and the failure does not matter.
            unlink(real().c_str());
            if (f.node == Regular) zel_test::writeFile(real(), f.text);
            if (f.node == Link) {
                zel_test::writeFile(secret, f.text);
                ASSERT_EQ(symlink(secret.c_str(), real().c_str()), 0);
            }
            if (f.node == Fifo) {
                ASSERT_EQ(mkfifo(real().c_str(), 0600), 0);
            }
            const std::string before = state(f.node);
            std::optional<std::map<std::string, std::string>> board;
            if (f.node == Regular) {
                board = boardEntries(real());
                // This capture ends with its block, before cap begins, so warnings from these
                // reads are not counted as warnings of the write.
                zel_test::StdoutCapture quiet;
                std::string v;
                if (board) {
                    for (const auto& entry : *board) {
                        if (entry.second == "<section>") continue;
                        EXPECT_EQ(iniFileUtil::readIniValue(entry.first, v, file_), 1) << entry.first;
                        EXPECT_EQ(v, entry.second) << entry.first;
                    }
                } else {
                    // The entry s:k comes before the line that the board refuses, so returning it
                    // would be easy. The reader must still fail, because the board gets nothing
                    // from such a file.
                    EXPECT_EQ(iniFileUtil::readIniValue("s:k", v, file_), 0) << "refused by the board, refused here";
                }
            }

            zel_test::StdoutCapture cap;
            const int written = iniFileUtil::writeIniValue(w.key, w.value, file_);
            const std::string log = cap.take();
            if (f.writable && w.storable) {
                EXPECT_EQ(written, 1) << log;
                const auto after = boardEntries(real());
                ASSERT_TRUE(after.has_value()) << "the board's parser refuses\n" << zel_test::readFile(real());
                // A file marked writable has to be a regular one that the board can parse, because
                // board is dereferenced here without a check. For the duplicate key file and the
                // replace write, the old map has s:k as b; only that entry becomes new, while s, t
                // and t:x must stay equal.
                std::map<std::string, std::string> expected = *board;
                expected[lowered(w.key.substr(0, w.key.find(':')))] = "<section>";
                expected[lowered(w.key)] = w.value;
                EXPECT_EQ(*after, expected) << zel_test::readFile(real());
                EXPECT_EQ(boardRead(w.key), w.value) << "the board's lookup of the name as written";
                if (f.text.find("\r\n") != std::string::npos) {
                    const std::string now = zel_test::readFile(real());
                    // The two counts are equal only when no line feed stands without a carriage
                    // return before it.
                    EXPECT_EQ(zel_test::occurrences(now, "\n"), zel_test::occurrences(now, "\r\n")) << "line ends stay CRLF";
                }
            } else {
                EXPECT_EQ(written, 0);
                EXPECT_EQ(zel_test::occurrences(log, "WARN:"), 1) << log;
                EXPECT_EQ(state(f.node), before);
            }
            EXPECT_EQ(folder(), std::vector<std::string>{"wifi.ini"}) << "no temporary file remains";
        }
    }
}

// A link where a settings file is expected is neither read nor written,
// also one that leads nowhere; its target stays as it was.
TEST_F(Ini, LinksAreNeitherReadNorWritten) {
    const std::string secret = root_.path() + "/shadow";
    zel_test::writeFile(secret, "[wifi]\nappass = hash\n");
    chmod(secret.c_str(), 0640);
    ASSERT_EQ(symlink(secret.c_str(), real().c_str()), 0);
    zel::util::DEBUG::set(2, true, false);
    zel_test::StdoutCapture cap;
    std::string v = "same";
    EXPECT_EQ(iniFileUtil::readIniValue("wifi:appass", v, file_), 0);
    EXPECT_EQ(v, "same");
    EXPECT_EQ(iniFileUtil::load(file_), nullptr);
    EXPECT_EQ(iniFileUtil::writeIniValue("wifi:apname", "door", file_), 0);
    unlink(real().c_str());
    // This link points at a name that does not exist. A writer that followed it while creating its
    // file would make the target, which the stat further down would find.
    ASSERT_EQ(symlink((root_.path() + "/nowhere").c_str(), real().c_str()), 0);
    EXPECT_EQ(iniFileUtil::writeIniValue("wifi:apname", "door", file_), 0);
    const std::string log = cap.take();
    // One warning is due for each refused call: the read, the load, the write through the first
    // link and the write through the dangling one.
    EXPECT_EQ(zel_test::occurrences(log, "WARN:"), 4) << log;
    EXPECT_EQ(zel_test::occurrences(log, "symbolic link"), 4) << log;
    struct stat st {};
    ASSERT_EQ(lstat(real().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(stat((root_.path() + "/nowhere").c_str(), &st), 0) << "nothing made at the link's target";
    EXPECT_EQ(zel_test::readFile(secret), "[wifi]\nappass = hash\n");
    ASSERT_EQ(stat(secret.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Several keys go in one replacement: all of them, or none when one of
// them cannot be written.
TEST_F(Ini, SeveralKeysAreWrittenAllOrNone) {
    zel_test::writeFile(real(), kFixture);
    using Settings = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(internal::writeIniValues(Settings{{"wifi:apname", "door"}, {"rtc_sync:switch", "1"}, {"ota:server", "s"}},
                                       file_, false),
              1);
    EXPECT_EQ(boardRead("wifi:apname"), "door");
    EXPECT_EQ(boardRead("rtc_sync:switch"), "1");
    EXPECT_EQ(boardRead("ota:server"), "s");
    EXPECT_EQ(boardRead("wifi:appass"), "secret");
    const std::string before = text();
    zel_test::StdoutCapture quiet;
    // The first pair alone would be accepted and would change door back to hall. The line feed in
    // the second pair must stop both, so the file has to equal its earlier text.
    EXPECT_EQ(internal::writeIniValues(Settings{{"wifi:apname", "hall"}, {"wifi:appass", "a\nb"}}, file_, false), 0);
    EXPECT_EQ(text(), before);
    std::string why;
    // Holding both kinds of quote is not enough for a refusal. The first value begins with a
    // letter and can be written bare, while the second begins with a double quote, needs quoting,
    // and contains both kinds.
    EXPECT_TRUE(internal::iniValueStorable("ota:pwd", "it's \"x\"", &why));
    EXPECT_FALSE(internal::iniValueStorable("ota:pwd", "\"it's\"", &why));
    EXPECT_FALSE(why.empty());
}

// Starts the writer program (IniWriterChild.cpp) on the test's root with
// "<section> <count>"; `unprivileged`: without the superuser's right to read
// any folder (a process run as root keeps it otherwise).
pid_t startWriter(const std::string& root, const std::string& file, const std::string& section, int count,
                  bool unprivileged = false) {
    const std::string child = std::string(ZEL_TEST_BIN_DIR) + "/bin/zel_ini_writer_child";
    std::vector<std::string> args = {child, root, file, section, std::to_string(count)};
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which must not change or go away before execv.
    // The array is built before fork, so the child has no memory to allocate, and it needs the
    // closing null that execv expects.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (unprivileged) {
            // Dropping a right from the bounding set does not take it from the running process. It
            // takes effect at execv, where the rights of a root process are worked out again
            // within that set. Both rights have to go, since each allows reading a folder against
            // its mode.
            prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
            prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
        }
        execv(child.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output copied
        // from the test process, and 127 makes the failure visible to the caller's waitpid.
        _exit(127);
    }
    return pid;
}

// Two processes writing one file at once lose no key.
TEST_F(Ini, TwoProcessesWritingOneFileLoseNoKey) {
    auto start = [&](const char* section) { return startWriter(root_.path(), file_, section, 200); };
    // Both children are started before either is waited for, so that their writes can overlap.
    const pid_t a = start("first"), b = start("second");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    for (pid_t pid : {a, b}) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writes refused: " << WEXITSTATUS(status);
    }
    const auto board = boardEntries(real());
    ASSERT_TRUE(board.has_value());
    for (const char* section : {"first", "second"})
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ(board->count(std::string(section) + ":k" + std::to_string(i)), 1u) << section << " " << i;
    // Two sections with 200 keys each give 400 entries, and each section adds its own entry, which
    // makes 402. A stray or misspelt key would raise the count.
    EXPECT_EQ(board->size(), 402u);
}

// A writer that holds the folder and does not let go: the write gives up
// after the bound with one WARN and changes nothing; afterwards it works.
TEST_F(Ini, AStuckWriterOfTheFolderGivesAWarningNotAHang) {
    zel_test::writeFile(real(), kFixture);
    const auto old = internal::setIniLockWait(std::chrono::milliseconds(50));
    // An flock lock belongs to the open file description, not to the process. This separate
    // descriptor therefore shuts out the writer even within one process, and closing it further
    // down releases the lock.
    const int holder = open((root_.path() + "/customer").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    zel::util::DEBUG::set(2, true, false);
    zel_test::StdoutCapture cap;
    EXPECT_EQ(iniFileUtil::writeIniValue("wifi:apname", "door", file_), 0);
    const std::string log = cap.take();
    EXPECT_EQ(zel_test::occurrences(log, "WARN:"), 1) << log;
    EXPECT_EQ(text(), kFixture);
    std::string v;
    EXPECT_EQ(iniFileUtil::readIniValue("wifi:apname", v, file_), 1) << "readers take no lock";
    close(holder);
    EXPECT_EQ(iniFileUtil::writeIniValue("wifi:apname", "door", file_), 1);
    internal::setIniLockWait(old);
}

// A folder the writer may change but not read cannot carry the writers'
// lock: the write is refused, and its WARN says what failed instead of
// blaming another writer.
TEST_F(Ini, AFolderThatCannotBeOpenedForTheLockIsRefusedSayingWhy) {
    zel_test::writeFile(real(), kFixture);
    const std::string customer = root_.path() + "/customer";
    // Mode 0300 allows entries to be created and replaced but not listed, so opening the folder
    // for reading fails while changing its content would still work.
    ASSERT_EQ(chmod(customer.c_str(), 0300), 0);
    int status = 0;
    std::string log;
    {
        zel_test::StdoutCapture cap;
        const pid_t pid = startWriter(root_.path(), file_, "wifi", 1, true);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        log = cap.take();
    }
    // The folder must be readable again before folder() can list it, and this comes ahead of the
    // checks below that may end the test.
    chmod(customer.c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == 0) GTEST_SKIP() << "the writer could still read the folder (no way to drop the right)";
    EXPECT_EQ(WEXITSTATUS(status), 1) << log;
    EXPECT_EQ(zel_test::occurrences(log, "WARN:"), 1) << log;
    EXPECT_NE(log.find("Permission denied"), std::string::npos) << log;
    EXPECT_EQ(log.find("another writer"), std::string::npos) << log;
    EXPECT_EQ(text(), kFixture);
    EXPECT_EQ(folder(), std::vector<std::string>{"wifi.ini"});
}

// A file at the size limit holding some 110,000 keys is read whole; its
// last key counts.
TEST_F(Ini, AFileOfAMebibyteOfKeysIsRead) {
    std::string big = "[s]\n";
    int n = 0;
    // Stopping 32 bytes short leaves room for the last line. The longest line here has 10 bytes,
    // so the loop ends at 1048544 bytes with n at 115965, and the 8 bytes of the repeated k0 bring
    // the file to 1048552, below the limit of 1048576.
    for (; big.size() < 1024 * 1024 - 32; ++n) big += "k" + std::to_string(n) + "=" + std::to_string(n % 10) + "\n";
    big += "k0=last\n";
    ASSERT_LE(big.size(), 1024u * 1024u);
    ASSERT_GT(n, 100000);
    zel_test::writeFile(real(), big);
    std::string v;
    EXPECT_EQ(iniFileUtil::readIniValue("s:k0", v, file_), 1);
    EXPECT_EQ(v, "last");
    const std::string middle = "s:k" + std::to_string(n / 2);
    EXPECT_EQ(iniFileUtil::readIniValue(middle, v, file_), 1);
    EXPECT_EQ(v, std::to_string(n / 2 % 10));
    // The new line is a few bytes longer than k1=1, and the file must stay within the limit for
    // the read that follows.
    EXPECT_EQ(iniFileUtil::writeIniValue("s:k1", "one", file_), 1);
    EXPECT_EQ(iniFileUtil::readIniValue("s:k1", v, file_), 1);
    EXPECT_EQ(v, "one");
}

}  // namespace
