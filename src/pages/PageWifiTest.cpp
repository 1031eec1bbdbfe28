#include "pages/PageWifiTest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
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

constexpr const char* kPageName = "$PageWifiTest";
constexpr const char* kSavedListKey = "Wifi_SavedList";
constexpr const char* kSavedListDefault = "/customer/wifi_networks.conf";
constexpr int kButtonBlue = 0x0066CC;
constexpr int kSelectedTeal = 0x01A2B1;
constexpr int kPressedDark = 0x999999;
constexpr int kGradVertical = 1;
constexpr int kScrollWhenScrolling = 2;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The characters between `key` (which ends in a double quote) and the last
// double quote after it, at most 255; false when there is no such pair.
bool quotedValue(const std::string& line, const char* key, char (&out)[256]) {
    const size_t at = line.find(key);
    if (at == std::string::npos) return false;
    const size_t from = at + std::strlen(key);
    const size_t end = line.rfind('"');
    if (end == std::string::npos || end < from) return false;
    const size_t n = std::min<size_t>(end - from, sizeof out - 1);
    std::memcpy(out, line.data() + from, n);
    out[n] = '\0';
    return true;
}

int32_t leadingInt(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str()) return 0;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

void failedToOpen() { std::fputs("Failed to open file\n", stderr); }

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

namespace zel {
namespace pages {
namespace internal {

std::string unescape_hex_string(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            const int hi = wifi_page::hexValue(text[i + 2]);
            const int lo = wifi_page::hexValue(text[i + 3]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

int read_wifi_list(const std::string& path, std::vector<PageWifiTest::WifiNetwork>& networks) {
    // Opened without waiting: a FIFO at the path would block the
    // user-interface thread until something wrote to it.
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    const bool usable = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                        static_cast<unsigned long long>(st.st_size) <= kMaxWifiListFile;
    FILE* f = usable ? ::fdopen(fd, "rb") : nullptr;
    if (!f) {
        if (fd >= 0) {
            ::close(fd);
            ZLOG(2, "Wi-Fi list: %s is no file of at most %zu bytes; not read", path.c_str(), kMaxWifiListFile);
        }
        wifi_page::failedToOpen();
        return -1;
    }
    std::vector<PageWifiTest::WifiNetwork> found;
    PageWifiTest::WifiNetwork record{};
    bool inBlock = false;
    std::string line;
    size_t total = 0;
    int c = 0;
    auto takeLine = [&] {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) return;
        line.erase(0, start);
        if (line.find("network={") != std::string::npos) {
            record = PageWifiTest::WifiNetwork{};
            inBlock = true;
            return;
        }
        if (!inBlock) return;
        if (line.find("ssid=") != std::string::npos) {
            wifi_page::quotedValue(line, "ssid=\"", record.ssid);
        } else if (line.find("psk=") != std::string::npos) {
            wifi_page::quotedValue(line, "psk=\"", record.psk);
        } else if (const size_t d = line.find("disabled="); d != std::string::npos) {
            record.disabled = wifi_page::leadingInt(line.substr(d + std::strlen("disabled=")));
        } else if (line.find('}') != std::string::npos) {
            found.push_back(record);
            inBlock = false;
        }
    };
    // The file may grow while it is read: the bound holds for what is read.
    while ((c = std::fgetc(f)) != EOF && total++ <= kMaxWifiListFile) {
        if (c == '\n') {
            takeLine();
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    std::fclose(f);
    if (total > kMaxWifiListFile) {
        wifi_page::failedToOpen();
        return -1;
    }
    takeLine();
    networks.insert(networks.end(), found.begin(), found.end());
    return 0;
}

bool check_ssid_in_list(const std::string& ssid, const std::vector<PageWifiTest::WifiNetwork>& networks) {
    return std::any_of(networks.begin(), networks.end(),
                       [&](const PageWifiTest::WifiNetwork& n) { return ssid == n.ssid; });
}

}  // namespace internal
}  // namespace pages
}  // namespace zel

PageWifiTest::PageWifiTest(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name)
    : PageSet(runtime, parent, name) {}

PageWifiTest::~PageWifiTest() {
    zel::SysMsg::unlisten(this, &PageWifiTest::onRcvMsg);
    closePrompt();
}

void PageWifiTest::createParts() {
    const int w = screenWidth;
    const int h = screenHeight;
    setMainArg(0, 0, w, h, wifi_page::kScrollWhenScrolling);
    setMainStyle(0, kit::kPageWhite, kit::kPageWhite, kit::kGradNone, 255, 0, kit::kLineGrey, "");
    savedListPath =
        zel::util::internal::devicePath(zel::util::KVUtil::getVal(wifi_page::kSavedListKey, wifi_page::kSavedListDefault));

    wMLabel1 = kit::textLabel(this, this, 19, 13, w / 2, 29, "_L(\"可用WIFI列表\")", kit::kPageBlack, fontSize1);
    wMList1 = wifi_page::networkList(this, 19, 41, w - 38, h - 122);
    wMLabel2 = kit::textLabel(this, this, 19, h - 10, w / 2, 29, "_L(\"已经连接列表\")", kit::kPageBlack, fontSize1);
    wMList2 = wifi_page::networkList(this, 19, h + 20, w - 38, h - 155);
    // The lists keep their index over new options, also past the new rows:
    // the page records what the user selected and drops it with the rows.
    for (zel::ZELList* list : {wMList1, wMList2}) {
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
    bind(wMButton5, static_cast<H>(&PageWifiTest::wMButton2_clk_cb));
    wMButton5->setButtonerCode(kit::kCancelCode);
    wMButton10 = wifi_page::pageButton(this, "_L(\"上移\")", 270, 2 * h - 132, false);
    bind(wMButton10, static_cast<H>(&PageWifiTest::wMButton10_prs_cb));
    wMButton11 = wifi_page::downButton(this, 390, 2 * h - 132);
    bind(wMButton11, static_cast<H>(&PageWifiTest::wMButton11_prs_cb));

    kit::focusList(this, {wMList1, wMButton1, wMButton3, wMButton2, wMButton8, wMButton9, wMList2, wMButton4,
                          wMButton5, wMButton10, wMButton11});
    zel::util::ENCODER::focusObject(wMButton1);

    zel::SysMsg::listen(this, &PageWifiTest::onRcvMsg);
}

void PageWifiTest::onRcvMsg(std::string reply) {
    std::vector<zel::KV_Str_Str> f;
    if (!zel::SysMsg::readReply(reply, "wifi", f)) return;
    using zel::util::KVUtil;
    if (KVUtil::getVal(f, "t") != "scan") return;
    if (pendingBox) {
        pendingBox->dismiss();
        pendingBox = nullptr;
    }
    const std::string result = KVUtil::getVal(f, "result");
    if (result == "error") {
        kit::showMessage(this, KVUtil::getVal(f, "msg"), wMButton1);
        return;
    }
    if (result == "fail") {
        if (KVUtil::getVal(f, "status") == "0")
            kit::showMessage(this, "_L(\"WIFI未开启\")", nullptr);
        else
            kit::showMessage(this, KVUtil::getVal(f, "msg"), wMButton1);
        return;
    }
    if (result != "success") return;

    std::vector<std::vector<zel::KV_Str_Str>> elements;
    if (!zel::util::Util::getArrayFromJsonc(KVUtil::getVal(f, "list"), elements)) return;
    std::vector<std::vector<zel::KV_Str_Str>> rows;
    for (size_t i = 0; i < elements.size(); ++i) {
        // An element without a name is a row with an empty one: dropped
        // like it, not shown as a blank row a connect would send.
        std::string name;
        for (const zel::KV_Str_Str& member : elements[i])
            if (member.key == "ssid") name = kit::unescape_hex_string(member.value);
        if (name.empty() || name == "\"\"") continue;
        std::vector<zel::KV_Str_Str> row;
        KVUtil::push_back(row, "id", std::to_string(i + 1));
        KVUtil::push_back(row, "name", name);
        rows.push_back(std::move(row));
    }
    std::string options;
    zel::util::Util::convertArrayToJson(rows, options);
    const int selected = selectedRow(wMList1);
    wMList1->setOptions(options);
    select(wMList1, selected);

    reloadSaved();
}

bool PageWifiTest::reloadSaved() {
    std::vector<WifiNetwork> read;
    if (kit::read_wifi_list(savedListPath, read) != 0) return false;
    savedNetworks = std::move(read);
    showSaved();
    return true;
}

void PageWifiTest::showSaved() {
    std::vector<std::string> names;
    for (const WifiNetwork& n : savedNetworks) names.emplace_back(n.ssid);
    wMList2->setOptions(wifi_page::namesToOptions(names));
    savedRow_ = -1;
}

void PageWifiTest::closePage() {
    if (zel::IPageManager* pm = kit::pageManager(this)) pm->close(wifi_page::kPageName);
}

void PageWifiTest::closePrompt() {
    if (prompt_ && promptAlive_ && *promptAlive_) prompt_->close();
    prompt_ = nullptr;
    promptAlive_.reset();
}

void PageWifiTest::wMButton1_clk_cb(uint16_t, zel::LvEvent) {
    if (wMList1->getOptionCount() <= 0) {
        kit::showMessage(this, "_L(\"WIFI列表为空\")", wMButton1);
        return;
    }
    if (selectedRow(wMList1) < 0) {
        kit::showMessage(this, "_L(\"请选择要连接的WIFI\")", wMButton1);
        return;
    }
    closePrompt();
    prompt_ = new PagePrompt(kit::pageRuntime(this), nullptr, "");
    promptAlive_ = prompt_->aliveToken();
    std::shared_ptr<bool> alive = aliveToken();
    PageWifiTest* page = this;
    prompt_->setPrompt("_L(\"输入WIFI密码:\")", kMaxPasswordLength, [page, alive](const std::string& password) {
        if (!*alive) return;
        page->prompt_ = nullptr;
        page->promptAlive_.reset();
        zel::LvEvent event;
        event.userData = const_cast<char*>(password.c_str());
        page->doWIFIConnect(0, event);
    });
    prompt_->show();
}

void PageWifiTest::doWIFIConnect(uint16_t, zel::LvEvent event) {
    std::string password = event.userData ? static_cast<const char*>(event.userData) : "";
    const int selected = selectedRow(wMList1);
    if (wMList1->getOptionCount() <= 0) {
        kit::showMessage(this, "_L(\"WIFI列表为空\")", wMButton1);
    } else if (selected < 0) {
        kit::showMessage(this, "_L(\"请选择要连接的WIFI\")", wMButton1);
    } else {
        const std::string name = wMList1->getData()->getValue(selected, 1);
        std::string request =
            zel::SysMsg::request("wifi", "connect", {{"ssid", name}, {"pwd", password}, {"auth", "0"}});
        zel::SysMsg::send(request, true);
        std::fill(request.begin(), request.end(), '\0');
        std::fill(password.begin(), password.end(), '\0');
        closePage();
        return;
    }
    std::fill(password.begin(), password.end(), '\0');
}

void PageWifiTest::wMButton2_clk_cb(uint16_t, zel::LvEvent) { closePage(); }

void PageWifiTest::wMButton3_clk_cb(uint16_t, zel::LvEvent) { reloadSaved(); }

void PageWifiTest::wMButton4_clk_cb(uint16_t, zel::LvEvent) {
    if (selectedRow(wMList2) < 0) {
        kit::showMessage(this, "_L(\"请选择要忘记的WIFI\")", wMButton4);
        return;
    }
    kit::askToConfirm(this, "_L(\"确认忘记该WIFI吗？\")", [this] { ok(0, zel::LvEvent()); });
}

void PageWifiTest::ok(uint16_t, zel::LvEvent) {
    const int selected = selectedRow(wMList2);
    // Without a selection the name would be empty, and every saved entry
    // without a name would go with it.
    if (selected < 0) return;
    const std::string name = wMList2->getData()->getValue(selected, 1);
    zel::SysMsg::send(zel::SysMsg::request("wifi", "forget", {{"ssid", name}}));
    savedNetworks.erase(std::remove_if(savedNetworks.begin(), savedNetworks.end(),
                                       [&](const WifiNetwork& n) { return name == n.ssid; }),
                        savedNetworks.end());
    showSaved();
}

void PageWifiTest::wMButton8_prs_cb(uint16_t, zel::LvEvent) { moveSelection(wMList1, true); }
void PageWifiTest::wMButton9_prs_cb(uint16_t, zel::LvEvent) { moveSelection(wMList1, false); }
void PageWifiTest::wMButton10_prs_cb(uint16_t, zel::LvEvent) { moveSelection(wMList2, true); }
void PageWifiTest::wMButton11_prs_cb(uint16_t, zel::LvEvent) { moveSelection(wMList2, false); }

int& PageWifiTest::rowOf(const zel::ZELList* list) { return list == wMList1 ? scannedRow_ : savedRow_; }

int PageWifiTest::selectedRow(const zel::ZELList* list) {
    const int row = rowOf(list);
    return row >= 0 && row < list->getOptionCount() ? row : -1;
}

void PageWifiTest::select(zel::ZELList* list, int row) {
    if (row < 0 || row >= list->getOptionCount()) {
        rowOf(list) = -1;
        return;
    }
    rowOf(list) = row;
    list->setSelected(row, true);
}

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
        if (event.target != list && event.currentTarget != list) continue;
        const int row = list->getSelectedIndex();
        rowOf(list) = row >= 0 && row < list->getOptionCount() ? row : -1;
    }
}
