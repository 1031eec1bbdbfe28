#pragma once
// The group rights sub-page of the user list (PageUserInfo): the groups the
// user is in (left) and the other groups (right), both in group-id order.
// "<<" puts the user into the group selected on the right, ">>" takes the
// user out of the group selected on the left; after each move both lists and
// the user list show what the store then holds. User-interface thread only.
#include <string>

#include "core/LvEvent.h"
#include "pages/PageUserInfo.h"

namespace zel {
class ZELButton;
class ZELLabel;
class ZELList;
class ZELPanel;
}  // namespace zel

class PageUserAuth : public PageSet {
public:
    // No user yet, attached to no list.
    PageUserAuth(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name);
    ~PageUserAuth() override;

    void createParts() override;

    // Attaches the page to `owner`; with an id, shows the user's name and
    // fills both lists. After show().
    void setEdit(PageUserInfo* owner, const std::string& uid, const std::string& uname);
    // Both lists again from the store.
    void refreshGrps();

    // ">>": out of the group selected in the member list.
    void wMButton1_prs_cb(uint16_t code, zel::LvEvent event);
    // Back: closes the page.
    void wMButton2_clk_cb(uint16_t code, zel::LvEvent event);
    // "<<": into the group selected in the other list.
    void wMButton3_prs_cb(uint16_t code, zel::LvEvent event);

    const std::string& userId() const { return uid_; }
    const std::string& userName() const { return uname_; }
    PageUserInfo* owner() const { return link_.owner(); }

    // The parts, null before show().
    zel::ZELPanel* wMPanel1 = nullptr;
    zel::ZELLabel* wMLabel1 = nullptr;   // "已选用户组"
    zel::ZELLabel* wMLabel2 = nullptr;   // "可选用户组"
    zel::ZELButton* wMButton1 = nullptr;  // >>
    zel::ZELButton* wMButton2 = nullptr;  // back
    zel::ZELList* wMList1 = nullptr;      // the user's groups
    zel::ZELList* wMList2 = nullptr;      // the other groups
    zel::ZELButton* wMButton3 = nullptr;  // <<
    zel::ZELLabel* wMLabel3 = nullptr;    // "用户名"
    zel::ZELLabel* wMLabel4 = nullptr;    // the user's name

private:
    zel::ZELList* groupList(int x, int w);
    // The membership change `move` for the group selected in `from`, then
    // both lists and the user list again; nothing without a selection.
    void moveSelected(zel::ZELList* from, bool (*move)(std::string, std::string));

    std::string uid_;
    std::string uname_;
    PageUserInfo::SubPageLink link_{this};
};
