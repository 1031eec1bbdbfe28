/*
 * Lets the user browse folders as a grid of tiles and answer with a file. createParts builds the
 * fixed controls, onLoad starts the listing at the top, and showPath rebuilds the tiles for each
 * folder. A click goes to dynamicButtonClicked, which opens a folder, returns to the previous one
 * or records the file; OK then hands chosenPath to the base dialog's answer. A tile's index in
 * filePanel is the key into entryPaths and refused_, so the tiles and both maps must be rebuilt
 * together. createParts has to run before onLoad and showPath, which use its widgets.
 */
#include "base/FileDialog.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "base/IPageManager.h"
#include "util/Debug.h"
#include "util/FileUtil.h"
#include "util/KVUtil.h"
#include "util/Util.h"
#include "widgets/ENCODER.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELDropdown.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELLayout.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELStyle.h"

namespace zel {

namespace {

bool isControlByte(char c) {
    // char may be signed: byte 0xE6 of a UTF-8 name would then be -26, below 0x20, and count as a
    // control byte.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
}

// Only the ASCII control bytes go: UTF-8 names must stay openable.
void dropControlBytes(std::string& path) {
    path.erase(std::remove_if(path.begin(), path.end(), isControlByte), path.end());
}

bool hasControlBytes(const std::string& text) { return std::any_of(text.begin(), text.end(), isControlByte); }

// How a name is shown and logged: each control byte as "?".
std::string shownText(std::string text) {
    std::replace_if(text.begin(), text.end(), isControlByte, '?');
    return text;
}

using FolderId = std::pair<dev_t, ino_t>;

// The folders a path passes through, itself included ("./a/b": ".", "./a",
// "./a/b"); those that cannot be read are left out.
std::vector<FolderId> foldersOnPath(const std::string& path) {
    std::vector<FolderId> out;
    auto add = [&out](const std::string& p) {
        struct stat st {};
        if (!p.empty() && ::stat(p.c_str(), &st) == 0) out.emplace_back(st.st_dev, st.st_ino);
    };
    // For /a/b the loop yields / and /a, and the call after it adds /a/b. A leading slash would
    // give an empty prefix, hence the special case for the root.
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
        add(slash == 0 ? std::string("/") : path.substr(0, slash));
    add(path);
    return out;
}

// What an entry is: 0 regular file, 1 folder, 2 anything else, -1 unknown;
// `why` tells when it cannot be opened (empty when it can). A folder that
// is one of `above` (a link back up the path) would only nest the same
// folders ever deeper.
int readEntry(const std::string& path, const std::vector<FolderId>& above, std::string& why) {
    why.clear();
    struct stat st {};
    // stat follows links, so a link is judged by its target and a dangling one ends here with -1.
    // errno is read at once, before another call can change it.
    if (::stat(path.c_str(), &st) != 0) {
        why = std::strerror(errno);
        return -1;
    }
    if (S_ISREG(st.st_mode)) return 0;
    if (!S_ISDIR(st.st_mode)) return 2;
    // Inode numbers are unique only within one device, so both are compared. Inside ./a/b, a link
    // to ./a has the identity of ./a and gets a reason, yet it is still reported as a folder.
    if (std::find(above.begin(), above.end(), FolderId(st.st_dev, st.st_ino)) != above.end())
        why = "it leads back to a folder it is in";
    return 1;
}

}  // namespace

FileDialog::FileDialog(IRuntime* runtime, ZELWidget* parent, const std::string& title)
    : DialogBoxBase(runtime, parent, "FileDialog"), titleText(title) {}

// The widgets are children of the page and go with it.
FileDialog::~FileDialog() = default;

ZELWidget* FileDialog::getRootWidget() { return framePanel; }

// screenWidth and screenHeight must be set before this runs, as the layout is derived from them.
// On an 800 by 480 screen the frame is 782 by 417 and the file panel 740 by 297.
void FileDialog::createParts() {
    const int sw = screenWidth, sh = screenHeight;
    ZELPage::setMainArg(0, 0, sw, sh, 2);
    ZELPage::setMainStyle(0, 0x000000, 0xFFFFFF, 0, 255, 0, 0xC0C0C0, "");

    titleLabel = new ZELLabel(mRuntime, this, "");
    titleLabel->setMainArg(20, 6, 300, 30, titleText.empty() ? std::string("_L(\"文件选择\")") : titleText, 1, 0, 0);
    titleLabel->setFonts(0xFFFFFF, textSize, kDialogFontFamily(), 0);
    titleLabel->setMainStyle(0, 0xFFFFFF, 0xFFFFFF, 0, 0, 0, 0);
    titleLabel->setFormatText(1, 4, 30);

    framePanel = new ZELPanel(mRuntime, this, "");
    framePanel->setMainArg(9, 53, sw - 18, sh - 63, 0);
    framePanel->setMainStyle(10, 0x7C7C7C, 0xFFFFFF, 0, 255, 0, 0xC0C0C0, "");

    storageChooser = new ZELDropdown(mRuntime, framePanel, "");
    storageChooser->setMainArg(20, 20, 280, 44, "[]", 0, 8, nullptr, -1, false);
    storageChooser->setSymbol("↓", false);
    storageChooser->setFonts(0x000000, textSize, kDialogFontFamily(), false, 0xFFFFFF, textSize, kDialogFontFamily(),
                             0, 0);
    storageChooser->setMainStyle(8, 0xFFFFFF, 0xFFFFFF, 0, 2, 0xC0C0C0, 0, 0);
    ZELStyleHelper::attach(storageChooser, 0)->pad->setAll(11, 0);
    storageChooser->setListSelectedStyle(0, 0x0066CC, 0xFFFFFF, 0, 0, 0);
    storageChooser->onEventHandler(28, this, static_cast<LvEventHandler>(&FileDialog::wMDropdown1_vch_cb));

    filePanel = new ZELPanel(mRuntime, framePanel, "");
    filePanel->setMainArg(20, 90, sw - 60, sh - 183, 0);
    filePanel->setMainStyle(10, 0xFFFFFF, 0xFFFFFF, 0, 255, 0, 0xC0C0C0, "");
    // Splits what whole 220-pixel columns leave over: on a screen 800 wide the panel is 740, three
    // columns take 660, and half of the remaining 80 gives an inset of 40.
    const int inset = ((sw - 60) % 220) / 2;
    ZELStyleHelper::attach(filePanel, 0)->pad->setLeft(inset, 0)->setTop(inset, 0);

    confirmButton = new ZELButton(mRuntime, framePanel, "", 0);
    confirmButton->setMainArg(340, 20, 100, 44, false);
    confirmButton->setPressedArg("_L(\"确认\")", 0xFFFFFF, kDialogFontFamily(), 16, 0);
    confirmButton->setPressedStyle(10, 255, 0x0066CC, 0x66CC66, 1, 0, 0xC8C8C8, 0, 0, "");
    confirmButton->setReleasedArg("_L(\"确认\")", 0xFFFFFF, kDialogFontFamily(), 16, 0);
    confirmButton->setReleasedStyle(10, 255, 0x0066CC, 0x66CC66, 1, 0, 0xC8C8C8, 0, 0, "");
    confirmButton->ZELWidget::onEventHandler(7, this, static_cast<LvEventHandler>(&FileDialog::onbtnOKClicked));
    confirmButton->setButtonerCode(240);

    cancelButton = new ZELButton(mRuntime, this, "cancel", 0);
    cancelButton->setMainArg(sw - 110, 5, 90, 40, false);
    cancelButton->setPressedArg("_L(\"取消\")", 0xFFFFFF, kDialogFontFamily(), 16, 0);
    cancelButton->setPressedStyle(5, 255, 0xACACAC, 0xFFFFFF, 0, 0, 0x01A2B1, 0, 0, "");
    cancelButton->setReleasedArg("_L(\"取消\")", 0xFFFFFF, kDialogFontFamily(), 16, 0);
    cancelButton->setReleasedStyle(5, 255, 0x575757, 0xFFFFFF, 0, 0, 0x01A2B1, 0, 0, "");
    cancelButton->ZELWidget::onEventHandler(7, this, static_cast<LvEventHandler>(&FileDialog::onbtnCancelClicked));
    cancelButton->setButtonerCode(241);

    focusControls();
}

// Resets the encoder group to the fixed controls, with Cancel focused. showPath calls it before
// adding its tiles, so they follow these three in the group and none of the old listing stays in
// it.
void FileDialog::focusControls() { focusParts({cancelButton, storageChooser, confirmButton}, cancelButton); }

void FileDialog::onLoad() {
    runCallback(openCallback);
    std::vector<std::vector<KV_Str_Str>> rows(1);
    util::KVUtil::push_back(rows[0], "id", ".");
    util::KVUtil::push_back(rows[0], "name", ".");
    std::string json;
    util::Util::convertArrayToJson(rows, json);
    storageChooser->setOptions(json, 0);
    // The chooser's one entry is a single dot, so browsing starts in the process's working
    // directory. The text goes into a variable because showPath cleans its argument in place.
    std::string start = storageChooser->getSelectedText();
    atTop = 1;
    history.clear();
    showPath(start);
}

void FileDialog::styleTile(ZELButton* tile, TileLook look) {
    static const struct {
        int bg, border;
    } kLooks[] = {{0xFFFFFF, 0xFFFFFF}, {0xD7F2FF, 0x01A2B1}, {0xE4E4E4, 0xE4E4E4}};
    // The enumerator's value is the row number, so TileLook and this table must keep the same
    // order.
    const auto& l = kLooks[static_cast<int>(look)];
    tile->setPressedStyle(5, 100, l.bg, 0xFFFFFF, 0, 2, l.border, 0, 0, "");
    tile->setReleasedStyle(5, 100, l.bg, 0xFFFFFF, 0, 2, l.border, 0, 0, "");
}

void FileDialog::restyleTiles(int chosen) {
    const uint32_t count = filePanel->getChildCnt();
    for (uint32_t j = 0; j < count; ++j) {
        auto* t = dynamic_cast<ZELButton*>(filePanel->getChildWidget(static_cast<int>(j)));
        if (!t) continue;
        const int i = static_cast<int>(j);
        // Refused wins over chosen. With chosen -1 no tile matches, which clears the selection but
        // leaves the refused tiles marked.
        styleTile(t, refused_.count(i) ? TileLook::Refused : i == chosen ? TileLook::Chosen : TileLook::Normal);
    }
}

// Replaces the listing with that of path. The maps are cleared before path is read, so it must not
// refer to an element of entryPaths; callers pass a copy of their own. atTop must be set
// beforehand, as it decides whether a .. tile is added.
void FileDialog::showPath(std::string& path) {
    entryPaths.clear();
    refused_.clear();
    filePanel->clean();
    dropControlBytes(path);
    currentDir = path;

    struct Item {
        int kind;
        std::string name;
        std::string why;  // not empty: shown, but cannot be opened
    };
    std::vector<Item> items;
    if (atTop == 0) items.push_back(Item{2, "..", ""});
    std::vector<KV_Str_Str> entries;
    // When the folder cannot be read, the listing is empty except for the .. tile shown below the
    // top.
    if (util::FileUtil::getPathFile(path, entries)) {
        // Worked out once for the whole listing. It includes currentDir itself, so a link to the
        // folder being shown is refused too.
        const std::vector<FolderId> above = foldersOnPath(currentDir);
        for (const KV_Str_Str& e : entries) {
            Item item{0, e.key, ""};
            item.kind = readEntry(e.value + "/" + e.key, above, item.why);
            // A path is cleaned of control bytes when it is listed, so such
            // a name would list another folder, or none: shown, not opened.
            if (item.why.empty() && hasControlBytes(e.key)) item.why = "its name holds control characters";
            items.push_back(std::move(item));
        }
    }

    focusControls();
    ZELButton* first = nullptr;
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        const bool refused = !item.why.empty() || item.kind < 0;
        const int index = static_cast<int>(i);
        // A real path holds the slash added here, so it can never equal the .. marker that
        // dynamicButtonClicked tests for. A refused entry keeps its path for the log line.
        entryPaths[index] = item.kind == 2 && !refused ? std::string("..") : currentDir + "/" + item.name;
        if (refused) refused_[index] = item.why;
        auto* tile = new ZELButton(mRuntime, filePanel, "btn", 0);
        if (!first) first = tile;
        tile->setMainArg(10, 10, 203, 122, false);
        styleTile(tile, refused ? TileLook::Refused : TileLook::Normal);
        tile->ZELWidget::onEventHandler(7, this, static_cast<LvEventHandler>(&FileDialog::dynamicButtonClicked));
        util::ENCODER::addObject(tile, nullptr);

        auto* icon = new ZELLabel(mRuntime, tile, "");
        icon->setMainArg(68, -20, 64, 48, "", 2, 0, 0);
        // File, folder, new line (special files and ".."), and a warning
        // for what cannot be opened.
        static const struct {
            int colour;
            uint8_t symbol;
        } kIcons[] = {{0x808000, 47}, {0xFF8000, 34}, {0xC0C0C0, 60}, {0x909090, 29}};
        // Refused is tested first because an unreadable entry has kind -1, which would index
        // before the table; otherwise kinds 0 to 2 are the row numbers.
        const int look = refused ? 3 : item.kind;
        ZELStyleHelper::attach(icon, 0)->text->setColor(kIcons[look].colour, 0);
        icon->setSymbol(kIcons[look].symbol, 48);

        auto* name = new ZELLabel(mRuntime, tile, "");
        name->setMainArg(30, 30, 139, 30, shownText(item.name), 2, 0, 0);
        name->setFonts(refused ? 0x808080 : 0x000000, textSize, kDialogFontFamily(), 0);
        name->setMainStyle(0, 0xFFFFFF, 0xFFFFFF, 0, 0, 0, 0);
        name->setFormatText(2, 4, 30);
    }
    util::ENCODER::focusObject(first);
    filePanel->setLayout(ZELLayout::FlexLayout());
    ZELLayout::setFlexFlow(filePanel, 4);
    filePanel->refreshAll();
}

void FileDialog::dynamicButtonClicked(uint16_t, LvEvent event) {
    ZELWidget* tile = event.currentTarget;
    const int index = tile ? static_cast<int>(tile->getIndex()) : -1;
    // Dropped before anything can return, so a click that opens a folder, goes back or is refused
    // leaves no file for OK to accept.
    fileChosen = 0;
    chosenPath.clear();
    auto it = entryPaths.find(index);
    auto refused = refused_.find(index);
    if (it != entryPaths.end() && refused != refused_.end()) {
        ZLOG(2, "file dialog: %s cannot be opened: %s", shownText(it->second).c_str(), refused->second.c_str());
        restyleTiles(-1);
        return;
    }
    if (it != entryPaths.end() && it->second != "..") {
        // A copy, because showPath clears entryPaths and with it the text the iterator refers to.
        const std::string path = it->second;
        // Read again: the entry may have changed since it was listed.
        std::string why;
        const int kind = readEntry(path, foldersOnPath(currentDir), why);
        // Kind 2 with an empty reason means that a listed file or folder has since become
        // something else, such as a socket; it is refused as well.
        if (!why.empty() || (kind != 0 && kind != 1)) {
            ZLOG(2, "file dialog: %s cannot be opened: %s", shownText(path).c_str(),
                 why.empty() ? "it is not a file or a folder" : why.c_str());
            restyleTiles(-1);
            return;
        }
        titleLabel->setText(path);
        chosenPath = path;
        if (kind == 1) {
            // Opening a directory chooses nothing. The tile that was clicked
            // goes with the old listing.
            atTop = 0;
            // Newest folder first: going from . to ./a to ./a/b leaves ./a and then . in history.
            // One step back pops ./a and still shows a .. tile; the next pops the last entry and
            // sets atTop.
            history.push_front(currentDir);
            std::string next = path;
            showPath(next);
            return;
        }
    } else if (it != entryPaths.end()) {
        titleLabel->setText("..");
        // Nowhere to go back to (a special file at the top, or after the
        // chooser emptied the history).
        if (history.empty()) return;
        std::string back = history.front();
        history.pop_front();
        if (history.empty()) atTop = 1;
        showPath(back);
        return;
    }
    fileChosen = 1;
    restyleTiles(index);
}

void FileDialog::wMDropdown1_vch_cb(uint16_t, LvEvent) {
    titleLabel->setText(storageChooser->getSelectedIndex() == 0 ? "_L(\"屏内存储\")" : "_L(\"U盘\")");
    atTop = 1;
    history.clear();
}

void FileDialog::onbtnOKClicked(uint16_t, LvEvent) {
    if (fileChosen != 1) {
        // With nothing chosen the dialog stays open and gives no answer. The message is skipped
        // when there is no page manager or it returns no box.
        if (IDialog* box = mPageMgr ? mPageMgr->getMessageBox("_L(\"未选择文件\")", 0) : nullptr) box->show();
        return;
    }
    LvEvent answer;
    answer.code = 1;
    // Points into chosenPath, so it is valid only as long as the dialog and that string are; a
    // handler that needs the path later must copy it. The cast only fits the type of userData: the
    // text must not be written through it.
    answer.userData = const_cast<char*>(chosenPath.c_str());
    answerOK(answer);
}

// Passes the click event on as it came, whereas OK builds an event of its own with code 1 and the
// path.
void FileDialog::onbtnCancelClicked(uint16_t, LvEvent event) { answerCancel(event); }

}  // namespace zel
