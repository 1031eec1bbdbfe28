/*
 * Walks through user management by sending events to the real pages' buttons and reading back what
 * the pages and AuthMgr hold. showUserPages first resets the users and groups it relies on, then
 * opens the list through the settings menu and runs three steps on it. The steps build on each
 * other: DEMO2 is added in the first, and the edit and rights steps look up its row. Each step
 * leaves its sub page closed, which the next one needs to find its own page.
 */
#include "user_pages_demo.h"

#include <cstdio>
#include <string>

#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "gallery_demo.h"
#include "keys_demo.h"
#include "lvgl.h"
#include "op/AuthMgr.h"
#include "pages/PageSetting.h"
#include "pages/PageUserAdd.h"
#include "pages/PageUserAuth.h"
#include "pages/PageUserInfo.h"
#include "type/TTableView.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELList.h"
#include "widgets/ZELTextArea.h"

namespace demo {

namespace {

using zel::op::AuthMgr;

void printRows(PageUserInfo* list, const char* after) {
    zel::data::TTableView* view = list->tv_wMSqliteTable2;
    std::printf("tour: user list after %s, %s:", after, list->wMLabel2->getText().c_str());
    for (int r = 0; r < view->size(); ++r)
        std::printf(" [%s %s \"%s\"]", view->getValue(r, 0).c_str(), view->getValue(r, 1).c_str(),
                    view->getValue(r, 2).c_str());
    std::printf("\n");
}

// Column 1 holds the user name. Gives -1 when no row matches.
int rowOf(PageUserInfo* list, const std::string& name) {
    for (int r = 0; r < list->tv_wMSqliteTable2->size(); ++r)
        if (list->tv_wMSqliteTable2->getValue(r, 1) == name) return r;
    return -1;
}

template <class P>
P* newestSubPage(PageUserInfo* list) {
    // The last entry is the page opened most recently. The cast gives null when that page is of
    // another type, so a button that opened the wrong page is noticed.
    return list->subPages().empty() ? nullptr : dynamic_cast<P*>(list->subPages().back());
}

// From the open list: DEMO2 typed in, its password begins "$y$".
bool addOnThePage(PageUserInfo* list) {
    send(list->wMButton3, LV_EVENT_CLICKED);
    auto* add = newestSubPage<PageUserAdd>(list);
    if (!add) return false;
    // The password is typed twice, into the second and third field. The && stops at the first
    // field that cannot be typed into.
    const bool typed =
        typeOnKeys(add->wMText1, "DEMO2") && typeOnKeys(add->wMText2, "2468") && typeOnKeys(add->wMText3, "2468");
    send(add->wMButton1, LV_EVENT_CLICKED);
    // The password is hashed on the hash worker; the page closes with the
    // answer.
    runUntil([list] { return list->subPages().empty(); });
    printRows(list, "adding DEMO2 on the edit page");
    // Stays empty when DEMO2 was not stored, and the prefix test at the end then fails.
    std::string stored;
    for (const zel::op::User& u : AuthMgr::getUserLists())
        if (u.uname == "DEMO2") stored = u.pwd;
    std::printf("tour: DEMO2 typed on the keys %s, its stored password begins \"%s\"\n", typed ? "ok" : "FAILED",
                stored.substr(0, 3).c_str());
    // The list is checked for open sub pages once more, so a wait that ended without the page
    // closing counts as a failure.
    return typed && list->subPages().empty() && stored.compare(0, 3, "$y$") == 0;
}

// The edit page over DEMO2 with a new password typed, pictured, cancelled.
bool pictureTheEditPage(PageUserInfo* list) {
    // The selected row tells the edit page which user to load, so the selection comes before the
    // click.
    list->tv_wMSqliteTable2->setSelectedIndex(rowOf(list, "DEMO2"), nullptr);
    send(list->wMButton6, LV_EVENT_CLICKED);
    auto* edit = newestSubPage<PageUserAdd>(list);
    if (!edit) return false;
    // The new password is only typed, never saved, so DEMO2 keeps the one it was added with.
    const bool typed = typeOnKeys(edit->wMText2, "1357") && typeOnKeys(edit->wMText3, "1357");
    writeShot("user-edit");
    // Cancel closes and frees the edit page: what it says is read before.
    const bool editing = edit->isEdit();
    send(edit->wMButton2, LV_EVENT_CLICKED);
    return typed && editing && list->subPages().empty();
}

// DEMO2 into "operators" on the rights page, pictured, and back.
bool groupOnTheRightsPage(PageUserInfo* list) {
    // As for the edit page, the selection decides whose rights are shown.
    list->tv_wMSqliteTable2->setSelectedIndex(rowOf(list, "DEMO2"), nullptr);
    send(list->wMButton7, LV_EVENT_CLICKED);
    auto* rights = newestSubPage<PageUserAuth>(list);
    if (!rights) return false;
    // A copy of the names taken before anything moves, so each index still matches its row while
    // the loop selects.
    const std::vector<std::string> others = rights->wMList2->getNames();
    for (size_t i = 0; i < others.size(); ++i)
        if (others[i] == "operators") rights->wMList2->setSelected(static_cast<int>(i), true);
    // This button is sent a press, not a click as the others are. It moves the selected group from
    // wMList2 to wMList1.
    send(rights->wMButton3, LV_EVENT_PRESSED);
    // Both lists are read while the page is open, because the click on wMButton2 below closes it.
    const std::vector<std::string> mine = rights->wMList1->getNames();
    std::printf("tour: rights page of %s: member of %zu group(s), %zu other(s)\n", rights->wMLabel4->getText().c_str(),
                mine.size(), rights->wMList2->getNames().size());
    writeShot("user-rights");
    send(rights->wMButton2, LV_EVENT_CLICKED);
    printRows(list, "the rights page");
    // Exactly one group is expected. DEMO2 was added afresh in this run, so a second name would
    // mean that more than the selection had moved.
    return mine == std::vector<std::string>{"operators"} && list->subPages().empty();
}

}  // namespace

bool showUserPages(zel::IRuntime* runtime) {
    // From an earlier run.
    for (const zel::op::User& u : AuthMgr::getUserLists())
        if (u.uname == "DEMO2" || u.uname == "GUEST3") AuthMgr::delUser(u.uid);
    // The groups must exist before the rights page opens, since "operators" is looked for among
    // the ones it offers.
    for (const char* group : {"operators", "engineers", "guests"}) AuthMgr::addGroup(group);
    AuthMgr::addUser("", "GUEST3", "guest-3-pass", "");

    zel::IPageManager* pm = runtime->getIPageMgr();
    auto* menu = dynamic_cast<PageSetting*>(pm->open("$PageSetting", 0, nullptr));
    if (!menu) {
        std::printf("tour: the settings menu did not open\n");
        return false;
    }
    send(menu->wMButton16, LV_EVENT_CLICKED);
    // The tile's click returns nothing, so the current page shows whether the list really opened.
    auto* list = dynamic_cast<PageUserInfo*>(pm->getCurrentPage());
    bool ok = list != nullptr;
    if (list) {
        printRows(list, "opening it from the settings menu");
        // The step stands left of && so that it runs even after an earlier failure. With `ok &&
        // step` one failed step would skip the rest and their output.
        ok = addOnThePage(list) && ok;
        ok = pictureTheEditPage(list) && ok;
        ok = groupOnTheRightsPage(list) && ok;
    } else {
        std::printf("tour: the user list did not open from its tile\n");
    }
    // Closed from the top of the stack down: the list was opened from the menu.
    pm->close("$PageUserInfo");
    pm->close("$PageSetting");
    std::printf("tour: user pages %s\n", ok ? "done" : "FAILED");
    // Also fails when the list is still known to the page manager after its close.
    return ok && !pm->getPage("$PageUserInfo");
}

}  // namespace demo
