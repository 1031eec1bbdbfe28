/*
 * Builds the form for a new user or a password reset and runs the one request it may have pending.
 * OK checks the entries, greys the form and starts an asynchronous AuthMgr call, whose ticket in
 * check_ marks it as running. The answer first drops the ticket and enables the form again, then
 * either shows a message and stays, or reloads the list through link_ and closes the page. setEdit
 * decides which of the two requests OK makes.
 */
#include "pages/PageUserAdd.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "op/AuthMgr.h"
#include "pages/internal/PageKit.h"
#include "pages/internal/TextFit.h"
#include "util/Debug.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELTextArea.h"

namespace kit = zel::pages::internal;

// Taken from AuthMgr so that the form has no list of its own to keep in step; field() applies it
// to the password fields too.
const char* const PageUserAdd::kAcceptedChars = zel::op::AuthMgr::kNameChars;

namespace {

constexpr int kNameKeys = 1;
constexpr int kPasswordKeys = 2;
constexpr int kTextCentre = 2;
constexpr int kPanelWidth = 302;
// With the panel at 302 and the fields 135 wide from x 126, 302 - 126 - 135 leaves 41.
constexpr int kRightMargin = 41;   // right of the fields
constexpr int kScreenMargin = 20;  // least space between a widened box and the screen's sides

}  // namespace

PageUserAdd::PageUserAdd(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name)
    : PageSet(runtime, parent, name) {}

PageUserAdd::~PageUserAdd() {
    // The pending answer holds this page's pointer, so it is cancelled before anything of the page
    // goes.
    if (check_) check_->cancel();
    for (zel::ZELTextArea* f : {wMText2, wMText3}) kit::emptyField(f);
}

zel::ZELTextArea* PageUserAdd::field(int x, int y, bool password, int imeMode) {
    zel::ZELTextArea* f = kit::textField(this, wMPanel1, x, y, 135, 29, imeMode);
    // Takes the position and size again along with the password flag; keep them equal to those in
    // the call above.
    f->setMainArg(x, y, 135, 29, password, true, kTextCentre, -1, -1, -100000000.0f, 100000000.0f, true);
    f->setMainStyle(7, kit::kPageWhite, kit::kPageWhite, 0, 1, kit::kPageBlack, 4, 4, 4, 4, 255);
    f->setAcceptedChars(kAcceptedChars);
    f->setFont(kit::kPageBlack, 16, kit::kPageFont, 0);
    return f;
}

void PageUserAdd::createParts() {
    kit::pageFrame(this, kit::kPageWhite, 0);
    wMPanel1 = kit::subPagePanel(this, kPanelWidth, 217);
    wMLabel1 = kit::textLabel(this, wMPanel1, 39, 31, 68, 31, "_L(\"用户名\")", kit::kPageBlack, 16);
    wMLabel2 = kit::textLabel(this, wMPanel1, 39, 75, 68, 31, "_L(\"用户密码\")", kit::kPageBlack, 16);
    wMText1 = field(126, 31, false, kNameKeys);
    // The limit is in bytes, but the accepted characters take one byte each, so it is also the
    // number of characters.
    wMText1->setMaxLength(static_cast<int>(zel::op::AuthMgr::kMaxNameBytes));
    wMText2 = field(126, 75, true, kPasswordKeys);
    wMLabel3 = kit::textLabel(this, wMPanel1, 39, 122, 68, 31, "_L(\"密码确认\")", kit::kPageBlack, 16);
    wMText3 = field(126, 122, true, kPasswordKeys);

    wMButton1 = kit::actionButton(this, wMPanel1, "", 21, 169, 105, 35, "_L(\"确定\")");
    wMButton1->onEventHandler(LV_EVENT_CLICKED, this,
                              static_cast<zel::LvEventHandler>(&PageUserAdd::wMButton1_clk_cb));
    wMButton1->setButtonerCode(kit::kOkCode);
    wMButton2 = kit::actionButton(this, wMPanel1, "", 166, 169, 105, 35, "_L(\"取消\")");
    wMButton2->onEventHandler(LV_EVENT_CLICKED, this,
                              static_cast<zel::LvEventHandler>(&PageUserAdd::wMButton2_clk_cb));
    wMButton2->setButtonerCode(kit::kCancelCode);

    // Captions whose translation needs more room widen the box, centred
    // as before, and move the fields and the Cancel button right.
    std::vector<zel::ZELLabel*> captions{wMLabel1, wMLabel2, wMLabel3};
    int need = 0;
    // Starting from 0, captions that fit never make the box narrower.
    for (zel::ZELLabel* c : captions) need = std::max(need, kit::neededWidth(c) - c->storedWidth());
    // A caption that needs 100 pixels instead of 68 asks for 334. A 480-pixel screen allows up to
    // 440, so the box gets 334; a 320-pixel one allows only 280, so it stays at 302.
    const int width = std::max(kPanelWidth, std::min(kPanelWidth + need, screenWidth - 2 * kScreenMargin));
    if (width > kPanelWidth) {
        wMPanel1->setPos((screenWidth - width) / 2, wMPanel1->storedY());
        wMPanel1->setWidth(width);
        // Keeps Cancel's distance from the right side: at width 334 it moves from 166 to 198.
        wMButton2->setX(wMButton2->storedX() + width - kPanelWidth);
    }
    kit::fitCaptionColumn(captions, {wMText1, wMText2, wMText3}, width - kRightMargin);

    kit::fadeWhenDisabled({wMText2, wMText3, wMButton1});
    kit::focusList(this, {wMText1, wMText2, wMText3, wMButton1, wMButton2});
}

void PageUserAdd::setEdit(PageUserInfo* owner, bool edit, const std::string& name) {
    // Attached before the early return because add mode reloads the list as well. An edit request
    // with an empty name stays in add mode.
    link_.attach(owner);
    if (!edit || name.empty()) return;
    edit_ = true;
    if (!wMText1) return;
    wMText1->setTextValue(name);
    wMText1->setEnable(false);
}

void PageUserAdd::showChecking(bool on) {
    for (zel::ZELWidget* w : std::initializer_list<zel::ZELWidget*>{wMButton1, wMText2, wMText3})
        if (w) w->setEnable(!on);
    // The name is fixed in edit mode.
    if (wMText1 && !edit_) wMText1->setEnable(!on);
}

void PageUserAdd::wMButton1_clk_cb(uint16_t, zel::LvEvent) {
    // check_ holds a single request, so a further OK is dropped until the answer comes.
    if (check_) return;
    const std::string name = wMText1->getText();
    if (name.empty()) {
        kit::showMessage(this, "_L(\"用户名不能为空！\")", wMText1);
        return;
    }
    const std::string password = wMText2->getText();
    const std::string confirmation = wMText3->getText();
    if (password != confirmation) {
        kit::showMessage(this, "_L(\"密码不一致！\")", wMText2);
        return;
    }
    showChecking(true);
    if (edit_) {
        // Held for this one call, which decides the right at once: no other
        // code may reset a password.
        zel::op::AuthMgr::AdminScope admin;
        // The name is captured by copy because the answer comes after this method's locals are
        // gone.
        check_ = zel::op::AuthMgr::changePwdAsync(name, "", password, confirmation, [this, name](bool changed) {
            // With the ticket dropped first, OK works again after a refusal and the destructor
            // finds nothing to cancel.
            check_.reset();
            showChecking(false);
            if (!changed) {
                ZLOG(2, "user page: the password of user [%s] was not changed", name.c_str());
                kit::showMessage(this, "_L(\"修改失败\")", wMText2);
                return;
            }
            // The reload comes before close(), which retires the page; nothing of it should be
            // used after that.
            link_.reloadList();
            close();
        });
        return;
    }
    check_ = zel::op::AuthMgr::addUserAsync("", name, password, "", [this, name](const std::string& uid) {
        check_.reset();
        showChecking(false);
        // An empty uid is how a refusal is told; the entries stay for another try.
        if (uid.empty()) {
            ZLOG(2, "user page: user [%s] was not added", name.c_str());
            kit::showMessage(this, "_L(\"用户名已存在\")", wMText1);
            return;
        }
        link_.reloadList();
        close();
    });
}

// Cancel is not greyed during a request; a ticket still held then is cancelled by the destructor.
void PageUserAdd::wMButton2_clk_cb(uint16_t, zel::LvEvent) { close(); }
