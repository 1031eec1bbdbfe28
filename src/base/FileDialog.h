#pragma once
// Picks one file by browsing directories from the working directory ("."),
// on a black page covering the screen: a title line, a grey frame with a
// storage chooser, a Confirm button and a grid of entry tiles, and Cancel
// at the top right. A directory tile opens it, the parent tile ".." goes
// back, a file tile chooses it; Confirm hands the chosen path to the key-1
// handlers (an event of code 1 whose user data is the path's characters),
// then the OK callback, then closes; without a choice it shows a message
// and stays. Directories are read on the user-interface thread, inside the
// click. User-interface thread only.
#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "base/DialogBoxBase.h"

namespace zel {

class ZELDropdown;

class FileDialog : public DialogBoxBase {
public:
    FileDialog(IRuntime* runtime, ZELWidget* parent, const std::string& title);
    ~FileDialog() override;

    ZELWidget* getRootWidget() override;
    // The open callback, then the storage chooser's one option "." and its
    // listing.
    void onLoad() override;
    void onInit() override {}
    void createParts() override;

    // Lists the directory `path` into the file panel; `path` loses its
    // control bytes in place. Entries that cannot be opened (unreadable, a
    // link back to a folder on the path, a name with control characters,
    // shown with "?" for them) get a look of their own and choose nothing
    // when clicked.
    void showPath(std::string& path);
    void dynamicButtonClicked(uint16_t code, LvEvent event);
    void wMDropdown1_vch_cb(uint16_t code, LvEvent event);
    void onbtnOKClicked(uint16_t code, LvEvent event);
    void onbtnCancelClicked(uint16_t code, LvEvent event);

protected:
    ZELPanel* framePanel = nullptr;
    ZELDropdown* storageChooser = nullptr;
    ZELPanel* filePanel = nullptr;
    ZELButton* confirmButton = nullptr;
    ZELButton* cancelButton = nullptr;
    ZELLabel* titleLabel = nullptr;
    int textSize = 16;
    uint8_t atTop = 1;
    uint8_t fileChosen = 0;
    std::string titleText;
    std::string chosenPath;
    std::list<std::string> history;        // most recent first
    std::map<int, std::string> entryPaths;  // tile index -> path, or ".."
    std::string currentDir;

private:
    enum class TileLook { Normal, Chosen, Refused };
    static void styleTile(ZELButton* tile, TileLook look);
    // Every tile its look again, `chosen` (an index, or -1 for none)
    // highlighted.
    void restyleTiles(int chosen);
    void focusControls();

    // Tiles shown but not openable (unreadable, a link back up the path, a
    // name with control characters), by index, with the reason.
    std::map<int, std::string> refused_;
};

}  // namespace zel
