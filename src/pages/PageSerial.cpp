#include "pages/PageSerial.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/IPageManager.h"
#include "pages/internal/PageKit.h"
#include "pages/internal/TextFit.h"
#include "util/Debug.h"
#include "util/StringUtil.h"
#include "util/Util.h"
#include "util/internal/ClockSource.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELCom.h"
#include "widgets/ZELDropdown.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELStyle.h"
#include "widgets/ZELSwitch.h"
#include "widgets/ZELTextArea.h"

namespace kit = zel::pages::internal;

namespace {
// Own names: the core's unity batches put several pages in one unit.
namespace serial_page {

constexpr int kButtonBlue = 0x0066CC;
constexpr int kImeAnyText = 1;
constexpr int kImeNone = 6;
constexpr int kListHeightFree = 0;
constexpr int kCaptionGap = 6;  // between a caption's text and its neighbours

constexpr const char* kPortOptions =
    R"([{"id":"1","name":"COM1"},{"id":"2","name":"COM2"},{"id":"3","name":"COM3"}])";
constexpr const char* kBaudOptions =
    R"([{"id":"1","name":"1200"},{"id":"2","name":"2400"},{"id":"3","name":"4800"},{"id":"4","name":"9600"},)"
    R"({"id":"5","name":"19200"},{"id":"6","name":"38400"},{"id":"7","name":"57600"},{"id":"8","name":"115200"}])";
constexpr const char* kDataBitsOptions =
    R"([{"id":"1","name":"5"},{"id":"2","name":"6"},{"id":"3","name":"7"},{"id":"4","name":"8"}])";
constexpr const char* kStopBitsOptions = R"([{"id":"1","name":"1"},{"id":"2","name":"2"}])";

// The parity names in the panel's language; the port settings take the id.
std::string parityOptions(PageSet* page) {
    static const char* const kNames[] = {"_L(\"无校验\")", "_L(\"偶校验\")", "_L(\"奇校验\")"};
    std::vector<std::vector<zel::KV_Str_Str>> rows;
    for (int id = 0; id < 3; ++id) rows.push_back({{"id", std::to_string(id)}, {"name", kit::translate(page, kNames[id])}});
    std::string json;
    zel::util::Util::convertArrayToJson(rows, json);
    return json;
}

// A list's text read as a decimal number and printed again.
std::string asNumber(const std::string& text) {
    return std::to_string(zel::util::StringUtil::safeStoi(text));
}

// A multi-line field in the page's field look.
zel::ZELTextArea* blockField(PageSet* page, zel::ZELWidget* parent, int x, int y, int w, int h, int imeMode) {
    zel::ZELTextArea* f = kit::textField(page, parent, x, y, w, h, imeMode);
    f->setOneLine(false);
    // Leaving one-line mode gives the field a default height.
    f->setSize(w, h);
    f->setMainStyle(7, kit::kPageWhite, kit::kPageWhite, kit::kGradNone, 1, kit::kPanelGrey, 4, 4, 4, 4, 255);
    return f;
}

}  // namespace serial_page
}  // namespace

PageSerial::PageSerial(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name)
    : PageSet(runtime, parent, name) {}

// The port object goes with the panel and closes the port then.
PageSerial::~PageSerial() = default;

zel::ZELLabel* PageSerial::rightCaption(int x, int y, int w, const std::string& text) {
    return kit::textLabel(this, wMPanel1, x, y, w, 43, text, kit::kPageWhite, fontSize1, kit::kAlignCentre);
}

zel::ZELDropdown* PageSerial::optionList(int y, const std::string& options, int index) {
    const int u = (screenWidth - 20) / 10;
    auto* list = new zel::ZELDropdown(kit::pageRuntime(this), wMPanel1, "");
    list->setMainArg(4 * u + 132, y, 120, 35, options, index, LV_DIR_BOTTOM, "↓", serial_page::kListHeightFree,
                     false);
    list->setFonts(kit::kPageBlack, fontSize1, kit::kPageFont, false, kit::kPageWhite, fontSize1, kit::kPageFont, 0,
                   0);
    list->setMainStyle(8, kit::kPageWhite, kit::kPageWhite, kit::kGradNone, 2, kit::kLineGrey, 0, 0);
    list->setListSelectedStyle(0, kit::kPageBlue, kit::kPageBlue, kit::kGradNone, 0, kit::kPageBlue);
    list->getStyle()->pad->setVer(9, 0)->setHor(11, 0);
    return list;
}

zel::ZELSwitch* PageSerial::pageSwitch(int x, int y, int w) {
    auto* sw = new zel::ZELSwitch(kit::pageRuntime(this), wMPanel1, "");
    sw->setMainArg(x, y, w, 30, false, true);
    kit::switchLook(sw);
    return sw;
}

void PageSerial::createParts() {
    const int w = screenWidth;
    const int h = screenHeight;
    const int u = (w - 20) / 10;
    kit::pageFrame(this, kit::kPageBlack);
    wMLabel1 = kit::titleLabel(this, "_L(\"串口测试\")", 96);
    // The back button's look, with a click that closes the port first.
    wMButton2 = kit::greyButton(this, this, "返回", w - 110, 9, 100, 35, "_L(\"返回\")");
    wMButton2->onEventHandler(LV_EVENT_CLICKED, this, static_cast<zel::LvEventHandler>(&PageSerial::wMButton2_clk_cb));
    wMButton2->setButtonerCode(kit::kCancelCode);
    wMPanel1 = kit::contentPanel(this, 9, kit::kBodyTop, w - 20, h - kit::kBodyTop);

    wMLabel2 = rightCaption(4 * u, 0, 123, "_L(\"串口\")");
    wMLabel3 = rightCaption(4 * u + 2, 38, 120, "_L(\"波特率\")");
    wMLabel4 = rightCaption(4 * u + 4, 76, 136, "_L(\"数据位\")");
    wMLabel5 = kit::captionLabel(this, wMPanel1, 11, 0, 196, 37, "_L(\"时间戳：接收数据\")");
    // Above the receive field: as wide as the field at most.
    kit::fitText(wMLabel5, 4 * u);
    wMLabel6 = rightCaption(4 * u + 9, 152, 114, "_L(\"奇偶校验\")");

    wMSwitch1 = pageSwitch(4 * u + 132, 200, 120);
    wMSwitch1->onEventHandler(LV_EVENT_VALUE_CHANGED, this,
                              static_cast<zel::LvEventHandler>(&PageSerial::wMSwitch1_vch_cb));
    wMLabel7 = rightCaption(4 * u + 5, 114, 113, "_L(\"停止位\")");
    wMLabel8 = rightCaption(4 * u - 11, 188, 154, "_L(\"开启串口\")");

    wMDropdown1 = optionList(2, serial_page::kPortOptions, 0);
    wMDropdown2 = optionList(40, serial_page::kBaudOptions, 3);
    wMDropdown3 = optionList(78, serial_page::kDataBitsOptions, 3);
    wMDropdown4 = optionList(116, serial_page::kStopBitsOptions, 0);
    wMDropdown5 = optionList(154, serial_page::parityOptions(this), 0);

    wMText1 = serial_page::blockField(this, wMPanel1, 11, 180, 2 * u - 2, 40, serial_page::kImeAnyText);

    wMButton1 = new zel::ZELButton(kit::pageRuntime(this), wMPanel1, "", 0);
    wMButton1->setMainArg(2 * u + 16, 180, 2 * u - 15, 40, true);
    wMButton1->setReleasedArg("_L(\"发送\")", kit::kPageWhite, kit::kPageFont, fontSize2, 0);
    wMButton1->setPressedArg("_L(\"发送\")", kit::kPageWhite, kit::kPageFont, fontSize3, 0);
    const int blue = serial_page::kButtonBlue;
    wMButton1->setReleasedStyle(7, 255, blue, blue, kit::kGradNone, 0, blue, 0, kit::kPageBlack, "");
    wMButton1->setPressedStyle(7, 255, blue, blue, kit::kGradNone, 0, blue, 0, kit::kPageBlack, "");
    wMButton1->onEventHandler(LV_EVENT_CLICKED, this, static_cast<zel::LvEventHandler>(&PageSerial::wMButton1_clk_cb));
    wMLabel9 = kit::captionLabel(this, wMPanel1, 11, 143, 136, 47, "_L(\"发送数据\")");

    wMCom2 = new zel::ZELCom(kit::pageRuntime(this), wMPanel1, "", false);
    wMCom2->onEventHandler(LV_EVENT_VALUE_CHANGED, this, static_cast<zel::LvEventHandler>(&PageSerial::wMCom2_vch_cb));

    wMText2 = serial_page::blockField(this, wMPanel1, 11, 36, 4 * u, 120, serial_page::kImeNone);
    // The captions of the lists beside the receive field keep their texts
    // between the field and the lists; a longer translation wraps there.
    const int from = wMText2->storedX() + wMText2->storedWidth() + serial_page::kCaptionGap;
    const int to = wMDropdown1->storedX() - serial_page::kCaptionGap;
    for (zel::ZELLabel* c : {wMLabel2, wMLabel3, wMLabel4, wMLabel7, wMLabel6}) {
        const int centre = c->storedX() + c->storedWidth() / 2;
        const int need = kit::neededWidth(c);
        if (centre - need / 2 >= from && centre + (need + 1) / 2 <= to) continue;
        c->setPos(from, c->storedY());
        c->setWidth(to - from);
        kit::fitText(c, to - from);
    }

    wMLabel11 = kit::captionLabel(this, wMPanel1, 11, 223, 136, 47, "Hex");
    wMSwitch2 = pageSwitch(41, 230, 60);
    wMLabel10 = kit::captionLabel(this, wMPanel1, 2 * u + 16, 223, 136, 47, "_L(\"回显\")");
    wMSwitch3 = pageSwitch(2 * u + 76, 230, 60);

    kit::focusList(this, {wMButton2, wMText1, wMButton1, wMDropdown1, wMDropdown2, wMDropdown3, wMDropdown4,
                          wMDropdown5, wMSwitch1, wMSwitch2, wMSwitch3});
}

void PageSerial::onLoad() {
    wMSwitch2->on();
    wMSwitch3->off();
}

std::string PageSerial::getCurrentTimeStringWithMs() {
    using zel::util::internal::ClockSource;
    // One reading: the millisecond counts up within its second, before 1970 too.
    const int64_t ms = ClockSource::wallNowMs();
    const int64_t secs = ms / 1000 - (ms % 1000 < 0);
    struct tm fields {};
    if (!ClockSource::localTime(secs, &fields)) return std::string();
    char text[64];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
    std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(ms - secs * 1000));
    return text;
}

void PageSerial::transStr2Hex(const std::vector<uint8_t>& bytes, std::string& line) {
    static const char kDigits[] = "0123456789ABCDEF";
    line = getCurrentTimeStringWithMs() + ": ";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) line += ' ';
        line += kDigits[bytes[i] >> 4];
        line += kDigits[bytes[i] & 0x0F];
    }
    line += '\n';
}

std::string PageSerial::portSettings() const {
    using zel::util::StringUtil;
    return StringUtil::vectorToJsonc({
        {"p", wMDropdown1->getSelectedText().substr(0, 4)},
        {"b", serial_page::asNumber(wMDropdown2->getSelectedText())},
        {"s", serial_page::asNumber(wMDropdown3->getSelectedText())},
        {"o", serial_page::asNumber(wMDropdown4->getSelectedText())},
        {"r", wMDropdown5->getSelectedValue()},
        {"d", "0"},
        {"f", "1024"},
        {"m", "0"},
        {"e", "1"},
    });
}

bool PageSerial::sendData(std::string text, std::vector<uint8_t>& bytes) {
    bytes = zel::util::StringUtil::stringToCharArray(text);
    // Written at once: the answer is what the line did with the bytes, not
    // that a queue took them (a line gone is found at the next tick only).
    const bool taken = wMCom2->writeNow(bytes);
    kit::showMessage(this, taken ? "_L(\"发送成功\")" : "_L(\"发送失败\")", wMButton1);
    return taken;
}

void PageSerial::wMButton2_clk_cb(uint16_t, zel::LvEvent) {
    wMCom2->close();
    if (zel::IPageManager* pm = kit::pageManager(this)) pm->close("$PageSerial");
}

void PageSerial::wMSwitch1_vch_cb(uint16_t, zel::LvEvent) {
    const std::string settings = portSettings();
    if (wMSwitch1->isOn()) {
        // Refused settings would leave the port with the ones it had.
        if (wMCom2->set(settings) == 1 && wMCom2->open() == 1) {
            kit::showMessage(this, "_L(\"打开成功\")", wMSwitch1);
            return;
        }
        // Off again without this handler: the switch shows the port's state.
        wMSwitch1->off();
        kit::showMessage(this, "_L(\"打开失败\")", wMSwitch1);
        return;
    }
    kit::showMessage(this, wMCom2->close() == 1 ? "_L(\"关闭成功\")" : "_L(\"关闭失败\")", wMSwitch1);
}

void PageSerial::wMButton1_clk_cb(uint16_t, zel::LvEvent) {
    const std::string text = wMText1->getText();
    if (text.empty()) {
        kit::showMessage(this, "_L(\"发送数据为空\")", wMButton1);
        return;
    }
    std::vector<uint8_t> bytes;
    sendData(text, bytes);
}

void PageSerial::wMCom2_vch_cb(uint16_t, zel::LvEvent) {
    // A notification may stand for several blocks: every one waiting is
    // taken now (a time-out of 0 never waits), so the last stays shown and
    // the echo writes all of them, in order.
    std::vector<uint8_t> bytes;
    while (wMCom2->readData(bytes, 0)) {
        std::string line;
        if (wMSwitch2->isOn()) {
            transStr2Hex(bytes, line);
        } else {
            line = getCurrentTimeStringWithMs() + ": " + std::string(bytes.begin(), bytes.end()) + "\n";
            // The field takes a zero-terminated text: a zero byte ends it.
            line.resize(std::strlen(line.c_str()));
        }
        wMText2->setTextValue(line);
        if (wMSwitch3->isOn() && !wMCom2->writeData(bytes))
            ZLOG(2, "serial test page: the auto reply of %zu bytes was not taken", bytes.size());
    }
}
