/*
 * Drives command-line tools to turn one PDF page into a PNG and puts that on a panel. gotoPage()
 * is the centre: it reads the page's fonts, rewrites xpdfrc from them, removes earlier pictures,
 * renders, and only then records the new page. The navigation methods, rotate() and zoom() reach
 * the screen through it. Tool output is text in fixed columns and is cut by position. Objects with
 * the same tool folder share its xpdfrc, whose font lines fit only the page handled last.
 */
#include "util/PDFUtil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>

#include "util/Debug.h"
#include "util/FileUtil.h"
#include "util/StringUtil.h"
#include "util/Util.h"
#include "util/internal/RunProgram.h"
#include "widgets/ZELPanel.h"

namespace zel {
namespace util {

namespace {

// stat() follows symbolic links, so a link to an executable regular file passes; a folder doesn't,
// although it may have the execute bit.
bool pdfToolPresent(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A path the tool cannot take for an option.
std::string pdfToolOperand(const std::string& path) { return (!path.empty() && path[0] == '-') ? "./" + path : path; }

std::string pdfDecimal(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", n);
    return buf;
}

// Atomic because it is shared by all objects; each run reads it once at its start, so a change
// affects later runs only.
std::atomic<int> g_toolTimeoutMs{PDFUtil::kDefaultToolTimeoutMs};

// How a tool run went.
enum class ToolRun { Ran, Missing, Failed };

// Runs toolDir/name with the arguments, for at most the tool bound (a tool
// still running then is killed). Missing and Failed come with a WARN line:
// the PDF or the tool is missing, or the tool could not be started or was
// stopped.
ToolRun runPdfTool(const std::string& toolDir, const std::string& name, const std::string& pdfFile,
                   std::vector<std::string> args, std::string& output) {
    output.clear();
    if (!FileUtil::fileExists(pdfFile)) {
        ZLOG(2, "can't find pdf file: %s.", pdfFile.c_str());
        return ToolRun::Missing;
    }
    const std::string tool = toolDir + "/" + name;
    if (!pdfToolPresent(tool)) {
        ZLOG(2, "can't find %s in %s.", name.c_str(), toolDir.c_str());
        return ToolRun::Missing;
    }
    // The program's own path takes the first place of the argument vector, ahead of the options.
    args.insert(args.begin(), tool);
    // Only a negative result counts as Failed. Any other result is Ran, so callers must cope with
    // output that holds none of the lines they look for.
    if (internal::runProgram("pdf", args, {}, nullptr, g_toolTimeoutMs.load(), output) < 0) {
        // Text from a run that failed part way is dropped, so no caller parses half a listing.
        output.clear();
        return ToolRun::Failed;
    }
    return ToolRun::Ran;
}

// Everything a POSIX extended expression gives a meaning to, escaped.
std::string pdfEscapeEre(const std::string& text) {
    std::string out;
    for (char c : text) {
        // The backslash is in the set too, so each special character gets exactly one: "scan.v1"
        // becomes "scan\.v1" and the dot matches only a dot.
        if (std::string("\\.[]()*+?{}|^$").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// Font names come from the document and go into a configuration read line by line, where a line
// break inside a name would start a line of its own. Bytes from 0x80 up are kept, so UTF-8 names
// survive.
std::string pdfWithoutControls(const std::string& text) {
    std::string out;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
    return out;
}

}  // namespace

void PDFUtil::setToolTimeoutMs(int ms) { g_toolTimeoutMs.store(ms > 0 ? ms : kDefaultToolTimeoutMs); }

int PDFUtil::toolTimeoutMs() { return g_toolTimeoutMs.load(); }

std::vector<KV_Str_Str> PDFUtil::getInfo(const std::string& toolDir, const std::string& pdfFile) {
    std::vector<KV_Str_Str> out;
    std::string text;
    if (runPdfTool(toolDir, "pdfinfo", pdfFile, {"-cfg", toolDir + "/xpdfrc", pdfToolOperand(pdfFile)}, text) !=
        ToolRun::Ran)
        return out;
    std::vector<std::string> lines;
    StringUtil::split(text, "\n", lines);
    for (const std::string& line : lines) {
        // The key takes the first 16 columns: a shorter line has no value.
        if (line.size() < 16) continue;
        // For "Pages:" padded with ten blanks and followed by "12", columns 0 to 15 trim to
        // "Pages:", the colon goes, and the rest gives "12". A line of exactly 16 characters
        // yields an empty value.
        std::string key = StringUtil::trim(line.substr(0, 16));
        if (!key.empty()) key.pop_back();  // the colon
        out.push_back(KV_Str_Str{key, StringUtil::trim(line.substr(16))});
    }
    return out;
}

int PDFUtil::getPageCount(const std::string& toolDir, const std::string& pdfFile) {
    for (const KV_Str_Str& kv : getInfo(toolDir, pdfFile))
        if (kv.key == "Pages") return StringUtil::safeStoi(kv.value);
    return 0;
}

std::vector<KV_Str_Str> PDFUtil::getFontNameAndType(const std::string& toolDir, int page,
                                                    const std::string& pdfFile) {
    bool failed = false;
    return pageFonts(toolDir, page, pdfFile, failed);
}

std::vector<KV_Str_Str> PDFUtil::pageFonts(const std::string& toolDir, int page, const std::string& pdfFile,
                                           bool& failed) {
    std::vector<KV_Str_Str> out;
    std::string text;
    const std::string p = pdfDecimal(page);
    const ToolRun run = runPdfTool(toolDir, "pdffonts", pdfFile,
                                   {"-f", p, "-l", p, "-cfg", toolDir + "/xpdfrc", pdfToolOperand(pdfFile)}, text);
    // A missing tool isn't reported as failed, which lets gotoPage() go on with an empty font
    // list.
    failed = run == ToolRun::Failed;
    if (run != ToolRun::Ran) return out;
    std::vector<std::string> lines;
    StringUtil::split(text, "\n", lines);
    if (lines.size() < 3) return out;
    // The first two lines are the table's heading and its rule, so fonts start at index 2.
    for (size_t i = 2; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Lines of 41 to 47 characters still give a font, with an empty type.
        if (line.size() <= 40 || line.compare(0, 4, "name") == 0 || line.compare(0, 4, "----") == 0) continue;
        // The type column starts at 47; a shorter line has none.
        out.push_back(KV_Str_Str{StringUtil::trim(line.substr(0, 46)),
                                 line.size() > 47 ? StringUtil::trim(line.substr(47, 17)) : std::string()});
    }
    return out;
}

bool PDFUtil::updateXpdfCfg(const std::string& toolDir, std::vector<KV_Str_Str> fonts) {
    std::string text = "textEncoding\t\tUTF-8\n";
    text += "textPageBreaks\t\tno\n";
    text += "fontFile Symbol    \t" + toolDir + "/xpdf-t1fonts/s050000l.pfb\n";
    text += "fontFile ZapfDingbats\t" + toolDir + "/xpdf-t1fonts/d050000l.pfb\n";
    // The type must be exactly "TrueType"; fonts of other types get no line. The font file is
    // given relative to the working folder, unlike the other paths, which start with the tool
    // folder.
    for (const KV_Str_Str& f : fonts)
        if (f.value == "TrueType") text += "fontFile " + pdfWithoutControls(f.key) + " \t./wenquanyiweimihei.ttf\n";
    text += "cidToUnicode\tAdobe-GB1\t" + toolDir + "/chinese-simplified/Adobe-GB1.cidToUnicode\n";
    text += "unicodeMap\tISO-2022-CN\t\t" + toolDir + "/chinese-simplified/ISO-2022-CN.unicodeMap\n";
    text += "unicodeMap\tEUC-CN\t\t\t" + toolDir + "/chinese-simplified/EUC-CN.unicodeMap\n";
    text += "unicodeMap\tGBK\t\t\t\t" + toolDir + "/chinese-simplified/GBK.unicodeMap\n";
    text += "cMapDir\t\tAdobe-GB1\t" + toolDir + "/chinese-simplified/CMap\n";
    text += "toUnicodeDir\t\t\t\t" + toolDir + "/chinese-simplified/CMap";
    return FileUtil::createTxtFile(toolDir + "/xpdfrc", text, 0);
}

std::string PDFUtil::toPng(const std::string& toolDir, int page, const std::string& pdfFile,
                           const std::string& imagePrefix, int rotation) {
    if (!FileUtil::fileExists(pdfFile)) {
        ZLOG(2, "can't find pdf file: %s.", pdfFile.c_str());
        return "";
    }
    const std::string tool = toolDir + "/pdftopng";
    if (!pdfToolPresent(tool)) {
        ZLOG(2, "can't find pdftopng in %s.", toolDir.c_str());
        return "";
    }
    const std::string p = pdfDecimal(page);
    const std::vector<std::string> argv{
        tool, "-f", p, "-l", p, "-rot", pdfDecimal(rotation), "-cfg", toolDir + "/xpdfrc",
        pdfToolOperand(pdfFile), pdfToolOperand(imagePrefix)};
    // For reading only: the arguments are passed as they are, not as this text.
    ZLOG(2, "%s", StringUtil::join(argv, " ").c_str());
    std::string output;
    // As in runPdfTool(), only a negative result is a failure, so a name returned here doesn't
    // prove that the picture exists.
    if (internal::runProgram("pdf", argv, {}, nullptr, g_toolTimeoutMs.load(), output) < 0) return "";
    char suffix[24];
    // The name is worked out, not read from the tool: page 3 gives "-000003.png". The pattern in
    // gotoPage() that removes old pictures expects the same six digits, so the two must change
    // together.
    std::snprintf(suffix, sizeof suffix, "-%06d.png", page);
    return imagePrefix + suffix;
}

PDFUtil::PDFUtil(const std::string& toolDir, const std::string& pdfFile, const std::string& imagePrefix,
                 ZELPanel* panel)
    : mToolDir(toolDir), mPdfFile(pdfFile), mImagePrefix(imagePrefix), mPanel(panel) {
    // Runs pdfinfo, so the constructor can block for up to the tool bound. The count isn't read
    // again later.
    mPageCount = getPageCount(mToolDir, mPdfFile);
}

void PDFUtil::gotoPage(int page) {
    if (!FileUtil::fileExists(mPdfFile)) return;
    // A fonts tool that hung stops the page; a missing one only leaves the
    // configuration without font lines.
    bool failed = false;
    const std::vector<KV_Str_Str> fonts = pageFonts(mToolDir, page, mPdfFile, failed);
    // Up to here the old picture and page are untouched, so giving up leaves the display as it
    // was.
    if (failed || !updateXpdfCfg(mToolDir, fonts)) return;
    // A prefix without a folder names pictures in the working folder.
    const size_t slash = mImagePrefix.rfind('/');
    // The prefix "/tmp/img/pg" splits into the folder "/tmp/img" and the root "pg"; the file
    // pattern is built from the root alone.
    const std::string folder = slash == std::string::npos ? std::string(".") : mImagePrefix.substr(0, slash);
    const std::string root = slash == std::string::npos ? mImagePrefix : mImagePrefix.substr(slash + 1);
    // The root is escaped because this argument is a regular expression; otherwise a dot in the
    // prefix could match pictures of another prefix.
    FileUtil::removeFiles(folder, pdfEscapeEre(root) + "-[0-9]{6}\\.png");
    // The picture on show may just have been deleted, so the background is reset before the slow
    // rendering starts.
    if (mPanel) mPanel->setBgImg("", 0);
    const std::string png = toPng(mToolDir, page, mPdfFile, mImagePrefix, mRotation);
    if (png.empty()) return;
    if (mPanel) mPanel->setBgImg(png, 0);
    // Set only after toPng() gave a name, so back() and next() count from the last page that got
    // this far.
    mPage = page;
}

void PDFUtil::first() { gotoPage(1); }

void PDFUtil::last() { gotoPage(mPageCount); }

void PDFUtil::back() {
    // The limits are checked here and in next() because gotoPage() takes any number.
    if (mPage > 1) gotoPage(mPage - 1);
}

void PDFUtil::next() {
    if (mPage < mPageCount) gotoPage(mPage + 1);
}

void PDFUtil::rotate() {
    if (mPanel) mPanel->setSize(mPanel->getHeight(), mPanel->getWidth());
    // Wraps after a full turn: 270 + 90 gives 0.
    mRotation = (mRotation + 90) % 360;
    gotoPage(mPage);
}

void PDFUtil::zoom(float factor) {
    // isfinite() also turns away NaN, which would pass the comparison with zero.
    if (!mPanel || !std::isfinite(factor) || factor <= 0.0f) return;
    const int w = mPanel->getWidth();
    const int h = mPanel->getHeight();
    if (w == 0 || h == 0) return;
    // Computed in double so that a huge factor can't overflow an int before the size check; the
    // casts to int come only after it.
    const double nw = std::trunc(static_cast<double>(w) * factor);
    const double nh = std::trunc(static_cast<double>(h) * factor);
    // Four bytes per pixel: 800 x 480 at 1.5 becomes 1200 x 720, or 3456000 bytes, and passes; at
    // 2 it would need 6144000 and is refused. 1024 x 1024 comes to 4194304 and is just too large.
    if (nw * nh * 4.0 > 4194303.0) {
        ZLOG(1, "warning\xEF\xBC\x9A the memory will larger than 4M, zoom fail.");
        return;
    }
    mPanel->setSize(static_cast<int>(nw), static_cast<int>(nh));
    gotoPage(mPage);
}

}  // namespace util
}  // namespace zel
