#pragma once
// The user management page, opened by the name "$PageUserInfo": the users
// of the default database in a paged table (row number, name, groups) with
// their count, a selection moved up and down, and from the selected row the
// deletion of the user, the password change (PageUserAdd in edit mode) and
// the group membership (PageUserAuth); "添加" opens PageUserAdd to add one.
//
// The table reads the database view S_USER_V, which numbers the users 1..n
// in the order of their ids (text order, as the user store lists them) and
// keeps the stored id in its fourth column; the page creates the view when
// the database lacks it. Users are changed only through op::AuthMgr.
//
// The sub-pages are nameless pages on the screen above this one. The page
// keeps those attached to it and closes them before it goes, so none of
// them ever reaches a page that is gone. User-interface thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "core/LvEvent.h"
#include "pages/PageSet.h"

namespace zel {
class ZELButton;
class ZELLabel;
class ZELTable;
namespace data {
class TInt;
class TTableView;
}  // namespace data
}  // namespace zel

class PageUserInfo : public PageSet {
public:
    // The view the table reads, and the statement that makes it.
    static const char* const kUserView;
    static const char* const kCreateUserView;

    // A sub-page's hold on the list that opened it. The list closes the
    // pages attached to it before it goes; a page that goes first lets go
    // of the list when its link is destroyed.
    class SubPageLink {
    public:
        explicit SubPageLink(PageSet* page) : page_(page) {}
        ~SubPageLink();
        SubPageLink(const SubPageLink&) = delete;
        SubPageLink& operator=(const SubPageLink&) = delete;

        // Attaches the page to `owner` (null: to none), leaving an earlier
        // one.
        void attach(PageUserInfo* owner);
        PageUserInfo* owner() const { return owner_; }
        PageSet* page() const { return page_; }
        // Reads the owner's current page of users again (its group column
        // and count with it); nothing without an owner.
        void reloadList();

    private:
        PageSet* page_;
        PageUserInfo* owner_ = nullptr;
    };

    // Makes the count variable "cusrs" (0).
    PageUserInfo(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name);
    // Closes the attached sub-pages, then the widgets, then the view and the
    // count variable they show.
    ~PageUserInfo() override;

    void createParts() override;
    // Binds the count, makes sure the database holds S_USER_V, points the
    // view at it and reads the first page.
    void onLoad() override;

    // "<<" and ">>": the previous and next page.
    void wMButton1_prs_cb(uint16_t code, zel::LvEvent event);
    void wMButton2_prs_cb(uint16_t code, zel::LvEvent event);
    // "添加": PageUserAdd in add mode.
    void wMButton3_prs_cb(uint16_t code, zel::LvEvent event);
    // "删除": asks, then deletes the selected user with its memberships.
    void wMButton4_prs_cb(uint16_t code, zel::LvEvent event);
    // "编辑": PageUserAdd in edit mode for the selected user.
    void wMButton6_prs_cb(uint16_t code, zel::LvEvent event);
    // "权限": PageUserAuth for the selected user.
    void wMButton7_prs_cb(uint16_t code, zel::LvEvent event);
    // "上移" and "下移": the selection one row up or down within the page
    // (nothing selected: the first row).
    void wMButton8_prs_cb(uint16_t code, zel::LvEvent event);
    void wMButton9_prs_cb(uint16_t code, zel::LvEvent event);

    // The row the last delete, edit or rights press took, valid or not.
    int rememberedRow() const { return rememberedRow_; }
    // The sub-pages attached now and not closed, oldest first.
    std::vector<PageSet*> subPages() const;

    // The parts, null before show().
    zel::ZELTable* wMSqliteTable2 = nullptr;
    // Owned by the page; the sub-pages reload the view after a change.
    zel::data::TTableView* tv_wMSqliteTable2 = nullptr;
    zel::ZELButton* wMButton1 = nullptr;  // <<
    zel::ZELButton* wMButton2 = nullptr;  // >>
    zel::ZELButton* wMButton3 = nullptr;  // add
    zel::ZELButton* wMButton4 = nullptr;  // delete
    zel::ZELLabel* wMLabel1 = nullptr;    // title
    zel::ZELButton* wMButton5 = nullptr;  // back
    zel::ZELLabel* wMLabel2 = nullptr;    // "( n )"
    zel::ZELButton* wMButton6 = nullptr;  // edit
    zel::ZELButton* wMButton7 = nullptr;  // rights
    zel::ZELButton* wMButton8 = nullptr;  // up
    zel::ZELButton* wMButton9 = nullptr;  // down
    // Owned by the page: the number of users, shown by wMLabel2.
    zel::data::TInt* cusrs = nullptr;

private:
    // Remembers the selected row; false, after "请选择用户！" (the focus
    // back on `pressed`), unless it names a row of the page held.
    bool takeSelectedRow(zel::ZELWidget* pressed);
    void deleteRemembered();
    void attachSubPage(SubPageLink* link);
    void detachSubPage(SubPageLink* link);

    std::vector<SubPageLink*> links_;
    int32_t rememberedRow_ = -1;
};
