/*
 * Asks the current user to confirm a logout and, on OK, ends the session through AuthMgr. show()
 * builds the widgets, writes the prompt with the user's name and runs the open callback before it
 * decides, from the user id, whether to display the box or queue its close. Either button ends in
 * a close, but only OK logs out.
 */
#include "op/UserLogoutBox.h"

#include "base/Constants.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/ShownText.h"
#include "core/ZelLooper.h"
#include "core/ZelTask.h"
#include "op/AuthMgr.h"
#include "util/StringUtil.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPanel.h"

namespace zel {
namespace op {

UserLogoutBox::UserLogoutBox(IRuntime* runtime, ZELWidget* parent, const std::string& title)
    : DialogBoxBase(runtime, parent, "UserLogoutBox"),
      title(title.empty() ? std::string() : util::StringUtil::snprintf("_L(\"%s\")", title.c_str())) {
    setHidden(true);
}

// The root panel goes last, after the widgets built on it.
UserLogoutBox::~UserLogoutBox() {
    delete okButton;
    delete cancelButton;
    delete messageLabel;
    delete rootPanel;
}

ZELWidget* UserLogoutBox::getRootWidget() { return rootPanel; }

// In a box 400 wide each button is centred in its half: OK at x (200 - 120) / 2 = 40, Cancel at
// 200 + 40 = 240. The label ends at 15 + h - 77 = h - 62, just where the buttons begin.
void UserLogoutBox::createParts() {
    const int w = boxWidth, h = boxHeight;
    rootPanel = makeFrame();
    messageLabel = makeLabel(rootPanel, 5, 15, w - 10, h - 77, title.empty() ? "_L(\"注销\")" : title, fontSize(1), 0);
    messageLabel->setFormatText(2, 4, 30);
    okButton = makeButton(rootPanel, "确定按钮", (w / 2 - 120) / 2, h - 62, 120, 50, "_L(\"确定\")", 0x01A2B1, 0xF0,
                          static_cast<LvEventHandler>(&UserLogoutBox::onbtnOKClicked));
    cancelButton = makeButton(rootPanel, "取消按钮", w / 2 + (w / 2 - 120) / 2, h - 62, 120, 50, "_L(\"取消\")",
                              0x01A2B1, 0xF1, static_cast<LvEventHandler>(&UserLogoutBox::onbtnCancelClicked));
    focusParts({okButton, cancelButton}, okButton);
}

void UserLogoutBox::show() {
    if (!startShow()) return;
    calcDialogSize();
    createParts();
    IVariable* name = mVarMgr ? mVarMgr->get(constant::SysVar::UserName) : nullptr;
    // This replaces the caption set in createParts. Only the prompt goes through shownText; the
    // name is appended as it is, or nothing when the variable is missing.
    messageLabel->setText(base::internal::shownText(mRuntime, "_L(\"确认注销用户？\")") + "\n" +
                          (name ? name->toStr(0) : std::string()));
    // Without a variable manager uid stays empty, which counts as nobody logged in.
    std::string uid;
    if (mVarMgr) mVarMgr->getChar(constant::SysVar::UserID, uid, false);
    onLoad();
    if (uid.empty()) {
        // Nobody to log out: never displayed. The caller may still be
        // registering the box (the open-box rule), so it closes on the next
        // pass of the loop; a dismiss() before that closes it at once and
        // the task goes with the box.
        ZelLooper::currentLooper()->enqueue(
            makeZelTask(static_cast<void*>(static_cast<ZelObject*>(this)), [this] { close(); }));
        return;
    }
    setHidden(false);
    display();
}

// The handlers and the callback run before userLogout, so they still find the user logged in. The
// logout has to fall between the callback and the close, so the steps are written out here.
void UserLogoutBox::onbtnOKClicked(uint16_t code, LvEvent event) {
    beginAnswer();
    doEventHandler(1, code, event);
    runCallback(okCallback);
    AuthMgr::userLogout();
    close();
}

void UserLogoutBox::onbtnCancelClicked(uint16_t, LvEvent event) { answerCancel(event); }

}  // namespace op
}  // namespace zel
