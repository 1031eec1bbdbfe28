#pragma once
// The page manager as the core sees it: opens pages by name, makes message
// dialogs and hears about input activity for the screen saver.
#include <string>

namespace zel {

class IDialog;
class IPage;
class ZELWidget;

class IPageManager {
public:
    virtual ~IPageManager() = default;
    // Opens the page `name` (empty: the project's home page), building it
    // through the application's page factory or taking it from the page
    // cache; null when it cannot be opened. User-interface thread only.
    virtual IPage* open(const std::string& name, int kind, ZELWidget* parent) = 0;
    // A new message dialog showing `text`, not yet shown; the page manager
    // keeps ownership. User-interface thread only.
    virtual IDialog* getMessageBox(const std::string& text, int kind) = 0;
    // Input activity from a keyboard or scanner (false after each text
    // received). Any thread.
    virtual void notifyEvdevInput(bool flag) = 0;
};

}  // namespace zel
