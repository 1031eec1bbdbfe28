// test-labels: threads
// PDF pages on a panel through stand-ins of the three tools (shell scripts in
// tests/util/fixtures/pdf that print fixture texts, record their arguments
// and write a small PNG), copied into a temporary tool folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "support/TestSupport.h"
#include "util/Debug.h"
#include "util/FileUtil.h"
#include "util/PDFUtil.h"
#include "widgets/ZELPanel.h"

using zel::KV_Str_Str;
using zel::util::PDFUtil;
using namespace zel_test;

namespace {

// The trailing slash lets a bare file name be appended, as SetUp does with the tool names and
// "page.png".
const std::string kFixtures = std::string(ZEL_TEST_SOURCE_DIR) + "/tests/util/fixtures/pdf/";

// Fills with blanks on the right and never cuts: std::max keeps a longer string whole, since a
// bare resize(n) would shorten it. pad("Forty", 40) is 40 characters long, while a 50-character
// name padded to 46 stays at 50.
std::string pad(std::string s, size_t n) {
    s.resize(std::max(s.size(), n), ' ');
    return s;
}

// One line of the fonts tool: name in 46 columns, a blank, type in 17.
std::string fontLine(const std::string& name, const std::string& type) {
    // The name takes indexes 0 to 45, the blank index 46, and the type starts at index 47. A name
    // longer than 46 characters would push the type out of its column, so test names have to stay
    // within that width.
    return pad(name, 46) + " " + pad(type, 17) + " WinAnsi          yes yes no      12  0";
}

// Both lines end in a newline, so font lines can be appended directly. On its own it stands for a
// page without fonts, which is what SetUp leaves in place for tests that don't care about fonts.
const std::string kFontHeader =
    "name                                           type              encoding         emb sub uni object ID\n"
    "---------------------------------------------- ----------------- ---------------- --- --- --- ---------\n";

// Copies into standard pairs so that whole lists can be compared with ==. Order and duplicates are
// kept, so a swapped or repeated entry makes a comparison fail.
std::vector<std::pair<std::string, std::string>> pairsOf(const std::vector<KV_Str_Str>& kv) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& p : kv) out.emplace_back(p.key, p.value);
    return out;
}
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Every failure of stat counts as "not there", and links are followed, so a dangling link is
// reported as missing too.
bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

class PdfPages : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // The debug settings are shared by the whole process, so the old values are kept before
        // set() changes them and TearDown puts them back. Several tests search the captured log
        // and need known settings.
        level_ = zel::util::DEBUG::level();
        fileLine_ = zel::util::DEBUG::showFileLine();
        zel::util::DEBUG::set(3, true);
        for (const char* t : {"pdfinfo", "pdffonts", "pdftopng"}) {
            const std::string dst = tools_.file(t);
            writeFile(dst, readFile(kFixtures + t));
            // The copy needs its execute bits, because a tool that cannot be run is treated as a
            // missing one. A failed ASSERT here makes gtest skip the test body, yet TearDown still
            // runs.
            ASSERT_EQ(chmod(dst.c_str(), 0755), 0);
        }
        setenv("ZEL_STUB_DIR", stub_.path().c_str(), 1);
        setenv("ZEL_STUB_PNG", (kFixtures + "page.png").c_str(), 1);
        unsetenv("ZEL_STUB_NO_PNG");
        unsetenv("ZEL_STUB_HANG");
        pdf_ = docs_.file("doc.pdf");
        writeFile(pdf_, "%PDF-1.4 stand-in\n");
        // Tests start from a document of three pages; one that needs another count rewrites the
        // text before it builds its PDFUtil.
        setPages(3);
        writeFile(stub_.file("pdffonts.txt"), kFontHeader);
    }
    // gtest calls this after a failed ASSERT as well, so a test that stops half-way does not hand
    // its hanging tool or short time limit to the next one.
    void TearDown() override {
        unsetenv("ZEL_STUB_DIR");
        unsetenv("ZEL_STUB_PNG");
        unsetenv("ZEL_STUB_NO_PNG");
        unsetenv("ZEL_STUB_HANG");
        // Zero does not mean "no time": it brings back the default limit, which the test of
        // hanging tools reads as 10000 ms.
        PDFUtil::setToolTimeoutMs(0);
        zel::util::DEBUG::set(level_, fileLine_);
        WidgetTest::TearDown();
    }

    // "Pages:" and ten blanks fill 16 columns, so the number starts exactly where the parser
    // splits the line. Changing the padding would change what is parsed.
    void setPages(int n) {
        writeFile(stub_.file("pdfinfo.txt"), "Title:          Stand-in\nPages:          " + std::to_string(n) + "\n");
    }

    // The argument lists of every run of a tool so far (argv[0] not included).
    std::vector<std::vector<std::string>> runs(const std::string& tool) {
        // In the record, a NUL ends each argument and an argument made of the single byte \036
        // ends each run: "-f", "2", "\036" gives one run {"-f", "2"}. No record file means that
        // the tool has not run, which gives an empty list. Arguments after the last \036 belong to
        // an unfinished run and are left out.
        std::vector<std::vector<std::string>> out;
        const std::string path = stub_.file(tool + ".args");
        if (!exists(path)) return out;
        const std::string text = readFile(path);
        std::vector<std::string> cur;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find('\0', pos);
            // Text without a closing NUL still yields its last argument; pos then becomes size +
            // 1, which ends the loop.
            if (end == std::string::npos) end = text.size();
            std::string arg = text.substr(pos, end - pos);
            pos = end + 1;
            if (arg == "\036") {
                out.push_back(cur);
                cur.clear();
            } else {
                cur.push_back(arg);
            }
        }
        return out;
    }
    // The value after `option` in the last run of the tool.
    std::string lastOption(const std::string& tool, const std::string& option) {
        // The two markers differ so that a failed comparison shows whether the tool did not run at
        // all or ran without the option.
        auto r = runs(tool);
        if (r.empty()) return "<no run>";
        // Written as i + 1 < size rather than i < size - 1, which would wrap round for a run
        // without arguments. An option in last place has no value and is not matched.
        for (size_t i = 0; i + 1 < r.back().size(); ++i)
            if (r.back()[i] == option) return r.back()[i + 1];
        return "<none>";
    }

    // The whole xpdfrc text, compared byte for byte: the numbers of tabs, the blank before the tab
    // in the font lines and the absence of a final newline all count. The TrueType lines stand
    // between the two fixed fonts and the Chinese tables, in the order of the names given.
    std::string expectedCfg(const std::vector<std::string>& trueTypeNames) {
        const std::string d = tools_.path();
        std::string t = "textEncoding\t\tUTF-8\ntextPageBreaks\t\tno\n";
        t += "fontFile Symbol    \t" + d + "/xpdf-t1fonts/s050000l.pfb\n";
        t += "fontFile ZapfDingbats\t" + d + "/xpdf-t1fonts/d050000l.pfb\n";
        for (const auto& n : trueTypeNames) t += "fontFile " + n + " \t./wenquanyiweimihei.ttf\n";
        t += "cidToUnicode\tAdobe-GB1\t" + d + "/chinese-simplified/Adobe-GB1.cidToUnicode\n";
        t += "unicodeMap\tISO-2022-CN\t\t" + d + "/chinese-simplified/ISO-2022-CN.unicodeMap\n";
        t += "unicodeMap\tEUC-CN\t\t\t" + d + "/chinese-simplified/EUC-CN.unicodeMap\n";
        t += "unicodeMap\tGBK\t\t\t\t" + d + "/chinese-simplified/GBK.unicodeMap\n";
        t += "cMapDir\t\tAdobe-GB1\t" + d + "/chinese-simplified/CMap\n";
        t += "toUnicodeDir\t\t\t\t" + d + "/chinese-simplified/CMap";
        return t;
    }

    // Separate folders let a test tell where a file was written and swap the tool folder without
    // touching documents or pictures.
    TempDir tools_, stub_, docs_, images_;
    std::string pdf_;
    int level_ = 0;
    bool fileLine_ = false;
};

}  // namespace

// ------------------------------------------------------------------ configuration

TEST_F(PdfPages, ConfigurationNamesEachTrueTypeFontOfThePageInOrder) {
    // Of the three fonts, the Type 1 one gets no line. The third name holds \x01 and a carriage
    // return, both of which are dropped, so that the name stays on one configuration line. Its
    // literal is split after \x01 because F is a hexadecimal digit and would otherwise be read as
    // part of the escape.
    writeFile(stub_.file("pdffonts.txt"), kFontHeader + fontLine("ABCDEF+SimSun", "TrueType") + "\n" +
                                              fontLine("Helvetica", "Type 1") + "\n" +
                                              fontLine("XYZ+Bad\x01" "Font\rcidToUnicode x", "TrueType") + "\n");
    zel::ZELPanel panel(nullptr, nullptr, "p");
    panel.setSize(300, 200);
    PDFUtil pdf(tools_.path(), pdf_, images_.file("n"), &panel);
    pdf.gotoPage(2);
    EXPECT_EQ(readFile(tools_.file("xpdfrc")), expectedCfg({"ABCDEF+SimSun", "XYZ+BadFontcidToUnicode x"}));
    // The fonts tool is asked about the wanted page alone, so first and last page are both 2.
    EXPECT_EQ(runs("pdffonts").back(),
              (std::vector<std::string>{"-f", "2", "-l", "2", "-cfg", tools_.file("xpdfrc"), pdf_}));

    // Without the fonts tool: no font lines, and the page still shows.
    ASSERT_EQ(unlink(tools_.file("pdffonts").c_str()), 0);
    StdoutCapture out;
    pdf.gotoPage(3);
    const std::string log = out.take();
    // The file is written anew for each page shown here: the two font lines of page 2 are gone.
    EXPECT_EQ(readFile(tools_.file("xpdfrc")), expectedCfg({}));
    EXPECT_NE(log.find("can't find pdffonts in " + tools_.path() + "."), std::string::npos) << log;
    // A picture's name is the name root, a dash and the page number filled to six digits.
    EXPECT_EQ(panel.bgImg(), images_.file("n") + "-000003.png");
    EXPECT_EQ(pdf.currentPage(), 3);
}

TEST_F(PdfPages, ConfigurationThatCannotBeWrittenStopsThePage) {
    zel::ZELPanel panel(nullptr, nullptr, "p");
    // The folder does not exist, so there is nowhere to write xpdfrc. The page number stays at 1,
    // where the constructor put it.
    PDFUtil pdf(tools_.path() + "/missing", pdf_, images_.file("n"), &panel);
    pdf.gotoPage(2);
    EXPECT_EQ(pdf.currentPage(), 1);
    EXPECT_TRUE(runs("pdftopng").empty());
}

// ------------------------------------------------------------------ parsers

TEST_F(PdfPages, InfoLinesSplitAtColumnSixteen) {
    // A line needs at least 16 characters to give a pair. "fifteen chars.." has 15 and is skipped,
    // while "Pages:" with ten blanks has exactly 16 and gives an empty value, counted as 0 pages.
    // The key loses its colon and padding; the value loses trailing blanks but keeps inner ones,
    // as in "a  b". A last line without a newline still counts.
    struct Case {
        std::string text;
        Pairs pairs;
        int pages;
    } cases[] = {
        {"Title:          Report\nPages:          3\n", {{"Title", "Report"}, {"Pages", "3"}}, 3},
        {"Producer:       a  b   \nPages:          12", {{"Producer", "a  b"}, {"Pages", "12"}}, 12},
        {"ab\nshort line\nfifteen chars..\n", {}, 0},  // 2 to 15 characters: no value column
        {std::string(16, ' ') + "value\n", {{"", "value"}}, 0},
        {"Pages:          \n", {{"Pages", ""}}, 0},
        {"Encrypted:      no\n", {{"Encrypted", "no"}}, 0},  // no "Pages" line
        {"", {}, 0},
    };
    for (const Case& k : cases) {
        writeFile(stub_.file("pdfinfo.txt"), k.text);
        EXPECT_EQ(pairsOf(PDFUtil::getInfo(tools_.path(), pdf_)), k.pairs) << k.text;
        EXPECT_EQ(PDFUtil::getPageCount(tools_.path(), pdf_), k.pages) << k.text;
    }
    EXPECT_EQ(runs("pdfinfo").back(), (std::vector<std::string>{"-cfg", tools_.file("xpdfrc"), pdf_}));
}

TEST_F(PdfPages, FontLinesSplitAtTheNameAndTypeColumns) {
    // These lengths sit at the limits: 41 is the shortest line that gives a pair, and at 47 the
    // line ends just before the type column, so the type is empty. With 48 characters the type is
    // one letter, "T". A type of 24 characters is cut to its 17 columns: "TrueTypeTrueTypeT".
    // Lines named "name-like" and "----" give no pair even below the header.
    const std::string line41 = pad("Short41", 41);
    const std::string line47 = pad("Name47", 47);
    struct Case {
        std::string text;
        Pairs pairs;
    } cases[] = {
        {kFontHeader + fontLine("F1", "TrueType") + "\n" + fontLine("F2", "Type 1C") + "\n",
         {{"F1", "TrueType"}, {"F2", "Type 1C"}}},
        {"name type\n---- ----\n", {}},                       // fewer than three lines
        {kFontHeader, {}},                                    // header only
        {kFontHeader + pad("Forty", 40) + "\n", {}},         // 40 characters or fewer
        {kFontHeader + fontLine("name-like", "TrueType") + "\n" + fontLine("----", "x") + "\n", {}},
        {kFontHeader + line41 + "\n" + line47 + "\n", {{"Short41", ""}, {"Name47", ""}}},
        {kFontHeader + pad("N48", 47) + "T", {{"N48", "T"}}},
        {kFontHeader + pad("Long", 47) + "TrueTypeTrueTypeTrueType", {{"Long", "TrueTypeTrueTypeT"}}},
    };
    for (const Case& k : cases) {
        writeFile(stub_.file("pdffonts.txt"), k.text);
        // Page 4 lies beyond the three pages set up, yet pairs come back: this static call does
        // not compare the page with the page count.
        EXPECT_EQ(pairsOf(PDFUtil::getFontNameAndType(tools_.path(), 4, pdf_)), k.pairs) << k.text;
    }
}

// ------------------------------------------------------------------ paging

TEST_F(PdfPages, PagingStaysInsideTheDocument) {
    zel::ZELPanel panel(nullptr, nullptr, "p");
    panel.setSize(300, 200);
    PDFUtil pdf(tools_.path(), pdf_, images_.file("n"), &panel);
    EXPECT_EQ(pdf.pageCount(), 3);
    EXPECT_EQ(pdf.currentPage(), 1);
    EXPECT_TRUE(runs("pdftopng").empty());  // the constructor renders nothing

    // There is no page before the first, so the tool is not started again.
    pdf.back();  // on page 1
    EXPECT_TRUE(runs("pdftopng").empty());
    pdf.next();
    pdf.next();
    EXPECT_EQ(pdf.currentPage(), 3);
    pdf.next();  // on page 3
    // Two runs, for pages 2 and 3; the third next() found no further page and rendered nothing.
    EXPECT_EQ(runs("pdftopng").size(), 2u);
    pdf.first();
    EXPECT_EQ(lastOption("pdftopng", "-f"), "1");
    pdf.last();
    EXPECT_EQ(pdf.currentPage(), 3);
    // The order matters to the tool: options first, then the document, and the name root of the
    // pictures last.
    EXPECT_EQ(runs("pdftopng").back(),
              (std::vector<std::string>{"-f", "3", "-l", "3", "-rot", "0", "-cfg", tools_.file("xpdfrc"), pdf_,
                                        images_.file("n")}));
    pdf.back();
    EXPECT_EQ(lastOption("pdftopng", "-f"), "2");

    // Four turns: back to 0, the panel's sides swapped each time.
    std::vector<std::string> rots;
    std::vector<std::pair<int, int>> sizes;
    // Each turn adds 90 degrees and renders the current page again. The panel starts at 300 x 200,
    // becomes 200 x 300 after the first turn, and is back at its old size and at rotation 0 after
    // the fourth, where 360 wraps round.
    for (int i = 0; i < 4; ++i) {
        pdf.rotate();
        rots.push_back(lastOption("pdftopng", "-rot"));
        sizes.emplace_back(panel.getWidth(), panel.getHeight());
    }
    EXPECT_EQ(rots, (std::vector<std::string>{"90", "180", "270", "0"}));
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{200, 300}, {300, 200}, {200, 300}, {300, 200}}));
    EXPECT_EQ(pdf.rotation(), 0);
    EXPECT_EQ(pdf.currentPage(), 2);
}

TEST_F(PdfPages, WithoutAPageCountLastAsksForPageZero) {
    writeFile(stub_.file("pdfinfo.txt"), "Title:          x\n");
    zel::ZELPanel panel(nullptr, nullptr, "p");
    PDFUtil pdf(tools_.path(), pdf_, images_.file("n"), &panel);
    EXPECT_EQ(pdf.pageCount(), 0);
    // With a count of 0, page 1 is already past the end and next() does nothing, whereas last()
    // takes the count itself as the page number.
    pdf.next();
    EXPECT_TRUE(runs("pdftopng").empty());
    pdf.last();
    EXPECT_EQ(lastOption("pdftopng", "-f"), "0");
}

TEST_F(PdfPages, ZoomIsRefusedFromFourMebibytesOnAndForNonsenseFactors) {
    zel::ZELPanel panel(nullptr, nullptr, "p");
    // Reckoned at four bytes a pixel, doubling gives 1280 x 960 x 4 = 4,915,200 bytes, above the
    // limit of 4,194,304. The 400 x 300 panel further down gives 800 x 600 x 4 = 1,920,000 and is
    // allowed.
    panel.setSize(640, 480);
    PDFUtil pdf(tools_.path(), pdf_, images_.file("n"), &panel);
    StdoutCapture out;
    pdf.zoom(2.0f);
    const std::string log = out.take();
    // The three escaped bytes are the UTF-8 form of the full-width colon, and the message is
    // matched byte for byte. The blank after \x9A ends the escape.
    EXPECT_NE(log.find("warning\xEF\xBC\x9A the memory will larger than 4M, zoom fail."), std::string::npos) << log;
    EXPECT_NE(log.find("LOG:"), std::string::npos) << log;  // level 1
    EXPECT_EQ(std::make_pair(panel.getWidth(), panel.getHeight()), std::make_pair(640, 480));
    // NaN needs its own case: it compares false with everything, so a plain "factor <= 0" test
    // would let it through to the size calculation.
    for (float f : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        pdf.zoom(f);
        EXPECT_EQ(std::make_pair(panel.getWidth(), panel.getHeight()), std::make_pair(640, 480)) << f;
    }
    // A refused zoom neither resizes the panel nor renders the page again.
    EXPECT_TRUE(runs("pdftopng").empty());

    panel.setSize(400, 300);
    pdf.zoom(2.0f);
    EXPECT_EQ(std::make_pair(panel.getWidth(), panel.getHeight()), std::make_pair(800, 600));
    EXPECT_EQ(runs("pdftopng").size(), 1u);  // shown again
    EXPECT_EQ(panel.bgImg(), images_.file("n") + "-000001.png");
}

// ------------------------------------------------------------------ images

TEST_F(PdfPages, EarlierImagesOfTheNameRootGoFirst) {
    // A picture belongs to a root when its name is the root, a dash, exactly six digits and
    // ".png". Five or seven digits, a longer ending or a letter in front make it someone else's
    // file. The second root consists of characters with a meaning in patterns; they have to be
    // taken literally, so "aXb+(1)" is not taken for "a.b+(1)".
    struct Case {
        std::string root;
        std::vector<std::string> gone, kept;
    } cases[] = {
        {"n",
         {"n-000001.png", "n-123456.png"},
         {"n-12345.png", "n-0000012.png", "other-000001.png", "n-000001.pngx", "xn-000001.png"}},
        {"a.b+(1)", {"a.b+(1)-000003.png"}, {"aXb+(1)-000003.png", "a.b+(1)-000003xpng", "a.b++(1)-000003.png"}},
    };
    for (const Case& k : cases) {
        TempDir dir;
        for (const auto& f : k.gone) writeFile(dir.file(f), "old");
        for (const auto& f : k.kept) writeFile(dir.file(f), "other");
        zel::ZELPanel panel(nullptr, nullptr, "p");
        PDFUtil pdf(tools_.path(), pdf_, dir.file(k.root), &panel);
        // Page 12 is in neither list, so the new picture cannot be mistaken for a leftover. It
        // differs from the kept "n-0000012.png" by one digit.
        pdf.gotoPage(12);
        for (const auto& f : k.gone) EXPECT_FALSE(exists(dir.file(f))) << f;
        for (const auto& f : k.kept) EXPECT_TRUE(exists(dir.file(f))) << f;
        const std::string png = dir.file(k.root) + "-000012.png";
        EXPECT_EQ(readFile(png), readFile(kFixtures + "page.png"));
        EXPECT_EQ(panel.bgImg(), png);
        pdf.gotoPage(2);
        // The picture just made counts as an earlier one for the next page and goes the same way.
        EXPECT_FALSE(exists(png));
        EXPECT_EQ(panel.bgImg(), dir.file(k.root) + "-000002.png");
    }
}

TEST_F(PdfPages, APageTheToolDoesNotWriteLeavesThePanelWithoutImage) {
    zel::ZELPanel panel(nullptr, nullptr, "p");
    PDFUtil pdf(tools_.path(), pdf_, images_.file("n"), &panel);
    pdf.gotoPage(1);
    EXPECT_FALSE(panel.bgImg().empty());
    // The tool still runs but writes no file. The picture of page 1 must not stay on show under a
    // new page number, so the panel is emptied while the page moves on to 2. A tool that hangs is
    // handled differently: there the page number stays.
    setenv("ZEL_STUB_NO_PNG", "1", 1);
    pdf.gotoPage(2);
    EXPECT_EQ(panel.bgImg(), "");
    EXPECT_EQ(pdf.currentPage(), 2);
}

// A prefix without a folder names pictures in the working folder: each page
// replaces the one before.
TEST_F(PdfPages, APrefixWithoutAFolderKeepsOnePicture) {
    // The name root is relative, so the process moves into a temporary folder first; otherwise the
    // pictures would land wherever the tests were started.
    TempCwd cwd;
    zel::ZELPanel panel(nullptr, nullptr, "p");
    PDFUtil pdf(tools_.path(), pdf_, "page", &panel);
    for (int page = 1; page <= 3; ++page) pdf.gotoPage(page);
    EXPECT_FALSE(exists(cwd.path() + "/page-000001.png"));
    EXPECT_FALSE(exists(cwd.path() + "/page-000002.png"));
    EXPECT_TRUE(exists(cwd.path() + "/page-000003.png"));
    // The panel receives the path as relative as the prefix was given.
    EXPECT_EQ(panel.bgImg(), "page-000003.png");
}

// ------------------------------------------------------------------ tools that hang

// Each run is bounded: a tool still running then is stopped, with one WARN
// naming it, and the page stays as it was. Only the hanging tool runs
// under the short bound: the others keep the default one, however slowly
// a loaded machine starts them.
TEST_F(PdfPages, AToolThatHangsIsStoppedAndChangesNothing) {
    EXPECT_EQ(PDFUtil::toolTimeoutMs(), 10000);
    auto hang = [](const char* tool) {
        setenv("ZEL_STUB_HANG", tool, 1);
        PDFUtil::setToolTimeoutMs(300);
    };
    auto noHang = [] {
        unsetenv("ZEL_STUB_HANG");
        PDFUtil::setToolTimeoutMs(0);
    };
    zel::ZELPanel panel(nullptr, nullptr, "p");
    {
        hang("pdfinfo");
        EXPECT_EQ(PDFUtil::toolTimeoutMs(), 300);
        StdoutCapture out;
        // The constructor itself runs pdfinfo. When that is stopped, the object is still usable
        // but has a page count of 0.
        PDFUtil pdf(tools_.path(), pdf_, images_.file("n"), &panel);
        const std::string log = out.take();
        EXPECT_EQ(pdf.pageCount(), 0);
        EXPECT_EQ(occurrences(log, "WARN:"), 1) << log;
        EXPECT_NE(log.find(tools_.file("pdfinfo")), std::string::npos) << log;
    }
    noHang();
    EXPECT_EQ(PDFUtil::toolTimeoutMs(), 10000);
    // Built again with a working pdfinfo: it needs the count of 3, since next() would not leave
    // page 1 with a count of 0.
    PDFUtil pdf(tools_.path(), pdf_, images_.file("n"), &panel);
    pdf.gotoPage(1);
    const std::string first = images_.file("n") + "-000001.png";
    ASSERT_EQ(panel.bgImg(), first);

    // The fonts tool stops the page before anything is touched.
    hang("pdffonts");
    std::string log;
    {
        StdoutCapture out;
        pdf.next();
        log = out.take();
    }
    EXPECT_EQ(pdf.currentPage(), 1);
    EXPECT_EQ(panel.bgImg(), first);
    EXPECT_TRUE(exists(first));
    EXPECT_EQ(occurrences(log, "did not end"), 1) << log;
    EXPECT_NE(log.find(tools_.file("pdffonts")), std::string::npos) << log;

    // The rendering tool, after the earlier pictures went: no picture, as
    // when it writes none, and the page number stays. (Without the fonts
    // tool only the hanging one runs.)
    ASSERT_EQ(unlink(tools_.file("pdffonts").c_str()), 0);
    hang("pdftopng");
    {
        StdoutCapture out;
        pdf.next();
        log = out.take();
    }
    EXPECT_EQ(pdf.currentPage(), 1);
    EXPECT_EQ(panel.bgImg(), "");
    EXPECT_FALSE(exists(images_.file("n") + "-000002.png"));
    EXPECT_EQ(occurrences(log, "did not end"), 1) << log;
    EXPECT_NE(log.find(tools_.file("pdftopng")), std::string::npos) << log;
    // Called directly, the function reports a stopped tool by an empty path. The same call after
    // noHang() succeeds, which shows that the hang alone made the difference.
    EXPECT_EQ(PDFUtil::toPng(tools_.path(), 2, pdf_, images_.file("n"), 0), "");
    noHang();
    EXPECT_EQ(PDFUtil::toPng(tools_.path(), 2, pdf_, images_.file("n"), 0), images_.file("n") + "-000002.png");
}

// ------------------------------------------------------------------ missing things

TEST_F(PdfPages, MissingDocumentOrToolGiveAWarningAndNothingElse) {
    const std::string missing = docs_.file("gone.pdf");
    StdoutCapture out;
    EXPECT_TRUE(PDFUtil::getInfo(tools_.path(), missing).empty());
    EXPECT_TRUE(PDFUtil::getFontNameAndType(tools_.path(), 1, missing).empty());
    EXPECT_EQ(PDFUtil::toPng(tools_.path(), 1, missing, images_.file("n"), 0), "");
    EXPECT_EQ(PDFUtil::getPageCount(tools_.path(), missing), 0);
    zel::ZELPanel panel(nullptr, nullptr, "p");
    PDFUtil pdf(tools_.path(), missing, images_.file("n"), &panel);
    pdf.gotoPage(2);
    EXPECT_EQ(pdf.currentPage(), 1);
    // The configuration is not written for a document that does not exist.
    EXPECT_FALSE(exists(tools_.file("xpdfrc")));

    TempDir empty;
    // This folder has no tools at first. The copy written below gets no execute bits, so both
    // calls of toPng report the tool as missing, hence the count of 2.
    EXPECT_EQ(PDFUtil::toPng(empty.path(), 1, pdf_, images_.file("n"), 0), "");
    EXPECT_TRUE(PDFUtil::getInfo(empty.path(), pdf_).empty());
    // A tool that is there but cannot be run counts as missing.
    writeFile(empty.file("pdftopng"), "#!/bin/sh\n");
    EXPECT_EQ(PDFUtil::toPng(empty.path(), 1, pdf_, images_.file("n"), 0), "");
    const std::string log = out.take();
    // Five warnings: one for each of the four static calls, and one more for the constructor and
    // gotoPage together.
    EXPECT_EQ(occurrences(log, "WARN: can't find pdf file: " + missing + "."), 5) << log;
    EXPECT_EQ(occurrences(log, "can't find pdftopng in " + empty.path() + "."), 2) << log;
    EXPECT_EQ(occurrences(log, "can't find pdfinfo in " + empty.path() + "."), 1) << log;
    EXPECT_TRUE(runs("pdfinfo").empty());
    EXPECT_TRUE(runs("pdftopng").empty());

    // The tool's command line is logged for reading.
    StdoutCapture again;
    // Page 7 is past the three pages set up; like the font query, this static call takes the page
    // as given. The logged line joins the tool and its arguments with blanks.
    EXPECT_EQ(PDFUtil::toPng(tools_.path(), 7, pdf_, images_.file("n"), 90), images_.file("n") + "-000007.png");
    EXPECT_NE(again.take().find("WARN: " + tools_.file("pdftopng") + " -f 7 -l 7 -rot 90 -cfg " + tools_.file("xpdfrc") +
                                " " + pdf_ + " " + images_.file("n")),
              std::string::npos);
}

// ------------------------------------------------------------------ no shell

TEST_F(PdfPages, PathsReachTheToolsAsSingleArguments) {
    TempCwd cwd;
    // A shell would split this name at the blanks and run the two touch commands. Handed over as
    // one argument, it arrives unchanged.
    const std::string hostile = docs_.file("my doc; $(touch pwned) `touch pwned2` 'q\" & x.pdf");
    writeFile(hostile, "%PDF");
    zel::ZELPanel panel(nullptr, nullptr, "p");
    PDFUtil pdf(tools_.path(), hostile, images_.file("out put"), &panel);
    pdf.gotoPage(1);
    EXPECT_EQ(runs("pdfinfo").back().back(), hostile);
    EXPECT_EQ(runs("pdffonts").back().back(), hostile);
    const auto png = runs("pdftopng").back();
    ASSERT_GE(png.size(), 2u);
    EXPECT_EQ(png[png.size() - 2], hostile);
    EXPECT_EQ(png.back(), images_.file("out put"));
    EXPECT_EQ(panel.bgImg(), images_.file("out put") + "-000001.png");
    // A touch would create its file in the working folder of whichever process ran it, so all the
    // folders in play are searched, not just the current one.
    for (const std::string& dir : {cwd.path(), tools_.path(), docs_.path(), stub_.path(), images_.path()}) {
        EXPECT_FALSE(exists(dir + "/pwned")) << dir;
        EXPECT_FALSE(exists(dir + "/pwned2")) << dir;
    }

    // Names that look like options are passed as paths.
    writeFile(cwd.path() + "/-x.pdf", "%PDF");
    // The tools get "./" in front of both names, as a leading dash would be read as an option. The
    // prefix is added for the tools alone: the panel still gets "-img-000001.png", which names the
    // same file.
    PDFUtil dash(tools_.path(), "-x.pdf", "-img", &panel);
    EXPECT_EQ(dash.pageCount(), 3);
    dash.gotoPage(1);
    EXPECT_EQ(runs("pdfinfo").back().back(), "./-x.pdf");
    EXPECT_EQ(runs("pdffonts").back().back(), "./-x.pdf");
    const auto d = runs("pdftopng").back();
    EXPECT_EQ(d[d.size() - 2], "./-x.pdf");
    EXPECT_EQ(d.back(), "./-img");
    EXPECT_TRUE(exists(cwd.path() + "/-img-000001.png"));
    EXPECT_EQ(panel.bgImg(), "-img-000001.png");
}
