// test-process: fonts
// The file dialog on a small tree in a temporary working directory, with
// clicks through the kit's pointer: its geometry, browsing into and out of
// directories, choosing and confirming, UTF-8 names, special files and the
// storage chooser.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/Constants.h"
#include "base/FileDialog.h"
#include "support/TestSupport.h"
#include "util/Debug.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELDropdown.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPanel.h"

using namespace zel_test;

namespace {

// Before the kit builds its runtime at the first test.
[[maybe_unused]] const bool kBuiltInFonts = (installBuiltInFonts(), true);

// The dialog with its browsing state open to the test.
class Probe : public zel::FileDialog {
public:
    Probe() : zel::FileDialog(kitRuntime(), nullptr, "") {}
    zel::ZELPanel* files() const { return filePanel; }
    zel::ZELPanel* frame() const { return framePanel; }
    zel::ZELLabel* title() const { return titleLabel; }
    const std::string& dir() const { return currentDir; }
    size_t historySize() const { return history.size(); }
    using zel::FileDialog::wMDropdown1_vch_cb;
};

class Keys : public zel::ZelObject {
public:
    void key(uint16_t k, zel::LvEvent e) {
        log.push_back(std::to_string(k) + ":" + (e.userData ? static_cast<const char*>(e.userData) : "") +
                      ":" + std::to_string(e.code));
    }
    std::vector<std::string> log;
};

void touch(const std::string& path) { std::ofstream(path) << "x"; }

class FileBox : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        cwd_ = std::make_unique<TempCwd>();
    }
    void TearDown() override {
        cwd_.reset();
        WidgetTest::TearDown();
    }

    Probe* open(Keys* keys, std::vector<std::string>* order) {
        auto sentinel = std::make_shared<int>(0);
        alive_ = sentinel;
        auto* d = new Probe();
        d->onEventHandler(1, keys, static_cast<zel::LvEventHandler>(&Keys::key))
            ->onEventHandler(0, keys, static_cast<zel::LvEventHandler>(&Keys::key))
            ->onOK([order] { order->push_back("ok"); })
            ->onCancel([order] { order->push_back("cancel"); })
            ->onDispose([order, s = std::move(sentinel)] { order->push_back("dispose"); });
        d->show();
        return d;
    }
    bool gone() const { return alive_.expired(); }

    // The names of the tiles, in order.
    static std::vector<std::string> names(Probe* d) {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < d->files()->getChildCnt(); ++i)
            out.push_back(nameLabel(tile(d, i))->getText());
        return out;
    }
    static zel::ZELWidget* tile(Probe* d, uint32_t i) { return d->files()->getChildWidget(static_cast<int>(i)); }
    static zel::ZELLabel* nameLabel(zel::ZELWidget* t) { return static_cast<zel::ZELLabel*>(t->getChildWidget(1)); }
    static zel::ZELLabel* iconLabel(zel::ZELWidget* t) { return static_cast<zel::ZELLabel*>(t->getChildWidget(0)); }
    static uint32_t tileColour(zel::ZELWidget* t) {
        return lv_obj_get_style_bg_color(t->getObj(), LV_PART_MAIN).full & 0xFFFFFF;
    }
    // Clicks the tile showing `name`.
    void clickTile(Probe* d, const std::string& name) {
        const std::vector<std::string> all = names(d);
        auto it = std::find(all.begin(), all.end(), name);
        ASSERT_NE(it, all.end()) << name;
        lv_obj_t* o = tile(d, static_cast<uint32_t>(it - all.begin()))->getObj();
        lv_obj_update_layout(o);
        // Tiles below the panel's fold are scrolled up first, as a user would.
        lv_obj_scroll_to_view(o, LV_ANIM_OFF);
        lv_obj_update_layout(o);
        lv_area_t a;
        lv_obj_get_coords(o, &a);
        pointer().click((a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2);
    }
    // Confirm at (340, 20) in the frame at (9, 53); Cancel at (690, 5).
    void clickConfirm() { pointer().click(9 + 340 + 50, 53 + 20 + 22); }
    void clickCancel() { pointer().click(690 + 45, 5 + 20); }

    std::unique_ptr<TempCwd> cwd_;
    std::weak_ptr<int> alive_;
};

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

TEST_F(FileBox, PartsOnAn800x480Screen) {
    Keys keys;
    std::vector<std::string> order;
    Probe* d = open(&keys, &order);
    EXPECT_EQ(d->getId(), "FileDialog");
    EXPECT_EQ(d->getRootWidget(), d->frame());
    struct Part {
        lv_obj_t* obj;
        int x, y, w, h;
    };
    zel::ZELWidget* cancel = nullptr;
    for (uint32_t i = 0; i < d->getChildCnt(); ++i)
        if (d->getChildWidget(static_cast<int>(i))->getId() == "cancel") cancel = d->getChildWidget(static_cast<int>(i));
    ASSERT_NE(cancel, nullptr);
    const Part parts[] = {
        {d->frame()->getObj(), 9, 53, 782, 417},
        {d->files()->getObj(), 20, 90, 740, 297},
        {cancel->getObj(), 690, 5, 90, 40},
    };
    for (const Part& p : parts) {
        EXPECT_EQ(lv_obj_get_x(p.obj), p.x);
        EXPECT_EQ(lv_obj_get_y(p.obj), p.y);
        EXPECT_EQ(lv_obj_get_width(p.obj), p.w);
        EXPECT_EQ(lv_obj_get_height(p.obj), p.h);
    }
    EXPECT_EQ(lv_obj_get_style_pad_left(d->files()->getObj(), LV_PART_MAIN), 40);
    EXPECT_EQ(lv_obj_get_style_pad_top(d->files()->getObj(), LV_PART_MAIN), 40);
    clickCancel();
    EXPECT_EQ(keys.log, std::vector<std::string>{"0::7"});
    EXPECT_EQ(order, (std::vector<std::string>{"cancel", "dispose"}));
    EXPECT_TRUE(gone());
}

// Into a directory (its tile goes inside its own click), a file there,
// back with "..", a file at the top, Confirm.
TEST_F(FileBox, BrowsingChoosingAndConfirming) {
    touch("a.txt");
    ::mkdir("sub", 0755);
    touch("sub/b.txt");
    Keys keys;
    std::vector<std::string> order;
    Probe* d = open(&keys, &order);
    EXPECT_EQ(sorted(names(d)), (std::vector<std::string>{"a.txt", "sub"}));

    clickTile(d, "a.txt");
    EXPECT_EQ(d->title()->getText(), "./a.txt");
    for (uint32_t i = 0; i < d->files()->getChildCnt(); ++i) {
        zel::ZELWidget* t = tile(d, i);
        EXPECT_EQ(tileColour(t), nameLabel(t)->getText() == "a.txt" ? 0xD7F2FFu : 0xFFFFFFu);
    }

    clickTile(d, "sub");
    EXPECT_EQ(d->title()->getText(), "./sub");
    EXPECT_EQ(names(d), (std::vector<std::string>{"..", "b.txt"}));
    // Opening a directory dropped the choice: Confirm only tells so.
    clickConfirm();
    ASSERT_NE(pages().lastBox(), nullptr);
    EXPECT_EQ(pages().lastBox()->kind, "message");
    EXPECT_EQ(pages().lastBox()->text, "_L(\"未选择文件\")");
    EXPECT_EQ(pages().lastBox()->shown, 1);
    EXPECT_FALSE(gone());
    EXPECT_TRUE(keys.log.empty());

    clickTile(d, "..");
    EXPECT_EQ(d->dir(), ".");
    EXPECT_EQ(sorted(names(d)), (std::vector<std::string>{"a.txt", "sub"}));

    clickTile(d, "a.txt");
    clickConfirm();
    EXPECT_EQ(keys.log, std::vector<std::string>{"1:./a.txt:1"});
    EXPECT_EQ(order, (std::vector<std::string>{"ok", "dispose"}));
    EXPECT_TRUE(gone());
}

TEST_F(FileBox, UnicodeNamesAreBrowsedAndChosen) {
    ::mkdir("数据", 0755);
    touch("数据/报表.csv");
    Keys keys;
    std::vector<std::string> order;
    Probe* d = open(&keys, &order);
    clickTile(d, "数据");
    EXPECT_EQ(d->dir(), "./数据");
    clickTile(d, "报表.csv");
    EXPECT_EQ(d->title()->getText(), "./数据/报表.csv");
    clickConfirm();
    EXPECT_EQ(keys.log, std::vector<std::string>{"1:./数据/报表.csv:1"});
    EXPECT_TRUE(gone());
}

// A FIFO is neither file nor directory: it shows the grey new-line symbol
// and acts as the parent tile, which at the top has nowhere to go.
TEST_F(FileBox, ASpecialFileActsAsTheParentTile) {
    ASSERT_EQ(::mkfifo("pipe", 0644), 0);
    ::mkdir("sub", 0755);
    ASSERT_EQ(::mkfifo("sub/pipe2", 0644), 0);
    Keys keys;
    std::vector<std::string> order;
    Probe* d = open(&keys, &order);
    const std::vector<std::string> top = names(d);
    for (uint32_t i = 0; i < d->files()->getChildCnt(); ++i) {
        if (nameLabel(tile(d, i))->getText() != "pipe") continue;
        zel::ZELLabel* icon = iconLabel(tile(d, i));
        EXPECT_EQ(icon->getText(), zel::constant::ICON::get(60));
        EXPECT_EQ(lv_obj_get_style_text_color(icon->getObj(), LV_PART_MAIN).full & 0xFFFFFF, 0xC0C0C0u);
    }
    clickTile(d, "pipe");
    EXPECT_EQ(d->dir(), ".");
    EXPECT_EQ(names(d), top);

    clickTile(d, "sub");
    EXPECT_EQ(names(d), (std::vector<std::string>{"..", "pipe2"}));
    clickTile(d, "pipe2");
    EXPECT_EQ(d->dir(), ".");
    EXPECT_EQ(names(d), top);
    d->dismiss();
}

TEST_F(FileBox, TheStorageChooserResetsTheHistoryOnly) {
    ::mkdir("sub", 0755);
    Keys keys;
    std::vector<std::string> order;
    Probe* d = open(&keys, &order);
    clickTile(d, "sub");
    EXPECT_EQ(d->historySize(), 1u);
    d->wMDropdown1_vch_cb(28, zel::LvEvent{});
    EXPECT_EQ(d->title()->getText(), "屏内存储");
    EXPECT_EQ(d->historySize(), 0u);
    EXPECT_EQ(d->dir(), "./sub");
    EXPECT_EQ(names(d), std::vector<std::string>{".."});
    // The ".." tile is still there, with nowhere to go back to.
    clickTile(d, "..");
    EXPECT_EQ(d->dir(), "./sub");
    d->dismiss();
}

// Entries that cannot be opened as they are shown: a name with a control
// character (beside the folder its cleaned name would reach), a link back
// up the path, a dangling link, a file removed after the listing. None of
// them opens or chooses anything; ordinary entries still do.
TEST_F(FileBox, EntriesThatCannotBeOpenedChooseNothing) {
    ::mkdir("sec\x01ret", 0755);
    ::mkdir("secret", 0755);
    touch("secret/inside.txt");
    ASSERT_EQ(::symlink(".", "loop"), 0);
    ASSERT_EQ(::symlink("nowhere", "dangling"), 0);
    touch("gone.txt");
    touch("plain.txt");
    ::mkdir("dir", 0755);
    ASSERT_EQ(::symlink("..", "dir/back"), 0);
    touch("dir/in.txt");
    struct Row {
        std::string shown;       // the tile clicked, as shown
        std::string dirAfter;    // the folder listed afterwards
        std::string okGives;     // what Confirm then hands over ("" none)
        bool refusedLook;        // shown as not openable
        int warnings;
    };
    const Row rows[] = {
        {"sec?ret", ".", "", true, 1},
        {"loop", ".", "", true, 1},
        {"dangling", ".", "", true, 1},
        {"gone.txt", ".", "", false, 1},
        {"plain.txt", ".", "./plain.txt", false, 0},
        {"secret", "./secret", "", false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.shown);
        Keys keys;
        std::vector<std::string> order;
        Probe* d = open(&keys, &order);
        const std::vector<std::string> all = names(d);
        auto at = std::find(all.begin(), all.end(), r.shown);
        ASSERT_NE(at, all.end());
        zel::ZELWidget* t = tile(d, static_cast<uint32_t>(at - all.begin()));
        EXPECT_EQ(tileColour(t) == 0xE4E4E4u, r.refusedLook);
        if (r.refusedLook) {
            EXPECT_EQ(iconLabel(t)->getText(), zel::constant::ICON::get(29));
        }
        if (r.shown == "gone.txt") {
            ASSERT_EQ(::unlink("gone.txt"), 0);
        }
        zel::util::DEBUG::set(2, true);
        StdoutCapture out;
        clickTile(d, r.shown);
        const std::string log = out.take();
        zel::util::DEBUG::set(0, false, false);
        EXPECT_EQ(occurrences(log, "WARN:"), r.warnings) << log;
        if (r.warnings) {
            EXPECT_NE(log.find("./" + r.shown), std::string::npos) << log;
        }
        EXPECT_EQ(d->dir(), r.dirAfter);
        clickConfirm();
        if (r.okGives.empty()) {
            EXPECT_FALSE(gone());
            EXPECT_TRUE(keys.log.empty());
            d->dismiss();
            pump();  // the main loop's pass frees it
        } else {
            EXPECT_EQ(keys.log, std::vector<std::string>{"1:" + r.okGives + ":1"});
        }
        EXPECT_TRUE(gone());
        if (r.shown == "gone.txt") touch("gone.txt");
    }

    // A choice made before is dropped by a click on an entry that cannot be
    // opened; a link back up from a folder below is refused from the first
    // listing, while its neighbours open as usual.
    Keys keys;
    std::vector<std::string> order;
    Probe* d = open(&keys, &order);
    clickTile(d, "plain.txt");
    clickTile(d, "loop");
    clickConfirm();
    EXPECT_TRUE(keys.log.empty());
    clickTile(d, "dir");
    EXPECT_EQ(sorted(names(d)), (std::vector<std::string>{"..", "back", "in.txt"}));
    for (uint32_t i = 0; i < d->files()->getChildCnt(); ++i)
        EXPECT_EQ(tileColour(tile(d, i)) == 0xE4E4E4u, nameLabel(tile(d, i))->getText() == "back");
    clickTile(d, "back");
    EXPECT_EQ(d->dir(), "./dir");
    clickTile(d, "in.txt");
    clickConfirm();
    EXPECT_EQ(keys.log, std::vector<std::string>{"1:./dir/in.txt:1"});
}
