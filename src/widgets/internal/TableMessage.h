#pragma once
// The table widget's message boxes (recipe files, exports): the page
// manager's message box with a translation key, shown at once.
#include <string>

#include "base/IDialog.h"
#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "util/Debug.h"

namespace zel {
namespace widgets {
namespace internal {

inline void showTableMessage(IRuntime* runtime, const std::string& text) {
    IPageManager* pages = runtime ? runtime->getIPageMgr() : nullptr;
    if (IDialog* box = pages ? pages->getMessageBox(text, 0) : nullptr)
        box->show();
    else
        ZLOG(2, "table: no message box for [%s]", text.c_str());
}

}  // namespace internal
}  // namespace widgets
}  // namespace zel
