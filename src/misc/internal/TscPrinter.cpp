/*
 * Builds label jobs as text commands ending in CR LF, with bitmap pixels embedded as raw bytes.
 * The setters and draw methods format a command and queue it in the shared state; none of them
 * writes to the port. print() then joins settings, queued commands and print count into one block
 * and sends it. Since commands go out in the order they were queued, size and other setup calls
 * belong before the drawing calls. The text helpers serve both print() and the setters, so a value
 * from the settings is worded like one set by a call.
 */
#include "misc/internal/TscPrinter.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"
#include "util/Util.h"

namespace zel {
namespace misc {

using util::KVUtil;
using util::StringUtil;
using util::Util;

namespace {

const std::string q = "\"";
const std::string crlf = "\r\n";

std::string num(int n) { return std::to_string(n); }

// "%f" without the process locale: six decimals, decimal point ".".
std::string fixed6(float v) {
    // The longest finite float needs 47 characters here (sign, 39 digits, point, six decimals), so
    // 64 are enough. A speed of 2.5 becomes "2.500000".
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.000000");
}

// A text argument loses its control bytes, so it cannot end the command line
// and start another.
std::string arg(const std::string& text) {
    // The cast to unsigned char matters: where char is signed, bytes from 0x80 up, as in UTF-8
    // text, would count as negative and be dropped with the control bytes.
    std::string out;
    out.reserve(text.size());
    for (char ch : text)
        if (static_cast<unsigned char>(ch) >= 0x20) out.push_back(ch);
    return out;
}

// A control character yields an empty string, which leaves its field in the command empty.
std::string arg(char ch) { return arg(std::string(1, ch)); }

// CLS clears the printer's image buffer, so a size queued after drawing commands wipes what they
// drew.
std::string sizeText(int w, int h) { return "SIZE " + num(w) + " mm," + num(h) + " mm" + crlf + "CLS " + crlf; }
std::string gapText(int g) { return "GAP " + num(g) + " mm" + crlf; }
std::string offsetText(int o) { return "OFFSET " + num(o) + " mm" + crlf; }
std::string speedText(float s) { return "SPEED " + fixed6(s) + crlf; }
std::string densityText(int d) { return "DENSITY " + num(d) + crlf; }
std::string printnumText(int a, int b) { return "PRINT " + num(a) + "," + num(b) + crlf; }

// Assembles the value byte by byte, so neither the host's byte order nor the alignment of `p`
// matters. Widening first keeps the shift by 24 out of the sign bit of an int.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Lets unique_ptr close the file on each return path of drawBitmap(); it does not call the deleter
// for a null pointer.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

// Each call makes a separate printer with new, and nothing here keeps the pointer.
ILabelPrinter* ILabelPrinter::getPrinter() { return new TscPrinter(); }

bool TscPrinter::print() {
    // Asked before the queue is taken, so a port that is not ready leaves the queued commands in
    // place for a later print().
    if (!state_->canPrint()) return false;
    std::vector<KV_Str_Str> kv;
    KVUtil::build(kv, "pw,ph,pg,pl,pf,pe,pd,n1,n2", "");
    Util::getValsFromJsonc(state_->settings(), kv);
    auto intOf = [&](const char* key) { return StringUtil::safeStoi(KVUtil::getVal(kv, key)); };
    const int pw = intOf("pw"), ph = intOf("ph"), pg = intOf("pg"), pf = intOf("pf");
    const int pd = intOf("pd"), n1 = intOf("n1"), n2 = intOf("n2");
    const float pe = StringUtil::safeStof(KVUtil::getVal(kv, "pe"));

    std::string head;
    // Size needs both values above 0, and with them comes the CLS that has to precede the queued
    // drawing. Offset is tested against 0 only, so negative offsets pass. With pw 60, ph 40 and pg
    // 2 the job starts with "SIZE 60 mm,40 mm", "CLS " and "GAP 2 mm", one per line.
    if (pw > 0 && ph > 0) head += sizeText(pw, ph);
    if (pg > 0) head += gapText(pg);
    if (pf != 0) head += offsetText(pf);
    if (pe != 0) head += speedText(pe);
    if (pd != 0) head += densityText(pd);

    bool truncated = false;
    // This empties the queue whether or not the job is sent. After a failed sendJob() the commands
    // have to be queued again.
    const auto cmds = state_->takeQueue(truncated);
    std::vector<uint8_t> job(head.begin(), head.end());
    for (const auto& c : cmds) job.insert(job.end(), c.begin(), c.end());
    // PRINT goes last, because it prints what the commands before it have drawn. If either count
    // is not above 0, the job prints only if a queued command asks for it.
    if (n1 > 0 && n2 > 0) {
        const std::string tail = printnumText(n1, n2);
        job.insert(job.end(), tail.begin(), tail.end());
    }
    if (job.empty()) return false;
    const bool sent = state_->sendJob(job);
    if (sent && truncated) ZLOG(2, "label sent without the commands dropped from the full queue");
    // False can also mean that a label was sent, but an incomplete one, so repeating the call
    // blindly may print a second label.
    return sent && !truncated;
}

// The queue may drop the command when it is full, which the callers are not told; it shows later
// as the false result of print().
void TscPrinter::addCmd(std::string const& cmd) { state_->addCmd(StringUtil::stringToCharArray(cmd)); }

void TscPrinter::setSize(int width, int height) { addCmd(sizeText(width, height)); }
void TscPrinter::setGap(int gap) { addCmd(gapText(gap)); }
void TscPrinter::setBline(int height, int extra) { addCmd("BLINE " + num(height) + " mm," + num(extra) + " mm" + crlf); }
void TscPrinter::setOffset(int offset) { addCmd(offsetText(offset)); }
void TscPrinter::setDirection(int direction) { addCmd("DIRECTION " + num(direction) + crlf); }
void TscPrinter::setSpeed(float speed) { addCmd(speedText(speed)); }
void TscPrinter::setDensity(int density) { addCmd(densityText(density)); }

void TscPrinter::setReverse(int x, int y, int width, int height) {
    addCmd("REVERSE " + num(x) + "," + num(y) + "," + num(width) + "," + num(height) + crlf);
}

void TscPrinter::setCutter(std::string const& value) { addCmd("SET CUTTER " + q + arg(value) + crlf); }
void TscPrinter::setTear(std::string const& value) { addCmd("SET TEAR " + q + arg(value) + crlf); }
// This PRINT stays at its place in the queue, and print() adds another one if n1 and n2 are set in
// the settings.
void TscPrinter::setPrintnum(int sets, int copies) { addCmd(printnumText(sets, copies)); }
void TscPrinter::setReference(int x, int y) { addCmd("REFERENCE " + num(x) + "," + num(y) + crlf); }
void TscPrinter::feed(int n) { addCmd("FEED " + num(n) + crlf); }
void TscPrinter::backFeed(int a, int b) { addCmd("BACKFEED " + num(a) + " BACKUP " + num(b) + crlf); }

void TscPrinter::drawBar(int x, int y, int width, int height) {
    addCmd("BAR " + num(x) + "," + num(y) + "," + num(width) + "," + num(height) + crlf);
}

void TscPrinter::drawText(int x, int y, std::string const& font, int rotation, int xMul, int yMul,
                          std::string const& text) {
    addCmd("TEXT " + num(x) + "," + num(y) + "," + q + arg(font) + q + "," + num(rotation) + "," +
           num(xMul) + "," + num(yMul) + "," + q + arg(text) + crlf);
}

// The two char arguments go in without quotes, the data with them: x 10, y 20, ecc 'M', cell width
// 5, mode 'A', rotation 0 and data abc give QRCODE 10,20,M,5,A,0,"abc".
void TscPrinter::drawQRcode(int x, int y, char ecc, int cellWidth, char mode, int rotation,
                            std::string const& data) {
    addCmd("QRCODE " + num(x) + "," + num(y) + "," + arg(ecc) + "," + num(cellWidth) + "," +
           arg(mode) + "," + num(rotation) + "," + q + arg(data) + q + crlf);
}

void TscPrinter::drawBarcode(int x, int y, std::string const& type, int height, int readable,
                             int rotation, int narrow, int wide, std::string const& data) {
    addCmd("BARCODE " + num(x) + "," + num(y) + "," + q + arg(type) + q + "," + num(height) + "," +
           num(readable) + "," + num(rotation) + "," + num(narrow) + "," + num(wide) + "," + q +
           arg(data) + q + crlf);
}

// Takes the opposite corner, not a width and height as drawBar() does: a box 100 wide starting at
// x 10 has xEnd 110.
void TscPrinter::drawBox(int x, int y, int xEnd, int yEnd, int thickness) {
    addCmd("BOX " + num(x) + "," + num(y) + "," + num(xEnd) + "," + num(yEnd) + "," +
           num(thickness) + crlf);
}

void TscPrinter::putBmp(int x, int y, std::string const& name) {
    addCmd("PUTBMP " + num(x) + "," + num(y) + "," + q + arg(name) + crlf);
}

void TscPrinter::putPcx(int x, int y, std::string const& name) {
    addCmd("PUTPCX " + num(x) + "," + num(y) + "," + q + arg(name) + crlf);
}

bool TscPrinter::drawBitmap(int x, int y, int mode, std::string const& path) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        ZLOG(1, "无法打开文件：%s\n", path.c_str());
        return false;
    }
    auto refuse = [&](const char* why) {
        ZLOG(2, "drawBitmap %s: %s", path.c_str(), why);
        return false;
    };
    // 54 bytes are the 14-byte file header and the 40-byte info header; `info` points at the
    // second.
    uint8_t hdr[54];
    if (std::fread(hdr, 1, sizeof hdr, f.get()) != sizeof hdr) return refuse("too short for a BMP header");
    const uint8_t* info = hdr + 14;
    // 0x4D42 is "BM" read as a little-endian number, and the plane count of a BMP is 1.
    if (le16(hdr) != 0x4D42 || le16(info + 12) != 1) return refuse("not a BMP file");
    const int32_t width = static_cast<int32_t>(le32(info + 4));
    const int32_t height = static_cast<int32_t>(le32(info + 8));
    if (le16(info + 14) != 1 || le32(info + 16) != 0)
        return refuse("only 1-bit uncompressed bitmaps can be embedded");
    // A negative height marks a file stored top row first. Refusing it keeps the row order below
    // valid for every file that passes.
    if (width <= 0 || height <= 0) return refuse("width and height must be above 0 (bottom-up rows)");

    // BMP rows are padded to four bytes: a width of 100 gives (100 + 31) / 32 * 4 = 16 bytes. The
    // 64-bit types keep the sum and the product from overflowing.
    const uint64_t rowBytes = (uint64_t(width) + 31) / 32 * 4;
    const uint64_t size = rowBytes * uint64_t(height);
    if (size > 0x7FFFFFFF) return refuse("pixel data beyond 2 GiB");
    const uint32_t offset = le32(hdr + 10);
    // Offsets as off_t: a long ends at 2 GiB on the device.
    if (::fseeko(f.get(), 0, SEEK_END) != 0) return refuse("cannot be read");
    const off_t fileSize = ::ftello(f.get());
    // Done before the buffer is resized, so a header claiming more pixels than the file holds does
    // not cause a large allocation. The 64-bit sum cannot wrap.
    if (fileSize < 0 || uint64_t(offset) + size > uint64_t(fileSize))
        return refuse("too short for its pixel data");
    if (::fseeko(f.get(), static_cast<off_t>(offset), SEEK_SET) != 0) return refuse("cannot be read");

    // BITMAP takes its width in bytes and its height in dots, so the row padding is sent as part
    // of the image.
    const std::string head = "BITMAP " + num(x) + "," + num(y) + "," + std::to_string(rowBytes) + "," +
                             num(height) + "," + num(mode) + ",";
    std::vector<uint8_t> cmd(head.begin(), head.end());
    const std::size_t pixels = cmd.size();
    // Pixels are read straight in behind the command text and bypass arg(), since they may hold
    // any byte value, including CR and LF.
    cmd.resize(pixels + size);
    if (std::fread(cmd.data() + pixels, 1, size, f.get()) != size) return refuse("too short for its pixel data");
    // The file holds the bottom row first.
    if (!internal::kRasterBottomRowFirst) {
        // Swaps rows from both ends towards the middle: with five rows, 0 and 4, then 1 and 3,
        // while row 2 stays.
        for (uint64_t r = 0; r < uint64_t(height) / 2; ++r)
            std::swap_ranges(cmd.begin() + pixels + r * rowBytes, cmd.begin() + pixels + (r + 1) * rowBytes,
                             cmd.begin() + pixels + (height - 1 - r) * rowBytes);
    }
    cmd.push_back('\r');
    cmd.push_back('\n');
    // True below means the file was read and handed over; a full queue may still have dropped it.
    state_->addCmd(std::move(cmd));
    return true;
}

}  // namespace misc
}  // namespace zel
