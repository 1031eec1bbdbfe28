// The language manager on a real default database in a temporary working
// directory: project rows, the built-in readings and the current language.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/LanguageTestSupport.h"
#include "base/LanguageMgrBase.h"
#include "db/DBMgr.h"
#include "support/TestSupport.h"
#include "util/Debug.h"

using zel::LanguageMgrBase;
using zel::db::DBMgr;

namespace {

class LanguageManager : public ::testing::Test {
protected:
    void SetUp() override { zel::util::DEBUG::set(2, true); }
    void TearDown() override { zel_test::forgetDefaultDb(); }
    static void makeDb(const std::vector<std::string>& sqls) { zel_test::makeLanguageDb(sqls); }
    zel_test::TempCwd cwd;
    zel_test::LangRuntime rt;
};

const std::string kClose = "_L(\"关闭\")";

}  // namespace

TEST_F(LanguageManager, ReadingsByLanguage) {
    makeDb({
        "INSERT INTO S_LANGUAGES(LANGAUGE, FONT) VALUES('fr_FR', 'f.ttf')",
        "INSERT INTO S_I18N VALUES('en_US', '返回', 'Go back', '')",  // beats the built-in "Return"
        "INSERT INTO S_I18N VALUES('fr_FR', '确定', 'D''accord', '')",
    });
    LanguageMgrBase lm(&rt);
    struct Case {
        std::string language, text, want;
    };
    const Case cases[] = {
        {"zh_CN", kClose, "关闭"},
        {"en_US", kClose, "Close"},
        {"es_ES", kClose, "Cierre"},
        {"fr_FR", kClose, "关闭"},  // registered, no reading for this tag
        {"de_DE", kClose, "关闭"},  // not even registered
        {"en_US", "关闭", "关闭"},  // no marker: as it is
        {"en_US", "_L(\"\")", "_L(\"\")"},  // 6 bytes: not a marker
        {"en_US", "_L(\"关闭\"", "_L(\"关闭\""},  // no closing parenthesis
        {"en_US", "_L(\"未知文本\")", "未知文本"},  // not a tag: its key
        {"en_US", "_L(\"返回\")", "Go back"},
        {"es_ES", "_L(\"返回\")", "Volver"},
        {"fr_FR", "_L(\"确定\")", "D'accord"},
        {"en_US", "_L(\"确定\")", "Confirm"},
        // byte-exact keys: two blanks and one blank are different tags
        {"en_US", "_L(\"密  码\")", "Password"},
        {"en_US", "_L(\"密 码\")", "密 码"},
        {"es_ES", "_L(\"密 码\")", "Contraseña"},
        {"es_ES", "_L(\"密  码\")", "Contraseña"},
        // the first row of a duplicated pair counts
        {"en_US", "_L(\"串口测试\")", "Serial test"},
        {"es_ES", "_L(\"用户名\")", "Nombre de usuario"},
        {"en_US", "_L(\"星期一\")", "Monday"},
    };
    for (const auto& c : cases) {
        rt.language = c.language;
        EXPECT_EQ(lm.getTag(c.text), c.want) << c.language << " " << c.text;
        EXPECT_EQ(lm.getLocaleTag(c.text, c.language), c.want) << c.language << " " << c.text;
    }

    // The current language is read on every call, nothing cached per language.
    rt.language = "en_US";
    const int before = rt.reads;
    EXPECT_EQ(lm.getTag(kClose), "Close");
    rt.language = "zh_CN";
    EXPECT_EQ(lm.getTag(kClose), "关闭");
    EXPECT_EQ(rt.reads, before + 2);
    // An explicit locale does not read it.
    EXPECT_EQ(lm.getLocaleTag(kClose, "es_ES"), "Cierre");
    EXPECT_EQ(rt.reads, before + 2);
}

TEST_F(LanguageManager, AddingLocalesAndTags) {
    makeDb({"INSERT INTO S_LANGUAGES(LANGAUGE, FONT) VALUES('en_US', 'en.ttf')"});
    LanguageMgrBase lm(&rt);
    // en_US and es_ES are registered (en_US by the database, with its font).
    EXPECT_FALSE(lm.addLocale("en_US", "other.ttf"));
    EXPECT_FALSE(lm.addLocale("es_ES", ""));
    EXPECT_TRUE(lm.addLocale("it_IT", ""));
    EXPECT_FALSE(lm.addLocale("it_IT", ""));
    EXPECT_TRUE(lm.addTag("whatever"));
    EXPECT_FALSE(lm.hasTag("whatever"));  // addTag stores nothing

    // A second reading for the same tag and locale changes nothing.
    EXPECT_TRUE(lm.setTagLocale("关闭", "en_US", "Shut", ""));
    EXPECT_EQ(lm.getLocaleTag(kClose, "en_US"), "Close");
    // A known tag takes a reading for any locale, registered or not.
    EXPECT_TRUE(lm.setTagLocale("关闭", "pt_BR", "Fechar", ""));
    EXPECT_EQ(lm.getLocaleTag(kClose, "pt_BR"), "Fechar");

    // A new tag for an unregistered locale is added without its reading.
    EXPECT_TRUE(lm.setTagLocale("新标签", "nl_NL", "Nieuw", ""));
    EXPECT_TRUE(lm.hasTag("新标签"));
    EXPECT_EQ(lm.getLocaleTag("_L(\"新标签\")", "nl_NL"), "新标签");
    // ... and later readings for it are kept, the locale still unregistered.
    EXPECT_TRUE(lm.setTagLocale("新标签", "nl_NL", "Nieuw", ""));
    EXPECT_EQ(lm.getLocaleTag("_L(\"新标签\")", "nl_NL"), "Nieuw");
    // A new tag for a registered locale keeps its reading, even an empty one.
    EXPECT_TRUE(lm.setTagLocale("空", "it_IT", "", ""));
    EXPECT_EQ(lm.getLocaleTag("_L(\"空\")", "it_IT"), "");

    EXPECT_EQ(zel::localeLaungauge("\"返回\""), "_L(\"返回\")");
    EXPECT_EQ(lm.getLocaleTag(zel::localeLaungauge("\"返回\""), "en_US"), "Return");
}

TEST_F(LanguageManager, WithoutDataFolderOnlyBuiltIns) {
    zel_test::StdoutCapture out;
    LanguageMgrBase lm(&rt);
    const std::string log = out.take();
    // One warning of its own (the database layer says why it could not open).
    size_t warns = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find("WARN:") != std::string::npos && line.find("language:") != std::string::npos) ++warns;
    EXPECT_EQ(warns, 1u) << log;
    EXPECT_EQ(lm.getLocaleTag(kClose, "en_US"), "Close");
    EXPECT_EQ(lm.getLocaleTag(kClose, "es_ES"), "Cierre");
    EXPECT_FALSE(lm.addLocale("en_US", ""));
}

TEST_F(LanguageManager, EmptyTablesLeaveTheBuiltIns) {
    makeDb({});
    LanguageMgrBase lm(&rt);
    EXPECT_EQ(lm.getLocaleTag("_L(\"登录\")", "en_US"), "Login");
    EXPECT_EQ(lm.getLocaleTag("_L(\"注销\")", "es_ES"), "Cancelar");
    EXPECT_EQ(lm.getLocaleTag("_L(\"连接中...\")", "es_ES"), "连接中...");
}
