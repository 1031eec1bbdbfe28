/*
 * Lists the users page by page, keeps a selection, and starts deleting, editing and group changes
 * from the selected row. onLoad ties the table view to the database view S_USER_V and the shared
 * count, after createParts has built the widgets. The action handlers first pass takeSelectedRow,
 * which leaves the row in rememberedRow_ for the steps that follow. Sub-pages register through
 * SubPageLink, so that they can reload this table and so that the destructor can close them first.
 */
#include "pages/PageUserInfo.h"

#include <algorithm>

#include "base/internal/PageLife.h"
#include "db/IDatabase.h"
#include "db/internal/DefaultDb.h"
#include "op/AuthMgr.h"
#include "pages/PageUserAdd.h"
#include "pages/PageUserAuth.h"
#include "pages/internal/PageKit.h"
#include "pages/internal/TextFit.h"
#include "type/TInt.h"
#include "type/TTableView.h"
#include "util/Debug.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELTable.h"

namespace kit = zel::pages::internal;

const char* const PageUserInfo::kUserView = "S_USER_V";
// The view's UID is the row number, while the stored UID moves to the column id: stored ids a7 and
// b2 appear as rows 1 and 2. IF NOT EXISTS keeps a view that is already there, so a changed select
// here does not reach a database that has the old one.
const char* const PageUserInfo::kCreateUserView =
    "CREATE VIEW IF NOT EXISTS S_USER_V AS select ROW_NUMBER() OVER(ORDER BY UID) as UID, UNAME, EXT1, UID as id "
    "from S_USER";

namespace {

constexpr const char* kColumns = "UID,!,60;UNAME,_L用户名,150;EXT1,_L权限组,310";
constexpr int kNameColumn = 1;
// Counts from 0 through the view's columns UID, UNAME, EXT1, id. Column 0 holds only the row
// number and must not be passed to AuthMgr as a user id.
constexpr int kIdColumn = 3;
constexpr int kCountYellow = 0xFFFF00;
constexpr int kCellBorder = 0xD0D0D0;
constexpr int kGradVertical = 1;
constexpr const char* kSelectUser = "_L(\"请选择用户！\")";

// The bottom line: one button per handler.
struct BottomButton {
    // A pointer to member, so that one constant table serves any page object; createParts resolves
    // it with this->*.
    zel::ZELButton* PageUserInfo::*button;
    int x;
    int w;
    const char* title;
    void (PageUserInfo::*onClick)(uint16_t, zel::LvEvent);
};

const BottomButton kBottomButtons[] = {
    {&PageUserInfo::wMButton1, 14, 58, "<<", &PageUserInfo::wMButton1_prs_cb},
    {&PageUserInfo::wMButton2, 82, 58, ">>", &PageUserInfo::wMButton2_prs_cb},
    {&PageUserInfo::wMButton3, 192, 65, "_L(\"添加\")", &PageUserInfo::wMButton3_prs_cb},
    {&PageUserInfo::wMButton4, 262, 65, "_L(\"删除\")", &PageUserInfo::wMButton4_prs_cb},
    {&PageUserInfo::wMButton6, 332, 65, "_L(\"编辑\")", &PageUserInfo::wMButton6_prs_cb},
    {&PageUserInfo::wMButton7, 402, 65, "_L(\"权限\")", &PageUserInfo::wMButton7_prs_cb},
    {&PageUserInfo::wMButton8, 472, 65, "_L(\"上移\")", &PageUserInfo::wMButton8_prs_cb},
    {&PageUserInfo::wMButton9, 542, 65, "_L(\"下移\")", &PageUserInfo::wMButton9_prs_cb},
};

}  // namespace

// ---- the sub-pages' link ------------------------------------------------------

PageUserInfo::SubPageLink::~SubPageLink() { attach(nullptr); }

void PageUserInfo::SubPageLink::attach(PageUserInfo* owner) {
    // Attaching to the same owner again stops here, otherwise links_ would hold the link twice.
    // Passing null only detaches, which is how the destructor uses it.
    if (owner == owner_) return;
    if (owner_) owner_->detachSubPage(this);
    owner_ = owner;
    if (owner_) owner_->attachSubPage(this);
}

void PageUserInfo::SubPageLink::reloadList() {
    if (owner_ && owner_->tv_wMSqliteTable2) owner_->tv_wMSqliteTable2->drawData(true);
}

void PageUserInfo::attachSubPage(SubPageLink* link) { links_.push_back(link); }

void PageUserInfo::detachSubPage(SubPageLink* link) {
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

std::vector<PageSet*> PageUserInfo::subPages() const {
    std::vector<PageSet*> pages;
    // A closed one is no sub-page any more, though the main loop frees it
    // only later.
    for (const SubPageLink* link : links_)
        if (!zel::base::internal::PageLife::isRetired(link->page())) pages.push_back(link->page());
    return pages;
}

// ---- the page -------------------------------------------------------------------

PageUserInfo::PageUserInfo(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name)
    : PageSet(runtime, parent, name), cusrs(new zel::data::TInt("cusrs")) {}

PageUserInfo::~PageUserInfo() {
    // Each one leaves this page first: it is freed after it, by the main
    // loop.
    const std::vector<SubPageLink*> links = links_;
    // Walks a copy, because attach(nullptr) erases the link from links_ during the loop. Detaching
    // comes before close(), so a page freed later no longer points at this one.
    for (SubPageLink* link : links) {
        PageSet* page = link->page();
        link->attach(nullptr);
        page->close();
    }
    // The table and the count label read the view and the count until they
    // are gone.
    clearChildren();
    delete tv_wMSqliteTable2;
    tv_wMSqliteTable2 = nullptr;
    delete cusrs;
    cusrs = nullptr;
}

void PageUserInfo::createParts() {
    const int w = screenWidth;
    const int h = screenHeight;
    kit::pageFrame(this);
    wMLabel1 = kit::titleLabel(this, "_L(\"用户管理\")", 96);
    // The count follows the title, however long its translation.
    const int countX = std::max(120, wMLabel1->storedX() + wMLabel1->storedWidth() + 4);
    wMLabel2 = kit::textLabel(this, this, countX, 6, 62, 30, "0", kCountYellow, 16);
    wMLabel2->setFormatNumerical(0, false, 1, 1.0, 0.0, 0, false, "( ", " )");
    wMButton5 = kit::backButton(this);

    wMSqliteTable2 = new zel::ZELTable(mRuntime, this, "wMSqliteTable2");
    // The table runs from 50 to h - 50, just above the buttons at h - 44. A screen 600 high gets
    // 15 rows to a page, one of 601 or more gets 20.
    wMSqliteTable2->setMainArg(7, 50, w - 14, h - 100, kColumns, h < 601 ? 15 : 20, false, zel::TableSource::Query);
    wMSqliteTable2->setHeadCellStyle(0xF0F0F0, kit::kPageWhite, kit::kGradNone, 1, kCellBorder, 5, 5, 0, 0, kit::kPageBlack,
                                     16, kit::kPageFont, 0);
    wMSqliteTable2->setSelCellStyle(0xFFFF00, 0xD9D900, kGradVertical, 1, kCellBorder, 5, 5, 0, 0, kit::kPageBlack, 16,
                                    kit::kPageFont, 0);
    wMSqliteTable2->setDataCellStyle(kit::kPageWhite, kit::kPageWhite, kit::kGradNone, 1, kCellBorder, 5, 5, 0, 0,
                                     kit::kPageBlack, 16, kit::kPageFont, 0);
    // Fifteen rows do not fit a screen below 600 pixels: the rows past the
    // table's edge are reached by scrolling it, which its scrollbar shows.
    lv_obj_set_scrollbar_mode(wMSqliteTable2->bodyPanel()->getObj(),
                              static_cast<lv_scrollbar_mode_t>(kit::kScrollbarWhenCut));
    tv_wMSqliteTable2 = new zel::data::TTableView("tv_wMSqliteTable2", "S_USER", "UID", "UID", nullptr, "", false, "");
    wMSqliteTable2->bindData(tv_wMSqliteTable2);

    for (const BottomButton& b : kBottomButtons) {
        zel::ZELButton* button = kit::actionButton(this, this, "", b.x, h - 44, b.w, 30, b.title);
        // Released without the shadow the pressed look has.
        button->setReleasedStyle(5, 255, 0xEBEBEB, 0x999999, kGradVertical, 1, 0x999999, 0, 0xEBEBEB, "");
        // These handlers run on the click, whatever the prs in their names suggests.
        button->onEventHandler(LV_EVENT_CLICKED, this, static_cast<zel::LvEventHandler>(b.onClick));
        this->*b.button = button;
    }
    kit::fitButtonRow({wMButton3, wMButton4, wMButton6, wMButton7, wMButton8, wMButton9}, w - 14);
    kit::focusList(this, {wMButton5, wMButton1, wMButton2, wMButton3, wMButton4, wMButton6, wMButton7, wMButton8,
                          wMButton9});
}

void PageUserInfo::onLoad() {
    // The table's record count and the label share cusrs, so the number shown follows the table
    // with no code here to copy it. Both are bound before the first read at the end.
    wMSqliteTable2->bindRecordCnt(cusrs);
    wMLabel2->bindData(cusrs);
    // A fixed text of this page: nothing from outside goes into it.
    zel::db::IDatabase* db = zel::db::internal::defaultDb();
    // Without a database the statement is not tried. A failure is only logged, and the page still
    // opens.
    if (!db || !db->execute(kCreateUserView))
        ZLOG(2, "user page: the view %s is missing and could not be made; the list stays empty", kUserView);
    // One row per user: counting the users costs nothing, counting the view
    // would number all of them again.
    tv_wMSqliteTable2->setCountTable("S_USER");
    tv_wMSqliteTable2->refine(kUserView, "NULL");
    tv_wMSqliteTable2->drawData(true);
}

// ---- paging and selection -------------------------------------------------------

void PageUserInfo::wMButton1_prs_cb(uint16_t, zel::LvEvent) { wMSqliteTable2->navBack(); }

void PageUserInfo::wMButton2_prs_cb(uint16_t, zel::LvEvent) { wMSqliteTable2->navNext(); }

void PageUserInfo::wMButton8_prs_cb(uint16_t, zel::LvEvent) {
    const int i = tv_wMSqliteTable2->getSelectedIndex();
    // The first row is the upper end: the selection stays there and does not turn to the previous
    // page. Index 3 goes to 2, and no selection (below 0) goes to 0.
    if (i == 0) return;
    tv_wMSqliteTable2->setSelectedIndex(i < 0 ? 0 : i - 1, nullptr);
}

void PageUserInfo::wMButton9_prs_cb(uint16_t, zel::LvEvent) {
    const int i = tv_wMSqliteTable2->getSelectedIndex();
    if (i < 0) {
        tv_wMSqliteTable2->setSelectedIndex(0, nullptr);
        return;
    }
    // Stops at the last row held: with 15 rows, index 14 stays, since 15 < 15 is false.
    if (i + 1 < tv_wMSqliteTable2->size()) tv_wMSqliteTable2->setSelectedIndex(i + 1, nullptr);
}

bool PageUserInfo::takeSelectedRow(zel::ZELWidget* pressed) {
    // Stored before it is checked, so rememberedRow() reports a refused row too. The upper bound
    // catches an index beyond the rows now held, such as 14 when the page has only 3.
    rememberedRow_ = tv_wMSqliteTable2->getSelectedIndex();
    if (rememberedRow_ >= 0 && rememberedRow_ < tv_wMSqliteTable2->size()) return true;
    kit::showMessage(this, kSelectUser, pressed);
    return false;
}

// ---- the actions on the selected user ----------------------------------------------

void PageUserInfo::wMButton4_prs_cb(uint16_t, zel::LvEvent) {
    if (!takeSelectedRow(wMButton4)) return;
    // The callback carries no row of its own; deleteRemembered takes it from rememberedRow_.
    kit::askToConfirm(this, "_L(\"确认删除用户?\")", [this] { deleteRemembered(); });
}

void PageUserInfo::deleteRemembered() {
    // By the stored id: the store removes the memberships with the user.
    const std::string uid = tv_wMSqliteTable2->getValue(rememberedRow_, kIdColumn);
    // An empty id means that no stored user was found for the row, and AuthMgr is not called. The
    // table is read again after success and failure alike, before any message appears.
    const bool deleted = !uid.empty() && zel::op::AuthMgr::delUser(uid);
    tv_wMSqliteTable2->drawData(true);
    if (deleted) return;
    ZLOG(2, "user page: the user of row %d was not deleted", static_cast<int>(rememberedRow_));
    kit::showMessage(this, "_L(\"删除失败\")", wMButton4);
}

void PageUserInfo::wMButton3_prs_cb(uint16_t, zel::LvEvent) {
    auto* add = new PageUserAdd(mRuntime, nullptr, "");
    // show() has to precede setEdit, as the parts are null until then. The pointer is not kept
    // here, because a closed page is freed by the main loop.
    add->show();
    add->setEdit(this, false, "");
}

void PageUserInfo::wMButton6_prs_cb(uint16_t, zel::LvEvent) {
    if (!takeSelectedRow(wMButton6)) return;
    // PageUserAdd is given the user's name, unlike the rights page, which works by the stored id.
    const std::string name = tv_wMSqliteTable2->getValue(rememberedRow_, kNameColumn);
    auto* edit = new PageUserAdd(mRuntime, nullptr, "");
    edit->show();
    edit->setEdit(this, true, name);
}

void PageUserInfo::wMButton7_prs_cb(uint16_t, zel::LvEvent) {
    if (!takeSelectedRow(wMButton7)) return;
    // Both values are read before the new page exists, so it gets its own copies and does not
    // depend on the selection afterwards.
    const std::string uid = tv_wMSqliteTable2->getValue(rememberedRow_, kIdColumn);
    const std::string name = tv_wMSqliteTable2->getValue(rememberedRow_, kNameColumn);
    auto* rights = new PageUserAuth(mRuntime, nullptr, "");
    rights->show();
    rights->setEdit(this, uid, name);
}
