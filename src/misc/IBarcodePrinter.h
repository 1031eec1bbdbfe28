#pragma once
// The receipt printer: every formatting or printing operation appends one
// ESC/POS command to the printer's queue, and print() hands the queue to the
// printer as one job.
//
// Use: getPrinter(), set(settings), open(), builders, print() (or sendCmd()),
// repeated per job; close() and delete at the end. One thread uses a printer.
//
// Settings JSON: "pm" the transport (0 the system print spooler, 1 a TCP
// socket, 2 a serial line), "p" the printer name, host or serial port
// (required), "b", "s", "r", "o" and "e" for the byte port.
//
// The queue holds at most 128 commands; further ones are dropped, and the
// next print() reports the truncated job with false after sending it.
//
// Text goes to the printer unchanged apart from control bytes (below 0x20
// other than HT, LF and CR), which are dropped so that variable text cannot
// become a printer command; callers pass text already encoded for the printer.
#include <cstdint>
#include <string>
#include <vector>

namespace zel {
namespace misc {

class IBarcodePrinter {
public:
    // A new, unconfigured receipt printer; the caller owns it.
    static IBarcodePrinter* getPrinter();

    virtual ~IBarcodePrinter() {}
    virtual bool set(std::string const& /*settings*/) { return true; }
    virtual int open() { return 0; }
    virtual int close() { return 0; }
    virtual int pause() { return 0; }
    virtual int resume() { return 0; }
    virtual int status() { return -1; }
    virtual bool sendCmd() { return true; }
    virtual bool print() { return true; }
    virtual void addCmd(std::vector<uint8_t> const& /*cmd*/) {}
    virtual void initPrinter() {}
    virtual void setEdgeSize(unsigned /*left*/, unsigned /*width*/) {}
    virtual void setChineseMode(uint8_t /*on*/) {}
    virtual void setFontWeight(uint8_t /*n*/) {}
    virtual void setFontSize(uint8_t /*width*/, uint8_t /*height*/) {}
    virtual void setUnderline(uint8_t /*n*/) {}
    virtual void setCharRotatPrint(uint8_t /*n*/) {}
    virtual void setReversePrintMode(uint8_t /*n*/) {}
    virtual void setLineSpacing(uint8_t /*n*/) {}
    virtual void setCharRightSpacing(uint8_t /*n*/) {}
    virtual void setTextAlignment(uint8_t /*n*/) {}
    virtual void setPrintDensity(uint8_t /*n*/) {}
    virtual void selectFont(uint8_t /*n*/) {}
    virtual void selectCharacterSet(uint8_t /*n*/) {}
    virtual void setHorizontalTabPositions(std::vector<uint8_t> const& /*positions*/) {}
    virtual void printTab() {}
    virtual void printAndFeed(uint8_t /*n*/) {}
    virtual void PrinterString(const char* /*text*/, int /*indent*/) {}
    virtual void PrinterNewLine() {}
    // `width` x `height` are the printed size in dots.
    virtual void printImage(const char* /*path*/, unsigned /*width*/, unsigned /*height*/) {}
    virtual void setBarcodeHight(unsigned /*n*/) {}
    virtual void setBarcodeWidth(unsigned /*n*/) {}
    virtual void printBarcode(std::vector<uint8_t>& /*data*/, uint8_t /*a*/, uint8_t /*b*/) {}
    virtual void printQRCode(std::vector<uint8_t>& /*data*/, uint8_t /*a*/, uint8_t /*b*/) {}
    virtual void controlCutter(uint8_t /*n*/) {}
    virtual void queryStatus() {}
};

}  // namespace misc
}  // namespace zel
