#pragma once
// Shows one page of a PDF document at a time as a panel's background image.
// The work is done by three tools of a PDF tool suite lying in one tool
// folder: `pdfinfo` (page count), `pdffonts` (the fonts of a page) and
// `pdftopng` (renders a page to a PNG file). Before every rendering the
// tool configuration "xpdfrc" in that folder is written again, so that
// Chinese text and the page's TrueType fonts are drawn with the system's own
// font file. The tools run with an argument vector, never through a shell,
// and block the calling (user-interface) thread until they end, each for at
// most the tool bound.
//
// What a device needs: the three tools in the tool folder, with the data
// folders "xpdf-t1fonts" and "chinese-simplified" beside them,
// "wenquanyiweimihei.ttf" in the working folder, and write access to the
// tool folder and the image folder.
#include <string>
#include <vector>

#include "util/KVUtil.h"

namespace zel {

class ZELPanel;

namespace util {

class PDFUtil {
public:
    static constexpr int kDefaultToolTimeoutMs = 10000;
    // How long one tool run may take, for every PDFUtil (10 s unless set;
    // 0 or less sets that default again). A tool still running then is
    // killed: the run fails with a WARN line naming the tool.
    static void setToolTimeoutMs(int ms);
    static int toolTimeoutMs();

    // The (key, value) lines of `pdfinfo`; empty when the PDF or the tool is
    // missing.
    static std::vector<KV_Str_Str> getInfo(const std::string& toolDir, const std::string& pdfFile);
    // The value of "Pages"; 0 when there is none.
    static int getPageCount(const std::string& toolDir, const std::string& pdfFile);
    // (font name, font type) of one page, in the tool's order; empty when
    // the PDF or the tool is missing.
    static std::vector<KV_Str_Str> getFontNameAndType(const std::string& toolDir, int page,
                                                      const std::string& pdfFile);
    // Writes toolDir/xpdfrc with a font line for each TrueType font;
    // control characters of font names are dropped.
    static bool updateXpdfCfg(const std::string& toolDir, std::vector<KV_Str_Str> fonts);
    // Renders the page; the PNG path the tool writes (imagePrefix +
    // "-%06d.png"), whether or not it was written; "" when the PDF or the
    // tool is missing, or the tool did not end in time.
    static std::string toPng(const std::string& toolDir, int page, const std::string& pdfFile,
                             const std::string& imagePrefix, int rotation);

    // Reads the page count; renders nothing. The panel is not owned.
    PDFUtil(const std::string& toolDir, const std::string& pdfFile, const std::string& imagePrefix, ZELPanel* panel);
    // The panel and the image files stay.
    ~PDFUtil() = default;

    // Shows the page (not compared with the page count). Earlier images of
    // the prefix are deleted first (a prefix without "/" lies in the working
    // folder). A tool that does not end in time leaves the current page as
    // it was.
    void gotoPage(int page);
    void first();
    void last();
    void back();
    void next();
    // Swaps the panel's width and height and turns the page by 90 degrees.
    void rotate();
    // Scales the panel; refused when its 32-bit image would reach 4 MiB,
    // and for a factor that is not a positive number.
    void zoom(float factor);

    int currentPage() const { return mPage; }
    int pageCount() const { return mPageCount; }
    int rotation() const { return mRotation; }

private:
    // The fonts of a page; `failed` when the tool could not be started or
    // did not end in time.
    static std::vector<KV_Str_Str> pageFonts(const std::string& toolDir, int page, const std::string& pdfFile,
                                             bool& failed);

    std::string mToolDir;
    std::string mPdfFile;
    std::string mImagePrefix;
    int mPage = 1;
    int mPageCount = 0;
    int mRotation = 0;
    ZELPanel* mPanel = nullptr;
};

}  // namespace util
}  // namespace zel
