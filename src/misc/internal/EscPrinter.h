#pragma once
// The ESC/POS receipt printer behind IBarcodePrinter::getPrinter().
#include "misc/IBarcodePrinter.h"
#include "misc/internal/PrinterPort.h"

namespace zel {
namespace misc {

class EscPrinter : public internal::PrinterPort<IBarcodePrinter> {
public:
    // Sends the whole queue as one block. False when the port is not running
    // (the queue stays), when nothing is queued, when the port refuses the
    // block (the job is lost), or when commands were dropped from this job
    // because the queue was full (what was queued has been sent).
    bool print() override;
    void addCmd(std::vector<uint8_t> const& cmd) override;
    void initPrinter() override;
    void setEdgeSize(unsigned left, unsigned width) override;
    void setChineseMode(uint8_t on) override;
    void setFontWeight(uint8_t n) override;
    // Only for sizes 1 to 8 each.
    void setFontSize(uint8_t width, uint8_t height) override;
    void setUnderline(uint8_t n) override;
    void setCharRotatPrint(uint8_t n) override;
    // The printer's flag is the inverse of `n`.
    void setReversePrintMode(uint8_t n) override;
    void setLineSpacing(uint8_t n) override;
    void setCharRightSpacing(uint8_t n) override;
    void setTextAlignment(uint8_t n) override;
    void setPrintDensity(uint8_t n) override;
    void selectFont(uint8_t n) override;
    void selectCharacterSet(uint8_t n) override;
    void setHorizontalTabPositions(std::vector<uint8_t> const& positions) override;
    void printTab() override;
    void printAndFeed(uint8_t n) override;
    // `indent` blanks (a negative one counts as 0), the two-byte character
    // mode, then the text without its control bytes.
    void PrinterString(const char* text, int indent) override;
    void PrinterNewLine() override;
    // Decodes the file, scales it bilinearly to width x height dots and
    // queues it as a 1-bit raster (grey below 128 is black). A file that does
    // not decode, or a size beyond the raster command's 16-bit fields or
    // 2 GiB of pixels, writes "图片加载失败: " + path to standard error and
    // queues nothing.
    void printImage(const char* path, unsigned width, unsigned height) override;
    void setBarcodeHight(unsigned n) override;
    void setBarcodeWidth(unsigned n) override;
    // At most 255 data bytes (the length is one byte); more queue nothing.
    void printBarcode(std::vector<uint8_t>& data, uint8_t a, uint8_t b) override;
    // At most 65533 data bytes; more queue nothing.
    void printQRCode(std::vector<uint8_t>& data, uint8_t a, uint8_t b) override;
    void controlCutter(uint8_t n) override;
    void queryStatus() override;
};

}  // namespace misc
}  // namespace zel
