#pragma once
// The TSPL label printer behind ILabelPrinter::getPrinter().
#include "misc/ILabelPrinter.h"
#include "misc/internal/PrinterPort.h"

namespace zel {
namespace misc {

class TscPrinter : public internal::PrinterPort<ILabelPrinter> {
public:
    // One label as one block: the settings lines ("pw"/"ph" size, "pg" gap,
    // "pf" offset, "pe" speed, "pd" density, each when set), the queue, and
    // "PRINT n1,n2" when both counts are above 0. False when the port is not
    // running (the queue stays), when the job is empty, when the port refuses
    // it, or when commands were dropped from it because the queue was full.
    bool print() override;
    // Queues the bytes of `cmd` unchanged.
    void addCmd(std::string const& cmd) override;
    void setSize(int width, int height) override;
    void setGap(int gap) override;
    void setBline(int height, int extra) override;
    void setOffset(int offset) override;
    void setDirection(int direction) override;
    void setSpeed(float speed) override;
    void setDensity(int density) override;
    void setReverse(int x, int y, int width, int height) override;
    void setCutter(std::string const& value) override;
    void setTear(std::string const& value) override;
    void setPrintnum(int sets, int copies) override;
    void setReference(int x, int y) override;
    void feed(int n) override;
    void backFeed(int a, int b) override;
    void drawBar(int x, int y, int width, int height) override;
    void drawText(int x, int y, std::string const& font, int rotation, int xMul, int yMul,
                  std::string const& text) override;
    void drawQRcode(int x, int y, char ecc, int cellWidth, char mode, int rotation,
                    std::string const& data) override;
    void drawBarcode(int x, int y, std::string const& type, int height, int readable,
                     int rotation, int narrow, int wide, std::string const& data) override;
    void drawBox(int x, int y, int xEnd, int yEnd, int thickness) override;
    void putBmp(int x, int y, std::string const& name) override;
    void putPcx(int x, int y, std::string const& name) override;
    // Embeds the rows of a 1-bit, uncompressed, bottom-up BMP as stored (fill
    // bytes included); the row byte count is the width field. False, nothing
    // queued, for a file that cannot be opened, is not such a BMP, or is too
    // short for its pixel data.
    bool drawBitmap(int x, int y, int mode, std::string const& path) override;
};

}  // namespace misc
}  // namespace zel
