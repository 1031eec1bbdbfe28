#pragma once
// The serial test page, opened by the name "$PageSerial": the operator picks
// one of the first three on-board serial lines with its baud rate, data
// bits, stop bits and parity, opens and closes it with a switch, sends the
// text of a field, and sees the last received block with its local time, as
// text or as hexadecimal bytes; with auto reply on every received block is
// written back unchanged. Each received-data notification takes every block
// waiting, so none waits for a later one and the echo misses none. The port
// object is a child of the panel and closes the port when the page goes.
// User-interface thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "core/LvEvent.h"
#include "pages/PageSet.h"

namespace zel {
class ZELButton;
class ZELCom;
class ZELDropdown;
class ZELLabel;
class ZELPanel;
class ZELSwitch;
class ZELTextArea;
}  // namespace zel

class PageSerial : public PageSet {
public:
    PageSerial(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name);
    ~PageSerial() override;

    void createParts() override;
    // Hex on, auto reply off.
    void onLoad() override;

    // The local time of the system clock as "2024-05-06 07:08:09.045".
    static std::string getCurrentTimeStringWithMs();
    // `line` := the received line of `bytes` with a hexadecimal payload.
    static void transStr2Hex(const std::vector<uint8_t>& bytes, std::string& line);
    // Writes the text's bytes (no terminator, no line end) to the port and
    // shows "Success", or "Send fail" when the port did not take them;
    // returns whether it took them.
    bool sendData(std::string text, std::vector<uint8_t>& bytes);
    // The port settings text of the lists' current choices.
    std::string portSettings() const;

    // Back: closes the port, then the page.
    void wMButton2_clk_cb(uint16_t code, zel::LvEvent event);
    // Open switch: opens or closes the port; a port that does not open puts
    // the switch back off.
    void wMSwitch1_vch_cb(uint16_t code, zel::LvEvent event);
    // Send.
    void wMButton1_clk_cb(uint16_t code, zel::LvEvent event);
    // The port's notification: shows (and echoes) every block waiting.
    void wMCom2_vch_cb(uint16_t code, zel::LvEvent event);

    // The parts, null before show().
    zel::ZELPanel* wMPanel1 = nullptr;
    zel::ZELLabel* wMLabel2 = nullptr;          // "串口"
    zel::ZELLabel* wMLabel3 = nullptr;          // "波特率"
    zel::ZELLabel* wMLabel4 = nullptr;          // "数据位"
    zel::ZELLabel* wMLabel5 = nullptr;          // "时间戳：接收数据"
    zel::ZELLabel* wMLabel6 = nullptr;          // "奇偶校验"
    zel::ZELSwitch* wMSwitch1 = nullptr;        // port open
    zel::ZELSwitch* wMSwitch2 = nullptr;        // hex
    zel::ZELSwitch* wMSwitch3 = nullptr;        // auto reply
    zel::ZELLabel* wMLabel7 = nullptr;          // "停止位"
    zel::ZELLabel* wMLabel8 = nullptr;          // "开启串口"
    zel::ZELDropdown* wMDropdown1 = nullptr;    // port
    zel::ZELDropdown* wMDropdown2 = nullptr;    // baud rate
    zel::ZELDropdown* wMDropdown3 = nullptr;    // data bits
    zel::ZELDropdown* wMDropdown4 = nullptr;    // stop bits
    zel::ZELDropdown* wMDropdown5 = nullptr;    // parity
    zel::ZELTextArea* wMText1 = nullptr;        // text to send
    zel::ZELButton* wMButton1 = nullptr;        // send
    zel::ZELLabel* wMLabel9 = nullptr;          // "发送数据"
    zel::ZELLabel* wMLabel10 = nullptr;         // "AutoRsp"
    zel::ZELLabel* wMLabel11 = nullptr;         // "Hex"
    zel::ZELCom* wMCom2 = nullptr;              // the port
    zel::ZELTextArea* wMText2 = nullptr;        // last received block
    zel::ZELLabel* wMLabel1 = nullptr;          // title
    zel::ZELButton* wMButton2 = nullptr;        // back

private:
    zel::ZELDropdown* optionList(int y, const std::string& options, int index);
    zel::ZELSwitch* pageSwitch(int x, int y, int w);
    zel::ZELLabel* rightCaption(int x, int y, int w, const std::string& text);
};
