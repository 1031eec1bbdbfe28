#pragma once
// The user edit sub-page of the user list (PageUserInfo): a name, a password
// and its confirmation. In add mode OK stores a new user in no group; in
// edit mode the name is fixed and OK sets that user's password without the
// old one, which only this page may do (the user list sits behind the
// settings menu and its gate). Either way the list is read again and the
// page closes; a refusal keeps the page and its entries. Only 0-9, "_",
// a-z and A-Z can be typed.
//
// Passwords go to the user store only: they are never logged or shown, and
// the fields are emptied when the page goes. The new password is hashed on
// the hash worker in both modes: OK and the fields are greyed until the
// answer, which a page closed meanwhile never sees. Names take at most
// AuthMgr::kMaxNameBytes characters. User-interface thread only.
#include <memory>
#include <string>

#include "core/LvEvent.h"
#include "op/AuthMgr.h"
#include "pages/PageUserInfo.h"

namespace zel {
class ZELButton;
class ZELLabel;
class ZELPanel;
class ZELTextArea;
}  // namespace zel

class PageUserAdd : public PageSet {
public:
    // The characters the three fields accept.
    static const char* const kAcceptedChars;

    // Add mode, attached to no list.
    PageUserAdd(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name);
    // Empties the password fields.
    ~PageUserAdd() override;

    void createParts() override;

    // Attaches the page to `owner`; with `edit` and a name, edit mode for
    // that user: the name field shows it and is disabled. After show().
    void setEdit(PageUserInfo* owner, bool edit, const std::string& name);

    // OK: checks the entries, then adds the user or sets the password. Does
    // nothing while either runs.
    void wMButton1_clk_cb(uint16_t code, zel::LvEvent event);
    // Cancel: closes the page.
    void wMButton2_clk_cb(uint16_t code, zel::LvEvent event);

    bool isEdit() const { return edit_; }
    // A new user's or a changed password is on the hash worker.
    bool isChecking() const { return check_ != nullptr; }
    PageUserInfo* owner() const { return link_.owner(); }

    // The parts, null before show().
    zel::ZELPanel* wMPanel1 = nullptr;
    zel::ZELLabel* wMLabel1 = nullptr;      // "用户名"
    zel::ZELLabel* wMLabel2 = nullptr;      // "用户密码"
    zel::ZELTextArea* wMText1 = nullptr;    // name
    zel::ZELTextArea* wMText2 = nullptr;    // password
    zel::ZELLabel* wMLabel3 = nullptr;      // "密码确认"
    zel::ZELTextArea* wMText3 = nullptr;    // confirmation
    zel::ZELButton* wMButton1 = nullptr;    // OK
    zel::ZELButton* wMButton2 = nullptr;    // Cancel

private:
    zel::ZELTextArea* field(int x, int y, bool password, int imeMode);
    void showChecking(bool on);

    bool edit_ = false;
    PageUserInfo::SubPageLink link_{this};
    std::shared_ptr<zel::op::AuthMgr::Ticket> check_;
};
