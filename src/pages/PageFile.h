#pragma once
// The file manager page, opened by the name "$PageFile": the entries of one
// folder of internal storage (the working directory ".") or of a USB disk
// (a "udisk_..." folder under the device root's /vendor) as a grid of icon
// tiles. A click selects a tile and shows the entry's size, a second click
// on the same folder opens it, ".." goes back up. The selected entry can be
// deleted after a confirmation, and a selected file copied to the other
// medium on a thread of the page; the box shown meanwhile cancels the copy
// with its Close. A 100 ms page timer follows the disks
// coming and going. Entries are examined without following links and
// nothing but a regular file being copied is ever opened.
//
// User-interface thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/LvEvent.h"
#include "pages/PageSet.h"

namespace zel {
class IDialog;
class ZELButton;
class ZELDropdown;
class ZELLabel;
class ZELPanel;
class ZELTimer;
namespace pages {
namespace internal {
class FileCopy;
}  // namespace internal
}  // namespace pages
}  // namespace zel

class PageFile : public PageSet {
public:
    // Entry kinds of a listing.
    static constexpr int kKindFile = 0;
    static constexpr int kKindDirectory = 1;
    static constexpr int kKindOther = 2;  // link, FIFO, socket, device
    static constexpr int kKindParent = 3;
    // Icons of the core's icon table.
    static constexpr uint8_t kIconFile = 47;
    static constexpr uint8_t kIconDirectory = 34;
    static constexpr uint8_t kIconParent = 60;

    PageFile(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name);
    // Stops a running copy (its temporary file goes) before anything else.
    ~PageFile() override;

    // The widgets, the poll timer started.
    void createParts() override;
    // Internal storage at its root, every present disk offered.
    void onLoad() override;

    // Lists `path` into tiles ("..", first, unless at a medium's root);
    // nothing selected afterwards.
    void dynamicBtn(const std::string& path);
    // A tile's click: selects it, opens a folder clicked twice, goes up.
    void dynamicButtonClicked(uint16_t code, zel::LvEvent event);
    // Another medium picked: its root.
    void wMDropdown1_vch_cb(uint16_t code, zel::LvEvent event);
    // The poll: the medium list follows the present disks.
    void wMTimer3_timer_cb(uint16_t code, zel::LvEvent event);
    // Delete (after a confirmation whose OK runs onConfirmMessage), Cancel,
    // Copy.
    void wMButton3_clk_cb(uint16_t code, zel::LvEvent event);
    void wMButton4_clk_cb(uint16_t code, zel::LvEvent event);
    void wMButton5_clk_cb(uint16_t code, zel::LvEvent event);
    // Deletes the selected entry; a link or node itself, a folder as a
    // tree that never leaves its file system and follows no link, also one
    // swapped in for the folder after it was looked at.
    void onConfirmMessage(uint16_t code, zel::LvEvent event);
    // Drops the selection (Cancel).
    void deleteCheck();
    // The total and free space of the medium holding `path`, after the
    // medium's name: it stands under the selection's size and is not to be
    // read as it.
    void getFileSpace(const std::string& path);

    // ---- state, for whoever drives the page ----
    const std::string& currentDir() const { return currentDir_; }
    // Folders left by walking down, the most recent first.
    const std::vector<std::string>& history() const { return history_; }
    bool atRoot() const { return atRoot_; }
    const std::string& selectedPath() const { return selectedPath_; }
    // "." then the disk roots, as the dropdown offers them.
    const std::vector<std::string>& media() const { return media_; }
    // The tiles in listing order and the kind each shows.
    const std::vector<zel::ZELButton*>& tiles() const { return tiles_; }
    const std::vector<int>& tileKinds() const { return tileKinds_; }
    // The full path behind tile n, ".." for the parent; empty when none.
    std::string tilePath(int n) const;
    // Whether a copy is running.
    bool copying() const { return copy_ != nullptr; }

    // The parts, null before show().
    zel::ZELButton* wMButton1 = nullptr;      // back
    zel::ZELLabel* wMLabel1 = nullptr;        // title
    zel::ZELPanel* wMPanel1 = nullptr;        // main panel
    zel::ZELDropdown* wMDropdown1 = nullptr;  // medium
    zel::ZELPanel* wMPanel2 = nullptr;        // entries
    zel::ZELButton* wMButton3 = nullptr;      // delete
    zel::ZELButton* wMButton4 = nullptr;      // cancel
    zel::ZELButton* wMButton5 = nullptr;      // copy
    zel::ZELLabel* wMLabel2 = nullptr;        // size of the selected entry
    zel::ZELLabel* wMLabel3 = nullptr;        // space of the medium
    zel::ZELTimer* wMTimer3 = nullptr;        // disk poll

private:
    // The present disks' roots, as the poll reads them.
    static std::vector<std::string> presentDisks();
    // Rebuilds the medium list and dropdown from `disks`; the selected
    // medium stays selected while present. False when it is gone (internal
    // storage is selected then).
    bool setMedia(const std::vector<std::string>& disks);
    // Title and Copy button for the selected medium.
    void showMedium();
    // A label's translated caption ending in a colon, then `value`: a blank
    // between them after a Latin colon (a full-width one has its own).
    std::string captioned(const std::string& caption, const std::string& value);
    void tileLook(zel::ZELButton* tile, bool selected);
    void clearSelection();
    // Starts copying after every check passed.
    void startCopy(const std::string& source, const std::string& target);
    // Stops the running copy at its next block (the waiting box's Close);
    // its outcome then says it was cancelled, and nothing of it is left.
    void cancelCopy();
    void copyFinished(bool ok);

    std::string currentDir_ = ".";
    std::vector<std::string> history_;
    bool atRoot_ = true;
    std::map<int, std::string> tileMap_;
    std::vector<zel::ZELButton*> tiles_;
    std::vector<int> tileKinds_;
    std::string selectedPath_;
    std::string lastSelectedPath_;
    bool selectionMade_ = false;
    std::vector<std::string> media_{"."};
    std::vector<std::string> knownDisks_;
    std::unique_ptr<zel::pages::internal::FileCopy> copy_;
    zel::IDialog* waitBox_ = nullptr;
    bool copyCancelled_ = false;
};
