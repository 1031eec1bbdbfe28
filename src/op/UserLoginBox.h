#pragma once
// The login box: a user drop-down, a masked password field and OK and
// Cancel. OK authenticates the chosen user (AuthMgr::userAuth, which sets
// $uid, $uname, $ugrp and $logintime), then runs the key-1 handlers, the OK
// callback and closes; a missing choice or a wrong password shows a message
// and the box stays. The password is checked on a worker: meanwhile OK and
// the password field are disabled (greyed) and a second OK is ignored; the
// answer is applied on the user-interface thread, and a box closed before it
// arrives drops it. Cancel: key-0 handlers, Cancel callback, close. The
// open callback runs at show(), the dispose callback at close(); dismiss()
// closes it from outside. The password field accepts digits, ASCII letters
// and "_" only and never writes to the operation log. User-interface thread.
#include <memory>
#include <string>

#include "base/DialogBoxBase.h"
#include "op/AuthMgr.h"

namespace zel {

class ZELDropdown;
class ZELTextArea;

namespace data {
class TTable;
}

namespace op {

class UserLoginBox : public DialogBoxBase {
public:
    // A non-empty title is kept as "_L(\"<title>\")"; the box starts hidden.
    UserLoginBox(IRuntime* runtime, ZELWidget* parent, const std::string& title);
    ~UserLoginBox() override;

    // Builds the parts, lists the users (names starting with "_L" lose those
    // two characters and are translated), runs the open callback and shows
    // the box. Once.
    void show() override;
    ZELWidget* getRootWidget() override;
    void createParts() override;

    void onbtnOKClicked(uint16_t code, LvEvent event);
    void onbtnCancelClicked(uint16_t code, LvEvent event);

protected:
    ZELPanel* rootPanel = nullptr;
    ZELLabel* titleLabel = nullptr;
    ZELLabel* userLabel = nullptr;
    ZELLabel* passwordLabel = nullptr;
    ZELDropdown* userDropdown = nullptr;
    ZELTextArea* passwordArea = nullptr;
    ZELButton* okButton = nullptr;
    ZELButton* cancelButton = nullptr;
    data::TTable* usersTable = nullptr;
    std::string title;

private:
    // A message box over the login box, which stays open.
    void refuse(const char* text);
    // Shows (or ends) the waiting state of a running check.
    void showChecking(bool on);

    // The running password check; null when none runs.
    std::shared_ptr<AuthMgr::Ticket> check_;
};

}  // namespace op
}  // namespace zel
