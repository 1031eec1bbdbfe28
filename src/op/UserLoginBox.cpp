/*
 * Asks for a user and a password and answers OK only after an authentication check succeeds. While
 * the library loads, a static initializer registers factories for both this box and the logout
 * box. show() sizes the box, builds the widgets, fills usersTable from AuthMgr and binds it to the
 * drop-down, whose selected row the OK click later reads. That click starts an asynchronous check;
 * its ticket, check_, serves both as the busy flag and as the handle the destructor cancels. The
 * check's callback ends the waiting state, then either refuses or answers.
 */
#include "op/UserLoginBox.h"

#include <vector>

#include "base/ILanguageManager.h"
#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "base/internal/Wiring.h"
#include "op/AuthMgr.h"
#include "op/UserLogoutBox.h"
#include "type/TTable.h"
#include "util/StringUtil.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELDropdown.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELTextArea.h"

namespace zel {
namespace op {

namespace {
// A password with a space or with punctuation other than "_" cannot be typed into this box.
const char* const kPasswordChars = "0123456789_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

IDialog* makeUserLoginBox(IRuntime* runtime, ZELWidget* parent, const std::string& title) {
    return new UserLoginBox(runtime, parent, title);
}
IDialog* makeUserLogoutBox(IRuntime* runtime, ZELWidget* parent, const std::string& title) {
    return new UserLogoutBox(runtime, parent, title);
}

// The page manager builds the two boxes from the moment the library is loaded.
const bool kUserBoxesInstalled =
    (base::internal::Wiring::installLoginBoxFactory(&makeUserLoginBox),
     base::internal::Wiring::installLogoutBoxFactory(&makeUserLogoutBox), true);
}  // namespace

// Inside the initializer, title means the parameter. A title such as Login is stored as
// _L("Login"); an empty one stays empty, and createParts then falls back to its own caption. The
// table gets its columns and rows only in show().
UserLoginBox::UserLoginBox(IRuntime* runtime, ZELWidget* parent, const std::string& title)
    : DialogBoxBase(runtime, parent, "UserLoginBox"),
      usersTable(new data::TTable("users", "UID", "UNAME")),
      title(title.empty() ? std::string() : util::StringUtil::snprintf("_L(\"%s\")", title.c_str())) {
    (void)kUserBoxesInstalled;
    setHidden(true);
}

// The check is cancelled first because its callback captures this box. The drop-down goes before
// the table bound to it, and the root panel goes last, after the widgets built on it.
UserLoginBox::~UserLoginBox() {
    if (check_) check_->cancel();
    delete titleLabel;
    delete okButton;
    delete cancelButton;
    delete userLabel;
    delete passwordLabel;
    delete passwordArea;
    delete userDropdown;
    delete usersTable;
    delete rootPanel;
}

// Null until show() has run createParts.
ZELWidget* UserLoginBox::getRootWidget() { return rootPanel; }

// Needs the size that show() has calculated, and adds to boxHeight on each run, so a second call
// would make the box taller again.
void UserLoginBox::createParts() {
    // The panel is 30 taller than the row; its top stays where the row's
    // height centres it.
    boxHeight = static_cast<uint16_t>(boxHeight + 30);
    // For a box 400 wide and, with the addition, 240 high, the title is 240 / 4 - 4 = 56 high, the
    // fields start at x 2 * 400 / 5 + 4 = 164 and are 400 - 16 - 164 = 220 wide, and the buttons
    // lie at y 180, each 196 wide, at x 2 and 202.
    const int w = boxWidth, h = boxHeight;
    const int f0 = fontSize(0), f1 = fontSize(1), f2 = fontSize(2);
    rootPanel = makeFrame();

    titleLabel = makeLabel(rootPanel, 2, 2, w - 4, h / 4 - 4, title.empty() ? "_L(\"登录\")" : title, f0, 0);
    titleLabel->setFormatText(2, 4, 30);
    // The captions' column is two fifths of the box, so that "Username"
    // stays on one line; the fields take the rest.
    const int fieldX = 2 * w / 5 + 4, fieldW = w - 16 - fieldX;
    userLabel = makeLabel(rootPanel, 2, h / 4, 2 * w / 5, h / 4, "_L(\"用户名\")", f1, 0);
    userLabel->setFormatText(2, 4, 30);

    userDropdown = new ZELDropdown(mRuntime, rootPanel, "用户下拉框");
    // The list starts empty; show() binds the users once the table is filled.
    userDropdown->setMainArg(fieldX, 2 * h / 7, fieldW, f2 + 28, "[]", 0, 8, nullptr, -1, false);
    userDropdown->setSymbol("↓", false);
    userDropdown->setFonts(0x000000, f2, kDialogFontFamily(), false, 0xFFFFFF, f2, kDialogFontFamily(), 0, 0);
    userDropdown->setMainStyle(0, 0xFFFFFF, 0xFFFFFF, 0, 2, 0xC0C0C0, 0, 0);
    userDropdown->setListSelectedStyle(0, 0x01A2B1, 0xFFFFFF, 0, 0, 0);

    passwordLabel = makeLabel(rootPanel, 2, 4 * h / 7 - 3, 2 * w / 5, 2 * f2, "_L(\"密码\")", f1, 0);
    passwordLabel->setFormatText(2, 4, 30);

    passwordArea = new ZELTextArea(mRuntime, rootPanel, "密码输入框");
    passwordArea->setMainArg(fieldX, 4 * h / 7 - 3, fieldW, 2 * f2, true, true, 0, -1, -1, -1e8f, 1e8f,
                             false);
    passwordArea->setMainStyle(0, 0xFFFFFF, 0xFFFFFF, 0, 2, 0xC0C0C0, 4, 4, 4, 4, 255);
    passwordArea->setText("");
    passwordArea->setPlaceholderText("");
    passwordArea->setMaxLength(0);
    // Passwords are letters as much as digits: the letter keyboard (its
    // 123 key switches).
    passwordArea->setImeMode(0);
    passwordArea->setPasswordMode(true);
    passwordArea->setAcceptedChars(kPasswordChars);
    passwordArea->setFont(0x000000, f2, kDialogFontFamily(), 0);

    // Each entry's slot points at the member that receives the button, so one loop can build both
    // and still set okButton and cancelButton.
    const struct {
        ZELButton** slot;
        const char* id;
        int x;
        const char* text;
        uint8_t code;
        LvEventHandler handler;
    } buttons[] = {
        {&okButton, "确定按钮", 2, "_L(\"确定\")", 0xF0, static_cast<LvEventHandler>(&UserLoginBox::onbtnOKClicked)},
        {&cancelButton, "取消按钮", w / 2 + 2, "_L(\"取消\")", 0xF1,
         static_cast<LvEventHandler>(&UserLoginBox::onbtnCancelClicked)},
    };
    for (const auto& b : buttons) {
        auto* button = new ZELButton(mRuntime, rootPanel, b.id, 0);
        button->setMainArg(b.x, 3 * h / 4, w / 2 - 4, h / 4 - 2, false);
        button->setPressedArg(b.text, 0xCCCCCC, kDialogFontFamily(), f2, 0);
        button->setPressedStyle(10, 255, 0xFFFFFF, 0xFFFFFF, 0, 0, 0xFFFFFF, 0, 0, "");
        button->setReleasedArg(b.text, 0x0000FF, kDialogFontFamily(), f2, 0);
        button->setReleasedStyle(10, 255, 0xFFFFFF, 0xFFFFFF, 0, 0, 0xFFFFFF, 0, 0, "");
        button->setButtonerCode(b.code);
        // The qualified name picks ZELWidget's own onEventHandler, whatever ZELButton declares.
        button->ZELWidget::onEventHandler(7, this, b.handler);
        *b.slot = button;
    }
    // Faded to two fifths while disabled, so a running check shows (see
    // showChecking).
    for (ZELWidget* part : {static_cast<ZELWidget*>(okButton), static_cast<ZELWidget*>(passwordArea)})
        lv_obj_set_style_opa(part->getObj(), static_cast<lv_opa_t>(LV_OPA_COVER * 2 / 5), LV_PART_MAIN | LV_STATE_DISABLED);
    focusParts({userDropdown, passwordArea, okButton, cancelButton}, userDropdown);
}

void UserLoginBox::show() {
    if (!startShow()) return;
    calcDialogSize();
    createParts();
    usersTable->addColumn("UID", "", 0);
    usersTable->addColumn("UNAME", "", 0);
    ILanguageManager* lang = mRuntime ? mRuntime->getILanguageMgr() : nullptr;
    // A user named _Ladmin becomes admin, is wrapped as _L("admin") and looked up with getTag. A
    // name without the prefix is wrapped and looked up as well; without a language manager the
    // unwrapped name is listed. The uid stays as it is, since the check needs it.
    for (const User& u : AuthMgr::getUserLists()) {
        std::string name = u.uname.compare(0, 2, "_L") == 0 ? u.uname.substr(2) : u.uname;
        const std::string marked = util::StringUtil::snprintf("_L(\"%s\")", name.c_str());
        if (lang) name = lang->getTag(marked);
        usersTable->addRow(std::vector<std::string>{u.uid, name});
    }
    userDropdown->bindData(usersTable);
    // The open callback runs with the users already bound and the box still hidden.
    onLoad();
    setHidden(false);
    display();
}

// Without a page manager, or when it gives no message box, only the focus is recorded and no text
// appears.
void UserLoginBox::refuse(const char* text) {
    setLastFocused(userDropdown);
    if (IDialog* box = mPageMgr ? mPageMgr->getMessageBox(text, 0) : nullptr) box->show();
}

// Cancel is left enabled, so the operator can leave while a check is still running.
void UserLoginBox::showChecking(bool on) {
    if (okButton) okButton->setEnable(!on);
    if (passwordArea) passwordArea->setEnable(!on);
}

void UserLoginBox::onbtnOKClicked(uint16_t, LvEvent event) {
    if (check_) return;
    data::TTable* table = userDropdown ? userDropdown->getData() : nullptr;
    const int row = table ? table->getSelectedIndex() : -1;
    std::string uid;
    // With no row chosen the index is -1; that, or an index past the end, leaves uid empty and
    // leads to the refusal below.
    if (table && row >= 0 && row < table->size()) {
        int key = 0, label = 0;
        table->getKeyLabelIndex(key, label);
        uid = table->getValue(row, key);
    }
    if (uid.empty()) {
        refuse("_L(\"请选择用户！\")");
        return;
    }
    // The click's parameter lives only as long as the click.
    event.param = nullptr;
    showChecking(true);
    // The callback must run after this assignment: run earlier, its reset would be overwritten by
    // the returned ticket, and every later OK would be ignored.
    check_ = AuthMgr::userAuthAsync(uid, passwordArea->getText(), [this, event](bool ok, const User&) {
        // Cleared before the result is looked at, so that OK works again after a refusal.
        check_.reset();
        showChecking(false);
        if (!ok) {
            refuse("_L(\"验证失败\")");
            return;
        }
        // Kept last because answering closes the box.
        answerOK(event);
    });
}

void UserLoginBox::onbtnCancelClicked(uint16_t, LvEvent event) { answerCancel(event); }

}  // namespace op
}  // namespace zel
