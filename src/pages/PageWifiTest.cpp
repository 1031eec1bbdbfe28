/*
 * Keeps two on-screen lists in step with vectors of network names, so that a row index leads to
 * the name a connect or forget request carries. A scan report enters through onRcvMsg, which
 * refills the scanned list and then rereads the saved-networks file; refresh takes only that
 * second step. Clicks and the up and down buttons record a row in scannedRow_ or savedRow_, and
 * the actions read it back through selectedRow. A refill notes the selected name before the old
 * names go and selects it again by name. createParts has to run first: it makes the lists, sets
 * the file path and starts the listening.
 */
#include "pages/PageWifiTest.h"

#include <algorithm>
#include <cstring>

#include "base/IDialog.h"
#include "base/IPageManager.h"
#include "base/SysMsg.h"
#include "pages/PagePrompt.h"
#include "pages/internal/PageKit.h"
#include "pages/internal/WifiList.h"
#include "type/TTable.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/Util.h"
#include "util/internal/DevicePath.h"
#include "widgets/ENCODER.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELList.h"

namespace kit = zel::pages::internal;

// Named: sources share unity batches.
namespace wifi_page {

// closePage hands this name to the page manager, so it has to match the name the page is opened
// by.
constexpr const char* kPageName = "$PageWifiTest";
constexpr const char* kSavedListKey = "Wifi_SavedList";
constexpr const char* kSavedListDefault = "/customer/wifi_networks.conf";
constexpr int kButtonBlue = 0x0066CC;
constexpr int kSelectedTeal = 0x01A2B1;
constexpr int kPressedDark = 0x999999;
constexpr int kGradVertical = 1;

// The options text of rows "id" 1, 2, ... with the names given; empty for
// none.
std::string namesToOptions(const std::vector<std::string>& names) {
    std::vector<std::vector<zel::KV_Str_Str>> rows;
    for (size_t i = 0; i < names.size(); ++i) {
        std::vector<zel::KV_Str_Str> row;
        zel::util::KVUtil::push_back(row, "id", std::to_string(i + 1));
        zel::util::KVUtil::push_back(row, "name", names[i]);
        rows.push_back(std::move(row));
    }
    std::string out;
    zel::util::Util::convertArrayToJson(rows, out);
    return out;
}

// The pressed style repeats the released colours, so a press shows no colour change unless the
// caller sets another pressed style afterwards, as downButton does.
zel::ZELButton* pageButton(PageSet* page, const std::string& title, int x, int y, bool blue) {
    auto* b = new zel::ZELButton(kit::pageRuntime(page), page, "", 0);
    b->setMainArg(x, y, 95, 45, true);
    const int text = blue ? kit::kPageWhite : kit::kPageBlack;
    const int bg = blue ? kButtonBlue : kit::kPageWhite;
    const int border = blue ? kButtonBlue : kit::kLineGrey;
    b->setReleasedStyle(6, 255, bg, bg, kit::kGradNone, 2, border, 0, bg, "");
    b->setPressedStyle(5, 255, bg, bg, kit::kGradNone, 2, border, 0, bg, "");
    b->setReleasedArg(title, text, kit::kPageFont, page->fontSize1, 0);
    b->setPressedArg(title, text, kit::kPageFont, page->fontSize1, 0);
    return b;
}

// A down button: pressed, it darkens like the sub-pages' action buttons.
zel::ZELButton* downButton(PageSet* page, int x, int y) {
    zel::ZELButton* b = pageButton(page, "_L(\"下移\")", x, y, false);
    b->setPressedStyle(5, 255, kit::kButtonGrey, kPressedDark, kGradVertical, 1, kPressedDark, 1, kit::kButtonGrey, "");
    return b;
}

zel::ZELList* networkList(PageSet* page, int x, int y, int w, int h) {
    auto* list = new zel::ZELList(kit::pageRuntime(page), page, "");
    list->setMainArg(x, y, w, h, false);
    list->setMainStyle(10, kit::kPageWhite, kit::kPageWhite, kit::kGradNone, 2, kit::kLineGrey);
    list->setFonts(kit::kPageBlack, kit::kPageWhite, page->fontSize1, kit::kPageFont, 0);
    list->setButtonStyleSelected(0, kSelectedTeal, kSelectedTeal, kit::kGradNone, 0);
    return list;
}

}  // namespace wifi_page

// Builds no widgets: the list and button pointers stay null until createParts has run.
PageWifiTest::PageWifiTest(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name)
    : PageSet(runtime, parent, name) {}

// Replies are cut off first, so none is delivered to a page being destroyed. The prompt is created
// without a parent and would not go with the page's own widgets, so it is closed here.
PageWifiTest::~PageWifiTest() {
    zel::SysMsg::unlisten(this, &PageWifiTest::onRcvMsg);
    closePrompt();
}

void PageWifiTest::createParts() {
    const int w = screenWidth;
    const int h = screenHeight;
    setMainArg(0, 0, w, h, kit::kScrollbarWhenCut);
    setMainStyle(0, kit::kPageWhite, kit::kPageWhite, kit::kGradNone, 255, 0, kit::kLineGrey, "");
    // Resolved before the listening starts, because a scan report reads the file at this path.
    savedListPath =
        zel::util::internal::devicePath(zel::util::KVUtil::getVal(wifi_page::kSavedListKey, wifi_page::kSavedListDefault));

    wMLabel1 = kit::textLabel(this, this, 19, 13, w / 2, 29, "_L(\"可用WIFI列表\")", kit::kPageBlack, fontSize1);
    // The saved part starts near the bottom edge of the first screen and is reached by scrolling.
    // With h = 480 this list covers y 41 to 399, its buttons start at 410, the saved label at 470,
    // the saved list covers 500 to 825 and its buttons start at 828.
    wMList1 = wifi_page::networkList(this, 19, 41, w - 38, h - 122);
    wMLabel2 = kit::textLabel(this, this, 19, h - 10, w / 2, 29, "_L(\"已经连接列表\")", kit::kPageBlack, fontSize1);
    wMList2 = wifi_page::networkList(this, 19, h + 20, w - 38, h - 155);
    // The lists keep their index over new options, also past the new rows:
    // the page records what the user selected and drops it with the rows.
    for (zel::ZELList* list : {wMList1, wMList2}) {
        // One handler serves both events on both lists. It only copies the list's current index,
        // so running twice for one click does no harm.
        for (uint16_t code : {LV_EVENT_CLICKED, LV_EVENT_VALUE_CHANGED})
            list->onEventHandler(code, this, static_cast<zel::LvEventHandler>(&PageWifiTest::onListSelected));
    }

    using H = zel::LvEventHandler;
    auto bind = [this](zel::ZELButton* b, H handler) { b->onEventHandler(LV_EVENT_CLICKED, this, handler); };
    wMButton1 = wifi_page::pageButton(this, "_L(\"连接\")", 30, h - 70, true);
    bind(wMButton1, static_cast<H>(&PageWifiTest::wMButton1_clk_cb));
    wMButton3 = wifi_page::pageButton(this, "_L(\"刷新\")", 150, h - 70, false);
    // No hardware-button code of its own: sharing the cancel buttons' code,
    // the hardware button would refresh or close the page by chance.
    bind(wMButton3, static_cast<H>(&PageWifiTest::wMButton3_clk_cb));
    wMButton2 = wifi_page::pageButton(this, "_L(\"取消\")", 270, h - 70, false);
    bind(wMButton2, static_cast<H>(&PageWifiTest::wMButton2_clk_cb));
    wMButton2->setButtonerCode(kit::kCancelCode);
    wMButton8 = wifi_page::pageButton(this, "_L(\"上移\")", 390, h - 70, false);
    bind(wMButton8, static_cast<H>(&PageWifiTest::wMButton8_prs_cb));
    wMButton9 = wifi_page::downButton(this, 510, h - 70);
    bind(wMButton9, static_cast<H>(&PageWifiTest::wMButton9_prs_cb));

    wMButton4 = wifi_page::pageButton(this, "_L(\"忘记\")", 30, 2 * h - 132, true);
    bind(wMButton4, static_cast<H>(&PageWifiTest::wMButton4_clk_cb));
    wMButton5 = wifi_page::pageButton(this, "_L(\"取消\")", 150, 2 * h - 132, false);
    // Both cancel buttons share one handler, as cancelling closes the whole page from either part.
    bind(wMButton5, static_cast<H>(&PageWifiTest::wMButton2_clk_cb));
    wMButton5->setButtonerCode(kit::kCancelCode);
    wMButton10 = wifi_page::pageButton(this, "_L(\"上移\")", 270, 2 * h - 132, false);
    bind(wMButton10, static_cast<H>(&PageWifiTest::wMButton10_prs_cb));
    wMButton11 = wifi_page::downButton(this, 390, 2 * h - 132);
    bind(wMButton11, static_cast<H>(&PageWifiTest::wMButton11_prs_cb));

    // The order follows the screen from top to bottom, the scanned part before the saved part; the
    // focus then starts on the connect button.
    kit::focusList(this, {wMList1, wMButton1, wMButton3, wMButton2, wMButton8, wMButton9, wMList2, wMButton4,
                          wMButton5, wMButton10, wMButton11});
    zel::util::ENCODER::focusObject(wMButton1);

    // Comes last because a scan report writes straight into both lists, which have to exist by
    // then.
    zel::SysMsg::listen(this, &PageWifiTest::onRcvMsg);
}

void PageWifiTest::onRcvMsg(std::string reply) {
    std::vector<zel::KV_Str_Str> f;
    if (!zel::SysMsg::readReply(reply, "wifi", f)) return;
    using zel::util::KVUtil;
    if (KVUtil::getVal(f, "t") != "scan") return;
    // Removed before the result is looked at, so a failed scan takes the box away too. The pointer
    // is cleared so that the next report does not dismiss the same box again.
    if (pendingBox) {
        pendingBox->dismiss();
        pendingBox = nullptr;
    }
    const std::string result = KVUtil::getVal(f, "result");
    // A failure the service does not explain is still said.
    std::string msg = KVUtil::getVal(f, "msg");
    if (msg.empty()) msg = "_L(\"扫描失败\")";
    if (result == "error") {
        kit::showMessage(this, msg, wMButton1);
        return;
    }
    if (result == "fail") {
        if (KVUtil::getVal(f, "status") == "0")
            kit::showMessage(this, "_L(\"WIFI未开启\")", nullptr);
        else
            kit::showMessage(this, msg, wMButton1);
        return;
    }
    if (result != "success") return;

    std::vector<std::vector<zel::KV_Str_Str>> elements;
    // A report whose list cannot be parsed changes nothing: the old rows, their names and the
    // selection stay, and the saved list is not reread.
    if (!zel::util::Util::getArrayFromJsonc(KVUtil::getVal(f, "list"), elements)) return;
    std::vector<std::vector<zel::KV_Str_Str>> rows;
    std::vector<std::string> names;
    for (size_t i = 0; i < elements.size(); ++i) {
        // An element without a name is a row with an empty one: dropped
        // like it, not shown as a blank row a connect would send.
        std::string reported, name;
        // The loop runs to the end, so with several "ssid" members the last one counts.
        for (const zel::KV_Str_Str& member : elements[i]) {
            if (member.key != "ssid") continue;
            reported = member.value;
            name = kit::unescape_hex_string(member.value);
        }
        // A name made of just two quote characters counts as empty too.
        if (name.empty() || name == "\"\"") continue;
        // A zero byte would end the name where the list shows it and where
        // a connect sends it: shown as "?", the network is asked for by
        // its name as the service wrote it.
        std::string shown = name;
        if (name.find('\0') != std::string::npos) {
            std::replace(shown.begin(), shown.end(), '\0', '?');
            name = reported;
        }
        std::vector<zel::KV_Str_Str> row;
        // The id is the place in the report, not in the list: if the second of three elements has
        // no name, the rows get ids 1 and 3 while their names sit at indexes 0 and 1. The names
        // are therefore looked up by row index, never by id.
        KVUtil::push_back(row, "id", std::to_string(i + 1));
        KVUtil::push_back(row, "name", shown);
        rows.push_back(std::move(row));
        names.push_back(std::move(name));
    }
    std::string options;
    zel::util::Util::convertArrayToJson(rows, options);
    // The selection is the network, not its place in the list.
    const int selected = selectedRow(wMList1);
    // Has to be read before the options and scannedNames_ are replaced, since the index belongs to
    // the old names. If "Home" was row 2 and the new report has it first, the selection moves to
    // row 0; if it is gone, nothing is selected.
    const std::string selectedName = selected >= 0 ? scannedNames_[static_cast<size_t>(selected)] : std::string();
    wMList1->setOptions(options);
    scannedNames_ = std::move(names);
    select(wMList1, rowOfName(scannedNames_, selectedName));

    // The result is not needed: when the file cannot be read, the saved list just stays as it was.
    reloadSaved();
}

bool PageWifiTest::reloadSaved() {
    // Read into a local vector, so a failed read cannot leave savedNetworks half filled.
    std::vector<WifiNetwork> read;
    if (kit::read_wifi_list(savedListPath, read) != 0) return false;
    savedNetworks = std::move(read);
    showSaved();
    return true;
}

void PageWifiTest::showSaved() {
    const int selected = selectedRow(wMList2);
    // Copied by value, because the next step clears the vector it comes from.
    const std::string selectedName = selected >= 0 ? savedNames_[static_cast<size_t>(selected)] : std::string();
    savedNames_.clear();
    // A block without a name makes no row in the list; left out here too,
    // so a row's index names the network the row shows.
    for (const WifiNetwork& n : savedNetworks)
        if (n.ssid[0] != '\0') savedNames_.emplace_back(n.ssid);
    wMList2->setOptions(wifi_page::namesToOptions(savedNames_));
    select(wMList2, rowOfName(savedNames_, selectedName));
}

int PageWifiTest::rowOfName(const std::vector<std::string>& names, const std::string& name) {
    if (name.empty()) return -1;
    // When a name occurs twice, the first row is taken. A selection on the second one moves there
    // after a refill, but both rows send the same name.
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

void PageWifiTest::closePage() {
    if (zel::IPageManager* pm = kit::pageManager(this)) pm->close(wifi_page::kPageName);
}

void PageWifiTest::closePrompt() {
    // The token is tested before the pointer is used, as the prompt may already be gone by itself.
    // Both members are then cleared, so a second call does nothing.
    if (prompt_ && promptAlive_ && *promptAlive_) prompt_->close();
    prompt_ = nullptr;
    promptAlive_.reset();
}

// The pointer leads into scannedNames_ and holds only until the next scan report replaces that
// vector; a caller that waits for the user has to copy the name first.
const std::string* PageWifiTest::chosenNetwork() {
    const int selected = selectedRow(wMList1);
    if (wMList1->getOptionCount() <= 0)
        kit::showMessage(this, "_L(\"WIFI列表为空\")", wMButton1);
    else if (selected < 0)
        kit::showMessage(this, "_L(\"请选择要连接的WIFI\")", wMButton1);
    else
        return &scannedNames_[static_cast<size_t>(selected)];
    return nullptr;
}

void PageWifiTest::wMButton1_clk_cb(uint16_t, zel::LvEvent) {
    const std::string* chosen = chosenNetwork();
    if (!chosen) return;
    // Closes a prompt left from an earlier click, so that prompt_ tracks the only one open.
    closePrompt();
    // The password is typed for this network: it goes with the prompt, so a
    // scan that reorders the list meanwhile sends it nowhere else.
    const std::string name = *chosen;
    prompt_ = new PagePrompt(kit::pageRuntime(this), nullptr, "");
    promptAlive_ = prompt_->aliveToken();
    // The callback holds the page's own token and tests it before touching the page, which may be
    // destroyed before the prompt answers.
    std::shared_ptr<bool> alive = aliveToken();
    PageWifiTest* page = this;
    prompt_->setPrompt("_L(\"输入WIFI密码:\")", kMaxPasswordLength,
                       [page, alive, name](const std::string& password) {
                           if (!*alive) return;
                           // Forgotten before connect closes the page, so that closePrompt, run by
                           // the destructor, finds nothing left to close.
                           page->prompt_ = nullptr;
                           page->promptAlive_.reset();
                           page->connect(name, password);
                       });
    prompt_->show();
}

void PageWifiTest::doWIFIConnect(uint16_t, zel::LvEvent event) {
    std::string password = event.userData ? static_cast<const char*>(event.userData) : "";
    if (const std::string* chosen = chosenNetwork()) connect(*chosen, password);
    std::fill(password.begin(), password.end(), '\0');
}

void PageWifiTest::connect(const std::string& name, const std::string& password) {
    // Whether the network is still there is the service's to answer.
    std::string request = zel::SysMsg::request("wifi", "connect", {{"ssid", name}, {"pwd", password}, {"auth", "0"}});
    zel::SysMsg::send(request, true);
    std::fill(request.begin(), request.end(), '\0');
    closePage();
}

void PageWifiTest::wMButton2_clk_cb(uint16_t, zel::LvEvent) { closePage(); }

void PageWifiTest::wMButton3_clk_cb(uint16_t, zel::LvEvent) { reloadSaved(); }

void PageWifiTest::wMButton4_clk_cb(uint16_t, zel::LvEvent) {
    const int selected = selectedRow(wMList2);
    if (selected < 0) {
        kit::showMessage(this, "_L(\"请选择要忘记的WIFI\")", wMButton4);
        return;
    }
    // The question is about this network, whatever a scan report does to
    // the list before it is answered.
    const std::string name = savedNames_[static_cast<size_t>(selected)];
    kit::askToConfirm(this, "_L(\"确认忘记该WIFI吗？\")", [this, name] { forget(name); });
}

// Forgets at once, without the question wMButton4_clk_cb asks, and takes the row selected at the
// time of the call.
void PageWifiTest::ok(uint16_t, zel::LvEvent) {
    const int selected = selectedRow(wMList2);
    // Without a selection the name would be empty, and every saved entry
    // without a name would go with it.
    if (selected < 0) return;
    forget(savedNames_[static_cast<size_t>(selected)]);
}

void PageWifiTest::forget(const std::string& name) {
    // Checked again here because a reload may have dropped the network between the question and
    // the answer.
    if (!kit::check_ssid_in_list(name, savedNetworks)) {
        kit::showMessage(this, "_L(\"该WIFI已不存在\")", wMButton4);
        return;
    }
    zel::SysMsg::send(zel::SysMsg::request("wifi", "forget", {{"ssid", name}}));
    // The list is updated without waiting for a reply, and every entry of that name goes,
    // duplicates included. The next successful reload replaces this with what the file holds.
    savedNetworks.erase(std::remove_if(savedNetworks.begin(), savedNetworks.end(),
                                       [&](const WifiNetwork& n) { return name == n.ssid; }),
                        savedNetworks.end());
    // If the forgotten network was the selected one, its name is no longer found and the selection
    // ends up empty.
    showSaved();
}

void PageWifiTest::wMButton8_prs_cb(uint16_t, zel::LvEvent) { moveSelection(wMList1, true); }
void PageWifiTest::wMButton9_prs_cb(uint16_t, zel::LvEvent) { moveSelection(wMList1, false); }
void PageWifiTest::wMButton10_prs_cb(uint16_t, zel::LvEvent) { moveSelection(wMList2, true); }
void PageWifiTest::wMButton11_prs_cb(uint16_t, zel::LvEvent) { moveSelection(wMList2, false); }

int& PageWifiTest::rowOf(const zel::ZELList* list) { return list == wMList1 ? scannedRow_ : savedRow_; }

// Tests the recorded row against the present row count, so callers can index the name vectors with
// any result that is not negative. A recorded row 4 in a list of three rows gives -1.
int PageWifiTest::selectedRow(const zel::ZELList* list) {
    const int row = rowOf(list);
    return row >= 0 && row < list->getOptionCount() ? row : -1;
}

void PageWifiTest::select(zel::ZELList* list, int row) {
    // An invalid row clears the record only; the widget keeps its own index, which the page does
    // not rely on.
    if (row < 0 || row >= list->getOptionCount()) {
        rowOf(list) = -1;
        return;
    }
    rowOf(list) = row;
    list->setSelected(row, true);
}

// Stops at both ends instead of wrapping: in three rows, down from row 2 stays there and selects
// nothing anew. Without a selection either direction goes to row 0, and on an empty list select
// turns that back into -1.
void PageWifiTest::moveSelection(zel::ZELList* list, bool up) {
    const int rows = list->getOptionCount();
    const int at = selectedRow(list);
    int next = at;
    if (at < 0)
        next = 0;
    else if (up)
        next = at > 0 ? at - 1 : at;
    else
        next = at + 1 < rows ? at + 1 : at;
    if (next != at) select(list, next);
}

void PageWifiTest::onListSelected(uint16_t, zel::LvEvent event) {
    for (zel::ZELList* list : {wMList1, wMList2}) {
        // Either field may name the list, since an event can start at a widget inside it and reach
        // the handler through the list.
        if (event.target != list && event.currentTarget != list) continue;
        const int row = list->getSelectedIndex();
        rowOf(list) = row >= 0 && row < list->getOptionCount() ? row : -1;
    }
}
