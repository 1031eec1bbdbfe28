/*
 * Builds ESC/POS byte sequences for a receipt printer. Each builder encodes its arguments into one
 * byte vector and passes it to addCmd(), which appends it to the queue held by state_. print()
 * takes that queue, joins the commands in order and sends them as a single job. Arguments that
 * would break a command's length or size fields are refused with a log line, and nothing is queued
 * for them.
 */
#include "misc/internal/EscPrinter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "misc/internal/ImageDecode.h"
#include "util/Debug.h"
#include "util/internal/LogText.h"

namespace zel {
namespace misc {

namespace {

constexpr uint8_t ESC = 0x1B, GS = 0x1D, FS = 0x1C;

// Low byte first, as ESC/POS expects: 576 (0x0240) becomes 0x40, 0x02. Higher bits are dropped, so
// the image and QR code builders check their ranges first.
void put16(std::vector<uint8_t>& v, uint64_t n) {
    v.push_back(static_cast<uint8_t>(n & 0xFF));
    v.push_back(static_cast<uint8_t>((n >> 8) & 0xFF));
}

// Takes an unsigned byte so that values from 0x80 up, as found in multi-byte text, count as
// printable.
bool isPrintable(uint8_t c) { return c >= 0x20 || c == '\t' || c == '\n' || c == '\r'; }

void imageFailed(const char* path) {
    // Control characters in the path are escaped so that they cannot disturb the error output.
    const std::string shown = util::internal::escapeControls(path ? path : "(null)");
    std::fprintf(stderr, "图片加载失败: %s\n", shown.c_str());
    std::fflush(stderr);
}

}  // namespace

IBarcodePrinter* IBarcodePrinter::getPrinter() { return new EscPrinter(); }

bool EscPrinter::print() {
    // Asked before the queue is taken, so a refused print() does not use up the queued commands.
    if (!state_->canPrint()) return false;
    bool truncated = false;
    const auto cmds = state_->takeQueue(truncated);
    std::vector<uint8_t> job;
    // Commands are joined without separators, so each queued vector must be complete in itself.
    for (const auto& c : cmds) job.insert(job.end(), c.begin(), c.end());
    if (job.empty()) return false;
    const bool sent = state_->sendJob(job);
    if (sent && truncated) ZLOG(2, "receipt sent without the commands dropped from the full queue");
    return sent && !truncated;
}

void EscPrinter::addCmd(std::vector<uint8_t> const& cmd) { state_->addCmd(cmd); }

void EscPrinter::initPrinter() { addCmd({ESC, 0x40}); }

void EscPrinter::setEdgeSize(unsigned left, unsigned width) {
    // Left margin (GS L) and print width (GS W) travel as one queue entry, so they use one place
    // in the queue and cannot be separated when it fills up.
    std::vector<uint8_t> c{GS, 0x4C};
    put16(c, left);
    c.push_back(GS);
    c.push_back(0x57);
    put16(c, width);
    addCmd(c);
}

void EscPrinter::setChineseMode(uint8_t on) { addCmd({GS, static_cast<uint8_t>(on ? 0x26 : 0x49)}); }
void EscPrinter::setFontWeight(uint8_t n) { addCmd({ESC, 0x45, n}); }

void EscPrinter::setFontSize(uint8_t width, uint8_t height) {
    if (width < 1 || width > 8 || height < 1 || height > 8) {
        ZLOG(2, "setFontSize(%u, %u): each size must be 1 to 8", width, height);
        return;
    }
    // Width goes in the high four bits and height in the low four, each less one: width 2, height
    // 3 gives 0x12.
    addCmd({GS, 0x21, static_cast<uint8_t>((width - 1) * 16 + (height - 1))});
}

void EscPrinter::setUnderline(uint8_t n) { addCmd({ESC, 0x2D, n}); }
void EscPrinter::setCharRotatPrint(uint8_t n) { addCmd({FS, 0x49, n}); }
void EscPrinter::setReversePrintMode(uint8_t n) { addCmd({ESC, 0x63, static_cast<uint8_t>(n == 0 ? 1 : 0)}); }
void EscPrinter::setLineSpacing(uint8_t n) { addCmd({ESC, 0x33, n}); }
void EscPrinter::setCharRightSpacing(uint8_t n) { addCmd({ESC, 0x20, n}); }
void EscPrinter::setTextAlignment(uint8_t n) { addCmd({ESC, 0x61, n}); }
void EscPrinter::setPrintDensity(uint8_t n) { addCmd({ESC, 0x6D, n}); }
void EscPrinter::selectFont(uint8_t n) { addCmd({ESC, 0x4D, n}); }
void EscPrinter::selectCharacterSet(uint8_t n) { addCmd({ESC, static_cast<uint8_t>(n ? 0x37 : 0x36)}); }

void EscPrinter::setHorizontalTabPositions(std::vector<uint8_t> const& positions) {
    std::vector<uint8_t> c{ESC, 0x44};
    c.insert(c.end(), positions.begin(), positions.end());
    // The zero byte ends the list, as the command carries no count.
    c.push_back(0x00);
    addCmd(c);
}

void EscPrinter::printTab() { addCmd({0x09}); }
void EscPrinter::printAndFeed(uint8_t n) { addCmd({ESC, 0x4A, n}); }

// Adds no line feed: text stays on the current line until PrinterNewLine() or a line feed in the
// text itself.
void EscPrinter::PrinterString(const char* text, int indent) {
    if (!text) {
        ZLOG(2, "PrinterString: no text");
        return;
    }
    // The indent is made of plain spaces placed before FS &, which selects the double-byte
    // character mode for the text. A negative indent counts as 0.
    std::vector<uint8_t> c(static_cast<std::size_t>(indent > 0 ? indent : 0), 0x20);
    c.push_back(FS);
    c.push_back(0x26);
    for (const char* p = text; *p; ++p) {
        const auto b = static_cast<uint8_t>(*p);
        if (isPrintable(b)) c.push_back(b);
    }
    addCmd(c);
}

void EscPrinter::PrinterNewLine() { addCmd({0x0A}); }

// Scales the picture to `width` x `height` dots by bilinear interpolation, turns each dot black or
// white and queues the result as one raster command (GS v 0). On failure nothing is queued, and
// the path is reported on stderr.
void EscPrinter::printImage(const char* path, unsigned width, unsigned height) {
    internal::ArgbImage img;
    const zel_lv_img_res_t res = internal::decodeArgb(path, internal::kPrintPixelBudget, img);
    if (res != ZEL_LV_IMG_OK) {
        ZLOG(2, "printImage: %s: %s", path ? path : "(null)", zel_lv_img_strerror(res));
        imageFailed(path);
        return;
    }
    // Rounds up to whole bytes: 100 dots take 13. The 64-bit sum keeps a width near the unsigned
    // maximum from wrapping to a small one.
    const uint64_t rowBytes = (static_cast<uint64_t>(width) + 7) / 8;
    constexpr uint64_t kMaxBuffer = uint64_t(1) << 31;
    // Checked before the raster is allocated. Bytes per row and height must fit their 16-bit
    // fields, and the picture at four bytes per dot must stay below 2 GiB: 30000 x 30000 fits both
    // fields but is refused at 3600000000 bytes.
    if (rowBytes > 0xFFFF || height > 0xFFFF || uint64_t(width) * uint64_t(height) * 4 >= kMaxBuffer) {
        ZLOG(2, "printImage: %ux%u dots from a %dx%d image is beyond the printable range",
             width, height, img.width, img.height);
        imageFailed(path);
        return;
    }

    std::vector<uint8_t> c{GS, 0x76, 0x30, 0x00};
    put16(c, rowBytes);
    put16(c, height);
    const std::size_t raster = c.size();
    // Zero bits are white, so the loop below only has to set the black dots.
    c.resize(raster + rowBytes * height, 0);

    // The decoder never returns an empty picture, so W - 1 and H - 1 are rows
    // and columns that exist.
    const int W = img.width, H = img.height;
    const uint32_t* src = img.pixels.get();
    for (unsigned i = 0; i < height; ++i) {
        // Single precision throughout, so the dots match the scaling the
        // printed layouts were designed with.
        const float fy = static_cast<float>(i) * static_cast<float>(H) / static_cast<float>(height);
        const int y0 = static_cast<int>(fy);
        const float dy = fy - static_cast<float>(y0);
        // Both rows are held to the last one, because scaling up looks past the edge: 2 source
        // rows printed as 4 give fy = 1.5 for i = 3, so y0 + 1 would be row 2, which does not
        // exist.
        const uint32_t* rowA = src + std::size_t(std::min(y0, H - 1)) * W;
        const uint32_t* rowB = src + std::size_t(std::min(y0 + 1, H - 1)) * W;
        const unsigned outRow = internal::kRasterBottomRowFirst ? height - 1 - i : i;
        uint8_t* out = c.data() + raster + std::size_t(outRow) * rowBytes;
        for (unsigned j = 0; j < width; ++j) {
            const float fx = static_cast<float>(j) * static_cast<float>(W) / static_cast<float>(width);
            const int x0 = static_cast<int>(fx);
            const float dx = fx - static_cast<float>(x0);
            const std::size_t xa = std::size_t(std::min(x0, W - 1));
            const std::size_t xb = std::size_t(std::min(x0 + 1, W - 1));
            int sum = 0;
            for (int shift = 16; shift >= 0; shift -= 8) {  // red, green, blue
                auto ch = [shift](uint32_t px) { return static_cast<float>((px >> shift) & 0xFF); };
                // Each channel is blended across and then down, cutting to an integer at each
                // stage. Rounding differently would flip dots close to the threshold. Alpha is not
                // used.
                const int top = static_cast<int>(ch(rowA[xa]) * (1.0f - dx) + ch(rowA[xb]) * dx);
                const int bottom = static_cast<int>(ch(rowB[xa]) * (1.0f - dx) + ch(rowB[xb]) * dx);
                sum += static_cast<int>(top * (1.0f - dy) + bottom * dy);
            }
            // A dot is black when the mean of the channels is below 128. The leftmost dot is the
            // highest bit: j = 10 sets 0x20 in byte 1.
            if (sum / 3 < 128) out[j / 8] |= static_cast<uint8_t>(0x80 >> (j % 8));
        }
    }
    c.push_back(0x0D);
    addCmd(c);
}

void EscPrinter::setBarcodeHight(unsigned n) { addCmd({GS, 0x68, static_cast<uint8_t>(n & 0xFF)}); }
void EscPrinter::setBarcodeWidth(unsigned n) { addCmd({GS, 0x77, static_cast<uint8_t>(n & 0xFF)}); }

void EscPrinter::printBarcode(std::vector<uint8_t>& data, uint8_t a, uint8_t b) {
    // The length travels in one byte: longer data would be read as commands.
    if (data.size() > 0xFF) {
        ZLOG(2, "printBarcode: %zu data bytes, at most 255", data.size());
        return;
    }
    std::vector<uint8_t> c{GS, 0x6B, a, b, static_cast<uint8_t>(data.size())};
    c.insert(c.end(), data.begin(), data.end());
    addCmd(c);
}

void EscPrinter::printQRCode(std::vector<uint8_t>& data, uint8_t a, uint8_t b) {
    if (data.size() > 0xFFFF - 2) {
        ZLOG(2, "printQRCode: %zu data bytes, at most 65533", data.size());
        return;
    }
    std::vector<uint8_t> c{GS, 0x28, 0x31};
    // The length field counts `a` and `b` as well as the data, so 10 data bytes are announced as
    // 12. That is also why the limit above is 65535 - 2.
    put16(c, data.size() + 2);
    c.push_back(a);
    c.push_back(b);
    c.insert(c.end(), data.begin(), data.end());
    addCmd(c);
}

// The argument is ignored: each call queues the same cut command.
void EscPrinter::controlCutter(uint8_t /*n*/) { addCmd({ESC, 0x6B}); }
void EscPrinter::queryStatus() { addCmd({FS, 0x76}); }

}  // namespace misc
}  // namespace zel
