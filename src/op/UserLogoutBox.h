#pragma once
// The logout box: "确认注销用户？" and the current user's name, OK and
// Cancel. OK runs the key-1 handlers and the OK callback, then logs out
// (AuthMgr::userLogout) and closes; Cancel: key-0 handlers, Cancel callback,
// close. With nobody logged in the box is never displayed: its close comes
// on the next pass of the user-interface looper (dispose callback only). The
// open callback runs at show(), the dispose callback at close().
// User-interface thread.
#include <string>

#include "base/DialogBoxBase.h"

namespace zel {
namespace op {

class UserLogoutBox : public DialogBoxBase {
public:
    // A non-empty title is kept as "_L(\"<title>\")"; the box starts hidden.
    UserLogoutBox(IRuntime* runtime, ZELWidget* parent, const std::string& title);
    ~UserLogoutBox() override;

    void show() override;
    ZELWidget* getRootWidget() override;
    void createParts() override;

    void onbtnOKClicked(uint16_t code, LvEvent event);
    void onbtnCancelClicked(uint16_t code, LvEvent event);

protected:
    ZELPanel* rootPanel = nullptr;
    ZELLabel* messageLabel = nullptr;
    ZELButton* okButton = nullptr;
    ZELButton* cancelButton = nullptr;
    std::string title;
};

}  // namespace op
}  // namespace zel
