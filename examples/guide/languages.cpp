// Languages and fonts: a label written _L("...") shows its text in the
// current language; the project adds its own translations and a font
// family. Runs on the simulated board's headless display; exits 0 when the
// label followed the language.
#include <cstdio>
#include <string>

#include "base/AppRuntime.h"
#include "GuideCheck.h"
#include "base/HmiAppBase.h"
#include "base/IPageManager.h"
#include "base/IFontManager.h"
#include "base/ILanguageManager.h"
#include "util/Debug.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPage.h"
#include "zel_board_input.h"

// guide: begin page
class HomePage : public zel::ZELPage {
public:
    explicit HomePage(zel::ZELWidget* parent) : zel::ZELPage(zel::getRuntime(), parent, "home", "") {}
    void createParts() override {
        setMainArg(0, 0, 800, 480, 0);
        // The source text in the marker form: shown translated, and again
        // whenever "$language" changes.
        title = new zel::ZELLabel(mRuntime, this, "title");
        title->setMainArg(20, 20, 300, 40, R"(_L("液位"))", 0, 0, 0);
        title->setFonts(0x000000, 24, "Panel", 0);  // the family registered in onInit
    }
    zel::ZELLabel* title = nullptr;
};
// guide: end page

class LanguagesApp : public zel::HmiAppBase {
public:
    zel::IPage* buildPage(const std::string& name, int, zel::ZELWidget* parent) override {
        return name.empty() ? new HomePage(parent) : nullptr;
    }

    // guide: begin setup
    void onInit() override {
        // A font family by name; widgets ask for it with a size and style.
        mFntMgr->registerFontFile("Panel", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
        // The project's translations (a design tool writes them as rows of
        // S_LANGUAGES and S_I18N, read when the runtime starts). The first
        // translation stored for a text and locale wins.
        zel::ILanguageManager* lang = getRuntime()->getILanguageMgr();
        lang->setTagLocale("液位", "en_US", "Level", "");
    }
    // guide: end setup

    void onReady() override {
        guide::later(this, [this] { visit(); });
    }

private:
    void visit() {
        auto* page = dynamic_cast<HomePage*>(mPageMgr->getCurrentPage());
        if (!page) {
            guide::expect(false, "the home page is open");
            return quit();
        }
        guide::expect(page->title->getText() == "液位", "the start language is zh_CN");
        // guide: begin switch
        // "$language" is a savable variable: saveAll() keeps the choice for
        // the next start.
        getRuntime()->setLanguage("en_US");
        // guide: end switch
        guide::expect(page->title->getText() == "Level", "the label shows the en_US reading");
        guide::expect(getRuntime()->getILanguageMgr()->getTag(R"(_L("关闭"))") == "Close",
                      "the built-in dictionary translates the system's texts");
        getRuntime()->setLanguage("zh_CN");
        guide::expect(page->title->getText() == "液位", "back in zh_CN");
        quit();
    }
};

int main() {
    zel::util::DEBUG::set(3, false);
    zel_simboard_init(800, 480, 0);
    (new LanguagesApp())->init();
    return guide::result("languages");
}
