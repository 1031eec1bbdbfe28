#pragma once
// The label printer: every operation appends one TSPL command line to the
// printer's queue; print() sends one label job: the label settings from the
// settings JSON, the queued commands and the print-count line.
//
// Use: getPrinter(), set(settings), open(), builders, print() (or sendCmd()),
// repeated per label; close() and delete at the end. One thread uses a
// printer.
//
// Settings JSON: "pm", "p", "b", "s", "r", "o", "e" as for the receipt
// printer; the label settings "pw", "ph" (size in mm), "pg" (gap in mm), "pf"
// (offset in mm), "pe" (speed), "pd" (density), "n1", "n2" (the two counts of
// the print command).
//
// Text arguments lose their control bytes (below 0x20, CR and LF included),
// so a text cannot start a new command line. Quotes are not escaped: the
// arguments that carry no closing quote let a caller supply one.
#include <string>

namespace zel {
namespace misc {

class ILabelPrinter {
public:
    // A new, unconfigured label printer; the caller owns it.
    static ILabelPrinter* getPrinter();

    virtual ~ILabelPrinter() {}
    virtual bool set(std::string const& /*settings*/) { return false; }
    virtual int open() { return 0; }
    virtual int close() { return 0; }
    virtual int pause() { return 0; }
    virtual int resume() { return 0; }
    virtual int status() { return -1; }
    virtual bool sendCmd() { return true; }
    virtual bool print() { return true; }
    virtual void addCmd(std::string const& /*cmd*/) {}
    virtual void setSize(int /*width*/, int /*height*/) {}
    virtual void setGap(int /*gap*/) {}
    virtual void setBline(int /*height*/, int /*extra*/) {}
    virtual void setOffset(int /*offset*/) {}
    virtual void setDirection(int /*direction*/) {}
    virtual void setSpeed(float /*speed*/) {}
    virtual void setDensity(int /*density*/) {}
    virtual void setReverse(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
    virtual void setCutter(std::string const& /*value*/) {}
    virtual void setTear(std::string const& /*value*/) {}
    virtual void setPrintnum(int /*sets*/, int /*copies*/) {}
    virtual void setReference(int /*x*/, int /*y*/) {}
    virtual void feed(int /*n*/) {}
    virtual void backFeed(int /*a*/, int /*b*/) {}
    virtual void drawBar(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
    virtual void drawText(int /*x*/, int /*y*/, std::string const& /*font*/, int /*rotation*/,
                          int /*xMul*/, int /*yMul*/, std::string const& /*text*/) {}
    virtual void drawQRcode(int /*x*/, int /*y*/, char /*ecc*/, int /*cellWidth*/, char /*mode*/,
                            int /*rotation*/, std::string const& /*data*/) {}
    virtual void drawBarcode(int /*x*/, int /*y*/, std::string const& /*type*/, int /*height*/,
                             int /*readable*/, int /*rotation*/, int /*narrow*/, int /*wide*/,
                             std::string const& /*data*/) {}
    virtual void drawBox(int /*x*/, int /*y*/, int /*xEnd*/, int /*yEnd*/, int /*thickness*/) {}
    virtual void putBmp(int /*x*/, int /*y*/, std::string const& /*name*/) {}
    virtual void putPcx(int /*x*/, int /*y*/, std::string const& /*name*/) {}
    // Embeds a 1-bit uncompressed BMP file; false when it cannot be used.
    virtual bool drawBitmap(int /*x*/, int /*y*/, int /*mode*/, std::string const& /*path*/) {
        return true;
    }
};

}  // namespace misc
}  // namespace zel
