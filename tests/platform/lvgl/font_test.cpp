// Fonts: FreeType fonts from files and memory, the built-in fonts with their
// symbol and Chinese fallbacks, and text measurement.
#include "LvTestKit.h"
#include "support/TestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using zel::lvkit::LvKitTest;

namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kWqy = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

lv_point_t size(const char* text, const lv_font_t* font, lv_coord_t letter = 0, lv_coord_t line = 0,
                lv_coord_t maxW = 0, lv_text_flag_t flag = LV_TEXT_FLAG_NONE) {
    lv_point_t p{-1, -1};
    lv_txt_get_size(&p, text, font, letter, line, maxW, flag);
    return p;
}

lv_coord_t width(const char* text, const lv_font_t* font) { return size(text, font).x; }

class FreeTypeFonts : public LvKitTest {
protected:
    lv_font_t* make(const char* file, uint16_t px, uint16_t style = FT_FONT_STYLE_NORMAL) {
        lv_ft_info_t info{};
        info.name = file;
        info.weight = px;
        info.style = style;
        EXPECT_TRUE(lv_ft_font_init(&info)) << file << " " << px;
        return info.font;
    }
};

TEST_F(FreeTypeFonts, SizesStylesAndSharing) {
    // Works without lv_freetype_init: the first font starts FreeType.
    lv_font_t* f20 = make(kDejaVu, 20);
    lv_font_t* f21 = make(kDejaVu, 21);
    ASSERT_NE(f20, nullptr);
    ASSERT_NE(f21, nullptr);
    EXPECT_NE(f20, f21);
    EXPECT_LT(lv_font_get_line_height(f20), lv_font_get_line_height(f21));
    EXPECT_GT(f20->base_line, 0);
    EXPECT_LT(f20->base_line, f20->line_height);
    EXPECT_LE(width("Hello", f20), width("Hello", f21));

    lv_font_t* bold = make(kDejaVu, 20, FT_FONT_STYLE_BOLD);
    lv_font_t* italic = make(kDejaVu, 20, FT_FONT_STYLE_ITALIC);
    EXPECT_GT(width("Hello world", bold), width("Hello world", f20));
    EXPECT_EQ(lv_font_get_line_height(italic), lv_font_get_line_height(f20));

    // Glyph data for the renderer: an A8 box with its placement.
    lv_font_glyph_dsc_t d;
    ASSERT_TRUE(lv_font_get_glyph_dsc(f20, &d, 'A', 0));
    EXPECT_EQ(d.resolved_font, f20);
    EXPECT_EQ(d.bpp, 8);
    EXPECT_GT(d.box_w, 0);
    EXPECT_GT(d.box_h, 0);
    EXPECT_GE(d.ofs_y, 0);  // 'A' sits on the baseline
    const uint8_t* bmp = lv_font_get_glyph_bitmap(d.resolved_font, 'A');
    ASSERT_NE(bmp, nullptr);
    int inked = 0;
    for (int k = 0; k < d.box_w * d.box_h; ++k) inked += bmp[k] > 128;
    EXPECT_GT(inked, 0);

    lv_font_t* cjk = make(kWqy, 20);
    EXPECT_GT(width("中文", cjk), 0);

    lv_ft_font_destroy(f21);
    lv_ft_font_destroy(nullptr);
    // The face f21 shared stays open for f20.
    EXPECT_GT(width("Hello", f20), 0);
    // Left over: lv_deinit frees them (the leak checker watches).
}

TEST_F(FreeTypeFonts, FailuresLeaveNoFontAndWarnOnce) {
    // A font file is read whole: one past the size bound is refused unread.
    zel_test::TempDir dir;
    const std::string huge = dir.file("huge.ttf");
    zel_test::writeFile(huge, "");
    ASSERT_EQ(truncate(huge.c_str(), (64 << 20) + 1), 0);  // sparse
    const struct {
        const char* name;
        uint16_t px;
    } cases[] = {{"/nonexistent/font.ttf", 20}, {"/nonexistent/font.ttf", 20}, {"", 20}, {kDejaVu, 0},
                 {"/etc/hostname", 20}, {"/usr/share/fonts", 20}, {"/dev/null", 20}, {huge.c_str(), 20}};
    for (const auto& tc : cases) {
        kit().clearLog();
        lv_ft_info_t info{};
        info.name = tc.name;
        info.weight = tc.px;
        info.font = reinterpret_cast<lv_font_t*>(&info);  // must be cleared
        EXPECT_FALSE(lv_ft_font_init(&info)) << tc.name << " " << tc.px;
        EXPECT_EQ(info.font, nullptr);
        EXPECT_EQ(kit().warnings(), 1u) << tc.name << " " << tc.px;
    }
    kit().clearLog();
    EXPECT_FALSE(lv_ft_font_init(nullptr));
    EXPECT_EQ(kit().warnings(), 1u);
    // Not a font of ours: refused, not freed.
    lv_ft_font_destroy(&lv_font_montserrat_14);
    EXPECT_GT(lv_font_get_line_height(&lv_font_montserrat_14), 0);
}

TEST_F(FreeTypeFonts, TheNameIsCopiedDuringTheCall) {
    char* name = static_cast<char*>(std::malloc(std::strlen(kDejaVu) + 1));
    std::strcpy(name, kDejaVu);
    lv_ft_info_t info{};
    info.name = name;
    info.weight = 16;
    ASSERT_TRUE(lv_ft_font_init(&info));
    std::free(name);  // the font manager's map may drop the text
    info.name = nullptr;
    EXPECT_GT(width("still measures", info.font), 0);
    // A second size of the same file, after the first name is gone.
    EXPECT_NE(make(kDejaVu, 17), nullptr);
    lv_ft_font_destroy(info.font);
}

TEST_F(FreeTypeFonts, FontFromMemoryAndBoardStartUp) {
    // The board's call, then its default 14-pixel font.
    EXPECT_TRUE(lv_freetype_init(50, 0, 0));
    lv_font_t* f14 = make(kDejaVu, 14);
    EXPECT_EQ(lv_font_get_line_height(f14), lv_font_get_line_height(&lv_font_montserrat_14));

    std::ifstream in(kDejaVu, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    lv_ft_info_t info{};
    info.mem = bytes.data();
    info.mem_size = bytes.size();
    info.weight = 14;
    ASSERT_TRUE(lv_ft_font_init(&info));
    EXPECT_EQ(width("Memory", info.font), width("Memory", f14));
    lv_ft_font_destroy(info.font);

    // A small glyph budget still measures right (the cache is refilled).
    lv_freetype_destroy();
    EXPECT_TRUE(lv_freetype_init(0, 0, 2048));
    lv_font_t* small = make(kDejaVu, 30);
    const lv_coord_t w1 = width("The quick brown fox jumps over the lazy dog", small);
    const lv_coord_t w2 = width("The quick brown fox jumps over the lazy dog", small);
    EXPECT_GT(w1, 0);
    EXPECT_EQ(w1, w2);
}

// An update that truncates a font file and writes it again while a font
// made from it lives. Run in a child so that a fatal signal fails this test
// and not the suite; the child answers with what it saw.
TEST_F(FreeTypeFonts, FileRewrittenInPlaceWhileInUse) {
    zel_test::TempDir dir;
    const std::string copy = dir.file("font.ttc");
    zel_test::writeFile(copy, zel_test::readFile(kWqy));
    const std::string dejaVu = zel_test::readFile(kDejaVu);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(out[0]);
        std::string said;
        auto check = [&](bool ok, const char* what) {
            if (!ok) said += std::string(what) + "; ";
        };
        lv_ft_info_t info{};
        info.name = copy.c_str();
        info.weight = 20;
        const bool made = lv_ft_font_init(&info);
        check(made, "font not made");
        lv_ft_info_t ref{};
        ref.name = kWqy;
        ref.weight = 20;
        check(lv_ft_font_init(&ref), "reference font not made");
        if (made && ref.font != nullptr) {
            lv_font_t* f = info.font;
            check(width("A", f) == width("A", ref.font), "first glyph differs");
            check(truncate(copy.c_str(), 0) == 0, "truncate failed");
            // Glyphs not drawn before the cut come from the bytes read at first.
            const char* fresh = "中文字体更新测试 Bg";
            check(width(fresh, f) > 0, "new glyphs lost after the cut");
            check(width(fresh, f) == width(fresh, ref.font), "new glyphs differ after the cut");
            zel_test::writeFile(copy, dejaVu);
            const char* later = "后来的字 Qz";
            check(width(later, f) == width(later, ref.font), "a rewrite changed a living font");
            // Loaded again, the font is the file as it is now.
            lv_ft_info_t again{};
            again.name = copy.c_str();
            again.weight = 20;
            check(lv_ft_font_init(&again), "font not made again");
            if (again.font != nullptr) {
                lv_ft_info_t dv{};
                dv.name = kDejaVu;
                dv.weight = 20;
                check(lv_ft_font_init(&dv), "DejaVu not made");
                check(width("Hello", again.font) == width("Hello", dv.font), "reload kept the old file");
                check(width("中", again.font) == 0, "reload kept the old file's Chinese");
                check(width("中", f) > 0, "the old font lost its Chinese");
            }
        }
        if (said.empty()) said = "ok";
        const ssize_t n = write(out[1], said.data(), said.size());
        _exit(n == static_cast<ssize_t>(said.size()) ? 0 : 3);
    }
    ::close(out[1]);
    std::string said;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_FALSE(WIFSIGNALED(status)) << "the child died of signal " << WTERMSIG(status) << " ("
                                      << strsignal(WTERMSIG(status)) << ")";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(said, "ok");
}

// ------------------------------------------------------------------ built-in fonts

class BuiltinFonts : public LvKitTest {};

const lv_font_t* const kBuiltins[] = {&lv_font_montserrat_14, &lv_font_montserrat_18, &lv_font_montserrat_26,
                                      &lv_font_montserrat_36, &lv_font_montserrat_48};

TEST_F(BuiltinFonts, FiveSizesWithRisingLineHeights) {
    lv_coord_t prev = 0;
    for (const lv_font_t* f : kBuiltins) {
        lv_coord_t h = lv_font_get_line_height(f);
        EXPECT_GT(h, prev);
        prev = h;
    }
    EXPECT_EQ(LV_FONT_DEFAULT, &lv_font_montserrat_14);
    // The font manager's user data, on a built-in font.
    int tag = 0;
    lv_font_montserrat_18.user_data = &tag;
    const lv_font_t* cf = &lv_font_montserrat_18;
    EXPECT_EQ(cf->user_data, &tag);
    lv_font_montserrat_18.user_data = nullptr;
    // An object without a font of its own gets the default one.
    lv_obj_t* o = lv_obj_create(lv_scr_act());
    EXPECT_EQ(lv_obj_get_style_text_font(o, LV_PART_MAIN), &lv_font_montserrat_14);
}

TEST_F(BuiltinFonts, EverySymbolHasAGlyphInEverySize) {
    const char* const symbols[] = {
        LV_SYMBOL_AUDIO,     LV_SYMBOL_VIDEO,     LV_SYMBOL_LIST,         LV_SYMBOL_OK,        LV_SYMBOL_CLOSE,
        LV_SYMBOL_POWER,     LV_SYMBOL_SETTINGS,  LV_SYMBOL_HOME,         LV_SYMBOL_DOWNLOAD,  LV_SYMBOL_DRIVE,
        LV_SYMBOL_REFRESH,   LV_SYMBOL_MUTE,      LV_SYMBOL_VOLUME_MID,   LV_SYMBOL_VOLUME_MAX, LV_SYMBOL_IMAGE,
        LV_SYMBOL_TINT,      LV_SYMBOL_PREV,      LV_SYMBOL_PLAY,         LV_SYMBOL_PAUSE,     LV_SYMBOL_STOP,
        LV_SYMBOL_NEXT,      LV_SYMBOL_EJECT,     LV_SYMBOL_LEFT,         LV_SYMBOL_RIGHT,     LV_SYMBOL_PLUS,
        LV_SYMBOL_MINUS,     LV_SYMBOL_EYE_OPEN,  LV_SYMBOL_EYE_CLOSE,    LV_SYMBOL_WARNING,   LV_SYMBOL_SHUFFLE,
        LV_SYMBOL_UP,        LV_SYMBOL_DOWN,      LV_SYMBOL_LOOP,         LV_SYMBOL_DIRECTORY, LV_SYMBOL_UPLOAD,
        LV_SYMBOL_CALL,      LV_SYMBOL_CUT,       LV_SYMBOL_COPY,         LV_SYMBOL_SAVE,      LV_SYMBOL_BARS,
        LV_SYMBOL_ENVELOPE,  LV_SYMBOL_CHARGE,    LV_SYMBOL_PASTE,        LV_SYMBOL_BELL,      LV_SYMBOL_KEYBOARD,
        LV_SYMBOL_GPS,       LV_SYMBOL_FILE,      LV_SYMBOL_WIFI,         LV_SYMBOL_BATTERY_FULL, LV_SYMBOL_BATTERY_3,
        LV_SYMBOL_BATTERY_2, LV_SYMBOL_BATTERY_1, LV_SYMBOL_BATTERY_EMPTY, LV_SYMBOL_USB,     LV_SYMBOL_BLUETOOTH,
        LV_SYMBOL_TRASH,     LV_SYMBOL_EDIT,      LV_SYMBOL_BACKSPACE,    LV_SYMBOL_SD_CARD,   LV_SYMBOL_NEW_LINE,
        LV_SYMBOL_BULLET,
    };
    static_assert(sizeof symbols / sizeof symbols[0] == 61, "60 symbols and the bullet");
    // LVGL's code point for OK.
    EXPECT_STREQ(LV_SYMBOL_OK, "\xEF\x80\x8C");
    for (const lv_font_t* f : kBuiltins)
        for (const char* s : symbols) EXPECT_GT(width(s, f), 0) << "symbol " << s << " at " << f->line_height;
    EXPECT_EQ(kit().warnings(), 0u);
}

TEST_F(BuiltinFonts, ChineseAndMissingGlyphs) {
    EXPECT_GT(width("中文", &lv_font_montserrat_14), 0);
    lv_font_glyph_dsc_t d;
    ASSERT_TRUE(lv_font_get_glyph_dsc(&lv_font_montserrat_14, &d, 0x4E2D, 0));  // 中
    EXPECT_NE(d.resolved_font, &lv_font_montserrat_14);                        // a fallback answered
    EXPECT_NE(lv_font_get_glyph_bitmap(d.resolved_font, 0x4E2D), nullptr);
    ASSERT_TRUE(lv_font_get_glyph_dsc(&lv_font_montserrat_14, &d, 'a', 0));
    EXPECT_EQ(d.resolved_font, &lv_font_montserrat_14);

    // A private-use letter nobody has: nothing wide, one warning a font.
    kit().clearLog();
    EXPECT_EQ(width("\xEE\x80\x80", &lv_font_montserrat_26), 0);  // U+E000
    EXPECT_EQ(width(LV_SYMBOL_DUMMY, &lv_font_montserrat_26), 0);
    EXPECT_EQ(kit().warnings(), 1u);
    // Control characters are no missing glyphs.
    EXPECT_EQ(width("\t", &lv_font_montserrat_18), 0);
    EXPECT_EQ(kit().warnings(), 1u);
}

TEST_F(BuiltinFonts, FontFolderOverride) {
    // Without the files every built-in still answers, with no glyphs.
    lv_deinit();
    setenv("ZEL_LV_FONT_DIR", "/nonexistent", 1);
    lv_init();
    kit().clearLog();
    EXPECT_GT(lv_font_get_line_height(&lv_font_montserrat_26), 0);
    EXPECT_EQ(width("abc", &lv_font_montserrat_26), 0);
    EXPECT_GE(kit().warnings(), 3u);  // one per missing file
    lv_deinit();
    unsetenv("ZEL_LV_FONT_DIR");
    lv_init();
    ASSERT_NE(zel_lv_headless_display_create(800, 480), nullptr);
    EXPECT_GT(width("abc", &lv_font_montserrat_26), 0);
}

// ------------------------------------------------------------------ text size

class TextSize : public LvKitTest {};

TEST_F(TextSize, LinesWidthsAndFlags) {
    const lv_font_t* f = &lv_font_montserrat_18;
    const lv_coord_t lh = lv_font_get_line_height(f);
    const lv_coord_t wa = width("a", f), wb = width("b", f), wabc = width("abc", f);
    const lv_coord_t wzh = width("中", f);
    const lv_coord_t wHello = width("hello", f), wWorld = width("world", f);
    const lv_coord_t wHelloSp = width("hello ", f);
    struct Case {
        const char* name;
        const char* text;
        lv_coord_t letter, line, maxW;
        lv_text_flag_t flag;
        lv_point_t want;
    };
    const Case cases[] = {
        {"empty", "", 0, 0, 0, 0, {0, lh}},
        {"letter space", "abc", 2, 0, 0, 0, {wabc + 4, lh}},
        {"two lines", "a\nb", 0, 3, 0, 0, {std::max(wa, wb), 2 * lh + 3}},
        {"trailing newline", "a\n", 0, 0, 0, 0, {wa, 2 * lh}},
        {"crlf", "a\r\nb", 0, 0, 0, 0, {std::max(wa, wb), 2 * lh}},
        {"wrap at a space", "hello world", 0, 0, width("hello world", f) - 1, 0,
         {std::max(wHelloSp, wWorld), 2 * lh}},
        {"wrap inside a long word", "hellohello", 0, 0, wHello, 0, {wHello, 2 * lh}},
        {"wrap between CJK letters", "中文中文", 0, 0, 2 * width("中", f), 0, {2 * wzh, 2 * lh}},
        // A no-break space holds its neighbours together, a hyphen too: the
        // range goes to the next line whole rather than be cut after "-".
        {"no break next to a no-break space", "abcdefgh 10\u00A0-\u00A095", 0, 0, width("abcdefgh 10\u00A0-", f), 0,
         {std::max(width("abcdefgh ", f), width("10\u00A0-\u00A095", f)), 2 * lh}},
        {"expand ignores the width", "hello world", 0, 0, 10, LV_TEXT_FLAG_EXPAND, {width("hello world", f), lh}},
        {"no width: one line", "hello world", 0, 0, 0, 0, {width("hello world", f), lh}},
        {"negative width: one line", "hello world", 0, 0, -5, 0, {width("hello world", f), lh}},
        {"recolor", "#ff0000 red# x", 0, 0, 0, LV_TEXT_FLAG_RECOLOR, size("red x", f)},
        {"escaped hash", "a##b", 0, 0, 0, LV_TEXT_FLAG_RECOLOR, size("a#b", f)},
        {"no recolor flag", "a##b", 0, 0, 0, 0, size("a##b", f)},
    };
    for (const Case& tc : cases) {
        lv_point_t got = size(tc.text, f, tc.letter, tc.line, tc.maxW, tc.flag);
        EXPECT_EQ(got.x, tc.want.x) << tc.name;
        EXPECT_EQ(got.y, tc.want.y) << tc.name;
    }
    EXPECT_GT(wzh, 0);
    // NULL text or font: nothing, no fault.
    lv_point_t p = size(nullptr, f);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    p = size("abc", nullptr);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
}

TEST_F(TextSize, MalformedUtf8IsMeasuredSafely) {
    const lv_font_t* f = &lv_font_montserrat_14;
    const lv_coord_t lh = lv_font_get_line_height(f);
    // Cut-off sequences at the very end of heap buffers (ASan watches the
    // byte after the terminator).
    for (const char* bad : {"ab\xE4\xB8", "ab\xF0\x9F", "\xC3", "x\x80\x80y", "\xFF\xFE"}) {
        size_t n = std::strlen(bad);
        char* buf = static_cast<char*>(std::malloc(n + 1));
        std::memcpy(buf, bad, n + 1);
        lv_point_t p = size(buf, f, 0, 0, 30);
        EXPECT_GE(p.y, lh);
        std::free(buf);
    }
    // Each bad byte is one replacement letter.
    EXPECT_EQ(width("\xE4\xB8", f), 2 * width("\xEF\xBF\xBD", f));
}

TEST_F(TextSize, LabelCentringInputsOfATwoLineLabel) {
    // A label 100 high with a 2-pixel border: its text measured with its
    // font, letter and line space, recolour flag and its width as the limit.
    const lv_font_t* f = &lv_font_montserrat_18;
    const lv_coord_t lh = lv_font_get_line_height(f);
    const char* text = "Pump #00ff00 on# now\nLevel 42%";
    lv_point_t p = size(text, f, 1, 4, 300, LV_TEXT_FLAG_RECOLOR);
    EXPECT_EQ(p.y, 2 * lh + 4);
    EXPECT_EQ(p.x, std::max(size("Pump on now", f, 1).x, size("Level 42%", f, 1).x));
    const lv_coord_t padTop = (100 - p.y) / 2 - 2;
    EXPECT_EQ(padTop, (100 - 2 * lh - 4) / 2 - 2);
    // Narrower than the first line: "Pump on", " now", "Level 42%".
    const lv_coord_t narrow = std::max(size("Pump on", f, 1).x, size("Level 42%", f, 1).x) + 2;
    p = size(text, f, 1, 4, narrow, LV_TEXT_FLAG_RECOLOR);
    EXPECT_EQ(p.y, 3 * lh + 2 * 4);
}

}  // namespace
