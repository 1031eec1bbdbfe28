// test-labels: threads
// The font manager with real font files (DejaVu, WenQuanYi Micro Hei) on a
// started graphics layer.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LvTestKit.h"
#include "base/AppRuntime.h"
#include "base/FntMgrBase.h"
#include "base/internal/FontFallback.h"
#include "support/TestSupport.h"
#include "util/Debug.h"

using zel::FntMgrBase;
using zel::base::internal::FontFallback;

namespace {

const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const std::string kWqy = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// Compares addresses against the five fonts the size fallback can return. A pointer that matches
// none of them was made from a font file.
bool isBuiltin(const void* f) {
    return f == &lv_font_montserrat_14 || f == &lv_font_montserrat_18 || f == &lv_font_montserrat_26 ||
           f == &lv_font_montserrat_36 || f == &lv_font_montserrat_48;
}

// Measures with no extra letter or line spacing. The result serves to compare fonts on the same
// text; the font must not be null.
lv_coord_t width(const void* font, const char* text) {
    lv_point_t p{0, 0};
    lv_txt_get_size(&p, text, static_cast<const lv_font_t*>(font), 0, 0, 0, LV_TEXT_FLAG_NONE);
    return p.x;
}

// Both streams are closed on return, so the copy is complete on disk before a test asks the
// manager for it. Relative names follow the current directory.
void copyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

// Each search starts one past the last hit, so every "WARN:" is counted once, even when several
// share a line.
size_t countWarns(const std::string& log) {
    size_t n = 0;
    for (size_t p = log.find("WARN:"); p != std::string::npos; p = log.find("WARN:", p + 1)) ++n;
    return n;
}

// Frees a reader blocked on one of the FIFOs (by opening and closing its
// writing end) when the test has not finished with them within the bound,
// and tells so: the test ends either way.
class FifoRescue {
public:
    explicit FifoRescue(std::vector<std::string> fifos) : fifos_(std::move(fifos)), thread_([this] { run(); }) {}
    // Joins the thread even when a failed ASSERT leaves the test early; destroying a thread that
    // is still joinable would end the whole process.
    ~FifoRescue() { finish(); }
    // True when a reader had to be freed.
    bool finish() {
        {
            // Set under the lock, so the waiting thread cannot miss it between testing the flag
            // and going to sleep.
            std::lock_guard<std::mutex> lk(m_);
            done_ = true;
        }
        cv_.notify_all();
        // The joinable test allows a second call, which happens when the test calls finish and the
        // destructor follows. After the join nobody else writes `rescued_`, so it is read without
        // the lock.
        if (thread_.joinable()) thread_.join();
        return rescued_;
    }

private:
    void run() {
        std::unique_lock<std::mutex> lk(m_);
        while (!done_) {
            // Returns true as soon as finish is called. Only a full ten seconds without that leads
            // on to the FIFOs, and the loop then waits again in case another reader blocks later.
            if (cv_.wait_for(lk, std::chrono::seconds(10), [this] { return done_; })) return;
            for (const std::string& f : fifos_) {
                // Opening a FIFO this way fails at once when nobody has it open for reading, so a
                // success proves that a reader is there. Closing the descriptor again then gives
                // that reader end of file.
                const int fd = ::open(f.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd < 0) continue;
                rescued_ = true;
                ::close(fd);
            }
        }
    }
    std::vector<std::string> fifos_;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    bool rescued_ = false;
    // Declared last so that the mutex, the condition and the flags exist before the thread starts
    // to use them.
    std::thread thread_;
};

class FontManager : public zel::lvkit::LvKitTest {
protected:
    void SetUp() override {
        // The base fixture goes first, since the fonts in these tests are made on the graphics
        // layer it starts.
        LvKitTest::SetUp();
        zel::util::DEBUG::set(2, true);
    }
};

}  // namespace

TEST_F(FontManager, CachesOneFontPerFamilySizeAndStyle) {
    FntMgrBase fm;
    EXPECT_EQ(fm.registerFontFile("sans", kSans), 1);
    void* a = fm.getFont("sans", 20, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(isBuiltin(a));
    EXPECT_EQ(fm.getFont("sans", 20, 0), a);
    void* b = fm.getFont("sans", 21, 0);
    EXPECT_NE(b, a);
    EXPECT_FALSE(isBuiltin(b));
    // Bold comes from the same regular file: no second file is registered, yet the font is a
    // separate cache entry and measures wider.
    void* bold = fm.getFont("sans", 20, FT_FONT_STYLE_BOLD);
    EXPECT_NE(bold, a);
    EXPECT_FALSE(isBuiltin(bold));
    EXPECT_EQ(fm.getFont("sans", 20, FT_FONT_STYLE_BOLD), bold);
    EXPECT_GT(width(bold, "Hello"), width(a, "Hello"));
    // The key is family, size and style joined by bars, so a difference in any one of them gives a
    // separate font.
    EXPECT_EQ(FntMgrBase::cacheKey("sans", 20, 2), "sans|20|2");
}

TEST_F(FontManager, UnknownFamilyGetsBuiltinBySize) {
    FntMgrBase fm;
    const struct {
        uint16_t asked;
        const lv_font_t* want;
    } cases[] = {
        {0, &lv_font_montserrat_14},  {14, &lv_font_montserrat_14}, {15, &lv_font_montserrat_18},
        {16, &lv_font_montserrat_18}, {18, &lv_font_montserrat_18}, {19, &lv_font_montserrat_26},
        {26, &lv_font_montserrat_26}, {27, &lv_font_montserrat_36}, {36, &lv_font_montserrat_36},
        {37, &lv_font_montserrat_48}, {40, &lv_font_montserrat_48},
    };
    // The smallest built-in font not below the asked size is chosen, so 15 gives 18 and 19 gives
    // 26. Above 36 it is always 48, and 0 or a negative size gives 14. Both overloads must agree.
    for (const auto& c : cases) {
        EXPECT_EQ(fm.getFont("nobody", c.asked, 0), c.want) << c.asked;
        EXPECT_EQ(fm.getFont(static_cast<int>(c.asked)), c.want) << c.asked;
    }
    EXPECT_EQ(fm.getFont(-5), &lv_font_montserrat_14);
}

// A subclass may replace the fallback: it is reached through the virtual call.
TEST_F(FontManager, FallbackIsVirtual) {
    struct Mine : FntMgrBase {
        // Overriding this overload hides the one with three arguments, so the using-declaration
        // below is needed to call it on the subclass.
        void* getFont(int) override { return &lv_font_montserrat_48; }
        using FntMgrBase::getFont;
    } fm;
    // The usual rule would give 14 for size 12, so 48 can only have come from the override.
    EXPECT_EQ(fm.getFont("nobody", 12, 0), &lv_font_montserrat_48);
}

TEST_F(FontManager, MissingFileIsTriedAgainOnEveryRequest) {
    zel_test::TempDir dir;
    const std::string file = dir.file("late.ttf");
    FntMgrBase fm;
    fm.registerFontFile("late", file);
    EXPECT_EQ(fm.getFont("late", 16, 0), &lv_font_montserrat_18);
    // The fallback must not be cached under the family's key; if it were, the file copied in next
    // would never be picked up for this size.
    EXPECT_EQ(fm.getFont("late", 16, 0), &lv_font_montserrat_18);
    copyFile(kSans, file);
    void* f = fm.getFont("late", 16, 0);
    EXPECT_FALSE(isBuiltin(f));
    EXPECT_GT(width(f, "Hello"), 0);
    // Once the font has been made from the file, repeated requests return the same object.
    EXPECT_EQ(fm.getFont("late", 16, 0), f);
}

TEST_F(FontManager, ReRegistrationKeepsMadeFontsAndServesNewSizesFromTheNewFile) {
    FntMgrBase fm;
    // A path text of its own that goes away after the registration.
    fm.registerFontFile("face", std::string(kSans));
    void* old20 = fm.getFont("face", 20, 0);
    ASSERT_FALSE(isBuiltin(old20));
    const lv_coord_t oldWidth = width(old20, "Hello world");
    fm.registerFontFile("face", std::string(kSerif));
    // Size 20 is already cached, and a new file must not replace it: whoever holds the old pointer
    // has to be able to go on using it. The width shows that its glyphs are unchanged as well.
    EXPECT_EQ(fm.getFont("face", 20, 0), old20);
    EXPECT_EQ(width(old20, "Hello world"), oldWidth);
    EXPECT_GT(oldWidth, 0);

    // Two reference managers show what each file measures at size 22. That size was not asked for
    // before the change, so it is made from the serif file.
    FntMgrBase sans, serif;
    sans.registerFontFile("f", kSans);
    serif.registerFontFile("f", kSerif);
    const char* text = "Hello world, quick brown fox";
    void* new22 = fm.getFont("face", 22, 0);
    EXPECT_EQ(width(new22, text), width(serif.getFont("f", 22, 0), text));
    EXPECT_NE(width(new22, text), width(sans.getFont("f", 22, 0), text));
}

TEST_F(FontManager, DefaultFamilyFallsBackToTheDesktopFont) {
    zel_test::TempCwd cwd;  // no ./fnt here
    // The path is shared by the whole process, so the earlier one is kept and put back at the end
    // for the tests that follow.
    const std::string was = FontFallback::setPath(kWqy);
    {
        zel_test::StdoutCapture out;
        FntMgrBase fm;
        fm.registerFontFile(zel::AppRuntime::kDefaultFontName, zel::AppRuntime::kDefaultFontFile);
        void* f = fm.getFont(zel::AppRuntime::kDefaultFontName, 12, 0);
        EXPECT_EQ(fm.getFont(zel::AppRuntime::kDefaultFontName, 12, 0), f);
        EXPECT_EQ(fm.getFont(zel::AppRuntime::kDefaultFontName, 12, 0), f);
        EXPECT_FALSE(isBuiltin(f));
        EXPECT_GT(width(f, "关闭"), 0);
        // Another manager in the same process does not warn again.
        FntMgrBase again;
        again.registerFontFile(zel::AppRuntime::kDefaultFontName, zel::AppRuntime::kDefaultFontFile);
        EXPECT_FALSE(isBuiltin(again.getFont(zel::AppRuntime::kDefaultFontName, 16, 0)));
        const std::string log = out.take();
        // Three requests on one manager and one on another give a single warning, so the memory of
        // having warned does not belong to a manager. The text must name both the missing file and
        // the one used instead.
        EXPECT_EQ(countWarns(log), 1u) << log;
        EXPECT_NE(log.find(kWqy), std::string::npos) << log;
        EXPECT_NE(log.find(zel::AppRuntime::kDefaultFontFile), std::string::npos) << log;
    }
    {
        // Both files missing: the built-in font by size, one more warning.
        FontFallback::setPath(cwd.path() + "/none.ttc");
        zel_test::StdoutCapture out;
        FntMgrBase fm;
        fm.registerFontFile(zel::AppRuntime::kDefaultFontName, zel::AppRuntime::kDefaultFontFile);
        EXPECT_EQ(fm.getFont(zel::AppRuntime::kDefaultFontName, 12, 0), &lv_font_montserrat_14);
        EXPECT_EQ(fm.getFont(zel::AppRuntime::kDefaultFontName, 20, 0), &lv_font_montserrat_26);
        // With the new path a warning is given again, but the two failing requests share it.
        EXPECT_EQ(countWarns(out.take()), 1u);
    }
    {
        // The project's own file, when present, is used without a word.
        ASSERT_EQ(::mkdir("fnt", 0755), 0);
        copyFile(kSans, zel::AppRuntime::kDefaultFontFile);
        FontFallback::setPath(kWqy);
        zel_test::StdoutCapture out;
        FntMgrBase fm, sans;
        fm.registerFontFile(zel::AppRuntime::kDefaultFontName, zel::AppRuntime::kDefaultFontFile);
        sans.registerFontFile("s", kSans);
        void* f = fm.getFont(zel::AppRuntime::kDefaultFontName, 12, 0);
        // Equal width with a font made directly from the copied file shows that the project's own
        // file was used and not the fallback path, which is valid again here.
        EXPECT_EQ(width(f, "Hello"), width(sans.getFont("s", 12, 0), "Hello"));
        EXPECT_EQ(countWarns(out.take()), 0u);
    }
    FontFallback::setPath(was);
}

// A FIFO named as a font file is never opened to be read (that would wait
// for a writer for ever): the built-in font, one warning; as the default
// family's own file it counts as missing, so the stand-in font is used.
TEST_F(FontManager, AFifoNamedAsAFontIsNotWaitedFor) {
    zel_test::TempCwd cwd;
    ASSERT_EQ(::mkdir("fnt", 0755), 0);
    ASSERT_EQ(::mkfifo("f.ttf", 0644), 0);
    ASSERT_EQ(::mkfifo(zel::AppRuntime::kDefaultFontFile, 0644), 0);
    const std::string was = FontFallback::setPath(kWqy);
    // The full paths keep the rescue thread independent of the working directory. It is declared
    // after `cwd`, so its thread has ended before the directory is restored.
    FifoRescue rescue({cwd.path() + "/f.ttf", cwd.path() + "/" + zel::AppRuntime::kDefaultFontFile});
    FntMgrBase fm;
    fm.registerFontFile("fifo", "f.ttf");
    // Clears earlier messages, so the single warning expected below belongs to this request alone.
    kit().clearLog();
    EXPECT_EQ(fm.getFont("fifo", 20, 0), &lv_font_montserrat_26);
    EXPECT_EQ(kit().warnings(), 1u);

    fm.registerFontFile(zel::AppRuntime::kDefaultFontName, zel::AppRuntime::kDefaultFontFile);
    void* f = fm.getFont(zel::AppRuntime::kDefaultFontName, 12, 0);
    EXPECT_FALSE(isBuiltin(f));
    // fileOf tells which file a font was made from, and here it must be the fallback and not the
    // FIFO.
    EXPECT_EQ(fm.fileOf(f), kWqy);
    // Ends the watch and reports whether it had to step in; true would mean that a font request
    // sat blocked on a FIFO for ten seconds.
    EXPECT_FALSE(rescue.finish()) << "a font file read waited for a writer";
    FontFallback::setPath(was);
}
