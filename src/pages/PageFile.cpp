/*
 * Browses internal storage and attached disks as a grid of tiles, deletes files or folders, and
 * copies files between the two. dynamicBtn rebuilds the grid for a folder and leaves nothing
 * selected; dynamicButtonClicked then selects a tile or, on a second click, opens the folder.
 * atRoot_ and history_ must be set together before dynamicBtn runs, as they decide whether there
 * is a way up. The delete and copy buttons act on selectedPath_. A copy runs as a job in copy_ and
 * reports to copyFinished, while a timer watches for disks that come or go.
 */
#include "pages/PageFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "base/IDialog.h"
#include "base/IPageManager.h"
#include "core/ZelObject.h"
#include "pages/internal/FileCopy.h"
#include "pages/internal/PageKit.h"
#include "pages/internal/SizeText.h"
#include "pages/internal/TextFit.h"
#include "util/FileUtil.h"
#include "util/SysInfo.h"
#include "widgets/ENCODER.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELDropdown.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELLayout.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELStyle.h"
#include "widgets/ZELTimer.h"

namespace kit = zel::pages::internal;
using zel::util::FileUtil;

namespace {

constexpr int kFilePollMs = 100;
constexpr int kFileTimerEvent = 31;
constexpr int kFileTileW = 193;
constexpr int kFileTileH = 122;
constexpr int kFileTileSlot = 220;
constexpr int kFileSelectedFill = 0xD7F2FF;
constexpr int kFileSelectedBorder = 0x01A2B1;
constexpr int kFileFlexRowWrap = 4;
// A marker in tileMap_ for the way up, not a path that is opened. Real entries hold a slash from
// fileChildPath, so none can equal it.
constexpr const char* kFileParent = "..";
// Internal storage is the working directory, so its entries get paths such as "./a.txt".
constexpr const char* kFileInternal = ".";
constexpr int kFileTextMargin = 10;  // between the size texts and the panel's right side
constexpr double kBytesPerMiB = 1048576.0;

std::string fileChildPath(const std::string& dir, const std::string& name) { return dir + "/" + name; }

// The kind of an entry as it is, never following a link; -1 when gone.
int fileEntryKind(const std::string& path, struct stat& st) {
    // Since lstat does not follow links, a link comes out as kKindOther: it is never opened as a
    // folder or copied, and deleting it removes the link alone. A failing lstat of whatever cause
    // gives -1.
    if (::lstat(path.c_str(), &st) != 0) return -1;
    if (S_ISREG(st.st_mode)) return PageFile::kKindFile;
    if (S_ISDIR(st.st_mode)) return PageFile::kKindDirectory;
    return PageFile::kKindOther;
}

// A name as a label shows it: control characters would break the line.
std::string fileShownName(std::string name) {
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and turn
    // into question marks. With it a tab becomes "?" and Chinese names stay whole. Only the label
    // uses the result; tileMap_ keeps the true name.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return name;
}

std::string fileBaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A button of the row at the top of the main panel: black title at 16.
zel::ZELButton* fileRowButton(PageSet* page, zel::ZELWidget* parent, int x, const std::string& title, int fill,
                          int border, int borderColour) {
    auto* button = new zel::ZELButton(kit::pageRuntime(page), parent, "", 0);
    button->setMainArg(x, 20, 84, 44, true);
    button->setReleasedArg(title, kit::kPageBlack, kit::kPageFont, 16, 0);
    button->setPressedArg(title, kit::kPageBlack, kit::kPageFont, 16, 0);
    button->setReleasedStyle(10, 255, fill, fill, 0, border, borderColour, 0, kit::kPageBlack, "");
    button->setPressedStyle(10, 255, fill, fill, 0, border, borderColour, 0, kit::kPageBlack, "");
    return button;
}

}  // namespace

PageFile::PageFile(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name)
    : PageSet(runtime, parent, name) {}

PageFile::~PageFile() { copy_.reset(); }

void PageFile::createParts() {
    const int w = screenWidth;
    const int h = screenHeight;
    zel::IRuntime* rt = kit::pageRuntime(this);
    kit::pageFrame(this);
    wMButton1 = kit::backButton(this);
    wMLabel1 = kit::titleLabel(this, "_L(\"文件及文件夹页\")", w / 3);
    wMPanel1 = kit::contentPanel(this, 9, 53, w - 18, h - 63);

    wMDropdown1 = new zel::ZELDropdown(rt, wMPanel1, "存储介质");
    wMDropdown1->setMainArg(23, 20, 160, 44, "[]", 0, LV_DIR_BOTTOM, "↓", 0, false);
    wMDropdown1->setFonts(kit::kPageBlack, 16, kit::kPageFont, false, kit::kPageWhite, 16, kit::kPageFont, 0, 0);
    wMDropdown1->setMainStyle(8, kit::kPageWhite, kit::kPageWhite, 0, 2, kit::kLineGrey, 0, 0);
    wMDropdown1->setListSelectedStyle(0, kit::kPageBlue, kit::kPageBlue, 0, 0, kit::kPageBlue);
    wMDropdown1->getStyle()->pad->setAll(11, 0);
    wMDropdown1->onEventHandler(LV_EVENT_VALUE_CHANGED, this,
                                static_cast<zel::LvEventHandler>(&PageFile::wMDropdown1_vch_cb));

    wMPanel2 = new zel::ZELPanel(rt, wMPanel1, "");
    wMPanel2->setMainArg(23, 90, w - 60, h - 160, kit::kScrollbarWhenCut);
    wMPanel2->setMainStyle(10, kit::kPageWhite, kit::kPageWhite, 0, 67, 0, kit::kLineGrey, "");
    // Half of the width left over after whole tile slots, to centre the rows. With w at 800, 782 %
    // 220 is 122 and the inset 61; with w at 1024, 1006 % 220 is 126 and the inset 63.
    const int inset = ((w - 18) % kFileTileSlot) / 2;
    wMPanel2->getStyle()->pad->setLeft(inset, 0)->setTop(inset, 0);

    wMButton3 = fileRowButton(this, wMPanel1, 202, "_L(\"删除\")", kit::kPageWhite, 0, kit::kLineGrey);
    wMButton3->onEventHandler(LV_EVENT_CLICKED, this, static_cast<zel::LvEventHandler>(&PageFile::wMButton3_clk_cb));
    wMButton4 = fileRowButton(this, wMPanel1, 308, "_L(\"取消\")", kit::kPageWhite, 0, kit::kLineGrey);
    wMButton4->onEventHandler(LV_EVENT_CLICKED, this, static_cast<zel::LvEventHandler>(&PageFile::wMButton4_clk_cb));
    wMButton5 = fileRowButton(this, wMPanel1, 414, "", kit::kLineGrey, 2, 0xC8C8C8);
    wMButton5->onEventHandler(LV_EVENT_CLICKED, this, static_cast<zel::LvEventHandler>(&PageFile::wMButton5_clk_cb));

    // Both texts stay inside the panel, whatever its width: the first
    // wraps when its translation is longer, the second scrolls.
    const int room = kit::innerWidth(wMPanel1) - 510 - kFileTextMargin;
    wMLabel2 = kit::captionLabel(this, wMPanel1, 510, 10, 270, 32, "_L(\"选中文件/文件夹占用空间：\")");
    kit::fitText(wMLabel2, room);
    // (A screen too narrow for them at all keeps the drawn width.)
    wMLabel3 = kit::textLabel(this, wMPanel1, 510, std::max(41, wMLabel2->storedY() + wMLabel2->storedHeight()),
                              room > 0 ? std::min(300, room) : 300, 32, "", kit::kPageWhite, 16);
    wMLabel3->setFormatText(kit::kAlignLeft, 2, 30);

    wMTimer3 = new zel::ZELTimer(rt, this, "wMTimer3", false);
    wMTimer3->onEventHandler(kFileTimerEvent, this, static_cast<zel::LvEventHandler>(&PageFile::wMTimer3_timer_cb));
    wMTimer3->set(kFilePollMs, 0, "")->start();

    kit::focusList(this, {wMButton1, wMDropdown1, wMButton3, wMButton4, wMButton5});
}

void PageFile::onLoad() {
    selectionMade_ = false;
    knownDisks_ = presentDisks();
    history_.clear();
    atRoot_ = true;
    setMedia(knownDisks_);
    // setMedia keeps the former choice; a fresh load starts at internal storage instead.
    wMDropdown1->setSelected(0, false);
    showMedium();
    wMLabel1->setText("_L(\"文件及文件夹页\")");
    dynamicBtn(media_[0]);
    getFileSpace(currentDir_);
}

std::vector<std::string> PageFile::presentDisks() {
    using zel::util::SysInfo;
    return SysInfo::getHotPlugin() ? SysInfo::getUdisksHot() : SysInfo::getUdisks();
}

bool PageFile::setMedia(const std::vector<std::string>& disks) {
    const int old = wMDropdown1->getSelectedIndex();
    // Read from the old list before it is replaced, because the index may mean another disk
    // afterwards.
    const std::string selected = old >= 0 && static_cast<size_t>(old) < media_.size() ? media_[old] : kFileInternal;
    media_.assign(1, kFileInternal);
    media_.insert(media_.end(), disks.begin(), disks.end());
    wMDropdown1->clearOptions();
    int index = 0;
    for (size_t i = 0; i < media_.size(); ++i) {
        wMDropdown1->addOption(media_[i], media_[i]);
        if (media_[i] == selected) index = static_cast<int>(i);
    }
    wMDropdown1->setSelected(index, false);
    // False when the former medium is missing, in which case index is still 0 and internal storage
    // is selected. With "/a" and "/b" attached and "/b" selected, losing "/a" moves the index from
    // 2 to 1 and returns true; losing "/b" returns false.
    return media_[index] == selected;
}

void PageFile::showMedium() {
    const bool internal = wMDropdown1->getSelectedIndex() <= 0;
    wMLabel1->setText(internal ? "_L(\"屏内存储\")" : "_L(\"U盘\")");
    const char* title = internal ? "_L(\"拷出到U盘\")" : "_L(\"拷入到屏内\")";
    wMButton5->setReleasedArg(title, kit::kPageBlack, kit::kPageFont, 16, 0);
    wMButton5->setPressedArg(title, kit::kPageBlack, kit::kPageFont, 16, 0);
    wMButton5->setText(title);  // shown now; the states keep it for refreshes
    wMButton5->setHidden(media_.size() < 2);
}

std::string PageFile::tilePath(int n) const {
    auto it = tileMap_.find(n);
    return it == tileMap_.end() ? std::string() : it->second;
}

void PageFile::dynamicBtn(const std::string& path) {
    // The path argument must not refer into tileMap_, which is emptied before the path is read.
    tileMap_.clear();
    for (zel::ZELButton* tile : tiles_) delete tile;
    tiles_.clear();
    tileKinds_.clear();
    currentDir_ = path;

    struct Entry {
        int kind;
        std::string name;
    };
    std::vector<Entry> entries;
    if (!atRoot_) entries.push_back({kKindParent, kFileParent});
    std::vector<zel::KV_Str_Str> pairs;
    if (FileUtil::getPathFile(path, pairs)) {
        for (const auto& pair : pairs) {
            struct stat st {};
            const int kind = fileEntryKind(fileChildPath(path, pair.key), st);
            // Gone since the folder was read: not an entry any more.
            if (kind >= 0) entries.push_back({kind, pair.key});
        }
    }

    zel::util::ENCODER::clearObjects();
    zel::util::ENCODER::addObjects(
        std::vector<zel::ZELWidget*>{wMButton1, wMDropdown1, wMButton3, wMButton4, wMButton5});
    zel::IRuntime* rt = kit::pageRuntime(this);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        // The key here equals the tile's index in tiles_ and tileKinds_. In "./a" holding only
        // "b.txt", 0 maps to ".." and 1 to "./a/b.txt".
        tileMap_[static_cast<int>(i)] = e.kind == kKindParent ? kFileParent : fileChildPath(path, e.name);
        auto* tile = new zel::ZELButton(rt, wMPanel2, "", 0);
        tile->setMainArg(0, 0, kFileTileW, kFileTileH, true);
        tile->setReleasedArg("", kit::kPageBlack, kit::kPageFont, 16, 0);
        tile->setPressedArg("", kit::kPageBlack, kit::kPageFont, 16, 0);
        tileLook(tile, false);
        tile->onEventHandler(LV_EVENT_CLICKED, this,
                             static_cast<zel::LvEventHandler>(&PageFile::dynamicButtonClicked));
        uint8_t icon = kIconFile;
        int colour = 0x808000;
        if (e.kind == kKindDirectory) {
            icon = kIconDirectory;
            colour = 0xFF8000;
        } else if (e.kind == kKindParent) {
            icon = kIconParent;
            colour = 0xC8C8C8;
        }
        auto* iconLabel = new zel::ZELLabel(rt, tile, "");
        iconLabel->setMainArg(68, -20, 64, 48, "", kit::kAlignCentre, 0, 0);
        iconLabel->setFonts(colour, 48, kit::kPageFont, 0);
        iconLabel->setMainStyle(0, kit::kPageWhite, kit::kPageWhite, 0, 0, kit::kLineGrey, 0);
        iconLabel->setSymbol(icon, 48);
        kit::textLabel(this, tile, 30, 30, 139, 30, fileShownName(e.name), kit::kPageBlack, 16, kit::kAlignCentre);
        tiles_.push_back(tile);
        tileKinds_.push_back(e.kind);
        zel::util::ENCODER::addObject(tile);
    }
    if (!tiles_.empty()) zel::util::ENCODER::focusObject(tiles_.front());
    // The old selection belonged to tiles that are gone. This also drops the selectedPath_ that
    // dynamicButtonClicked sets just before it opens a folder.
    clearSelection();
    wMPanel2->setLayout(zel::ZELLayout::FlexLayout());
    zel::ZELLayout::setFlexFlow(wMPanel2, kFileFlexRowWrap);
    lv_obj_invalidate(wMPanel2->getObj());
}

void PageFile::tileLook(zel::ZELButton* tile, bool selected) {
    if (selected) {
        tile->setReleasedStyle(5, 100, kFileSelectedFill, kFileSelectedFill, 0, 2, kFileSelectedBorder, 0, kit::kPageBlack, "");
        tile->setPressedStyle(5, 100, kFileSelectedFill, kFileSelectedFill, 0, 2, kFileSelectedBorder, 0, kit::kPageBlack, "");
    } else {
        tile->setReleasedStyle(5, 0, kit::kPageWhite, kit::kPageWhite, 0, 0, kit::kPageWhite, 0, kit::kPageBlack, "");
        tile->setPressedStyle(5, 0, kit::kPageWhite, kit::kPageWhite, 0, 0, kit::kPageWhite, 0, kit::kPageBlack, "");
    }
    tile->setBeep(true);
}

void PageFile::clearSelection() {
    // All three go together: with selectionMade_ and lastSelectedPath_ left over, the next click
    // on that folder would open it instead of selecting it.
    selectionMade_ = false;
    selectedPath_.clear();
    lastSelectedPath_.clear();
}

void PageFile::dynamicButtonClicked(uint16_t, zel::LvEvent event) {
    int n = -1;
    // The event may name the tile or a label inside it as its target, so either field may match.
    // No match leaves n at -1, which tileMap_ never holds.
    for (size_t i = 0; i < tiles_.size(); ++i)
        if (tiles_[i] == event.currentTarget || tiles_[i] == event.target) n = static_cast<int>(i);
    selectedPath_.clear();
    auto it = tileMap_.find(n);
    if (it == tileMap_.end()) return;
    // A copy, because dynamicBtn empties the map that the iterator points into.
    const std::string p = it->second;
    if (p == kFileParent) {
        if (history_.empty()) return;
        // The newest folder is at the front. After ".", "./a" and "./a/b" history_ holds "./a" and
        // "."; going up twice shows "./a", then ".", and the emptied list marks the root again.
        const std::string up = history_.front();
        history_.erase(history_.begin());
        if (history_.empty()) atRoot_ = true;
        wMLabel1->setText(up);
        dynamicBtn(up);
        return;
    }
    wMLabel1->setText(p);
    selectedPath_ = p;
    struct stat st {};
    const int kind = fileEntryKind(p, st);
    // A folder opens on the second click in a row on it; the first only selects it.
    if (kind == kKindDirectory && selectionMade_ && p == lastSelectedPath_) {
        atRoot_ = false;
        history_.insert(history_.begin(), currentDir_);
        dynamicBtn(p);
        return;
    }
    std::string size;
    if (kind < 0)
        size = "-1B";
    else if (kind == kKindDirectory)
        size = "-";
    else
        size = std::to_string(static_cast<long long>(st.st_size)) + "B";
    wMLabel2->setText(captioned("_L(\"大小：\")", size));
    for (size_t i = 0; i < tiles_.size(); ++i) tileLook(tiles_[i], static_cast<int>(i) == n);
    lastSelectedPath_ = selectedPath_;
    selectionMade_ = true;
}

void PageFile::wMDropdown1_vch_cb(uint16_t, zel::LvEvent) {
    showMedium();
    history_.clear();
    atRoot_ = true;
    const int index = wMDropdown1->getSelectedIndex();
    dynamicBtn(index >= 0 && static_cast<size_t>(index) < media_.size() ? media_[index] : kFileInternal);
    getFileSpace(currentDir_);
    lv_obj_invalidate(getObj());
}

void PageFile::wMTimer3_timer_cb(uint16_t, zel::LvEvent) {
    std::vector<std::string> disks = presentDisks();
    if (disks == knownDisks_) return;
    knownDisks_ = std::move(disks);
    const bool kept = setMedia(knownDisks_);
    showMedium();
    // When the shown medium is still there, the open folder and the selection are kept.
    if (!kept) {
        // The medium shown went away: back to internal storage's root.
        atRoot_ = true;
        history_.clear();
        dynamicBtn(kFileInternal);
        getFileSpace(kFileInternal);
    }
    lv_obj_invalidate(getObj());
}

void PageFile::wMButton3_clk_cb(uint16_t, zel::LvEvent) {
    setLastFocused(wMButton3);
    if (selectedPath_.empty()) {
        kit::showMessage(this, "_L(\"未选择删除对象\")", wMButton3);
        return;
    }
    kit::askToConfirm(this, "_L(\"确认删除吗？\")", [this] { onConfirmMessage(1, zel::LvEvent{}); });
}

void PageFile::onConfirmMessage(uint16_t, zel::LvEvent) {
    const std::string path = selectedPath_;
    // Losing the shown disk while the question is open rebuilds the grid and clears the selection;
    // then nothing is deleted.
    if (path.empty()) return;
    struct stat st {};
    // The kind is read again at this point. A folder goes with removePath, other entries with
    // unlink, and a vanished one leaves ok false and is reported as a failure.
    const int kind = fileEntryKind(path, st);
    bool ok = false;
    if (kind == kKindDirectory)
        ok = FileUtil::removePath(path);
    else if (kind >= 0)
        ok = ::unlink(path.c_str()) == 0;  // a link itself, never its target
    dynamicBtn(currentDir_);
    getFileSpace(currentDir_);
    if (!ok) kit::showMessage(this, "_L(\"删除失败\")", wMButton3);
}

void PageFile::wMButton4_clk_cb(uint16_t, zel::LvEvent) { deleteCheck(); }

// Deletes nothing: it takes the highlight off the selected tile and restores the folder's path and
// space texts. With nothing selected no tile matches, since no map value is empty, and the call
// ends. copyFinished uses it too.
void PageFile::deleteCheck() {
    int n = -1;
    for (const auto& entry : tileMap_)
        if (entry.second == selectedPath_) n = entry.first;
    if (n < 0 || static_cast<size_t>(n) >= tiles_.size()) return;
    tileLook(tiles_[n], false);
    wMLabel1->setText(currentDir_);
    clearSelection();
    getFileSpace(currentDir_);
}

void PageFile::getFileSpace(const std::string& path) {
    float total = 0;
    float spare = 0;
    if (FileUtil::getPathSpace(path, total, spare) != 0) {
        wMLabel3->setText("_L(\"检测失败！\")");
        return;
    }
    const bool internal = wMDropdown1->getSelectedIndex() <= 0;
    // Each piece is translated before joining, as the whole text is no longer a single marked
    // string. The two figures are scaled from MiB to bytes for sizeText: 1.5 becomes 1572864.
    wMLabel3->setText(kit::translate(this, internal ? "_L(\"屏内存储\")" : "_L(\"U盘\")") + "  " +
                      captioned("_L(\"总空间：\")", kit::sizeText(total * kBytesPerMiB)) + "  " +
                      captioned("_L(\"剩余空间：\")", kit::sizeText(spare * kBytesPerMiB)));
}

std::string PageFile::captioned(const std::string& caption, const std::string& value) {
    const std::string text = kit::translate(this, caption);
    // A caption ending in an ASCII colon gets a space, as in "Size: 12B"; a full-width colon gets
    // none.
    return text + (!text.empty() && text.back() == ':' ? " " : "") + value;
}

void PageFile::wMButton5_clk_cb(uint16_t, zel::LvEvent) {
    setLastFocused(wMButton5);
    if (copy_) return;
    if (selectedPath_.empty()) {
        kit::showMessage(this, "_L(\"未选择对象\")", wMButton5);
        return;
    }
    const bool internalShown = wMDropdown1->getSelectedIndex() <= 0;
    std::string targetDir = kFileInternal;
    if (internalShown) {
        if (media_.size() < 2) {
            kit::showMessage(this, "_L(\"未发现U盘\")", wMButton5);
            return;
        }
        targetDir = media_[1];
    }
    const std::string source = selectedPath_;
    struct stat st {};
    const int kind = fileEntryKind(source, st);
    if (kind == kKindDirectory) {
        kit::showMessage(this, "_L(\"禁止拷贝文件夹目录\")", wMButton5);
        return;
    }
    if (kind != kKindFile) {
        kit::showMessage(this, "_L(\"拷贝失败\")", wMButton5);
        return;
    }
    // The source's folders are dropped: "/usb/x/a.txt" goes to "./a.txt".
    const std::string target = fileChildPath(targetDir, fileBaseName(source));
    struct stat existing {};
    // lstat also finds a link at the target, dangling or not, and as it is no regular file the
    // copy is refused rather than written through it.
    if (::lstat(target.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) {
            kit::showMessage(this, "_L(\"拷贝失败\")", wMButton5);
            return;
        }
        // Both paths are captured by value, because the selection may change while the question is
        // open.
        kit::askToConfirm(this, "_L(\"目标已存在，是否覆盖？\")",
                          [this, source, target] { startCopy(source, target); });
        return;
    }
    startCopy(source, target);
}

void PageFile::startCopy(const std::string& source, const std::string& target) {
    if (copy_) return;
    // The box's Close cancels the copy; its outcome closes the box.
    zel::IPageManager* pm = kit::pageManager(this);
    zel::IDialog* box = pm ? pm->getMessageBox("_L(\"拷贝中...\")", 0) : nullptr;
    if (box) box->onOK([this] { cancelCopy(); });
    waitBox_ = kit::showKeptBox(this, box);
    // Reset here, or a cancelled earlier copy would make a later failure read as cancelled.
    copyCancelled_ = false;
    copy_ = std::make_unique<kit::FileCopy>(source, target);
    copy_->start(eventLooper(), zel::zelOwnerOf(this), [this](bool ok) { copyFinished(ok); });
}

void PageFile::cancelCopy() {
    if (!copy_) return;
    copyCancelled_ = true;
    // Closing the box and the message are left to copyFinished, where copyCancelled_ picks the
    // text of a copy that did not succeed.
    copy_->cancel();
}

void PageFile::copyFinished(bool ok) {
    copy_.reset();
    // The box may already be gone, for example through its own Close, so the pointer is checked
    // before use.
    if (kit::keepsBox(this, waitBox_)) waitBox_->dismiss();
    waitBox_ = nullptr;
    if (ok) {
        kit::showMessage(this, "_L(\"拷贝成功\")", wMButton5);
        // Success drops the selection; after a failure it stays, so the copy can be tried again.
        deleteCheck();
    } else {
        kit::showMessage(this, copyCancelled_ ? "_L(\"已取消\")" : "_L(\"拷贝失败\")", wMButton5);
    }
}
