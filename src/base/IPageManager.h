#pragma once
// The page manager as the rest of the system sees it: opens, builds, closes
// and caches pages by name, hands out dialogs, runs the screen saver and the
// backlight timing and hears about input activity.
//
// The order of the virtual operations is part of the exported interface:
// append, never reorder.
#include <cstdint>
#include <string>

namespace zel {

class IDialog;
class IPage;
class IVariable;
class ZELWidget;

class IPageManager {
public:
    virtual ~IPageManager() = default;
    // Opens the page `name` (empty: the project's home page) as `kind`
    // (0 replace, 1 on top, 2 embedded in `parent`, 3 query), building it
    // through the application's page factory or taking it from the page
    // cache; null when it cannot be opened. User-interface thread only, as
    // everything below except notifyEvdevInput.
    virtual IPage* open(const std::string& name, int kind, ZELWidget* parent) = 0;
    // The page mapped to `number` (see mapping).
    virtual IPage* open2(int number, int kind, ZELWidget* parent) = 0;
    // Closes the stacked page `name`: true when it is closed and also when no
    // such page is stacked (nothing to do); the only page on the stack stays,
    // with a message box saying so; false when the page refuses (onClosing).
    virtual bool close(const std::string& name) = 0;
    // Builds the page without stacking it.
    virtual IPage* build(const std::string& name, int kind, ZELWidget* parent) = 0;
    virtual ZELWidget* getCurrentPage() = 0;
    // A stacked page, or null.
    virtual ZELWidget* getPage(const std::string& name) = 0;

    // New dialogs, not yet shown. A shown dialog owns itself and deletes
    // itself when it closes; the page manager keeps no reference to it.
    virtual IDialog* getMessageBox(const std::string& text, int kind) = 0;
    virtual IDialog* getConfirmBox(const std::string& text) = 0;
    virtual IDialog* getInputBox(const std::string& prompt, const std::string& text) = 0;
    virtual IDialog* getProgressBox(const std::string& text, int mode, const std::string& source) = 0;
    virtual IDialog* getFileBox(const std::string& text) = 0;
    virtual IDialog* getLoginBox(const std::string& title) = 0;
    virtual IDialog* getLogoutBox(const std::string& title, const std::string& unused) = 0;

    // Screen saver and backlight timing.
    virtual void setScreenSaver(const std::string& page, int type, int timeout) = 0;
    virtual void setBackLightHoldingTime(int seconds, int level) = 0;
    // Input activity (touch, keys, a keyboard or scanner text). Any thread.
    virtual void notifyEvdevInput(bool flag) = 0;
    virtual uint8_t getScreenSaverStatus() = 0;
    virtual uint8_t getScreenSaverType() = 0;

    // Page numbers and the variable whose value selects the page.
    virtual void mapping(int number, const std::string& name) = 0;
    virtual void bindSwitchPageVar(IVariable* variable) = 0;

    // The resident pages and their cache.
    virtual void addResidentPage(const std::string& name) = 0;
    virtual void removeResidentPage(const std::string& name) = 0;
    virtual void clearCache() = 0;
};

}  // namespace zel
