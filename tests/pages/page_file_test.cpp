// test-labels: threads arm
// The file manager page over a real tree in the test's working folder
// (internal storage ".") and disks as folders "vendor/udisk_*" under the
// device root: the listing and its tiles, selection, walking down and up,
// deletion (never leaving its file system), the disks followed by the poll
// timer (driven on the real "varop" ticker through the pinned clock), the
// copy on the page's thread and the space label.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "PageTestSupport.h"
#include "base/Constants.h"
#include "base/IRuntime.h"
#include "pages/PageFile.h"
#include "pages/internal/FileCopy.h"
#include "support/TickerClock.h"
#include "util/FileUtil.h"
#include "util/SysInfo.h"
#include "util/internal/RemoveProbe.h"
#include "widgets/ZELDropdown.h"
#include "widgets/ZELPanel.h"

using namespace zel_test;
using zel::pages::internal::FileCopy;

namespace {

// 2024-01-01 00:00:00 UTC.
constexpr int64_t kBase = 1704067200000LL;

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The names in a folder, "." and ".." left out.
std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<zel::KV_Str_Str> pairs;
    zel::util::FileUtil::getPathFile(dir, pairs);
    std::vector<std::string> out;
    for (const auto& p : pairs) out.push_back(p.key);
    return out;
}

void makeFile(const std::string& path, const std::string& bytes) { writeFile(path, bytes); }

class FilePage : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // After the kit is up: its first set-up moves into a folder of its own.
        cwd_ = std::make_unique<TempCwd>();
        clock_ = std::make_unique<TickerClock>(kBase);
        ASSERT_EQ(::mkdir(vendor().c_str(), 0777), 0);
        ASSERT_EQ(::mkdir(outside().c_str(), 0777), 0);
        makeFile(outside() + "/keep.txt", "outside");
    }
    void TearDown() override {
        FileCopy::setBlockHook(nullptr);
        FileCopy::setTargetCheckedHook(nullptr);
        zel::util::internal::setRemoveProbe(nullptr);
        PageTest::TearDown();
        clock_.reset();
    }

    std::string vendor() const { return folder().file("vendor"); }
    std::string disk(const std::string& name) const { return vendor() + "/udisk_" + name; }
    void addDisk(const std::string& name) { ASSERT_EQ(::mkdir(disk(name).c_str(), 0777), 0); }
    // A folder outside internal storage and every disk.
    std::string outside() const { return folder().file("outside"); }

    PageFile* openPage() {
        auto* page = open<PageFile>("$PageFile");
        if (page) {
            clock_->arm();
            pump();
        }
        return page;
    }
    // One firing of the poll timer.
    void poll() {
        clock_->at(now_ += 100);
        pump();
    }

    // The index of the tile of `name` in the current listing (".." for the
    // parent); -1 when none.
    static int tileOf(PageFile* page, const std::string& name) {
        for (size_t i = 0; i < page->tiles().size(); ++i) {
            const std::string p = page->tilePath(static_cast<int>(i));
            if (name == ".." ? p == ".." : p == page->currentDir() + "/" + name) return static_cast<int>(i);
        }
        return -1;
    }
    void clickTile(PageFile* page, const std::string& name) {
        const int n = tileOf(page, name);
        ASSERT_GE(n, 0) << name;
        click(page->tiles()[static_cast<size_t>(n)]);
    }
    // The tiles' entry names (".." for the parent) in order.
    static std::vector<std::string> tileNames(PageFile* page) {
        std::vector<std::string> out;
        for (size_t i = 0; i < page->tiles().size(); ++i) {
            const std::string p = page->tilePath(static_cast<int>(i));
            out.push_back(p == ".." ? p : p.substr(page->currentDir().size() + 1));
        }
        return out;
    }
    // The texts of a tile's icon and name labels.
    static std::string iconOf(zel::ZELButton* tile) {
        auto* label = firstOf<zel::ZELLabel>(tile);
        return label ? label->getText() : std::string();
    }
    static std::string nameOf(zel::ZELButton* tile) {
        std::vector<zel::ZELLabel*> labels;
        for (zel::ZelObject* c : tile->children())
            if (auto* l = dynamic_cast<zel::ZELLabel*>(c)) labels.push_back(l);
        return labels.size() > 1 ? labels[1]->getText() : std::string();
    }
    void pickMedium(PageFile* page, uint16_t index) {
        zel::lvkit::pickDropdownOption(pointer(), page->wMDropdown1->getObj(), index);
        pump();
    }
    // Clicks Copy and waits for the copy's outcome when one started.
    void copy(PageFile* page) {
        click(page->wMButton5);
        ASSERT_TRUE(runUntil([&] { return !page->copying(); }));
        pump();
    }
    // The texts of the dialogs on the screen (messages and questions),
    // bottom first.
    static std::vector<std::string> boxes() {
        std::vector<std::string> out;
        for (zel::DialogBoxBase* box : onScreen<zel::DialogBoxBase>()) out.push_back(dialogText(box));
        return out;
    }
    // The texts of the dialogs, then all of them closed.
    std::vector<std::string> takeMessages() {
        std::vector<std::string> out = boxes();
        while (answerTopDialog(true)) {
        }
        return out;
    }

    std::unique_ptr<TempCwd> cwd_;
    std::unique_ptr<TickerClock> clock_;
    int64_t now_ = kBase;
};

// The fixture tree of the listing tests, in the working folder.
void makeTree(const std::string& outside) {
    makeFile("a.txt", "abc");
    ASSERT_EQ(::mkdir("sub", 0777), 0);
    makeFile("sub/inner.txt", "inner");
    makeFile(".hidden", "h");
    makeFile("数据", "data");
    ASSERT_EQ(::mkfifo("fifo", 0666), 0);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "sock");
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_EQ(::symlink(outside.c_str(), "outlink"), 0);
    makeFile("tab\tname", "t");
}

TEST_F(FilePage, ListsEveryEntryWithTheIconOfItsKindAndWalksDownAndUp) {
    makeTree(outside());
    PageFile* page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->currentDir(), ".");
    EXPECT_TRUE(page->atRoot());
    // One tile per entry, in the directory's order, no ".." at the root.
    EXPECT_EQ(tileNames(page), namesIn("."));
    EXPECT_EQ(tileOf(page, ".."), -1);
    struct Case {
        const char* name;
        int kind;
        uint8_t icon;
        const char* shown;
    } const cases[] = {
        {"a.txt", PageFile::kKindFile, PageFile::kIconFile, "a.txt"},
        {"sub", PageFile::kKindDirectory, PageFile::kIconDirectory, "sub"},
        {".hidden", PageFile::kKindFile, PageFile::kIconFile, ".hidden"},
        {"数据", PageFile::kKindFile, PageFile::kIconFile, "数据"},
        {"fifo", PageFile::kKindOther, PageFile::kIconFile, "fifo"},
        {"sock", PageFile::kKindOther, PageFile::kIconFile, "sock"},
        {"outlink", PageFile::kKindOther, PageFile::kIconFile, "outlink"},
        {"tab\tname", PageFile::kKindFile, PageFile::kIconFile, "tab?name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = tileOf(page, c.name);
        ASSERT_GE(n, 0);
        EXPECT_EQ(page->tileKinds()[static_cast<size_t>(n)], c.kind);
        EXPECT_EQ(iconOf(page->tiles()[static_cast<size_t>(n)]), zel::constant::ICON::get(c.icon));
        EXPECT_EQ(nameOf(page->tiles()[static_cast<size_t>(n)]), c.shown);
    }
    // A FIFO, a socket and a link are selected, never opened or walked into.
    for (const char* name : {"fifo", "sock", "outlink", "outlink"}) {
        SCOPED_TRACE(name);
        clickTile(page, name);
        EXPECT_EQ(page->selectedPath(), std::string("./") + name);
        EXPECT_EQ(page->currentDir(), ".");
        EXPECT_EQ(page->wMLabel1->getText(), std::string("./") + name);
    }
    EXPECT_EQ(page->wMLabel2->getText(), "大小：" + std::to_string(outside().size()) + "B");

    // Down: ".." first, then the folder's entries; up at once with "..".
    clickTile(page, "sub");
    clickTile(page, "sub");
    EXPECT_EQ(page->currentDir(), "./sub");
    EXPECT_FALSE(page->atRoot());
    EXPECT_EQ(page->history(), std::vector<std::string>{"."});
    EXPECT_EQ(tileNames(page), (std::vector<std::string>{"..", "inner.txt"}));
    EXPECT_EQ(page->tileKinds()[0], PageFile::kKindParent);
    EXPECT_EQ(iconOf(page->tiles()[0]), zel::constant::ICON::get(PageFile::kIconParent));
    EXPECT_EQ(page->selectedPath(), "");
    clickTile(page, "..");
    EXPECT_EQ(page->currentDir(), ".");
    EXPECT_TRUE(page->atRoot());
    EXPECT_TRUE(page->history().empty());
    EXPECT_EQ(page->wMLabel1->getText(), ".");
    EXPECT_EQ(tileOf(page, ".."), -1);
    EXPECT_EQ(page->selectedPath(), "");
}

TEST_F(FilePage, OneClickSelectsASecondOnTheSameFolderOpensIt) {
    makeFile("a.txt", "abc");
    ASSERT_EQ(::mkdir("sub", 0777), 0);
    ASSERT_EQ(::mkdir("other", 0777), 0);
    {
        std::ofstream big("big.bin");
    }
    ASSERT_EQ(::truncate("big.bin", 5368709120LL), 0);  // sparse
    PageFile* page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->wMLabel2->getText(), "选中文件/文件夹占用空间：");

    clickTile(page, "big.bin");
    EXPECT_EQ(page->wMLabel2->getText(), "大小：5368709120B");
    clickTile(page, "sub");
    EXPECT_EQ(page->wMLabel2->getText(), "大小：-");
    EXPECT_EQ(page->selectedPath(), "./sub");
    // Another tile in between: that one is selected, nothing opens.
    clickTile(page, "other");
    clickTile(page, "sub");
    EXPECT_EQ(page->currentDir(), ".");
    EXPECT_EQ(page->selectedPath(), "./sub");

    // The selected look over the entries panel: its border and its fill.
    const int n = tileOf(page, "sub");
    const lv_area_t tile = coordsOf(page->tiles()[static_cast<size_t>(n)]);
    const zel::lvkit::Frame f = zel::lvkit::refreshAndGrab();
    const lv_area_t border = inkBox(f, tile, 0x01A2B1);
    EXPECT_LE(border.x1, tile.x1 + 1);
    EXPECT_GE(border.x2, tile.x2 - 1);
    const int cx = (tile.x1 + tile.x2) / 2;
    const lv_area_t other = coordsOf(page->tiles()[static_cast<size_t>(tileOf(page, "other"))]);
    const uint32_t selectedFill = f.rgb(static_cast<lv_coord_t>(cx), static_cast<lv_coord_t>(tile.y2 - 6));
    const uint32_t plainFill = f.rgb(static_cast<lv_coord_t>((other.x1 + other.x2) / 2),
                                     static_cast<lv_coord_t>(other.y2 - 6));
    EXPECT_GT(zel::lvkit::channelDiff(selectedFill, plainFill), 0x10);
    EXPECT_EQ(inkBox(f, other, 0x01A2B1).x1, other.x2 + 1);  // no border on the other tile

    // The second click on the same folder opens it.
    clickTile(page, "sub");
    EXPECT_EQ(page->currentDir(), "./sub");
}

TEST_F(FilePage, DeletesTheSelectedEntryAfterTheConfirmation) {
    struct Case {
        const char* what;
        const char* name;
        bool ok;  // OK in the confirm box (else Cancel)
        bool gone;
    } const cases[] = {
        {"a file", "f.txt", true, true},
        {"an empty folder", "empty", true, true},
        {"a tree", "tree", true, true},
        {"a tree holding a link to a folder outside it", "linked", true, true},
        {"Cancel deletes nothing", "f.txt", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeFile("f.txt", "x");
        ::mkdir("empty", 0777);
        ::mkdir("tree", 0777);
        ::mkdir("tree/d", 0777);
        makeFile("tree/d/deep.txt", "deep");
        ::mkdir("linked", 0777);
        ::symlink(outside().c_str(), "linked/out");
        PageFile* page = openPage();
        ASSERT_NE(page, nullptr);
        clickTile(page, c.name);
        page->wMLabel3->setText("stale");
        click(page->wMButton3);
        ASSERT_EQ(boxes(), std::vector<std::string>{"确认删除吗？"});
        ASSERT_TRUE(answerTopDialog(c.ok));
        EXPECT_TRUE(boxes().empty());
        EXPECT_EQ(exists(c.name), !c.gone);
        EXPECT_EQ(tileOf(page, c.name) >= 0, !c.gone);
        if (c.gone) {
            EXPECT_EQ(page->selectedPath(), "");
            EXPECT_NE(page->wMLabel3->getText(), "stale");  // the space again
        }
        EXPECT_EQ(readFile(outside() + "/keep.txt"), "outside");
        manager().close("$PageFile");
        pump();
    }
}

// The remove probe's swap: the folder at g_swapPath is moved away and a link
// to g_swapTarget put in its place when the deletion starts, after the
// page's own look at the entry.
std::string g_swapPath, g_swapTarget;

void swapFolderForLink(const std::string& path) {
    if (g_swapPath.empty() || path != g_swapPath) return;
    ::rename(g_swapPath.c_str(), (g_swapPath + ".moved").c_str());
    ::symlink(g_swapTarget.c_str(), g_swapPath.c_str());
    g_swapPath.clear();
}

TEST_F(FilePage, AFolderSwappedForALinkBeforeItsDeletionLeavesTheLinksTargetWhole) {
    ASSERT_EQ(::mkdir("victim", 0777), 0);
    makeFile("victim/v.txt", "v");
    ASSERT_EQ(::mkdir((outside() + "/nested").c_str(), 0777), 0);
    makeFile(outside() + "/nested/deep.txt", "deep");
    PageFile* page = openPage();
    ASSERT_NE(page, nullptr);
    clickTile(page, "victim");
    ASSERT_EQ(page->tileKinds()[static_cast<size_t>(tileOf(page, "victim"))], PageFile::kKindDirectory);
    click(page->wMButton3);
    g_swapPath = "./victim";
    g_swapTarget = outside();
    zel::util::internal::setRemoveProbe(&swapFolderForLink);
    ASSERT_TRUE(answerTopDialog(true));
    EXPECT_TRUE(g_swapPath.empty());  // the swap happened
    EXPECT_EQ(readFile(outside() + "/keep.txt"), "outside");
    EXPECT_EQ(readFile(outside() + "/nested/deep.txt"), "deep");
    EXPECT_FALSE(exists("victim"));  // the link went
    EXPECT_EQ(readFile("victim.moved/v.txt"), "v");
}

TEST_F(FilePage, DeleteWithoutASelectionOrOfAVanishedFileSaysSo) {
    makeFile("f.txt", "x");
    PageFile* page = openPage();
    ASSERT_NE(page, nullptr);
    page->wMLabel3->setText("stale");
    click(page->wMButton3);
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"未选择删除对象"});

    clickTile(page, "f.txt");
    click(page->wMButton3);
    ASSERT_EQ(::unlink("f.txt"), 0);  // behind the page's back
    ASSERT_TRUE(answerTopDialog(true));
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"删除失败"});
    EXPECT_EQ(tileOf(page, "f.txt"), -1);  // listed again
    EXPECT_NE(page->wMLabel3->getText(), "stale");
}

TEST_F(FilePage, DeletionNeverEntersAnotherFileSystem) {
    ASSERT_EQ(::mkdir("tree", 0777), 0);
    ASSERT_EQ(::mkdir("tree/mnt", 0777), 0);
    makeFile("tree/plain.txt", "p");
    if (::geteuid() != 0 || ::mount("zeltest", "tree/mnt", "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    makeFile("tree/mnt/precious.txt", "keep me");
    PageFile* page = openPage();
    ASSERT_NE(page, nullptr);
    clickTile(page, "tree");
    click(page->wMButton3);
    ASSERT_TRUE(answerTopDialog(true));
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"删除失败"});
    EXPECT_EQ(readFile("tree/mnt/precious.txt"), "keep me");
    ::umount("tree/mnt");
}

TEST_F(FilePage, TheMediumListFollowsTheDisksPresent) {
    addDisk("A");
    PageFile* page = openPage();
    ASSERT_NE(page, nullptr);
    // Present at load: offered at once.
    EXPECT_EQ(page->media(), (std::vector<std::string>{".", disk("A")}));
    EXPECT_EQ(page->wMDropdown1->getOptionCnt(), 2);
    EXPECT_TRUE(page->wMButton5->isVisible());
    zel::lvkit::refreshAndGrab();
    EXPECT_STREQ(lv_label_get_text(page->wMButton5->getObj()), "拷出到U盘");

    addDisk("B");
    poll();
    // In the order the folder lists them (a private /tmp lists the newest first).
    std::vector<std::string> both{"."};
    for (const std::string& name : namesIn(vendor())) both.push_back(vendor() + "/" + name);
    EXPECT_EQ(both.size(), 3u);
    EXPECT_EQ(page->media(), both);
    EXPECT_STREQ(lv_label_get_text(page->wMButton5->getObj()), "拷出到U盘");
    EXPECT_EQ(page->wMLabel1->getText(), "屏内存储");

    // A swapped disk between two polls: the list follows.
    ASSERT_EQ(::rmdir(disk("A").c_str()), 0);
    addDisk("C");
    poll();
    std::vector<std::string> expected{".", disk("B"), disk("C")};
    if (namesIn(vendor()).front() == "udisk_C") std::swap(expected[1], expected[2]);
    EXPECT_EQ(page->media(), expected);
    EXPECT_EQ(page->wMDropdown1->getOptionCnt(), 3);

    // Shown and walked into; the last disk goes: internal storage at its
    // root, Copy hidden, history empty.
    ASSERT_EQ(::rmdir(disk("C").c_str()), 0);
    poll();
    ASSERT_EQ(::mkdir((disk("B") + "/dir").c_str(), 0777), 0);
    pickMedium(page, 1);
    EXPECT_EQ(page->currentDir(), disk("B"));
    EXPECT_EQ(page->wMLabel1->getText(), "U盘");
    EXPECT_STREQ(lv_label_get_text(page->wMButton5->getObj()), "拷入到屏内");
    clickTile(page, "dir");
    clickTile(page, "dir");
    EXPECT_EQ(page->history().size(), 1u);
    ASSERT_TRUE(zel::util::FileUtil::removePath(disk("B")));
    poll();
    EXPECT_EQ(page->media(), std::vector<std::string>{"."});
    EXPECT_EQ(page->currentDir(), ".");
    EXPECT_TRUE(page->history().empty());
    EXPECT_TRUE(page->atRoot());
    EXPECT_FALSE(page->wMButton5->isVisible());
    EXPECT_EQ(page->wMLabel1->getText(), "屏内存储");
}

// Copies: the page's outcome messages and what lands where.
TEST_F(FilePage, CopiesAFileToTheOtherMedium) {
    std::string payload(3 * FileCopy::kBlockSize + 17, '\0');
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
    makeFile("data.bin", payload);
    ASSERT_EQ(::mkdir("folder", 0777), 0);
    ASSERT_EQ(::mkfifo("fifo", 0666), 0);
    addDisk("A");
    PageFile* page = openPage();
    ASSERT_NE(page, nullptr);

    // Internal to disk: the same bytes.
    clickTile(page, "data.bin");
    copy(page);
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"拷贝成功"});
    EXPECT_EQ(readFile(disk("A") + "/data.bin"), payload);
    EXPECT_EQ(page->selectedPath(), "");

    // Refused before anything is written.
    struct Refused {
        const char* name;
        const char* message;
    } const refused[] = {{"folder", "禁止拷贝文件夹目录"}, {"fifo", "拷贝失败"}};
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        clickTile(page, r.name);
        click(page->wMButton5);
        EXPECT_FALSE(page->copying());
        EXPECT_EQ(takeMessages(), std::vector<std::string>{r.message});
        EXPECT_FALSE(exists(disk("A") + "/" + r.name));
    }

    // An existing target: asked first; Cancel keeps it, OK replaces it.
    makeFile("data.bin", "new");
    clickTile(page, "data.bin");
    click(page->wMButton5);
    EXPECT_EQ(boxes(), std::vector<std::string>{"目标已存在，是否覆盖？"});
    ASSERT_TRUE(answerTopDialog(false));
    EXPECT_FALSE(page->copying());
    EXPECT_EQ(readFile(disk("A") + "/data.bin"), payload);
    click(page->wMButton5);
    ASSERT_TRUE(answerTopDialog(true));
    ASSERT_TRUE(runUntil([&] { return !page->copying(); }));
    pump();
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"拷贝成功"});
    EXPECT_EQ(readFile(disk("A") + "/data.bin"), "new");

    // A link on the disk named like the copy, pointing outside the disk.
    ASSERT_EQ(::symlink((outside() + "/keep.txt").c_str(), (disk("A") + "/a.txt").c_str()), 0);
    makeFile("a.txt", "payload");
    page->dynamicBtn(".");
    clickTile(page, "a.txt");
    click(page->wMButton5);
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"拷贝失败"});
    EXPECT_EQ(readFile(outside() + "/keep.txt"), "outside");

    // Disk to internal storage.
    makeFile(disk("A") + "/from_disk.txt", "from the disk");
    pickMedium(page, 1);
    clickTile(page, "from_disk.txt");
    copy(page);
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"拷贝成功"});
    EXPECT_EQ(readFile("from_disk.txt"), "from the disk");
}

TEST_F(FilePage, AFilePastTwoGiBIsListedWithItsSizeAndCopiedWhole) {
    // Sparse: data at the start, across the 2 GiB mark and at the end.
    const off_t size = (off_t{3} << 30) + 5;
    struct Part {
        off_t at;
        std::string bytes;
    } const parts[] = {{0, "head"}, {(off_t{1} << 31) - 3, "across"}, {size - 4, "tail"}};
    {
        const int fd = ::open("big.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        for (const Part& p : parts)
            ASSERT_EQ(::pwrite(fd, p.bytes.data(), p.bytes.size(), p.at), static_cast<ssize_t>(p.bytes.size()));
        ::close(fd);
    }
    addDisk("A");
    PageFile* page = openPage();
    ASSERT_NE(page, nullptr);
    ASSERT_GE(tileOf(page, "big.bin"), 0);
    clickTile(page, "big.bin");
    EXPECT_EQ(page->wMLabel2->getText(), "大小：3221225477B");

    copy(page);
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"拷贝成功"});
    const std::string target = disk("A") + "/big.bin";
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, size);
    const int fd = ::open(target.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    for (const Part& p : parts) {
        // With a byte of the holes around it, where there are any: zeros.
        const off_t end = p.at + static_cast<off_t>(p.bytes.size());
        const off_t from = p.at > 0 ? p.at - 1 : 0;
        const off_t to = end < size ? end + 1 : end;
        const std::string want = std::string(p.at - from, '\0') + p.bytes + std::string(to - end, '\0');
        std::string got(want.size(), 'x');
        EXPECT_EQ(::pread(fd, &got[0], got.size(), from), static_cast<ssize_t>(got.size()));
        EXPECT_EQ(got, want) << "at " << p.at;
    }
    ::close(fd);
    // The holes stayed holes: the copy takes about the room of its data.
    EXPECT_LT(static_cast<long long>(st.st_blocks) * 512, 4LL << 20);
}

// A link to a file outside the disk, put at the copy's target after the
// copy looked there: the copy replaces the link and never writes through it.
TEST_F(FilePage, ALinkPutAtTheTargetAfterItsCheckIsReplacedNotWrittenThrough) {
    makeFile("a.txt", "payload");
    addDisk("A");
    const std::string target = disk("A") + "/a.txt";
    const std::string outsideFile = outside() + "/keep.txt";
    std::atomic<int> swaps{0};
    FileCopy::setTargetCheckedHook([&](const std::string& checked) {
        if (checked == target && ::symlink(outsideFile.c_str(), target.c_str()) == 0) swaps.fetch_add(1);
    });
    PageFile* page = openPage();
    ASSERT_NE(page, nullptr);
    clickTile(page, "a.txt");
    copy(page);
    FileCopy::setTargetCheckedHook(nullptr);
    ASSERT_EQ(swaps.load(), 1);
    EXPECT_EQ(readFile(outsideFile), "outside");
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"拷贝成功"});
    struct stat st {};
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(readFile(target), "payload");
    EXPECT_EQ(namesIn(disk("A")), std::vector<std::string>{"a.txt"});
}

TEST_F(FilePage, CopyWithoutADiskOrToADiskJustRemovedFails) {
    makeFile("f.txt", "x");
    PageFile* page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->wMButton5->isVisible());
    // Hidden, but its handler still answers (a keypad, a macro).
    page->wMButton5_clk_cb(LV_EVENT_CLICKED, zel::LvEvent{});
    pump();
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"未选择对象"});
    clickTile(page, "f.txt");
    page->wMButton5_clk_cb(LV_EVENT_CLICKED, zel::LvEvent{});
    pump();
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"未发现U盘"});

    addDisk("A");
    poll();
    clickTile(page, "f.txt");
    ASSERT_EQ(::rmdir(disk("A").c_str()), 0);  // no poll in between
    copy(page);
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"拷贝失败"});
    EXPECT_EQ(namesIn(vendor()), std::vector<std::string>{});
    EXPECT_EQ(namesIn("."), std::vector<std::string>{"f.txt"});
}

TEST_F(FilePage, ClosingThePageStopsACopyHeldBetweenTwoBlocks) {
    makeFile("big.bin", std::string(4 * FileCopy::kBlockSize, 'b'));
    addDisk("A");
    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    FileCopy::setBlockHook([&](const std::atomic<bool>& stop) {
        std::unique_lock<std::mutex> lk(m);
        held = true;
        cv.notify_all();
        // Held until the page asks the copy to stop (bounded).
        for (int i = 0; i < 1000 && !stop.load(); ++i) cv.wait_for(lk, std::chrono::milliseconds(10));
    });
    PageFile* page = openPage();
    ASSERT_NE(page, nullptr);
    clickTile(page, "big.bin");
    click(page->wMButton5);
    EXPECT_TRUE(page->copying());
    EXPECT_EQ(boxes(), std::vector<std::string>{"拷贝中..."});
    {
        std::unique_lock<std::mutex> lk(m);
        ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(10), [&] { return held; }));
    }
    manager().close("$PageFile");
    pump();
    EXPECT_EQ(manager().getPage("$PageFile"), nullptr);
    EXPECT_EQ(namesIn(disk("A")), std::vector<std::string>{});
    runUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(boxes().empty());
}

// A copy stopped with the waiting box's Close, or whose source is cut while
// it is copied: no target and no temporary file on the disk, and a message
// that says what happened.
TEST_F(FilePage, ACopyCancelledOrWhoseSourceIsCutLeavesNothingAndSaysSo) {
    struct Case {
        const char* what;
        bool close;  // Close in the waiting box; else the source is cut
        const char* message;
    } const cases[] = {
        {"Close in the waiting box", true, "已取消"},
        {"the source cut after its first block", false, "拷贝失败"},
    };
    addDisk("A");
    const std::string payload(4 * FileCopy::kBlockSize, 'b');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeFile("big.bin", payload);
        std::mutex m;
        std::condition_variable cv;
        bool held = false;
        FileCopy::setBlockHook([&](const std::atomic<bool>& stop) {
            std::unique_lock<std::mutex> lk(m);
            if (held) return;
            held = true;
            cv.notify_all();
            if (!c.close) {
                ::truncate("big.bin", static_cast<off_t>(FileCopy::kBlockSize));
                return;
            }
            // Held until the copy is asked to stop (bounded).
            for (int i = 0; i < 1000 && !stop.load(); ++i) cv.wait_for(lk, std::chrono::milliseconds(10));
        });
        PageFile* page = openPage();
        ASSERT_NE(page, nullptr);
        clickTile(page, "big.bin");
        click(page->wMButton5);
        if (c.close) {
            std::unique_lock<std::mutex> lk(m);
            EXPECT_TRUE(cv.wait_for(lk, std::chrono::seconds(10), [&] { return held; }));
            lk.unlock();
            EXPECT_EQ(boxes(), std::vector<std::string>{"拷贝中..."});
            EXPECT_TRUE(answerTopDialog(true));
        }
        EXPECT_TRUE(runUntil([&] { return !page->copying(); }));
        pump();
        EXPECT_EQ(takeMessages(), std::vector<std::string>{c.message});
        EXPECT_EQ(namesIn(disk("A")), std::vector<std::string>{});
        // Also stops a copy still held, before the hook's state goes.
        manager().close("$PageFile");
        pump();
        FileCopy::setBlockHook(nullptr);
    }
}

// Names up to the longest a folder allows copy like any other (the copy's
// temporary name beside the target must fit too).
TEST_F(FilePage, CopiesFilesWithTheLongestNames) {
    std::string cjk;
    for (int i = 0; i < 85; ++i) cjk += "数";  // 255 bytes
    const std::vector<std::string> names = {std::string(250, 'a'), std::string(255, 'b'), cjk};
    for (const std::string& name : names) makeFile(name, "content of " + name.substr(0, 3));
    addDisk("A");
    PageFile* page = openPage();
    ASSERT_NE(page, nullptr);
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        clickTile(page, name);
        copy(page);
        EXPECT_EQ(takeMessages(), std::vector<std::string>{"拷贝成功"});
        EXPECT_EQ(readFile(disk("A") + "/" + name), "content of " + name.substr(0, 3));
    }
    std::vector<std::string> onDisk = namesIn(disk("A"));
    std::sort(onDisk.begin(), onDisk.end());
    std::vector<std::string> want = names;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(onDisk, want);  // nothing else left
}

TEST_F(FilePage, TheSpaceLabelShowsTotalAndFreeOrAFailure) {
    PageFile* page = openPage();
    ASSERT_NE(page, nullptr);
    struct Case {
        std::string path;
        bool readable;
    } const cases[] = {{".", true}, {folder().path(), true}, {folder().file("missing"), false}};
    // The medium named first (the space is the medium's, not the
    // selection's), one decimal at most, in a unit that keeps the number
    // short; a blank after a Latin colon.
    const char* const number = "[0-9]{1,4}(\\.[0-9])?(B|KB|MB|GB|TB)";
    const struct {
        const char* language;
        std::string shape;
    } languages[] = {
        {"zh_CN", std::string("屏内存储  总空间：") + number + "  剩余空间：" + number},
        {"en_US", std::string("Internal storage  Total: ") + number + "  Free: " + number},
    };
    for (const auto& l : languages) {
        zel_test::kitRuntime()->setLanguage(l.language);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(l.language) + " " + c.path);
            page->getFileSpace(c.path);
            const std::string text = page->wMLabel3->getText();
            if (c.readable)
                EXPECT_TRUE(std::regex_match(text, std::regex(l.shape))) << text;
            else
                EXPECT_EQ(text, std::string(l.language) == "zh_CN" ? "检测失败！" : "Detection failed!");
        }
    }
    zel_test::kitRuntime()->setLanguage("zh_CN");
}

}  // namespace
