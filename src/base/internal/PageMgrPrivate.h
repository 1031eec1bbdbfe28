#pragma once
// What the page manager keeps besides the members its public header shows:
// the stack of open pages, the stand-in dialogs and the helpers it owns.
// Apart so that the manager's files (pages, screen saver, the test access)
// share one definition without the public header knowing these types.
#include <memory>
#include <utility>
#include <vector>

#include "base/PageMgrBase.h"
#include "base/internal/NullObjects.h"
#include "base/internal/PageStack.h"
#include "core/ZelObject.h"

namespace zel {

namespace util {
class SyncRTCTimeFromNTP;
}

struct PageMgrBase::Private {
    // The open pages and the current one.
    base::internal::PageStack pages;
    // Pages whose onClosing runs under close(): that close finishes them.
    std::vector<IPage*> closing;
    // Set by the destructor: hooks of the pages it closes open nothing.
    bool shuttingDown = false;
    // The dialogs not yet built by their own classes come from here; it
    // goes after the pages.
    std::unique_ptr<base::internal::NullPageManager> nullDialogs =
        std::make_unique<base::internal::NullPageManager>();
    std::unique_ptr<ZelObject> exportHelper;
    util::SyncRTCTimeFromNTP* timeSync = nullptr;
    // The variables bound with bindSwitchPageVar, disconnected when the
    // manager goes: variables live on and would queue calls to it.
    std::vector<IVariable*> switchVars;
    // False once the manager goes: a reboot that fails later finds it gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // The rebooting message while it is shown.
    IDialog* rebootBox = nullptr;
};

}  // namespace zel
