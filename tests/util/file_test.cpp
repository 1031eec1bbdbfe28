// test-labels: util arm
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "util/Debug.h"
#include "util/FileUtil.h"
#include "util/internal/ListingProbe.h"
#include "util/internal/RemoveProbe.h"

using namespace zel::util;
using zel_test::readFile;
using zel_test::writeFile;

namespace {

std::string lastError() { return DEBUG::getLastErrorString(); }
// access() follows links, so a link whose target is gone counts as missing here; present() uses
// lstat for the cases where the link itself matters.
bool exists(const std::string& p) { return access(p.c_str(), F_OK) == 0; }
// The path itself, a link not followed.
bool present(const std::string& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0;
}

// Googletest builds a new fixture for each test, so each one works in its own temporary folder.
// The last error string is static state and is cleared first, so that a message from an earlier
// test can't satisfy a check.
class FileUtilTest : public ::testing::Test {
protected:
    void SetUp() override { DEBUG::setLastErrorString(""); }
    std::string at(const std::string& name) const { return dir_.file(name); }
    // A failed ASSERT in a helper returns from the helper alone: the test is marked as failed but
    // goes on running.
    void mkdirAt(const std::string& name) { ASSERT_EQ(mkdir(at(name).c_str(), 0755), 0) << name; }
    zel_test::TempDir dir_;
};

TEST_F(FileUtilTest, KindsOfPaths) {
    writeFile(at("f"), "x");
    mkdirAt("d");
    struct Case {
        std::string path;
        // The kind is -1 for a missing path, 0 for a regular file, 1 for a folder and 2 for
        // something else, such as a device. fileExists() accepts kinds 0 and 2, so /dev/null
        // counts as a file.
        int kind;
        bool file, dir;
    } cases[] = {{at("missing"), -1, false, false},
                 {at("f"), 0, true, false},
                 {at("d"), 1, false, true},
                 {at("d/"), 1, false, true},
                 {"/dev/null", 2, true, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(FileUtil::isPathOrFile(c.path), c.kind) << c.path;
        EXPECT_EQ(FileUtil::fileExists(c.path), c.file) << c.path;
        EXPECT_EQ(FileUtil::pathExists(c.path), c.dir) << c.path;
    }
    EXPECT_EQ(FileUtil::getExportDir("anything"), "./data/");
}

TEST_F(FileUtilTest, DiskSpaceZeroMeansSuccess) {
    float total = -1, free = -1;
    EXPECT_EQ(FileUtil::getPathSpace(dir_.path(), total, free), 0);
    EXPECT_GT(total, 0.f);
    EXPECT_GE(free, 0.f);
    EXPECT_LE(free, total);
    // Both variables still hold the results of the successful call, where total was above zero, so
    // the zeros checked next show that a failing call resets its outputs.
    EXPECT_EQ(FileUtil::getPathSpace(at("missing/deeper"), total, free), 1);
    EXPECT_EQ(total, 0.f);
    EXPECT_EQ(free, 0.f);
}

TEST_F(FileUtilTest, CreatePathMakesOneLevel) {
    EXPECT_TRUE(FileUtil::createPath(at("new")));
    EXPECT_TRUE(FileUtil::pathExists(at("new")));
    EXPECT_FALSE(FileUtil::createPath(at("new")));
    EXPECT_EQ(lastError(), "create path fail.");
    // Both failures give the same message, so it is cleared in between; otherwise the second check
    // could pass on the text left by the first. "a/b" fails because its parent "a" doesn't exist.
    DEBUG::setLastErrorString("");
    EXPECT_FALSE(FileUtil::createPath(at("a/b")));
    EXPECT_EQ(lastError(), "create path fail.");
}

TEST_F(FileUtilTest, CreateTxtFileModesAndFailures) {
    const std::string f = at("t.txt");
    EXPECT_TRUE(FileUtil::createTxtFile(f, "one\n", 1)) << "append to a missing file creates it";
    EXPECT_TRUE(FileUtil::createTxtFile(f, "two\n", 1));
    EXPECT_EQ(readFile(f), "one\ntwo\n");
    EXPECT_TRUE(FileUtil::createTxtFile(f, "three", 0));
    EXPECT_EQ(readFile(f), "three");

    // The mode is checked before the file is touched: the two refused new names are not created,
    // and the existing file keeps "three" under mode 7. On Linux /dev/full can be opened but each
    // write to it fails with "no space left", which covers errors that show up after the open.
    struct Case {
        std::string path;
        int mode;
        const char* error;
    } cases[] = {{at("m2.txt"), 2, "the param mode can be 0 or 1."},
                 {at("m-1.txt"), -1, "the param mode can be 0 or 1."},
                 {f, 7, "the param mode can be 0 or 1."},
                 {at("missing/x.txt"), 0, "file open fail."},
                 {at("missing/x.txt"), 1, "file open fail."},
                 {"/dev/full", 0, "file open fail."}};  // opens, but the write fails
    for (const auto& c : cases) {
        DEBUG::setLastErrorString("");
        EXPECT_FALSE(FileUtil::createTxtFile(c.path, "text", c.mode)) << c.path << " " << c.mode;
        EXPECT_EQ(lastError(), c.error) << c.path << " " << c.mode;
    }
    EXPECT_FALSE(exists(at("m2.txt")));
    EXPECT_FALSE(exists(at("m-1.txt")));
    EXPECT_EQ(readFile(f), "three") << "a refused mode writes nothing";
}

TEST_F(FileUtilTest, ReadTxtFileJoinsLinesWithoutFinalEnd) {
    // Lines are joined with "\n" and the last line end is dropped, so "a\nb" and "a\nb\n" read the
    // same, as do an empty file and a single "\n". A "\r" is ordinary content and stays: "b\r\n"
    // comes back as "b\r".
    struct Case {
        const char* content;
        const char* text;
    } cases[] = {{"a\nb", "a\nb"}, {"a\nb\n", "a\nb"}, {"", ""}, {"\n", ""}, {"a\n\nb\r\n", "a\n\nb\r"},
                 {"x", "x"}};
    for (const auto& c : cases) {
        writeFile(at("r.txt"), c.content);
        std::string text;
        EXPECT_TRUE(FileUtil::readTxtFile(at("r.txt"), text));
        EXPECT_EQ(text, c.text);
    }
    std::string text;
    EXPECT_FALSE(FileUtil::readTxtFile(at("missing"), text));
    EXPECT_EQ(lastError(), "file not exists.");
}

TEST_F(FileUtilTest, CopyFileIntoDirectory) {
    // The explicit length of 13 keeps the zero byte and what follows it; built from the plain
    // literal, the string would stop at "bin" and the test would not cover binary content.
    const std::string bytes("bin\0ary\nbytes", 13);
    writeFile(at("src.bin"), bytes);
    mkdirAt("to");
    EXPECT_FALSE(FileUtil::copyFile(at("src.bin"), at("nowhere")));
    EXPECT_FALSE(FileUtil::copyFile(at("missing"), at("to")));
    // The old target has 22 bytes against 13 in the source, so a copy that didn't shorten the file
    // would leave 9 old bytes at its end.
    writeFile(at("to/src.bin"), "old and longer content");
    EXPECT_TRUE(FileUtil::copyFile(at("src.bin"), at("to")));
    EXPECT_EQ(readFile(at("to/src.bin")), bytes);
    // Into its own folder: the target is the source, which must survive.
    EXPECT_TRUE(FileUtil::copyFile(at("src.bin"), dir_.path()));
    EXPECT_EQ(readFile(at("src.bin")), bytes);
}

TEST_F(FileUtilTest, CopyFile2ReportsEachFailure) {
    writeFile(at("s"), "content");
    struct Case {
        std::string source, dest;
        const char* error;
    } cases[] = {{at("missing"), at("d"), "source file not exists."},
                 {at("s"), at("missing/d"), "dest file open fail."},
                 {at("s"), "/dev/full", "dest file write fail."}};
    for (const auto& c : cases) {
        DEBUG::setLastErrorString("");
        EXPECT_FALSE(FileUtil::copyFile2(c.source, c.dest)) << c.dest;
        EXPECT_EQ(lastError(), c.error) << c.dest;
    }
    EXPECT_TRUE(FileUtil::copyFile2(at("s"), at("copy")));
    EXPECT_EQ(readFile(at("copy")), "content");
    // Copying a file onto itself must leave it intact. Opening the target for truncation before
    // reading the source would empty both, as they are the same file.
    EXPECT_TRUE(FileUtil::copyFile2(at("s"), at("s")));
    EXPECT_EQ(readFile(at("s")), "content");
}

// root/{f1, sub/{g1, deeper/{h1}}, empty/}
void makeTree(const std::string& root) {
    // Parents come before children because mkdir makes one level at a time. Below the root the
    // tree has 6 entries, three folders and three files, and later tests count on that number.
    mkdir(root.c_str(), 0755);
    mkdir((root + "/sub").c_str(), 0755);
    mkdir((root + "/sub/deeper").c_str(), 0755);
    mkdir((root + "/empty").c_str(), 0755);
    writeFile(root + "/f1", "1");
    writeFile(root + "/sub/g1", "g");
    writeFile(root + "/sub/deeper/h1", "h");
}

TEST_F(FileUtilTest, CopyPathCopiesTheTreeIntoAnExistingFolder) {
    makeTree(at("src"));
    EXPECT_FALSE(FileUtil::copyPath(at("src"), at("dst"))) << "the top target is not created";
    mkdirAt("dst");
    EXPECT_TRUE(FileUtil::copyPath(at("src"), at("dst")));
    EXPECT_EQ(readFile(at("dst/f1")), "1");
    EXPECT_EQ(readFile(at("dst/sub/g1")), "g");
    EXPECT_EQ(readFile(at("dst/sub/deeper/h1")), "h");
    EXPECT_TRUE(FileUtil::pathExists(at("dst/empty")));
    EXPECT_TRUE(FileUtil::copyPath(at("src"), at("dst"))) << "again, over the existing copy";
    EXPECT_FALSE(FileUtil::copyPath(at("missing"), at("dst")));
}

TEST_F(FileUtilTest, RemovingFilesAndTrees) {
    writeFile(at("gone"), "x");
    EXPECT_TRUE(FileUtil::removeFile(at("gone")));
    EXPECT_FALSE(exists(at("gone")));
    EXPECT_FALSE(FileUtil::removeFile(at("gone")));
    EXPECT_EQ(lastError(), "file not exists");

    mkdirAt("logs");
    for (const char* n : {"a1.log", "a22.log", "b.log", "a.txt", "xa1.log"}) writeFile(at("logs/") + n, n);
    // The pattern has to match the whole name: "xa1.log" contains "a1.log" but stays, while
    // "a1.log" and "a22.log" go.
    FileUtil::removeFiles(at("logs"), "a[0-9]+\\.log");
    for (const char* n : {"b.log", "a.txt", "xa1.log"}) EXPECT_TRUE(exists(at("logs/") + n)) << n;
    for (const char* n : {"a1.log", "a22.log"}) EXPECT_FALSE(exists(at("logs/") + n)) << n;
    FileUtil::removeFiles(at("missing"), ".*");  // nothing to do, no crash

    makeTree(at("tree"));
    mkdirAt("outside");
    writeFile(at("outside/keep"), "k");
    // The link sits inside the tree but points to a folder outside it, so a removal that walked
    // through links would delete outside/keep.
    ASSERT_EQ(symlink(at("outside").c_str(), at("tree/sub/link").c_str()), 0);
    EXPECT_TRUE(FileUtil::removePath(at("tree")));
    EXPECT_FALSE(exists(at("tree")));
    EXPECT_EQ(readFile(at("outside/keep")), "k") << "a link is removed, not followed";
    EXPECT_FALSE(FileUtil::removePath(at("tree")));

    makeTree(at("clear"));
    // Unlike removePath, clearPath leaves the folder itself in place and empty, and it fails for a
    // missing folder instead of making one.
    EXPECT_TRUE(FileUtil::clearPath(at("clear")));
    std::vector<zel::KV_Str_Str> list;
    EXPECT_TRUE(FileUtil::getPathContent(at("clear"), list));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(FileUtil::pathExists(at("clear")));
    EXPECT_FALSE(FileUtil::clearPath(at("missing")));
}

// A path whose last part is "." or ".." names a folder the caller did not
// spell out (the working folder, or the one above): it is refused before
// anything is removed, relative or absolute, with or without a final "/".
TEST_F(FileUtilTest, RemovePathAndClearPathRefuseAPathEndingInDotOrDotDot) {
    // The working folder is top/work; ".." is top, which holds a sibling.
    makeTree(at("top"));
    makeTree(at("top/work"));
    makeTree(at("top/work/a"));
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    // The working folder belongs to the whole process, so it is saved above and put back after the
    // loop, before the test's temporary folder is removed.
    ASSERT_EQ(chdir(at("top/work").c_str()), 0);
    // Takes a snapshot of every entry below top as "folder/name". Folder listings come in no fixed
    // order, so it is sorted to make two snapshots comparable.
    auto tree = [&] {
        std::vector<zel::KV_Str_Str> all;
        FileUtil::getPathContent(at("top"), all);
        std::vector<std::string> out;
        for (const auto& kv : all) out.push_back(kv.value + "/" + kv.key);
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> before = tree();
    // Each of the three trees has 6 entries, which makes 18, and the folders "work" and "a" are
    // entries themselves, giving 20. A wrong count here would mean that the later comparisons
    // cover less than intended.
    ASSERT_EQ(before.size(), 20u);
    // The refusals are checked through their log lines, so warnings have to be switched on for
    // this loop.
    DEBUG::set(2, true, false);
    for (const std::string& path :
         {std::string("."), std::string(".."), std::string("a/.."), std::string("a/."), std::string("./"),
          std::string("a/../"), at("top/work/a/.."), at("top/work/.")}) {
        for (bool clear : {false, true}) {
            SCOPED_TRACE((clear ? "clearPath " : "removePath ") + path);
            zel_test::StdoutCapture cap;
            EXPECT_FALSE(clear ? FileUtil::clearPath(path) : FileUtil::removePath(path));
            const std::string log = cap.take();
            // Exactly one warning is expected for each refused call, and the snapshot must match
            // in full, so a refusal after part of the tree was removed would fail.
            EXPECT_EQ(zel_test::occurrences(log, "WARN:"), 1) << log;
            EXPECT_EQ(tree(), before);
        }
    }
    DEBUG::set(0, false, false);
    ASSERT_EQ(chdir(old), 0);
    // A name that merely holds dots is an ordinary folder.
    makeTree(at("..x"));
    EXPECT_TRUE(FileUtil::removePath(at("..x")));
    EXPECT_FALSE(present(at("..x")));
}

TEST_F(FileUtilTest, ListingsInPreOrder) {
    makeTree(at("tree"));
    const std::string root = at("tree");
    std::vector<zel::KV_Str_Str> flat;
    EXPECT_TRUE(FileUtil::getPathFile(root + "/", flat));
    std::vector<std::string> names;
    for (const auto& kv : flat) {
        names.push_back(kv.key);
        EXPECT_EQ(kv.value, root) << "one trailing / dropped";
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"empty", "f1", "sub"}));

    // The list starts with one unrelated pair to show that getPathContent appends and doesn't
    // clear: 1 pair plus the 6 entries of the tree makes 7.
    std::vector<zel::KV_Str_Str> all{{"before", "x"}};
    EXPECT_TRUE(FileUtil::getPathContent(root, all));
    ASSERT_EQ(all.size(), 7u) << "appended after the existing pair";
    // Returns the index of a pair, or -1 if it is absent. As "before" holds index 0, a result
    // above 0 shows both that the entry was listed and that it came after the existing pair.
    auto pos = [&](const std::string& key, const std::string& value) {
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].key == key && all[i].value == value) return static_cast<int>(i);
        return -1;
    };
    EXPECT_EQ(pos("before", "x"), 0);
    const int sub = pos("sub", root), g1 = pos("g1", root + "/sub"), deeper = pos("deeper", root + "/sub"),
              h1 = pos("h1", root + "/sub/deeper");
    // This has to come before the order checks, because a missing "sub" would give -1 and still
    // pass as less than g1.
    ASSERT_TRUE(sub > 0 && g1 > 0 && deeper > 0 && h1 > 0);
    // A folder must be listed before its contents. The order among siblings, such as g1 and
    // deeper, is left open because the file system decides it.
    EXPECT_LT(sub, g1);
    EXPECT_LT(sub, deeper);
    EXPECT_LT(deeper, h1);
    EXPECT_GT(pos("f1", root), 0);
    EXPECT_GT(pos("empty", root), 0);

    std::vector<zel::KV_Str_Str> none;
    EXPECT_FALSE(FileUtil::getPathFile(at("missing"), none));
    EXPECT_FALSE(FileUtil::getPathContent(at("missing"), none));
    EXPECT_TRUE(none.empty());
}

// The listing probe's victim: removed when the listing reaches it.
std::string g_vanishing;

// The probe is a plain function pointer and can't capture the victim's path, so the path reaches
// it through g_vanishing. Other entries pass through untouched.
void removeVanishing(const std::string& path) {
    if (path == g_vanishing) unlink(path.c_str());
}

TEST_F(FileUtilTest, AnEntryRemovedWhileListedIsLeftOutAndTheRestListed) {
    // The files are written again for every victim, which brings back the one removed in the
    // previous round. Several victims are tried because listing order is not fixed and the loss
    // may fall at different points of the walk.
    for (const char* victim : {"a", "b", "d"}) {
        SCOPED_TRACE(victim);
        for (const char* n : {"a", "b", "c", "d"}) writeFile(at(n), n);
        g_vanishing = at(victim);
        internal::setListingProbe(&removeVanishing);
        std::vector<zel::KV_Str_Str> list;
        const bool ok = FileUtil::getPathFile(dir_.path(), list);
        // The probe is global, so it is taken out before the checks; left in, it would also act on
        // later listings.
        internal::setListingProbe(nullptr);
        EXPECT_TRUE(ok);
        std::vector<std::string> names;
        for (const auto& kv : list) names.push_back(kv.key);
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected{"a", "b", "c", "d"};
        expected.erase(std::find(expected.begin(), expected.end(), std::string(victim)));
        EXPECT_EQ(names, expected);
    }
}

TEST_F(FileUtilTest, RemovePathUnlinksNodesWithoutOpeningThem) {
    mkdirAt("tree");
    writeFile(at("tree/file"), "f");
    // A FIFO without a writer would block whoever opens it for reading; a
    // socket cannot be opened at all.
    ASSERT_EQ(mkfifo(at("tree/fifo").c_str(), 0666), 0);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock = at("tree/sock");
    // sun_path is a small fixed array, and snprintf would silently cut a longer path and bind the
    // socket under another name. A temporary folder with a very long path therefore fails here.
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Closing the descriptor doesn't remove the node that bind() created, so the socket file is
    // still there for removePath to unlink.
    close(fd);
    EXPECT_TRUE(FileUtil::removePath(at("tree")));
    EXPECT_FALSE(exists(at("tree")));
}

TEST_F(FileUtilTest, RemovePathStopsAtAnotherFileSystem) {
    mkdirAt("tree");
    mkdirAt("tree/mnt");
    // The root check comes first, so mount() is tried only with a chance to succeed. Root can
    // still be refused, for example in a container, and then the test is skipped too.
    if (geteuid() != 0 || mount("zeltest", at("tree/mnt").c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    writeFile(at("tree/mnt/precious"), "keep");
    // The mounted tmpfs is a different file system from the tree around it. removePath must report
    // failure and leave what is on the mount alone.
    EXPECT_FALSE(FileUtil::removePath(at("tree")));
    EXPECT_EQ(readFile(at("tree/mnt/precious")), "keep");
    // The mount has to go before the fixture ends, since a folder that is still a mount point
    // can't be removed with the temporary folder.
    umount(at("tree/mnt").c_str());
}

// The remove probe's swap: the folder at g_swapPath is moved away and a
// link to g_swapTarget put in its place, once, when removePath is called.
std::string g_swapPath, g_swapTarget;

// The prefix test also accepts a path that continues below g_swapPath or ends in a slash. Clearing
// g_swapPath at the end makes the swap happen once: later calls return at the empty check.
void swapFolderForLink(const std::string& path) {
    if (g_swapPath.empty() || path.rfind(g_swapPath, 0) != 0) return;
    rename(g_swapPath.c_str(), (g_swapPath + ".moved").c_str());
    symlink(g_swapTarget.c_str(), g_swapPath.c_str());
    g_swapPath.clear();
}

// A link handed to removePath or clearPath, or swapped in for the folder
// after the caller looked at it: the link goes, what it points to keeps
// every file.
TEST_F(FileUtilTest, RemovePathRemovesALinkItselfNeverWhatItPointsTo) {
    struct Case {
        const char* what;
        const char* arg;  // under the test folder
        bool clear;       // clearPath instead of removePath
        bool swap;        // "link" is a folder until removePath is called
        // Set for clearPath, which must remove the link and leave a real, empty folder under its
        // name; removePath leaves nothing there.
        bool emptyFolderLeft;
    } const cases[] = {
        {"a link to a folder", "link", false, false, false},
        {"the same with a trailing slash", "link/", false, false, false},
        {"clearPath of a link to a folder", "link", true, false, true},
        {"a folder swapped for a link", "link", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeTree(at("target"));
        // In a swap row "link" starts as a real folder with its own tree, and the probe replaces
        // it with a link to target once removePath has been called. The other rows begin with the
        // link in place.
        if (c.swap) {
            makeTree(at("link"));
            g_swapPath = at("link");
            g_swapTarget = at("target");
            internal::setRemoveProbe(&swapFolderForLink);
        } else {
            ASSERT_EQ(symlink(at("target").c_str(), at("link").c_str()), 0);
        }
        const bool ok = c.clear ? FileUtil::clearPath(at(c.arg)) : FileUtil::removePath(at(c.arg));
        internal::setRemoveProbe(nullptr);
        EXPECT_TRUE(ok);
        std::vector<zel::KV_Str_Str> left;
        EXPECT_TRUE(FileUtil::getPathContent(at("target"), left));
        // All 6 entries of makeTree must still be in the target; one fewer would mean the removal
        // went through the link.
        EXPECT_EQ(left.size(), 6u);
        EXPECT_EQ(readFile(at("target/sub/deeper/h1")), "h");
        struct stat st {};
        if (c.emptyFolderLeft) {
            // lstat doesn't follow links, so S_ISDIR below can't be satisfied by a link that still
            // points to the target folder.
            ASSERT_EQ(lstat(at("link").c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            std::vector<zel::KV_Str_Str> none;
            EXPECT_TRUE(FileUtil::getPathFile(at("link"), none));
            EXPECT_TRUE(none.empty());
        } else {
            EXPECT_FALSE(present(at("link")));
        }
        // Clean for the next row.
        rmdir(at("link").c_str());
        // Each row leaves something different: rmdir takes the empty folder left by clearPath, and
        // unlink takes a link that wrongly survived. The call that doesn't fit simply fails, so
        // neither result is checked.
        unlink(at("link").c_str());
        // The swap row leaves the original folder, with its full tree, under this name.
        if (present(at("link.moved"))) FileUtil::removePath(at("link.moved"));
        FileUtil::removePath(at("target"));
        // A leftover target would mix with the tree made for the next row, so the test stops here
        // instead of going on with misleading counts.
        ASSERT_FALSE(present(at("target")));
    }
    // A regular file or a missing path is no folder to remove.
    writeFile(at("plain"), "p");
    EXPECT_FALSE(FileUtil::removePath(at("plain")));
    EXPECT_EQ(readFile(at("plain")), "p");
    EXPECT_FALSE(FileUtil::removePath(at("missing")));
}

}  // namespace
