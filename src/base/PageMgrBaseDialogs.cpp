// The boxes the page manager hands out: its own dialog classes where a
// display can show them, the stand-ins of the null page manager otherwise.
#include "base/PageMgrBase.h"

#include "base/ConfirmDialog.h"
#include "base/FileDialog.h"
#include "base/InputDialog.h"
#include "base/MsgBox.h"
#include "base/ProgressDialog.h"
#include "base/internal/PageMgrPrivate.h"
#include "base/internal/Wiring.h"
#include "lvgl.h"

namespace zel {

using base::internal::Wiring;

// ---- dialogs --------------------------------------------------------------

// Dialogs are pages on the active screen; without a display they cannot be
// shown, and the null page manager's stand-ins log (messages) or answer
// Cancel instead.
static bool canShowDialogs() { return lv_disp_get_default() != nullptr; }

IDialog* PageMgrBase::getMessageBox(const std::string& text, int kind) {
    if (!onUiThread("getMessageBox")) return d_->nullDialogs->refusedBox("message", text);
    if (canShowDialogs()) return new MsgBox(runtime_, nullptr, text, kind);
    return d_->nullDialogs->getMessageBox(text, kind);
}

IDialog* PageMgrBase::getConfirmBox(const std::string& text) {
    if (!onUiThread("getConfirmBox")) return d_->nullDialogs->refusedBox("confirm", text);
    if (canShowDialogs()) return new ConfirmDialog(runtime_, nullptr, text);
    return d_->nullDialogs->getConfirmBox(text);
}

IDialog* PageMgrBase::getInputBox(const std::string& prompt, const std::string& text) {
    if (!onUiThread("getInputBox")) return d_->nullDialogs->refusedBox("input", prompt);
    if (canShowDialogs()) return new InputDialog(runtime_, nullptr, prompt, text);
    return d_->nullDialogs->getInputBox(prompt, text);
}

IDialog* PageMgrBase::getFileBox(const std::string& text) {
    if (!onUiThread("getFileBox")) return d_->nullDialogs->refusedBox("file", text);
    if (canShowDialogs()) return new FileDialog(runtime_, nullptr, text);
    return d_->nullDialogs->getFileBox(text);
}

IDialog* PageMgrBase::getProgressBox(const std::string& text, int mode, const std::string& source) {
    if (!onUiThread("getProgressBox")) return d_->nullDialogs->refusedBox("progress", text);
    if (canShowDialogs()) return new ProgressDialog(runtime_, nullptr, text, mode, source);
    return d_->nullDialogs->getProgressBox(text, mode, source);
}

IDialog* PageMgrBase::getLoginBox(const std::string& title) {
    if (!onUiThread("getLoginBox")) return d_->nullDialogs->refusedBox("login", title);
    if (canShowDialogs())
        if (IDialog* box = Wiring::makeLoginBox(runtime_, nullptr, title)) return box;
    return d_->nullDialogs->getLoginBox(title);
}

IDialog* PageMgrBase::getLogoutBox(const std::string& title, const std::string& unused) {
    if (!onUiThread("getLogoutBox")) return d_->nullDialogs->refusedBox("logout", title);
    if (canShowDialogs())
        if (IDialog* box = Wiring::makeLogoutBox(runtime_, nullptr, title)) return box;
    return d_->nullDialogs->getLogoutBox(title, unused);
}

}  // namespace zel
