/*
 * Shows one user's groups beside the remaining ones and moves the user between the two lists.
 * setEdit hands over the user list and the user, and refreshGrps then fills both lists from
 * AuthMgr. The two arrow handlers go through moveSelected, which changes the store first, then
 * rereads both lists and reloads the user list through link_. createParts has to run before
 * setEdit, because the name and the lists are written only into parts that exist.
 */
#include "pages/PageUserAuth.h"

#include <vector>

#include "base/GlobalStatic.h"
#include "op/AuthMgr.h"
#include "pages/internal/PageKit.h"
#include "pages/internal/TextFit.h"
#include "util/Util.h"
#include "widgets/ENCODER.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELList.h"
#include "widgets/ZELPanel.h"

namespace kit = zel::pages::internal;

namespace {

constexpr int kNameYellow = 0xFFFF00;
constexpr int kSelectedTeal = 0x01A2B1;
constexpr int kBackCode = 241;
constexpr int kHeadingGap = 10;  // between a list heading and what lies right of it

// A list option text: one {"id", "name"} object per group, in order; "" for
// no groups.
std::string optionText(const std::vector<zel::KV_Str_Str>& groups) {
    // moveSelected takes the selected entry's value as the group id, so the key must go in under
    // "id". A group with key 2 and value Guest becomes {"id":"2","name":"Guest"}.
    std::vector<std::vector<zel::KV_Str_Str>> rows;
    for (const zel::KV_Str_Str& g : groups) {
        std::vector<zel::KV_Str_Str> row;
        zel::GlobalStatic::KV_Pushback(row, "id", g.key);
        zel::GlobalStatic::KV_Pushback(row, "name", g.value);
        rows.push_back(row);
    }
    std::string json;
    zel::util::Util::convertArrayToJson(rows, json);
    return json;
}

}  // namespace

PageUserAuth::PageUserAuth(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name)
    : PageSet(runtime, parent, name) {}

PageUserAuth::~PageUserAuth() = default;

// Both lists share top, height and look; only x and width differ. The left one covers 11 to 162
// and the right one 264 to 416, which leaves the gap where ">>" and "<<" stand.
zel::ZELList* PageUserAuth::groupList(int x, int w) {
    auto* list = new zel::ZELList(mRuntime, wMPanel1, "");
    list->setMainArg(x, 78, w, 156, false);
    list->setMainStyle(0, kit::kPageWhite, kit::kPageWhite, 0, 1, kit::kLineGrey);
    list->setFonts(kit::kPageBlack, kit::kPageWhite, 16, kit::kPageFont, 0);
    list->setButtonStyleSelected(0, kSelectedTeal, kSelectedTeal, 0, 0);
    return list;
}

void PageUserAuth::createParts() {
    kit::pageFrame(this, kit::kPageWhite, 0);
    wMPanel1 = kit::subPagePanel(this, 429, 242);
    wMLabel1 = kit::textLabel(this, wMPanel1, 11, 48, 131, 31, "_L(\"已选用户组\")", kit::kPageBlack, 16);
    wMLabel2 = kit::textLabel(this, wMPanel1, 264, 48, 114, 31, "_L(\"可选用户组\")", kit::kPageBlack, 16);

    wMButton1 = kit::actionButton(this, wMPanel1, "移出", 174, 132, 80, 36, ">>", false);
    wMButton1->onEventHandler(LV_EVENT_PRESSED, this,
                              static_cast<zel::LvEventHandler>(&PageUserAuth::wMButton1_prs_cb));

    wMButton2 = new zel::ZELButton(mRuntime, wMPanel1, "返回", 0);
    wMButton2->setMainArg(313, 7, 102, 33, false);
    wMButton2->setReleasedArg("_L(\"返回\")", kit::kPageWhite, kit::kPageFont, 16, 0);
    wMButton2->setPressedArg("_L(\"返回\")", kit::kPageWhite, kit::kPageFont, 16, 0);
    wMButton2->setReleasedStyle(5, 255, 0x575757, kit::kPageWhite, 0, 0, kit::kLineGrey, 0, kit::kPageBlack, "");
    wMButton2->setPressedStyle(5, 255, 0xACACAC, kit::kPageWhite, 0, 0, kit::kLineGrey, 0, kit::kPageBlack, "");
    wMButton2->onEventHandler(LV_EVENT_CLICKED, this,
                              static_cast<zel::LvEventHandler>(&PageUserAuth::wMButton2_clk_cb));
    wMButton2->setButtonerCode(kBackCode);

    wMList1 = groupList(11, 151);
    wMList2 = groupList(264, 152);

    wMButton3 = kit::actionButton(this, wMPanel1, "加入", 175, 189, 80, 35, "<<", false);
    wMButton3->onEventHandler(LV_EVENT_PRESSED, this,
                              static_cast<zel::LvEventHandler>(&PageUserAuth::wMButton3_prs_cb));

    wMLabel3 = kit::textLabel(this, wMPanel1, 10, 8, 60, 31, "_L(\"用户名\")", kit::kPageBlack, 16);
    wMLabel4 = kit::textLabel(this, wMPanel1, 75, 8, 190, 31, "", kNameYellow, fontSize1);
    // Longer translations: the name moves up to the back button, the list
    // headings take the free row above the lists.
    kit::fitCaptionColumn({wMLabel3}, {wMLabel4}, wMButton2->storedX() - 5);
    // The heading may grow up to 10 short of the right list: with the positions above, 264 - 11 -
    // 10 = 243.
    kit::fitText(wMLabel1, wMList2->storedX() - wMLabel1->storedX() - kHeadingGap);
    kit::fitText(wMLabel2, kit::innerWidth(wMPanel1) - wMLabel2->storedX() - kHeadingGap);

    // The lists stay on the page's focus list but out of the group: the
    // encoder steps over back, ">>" and "<<".
    using zel::util::ENCODER;
    ENCODER::clearObjects();
    ENCODER::addObject(wMButton2, this);
    ENCODER::addObject(wMList1, this);
    ENCODER::removeObject(wMList1);
    ENCODER::addObject(wMButton1, this);
    ENCODER::addObject(wMButton3, this);
    ENCODER::addObject(wMList2, this);
    ENCODER::removeObject(wMList2);
    ENCODER::focusObject(wMButton2);
}

void PageUserAuth::setEdit(PageUserInfo* owner, const std::string& uid, const std::string& uname) {
    // Attached before the id is tested, so a page opened without a user is still closed together
    // with its list. An empty id leaves the user and lists as they were.
    link_.attach(owner);
    if (uid.empty()) return;
    uid_ = uid;
    uname_ = uname;
    if (wMLabel4) wMLabel4->setText(uname);
    refreshGrps();
}

void PageUserAuth::refreshGrps() {
    if (!wMList1 || !wMList2) return;
    const std::vector<zel::KV_Str_Str> all = zel::op::AuthMgr::getAllGroupLists();
    const std::vector<zel::KV_Str_Str> mine = zel::op::AuthMgr::getUserGroups(uid_);
    std::vector<zel::KV_Str_Str> others;
    for (const zel::KV_Str_Str& g : all) {
        bool member = false;
        // A group counts as the user's only if id and name both match. With groups 1, 2, 3 and
        // membership in 2, the right list gets 1 and 3, in the store's order.
        for (const zel::KV_Str_Str& m : mine) member = member || (m.key == g.key && m.value == g.value);
        if (!member) others.push_back(g);
    }
    wMList1->setOptions(optionText(mine));
    wMList2->setOptions(optionText(others));
}

// Text and id are copied before the change, since refreshGrps replaces the options they were read
// from. Without a selection it returns before the store is touched.
void PageUserAuth::moveSelected(zel::ZELList* from, bool (*move)(std::string, std::string)) {
    const std::string text = from->getSelectedText();
    const std::string gid = from->getSelectedValue();
    if (text.empty() || gid.empty()) return;
    // What the lists show afterwards is what the store holds.
    move(uid_, gid);
    refreshGrps();
    link_.reloadList();
}

void PageUserAuth::wMButton1_prs_cb(uint16_t, zel::LvEvent) {
    moveSelected(wMList1, &zel::op::AuthMgr::delUserFromGroup);
}

void PageUserAuth::wMButton3_prs_cb(uint16_t, zel::LvEvent) {
    moveSelected(wMList2, &zel::op::AuthMgr::addUserToGroup);
}

// The link stays attached here. The owner's subPages() skips a closed page, and the link's
// destructor detaches it once the page is freed.
void PageUserAuth::wMButton2_clk_cb(uint16_t, zel::LvEvent) { close(); }
