// Pages and the page manager: a home page, a page on top of it (kind 1), a
// resident page kept in the cache across a replace (kind 0), a page
// embedded in a panel of the home page (kind 2) and a page that sends the
// user elsewhere from its onLoad. Runs on the simulated board's headless
// display. Exits 0 when every step showed the expected page.
#include <cstdio>
#include <map>
#include <string>

#include "base/AppRuntime.h"
#include "GuideCheck.h"
#include "base/HmiAppBase.h"
#include "base/IPageManager.h"
#include "core/ZelLooper.h"
#include "core/ZelTask.h"
#include "util/Debug.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELPanel.h"
#include "zel_board_input.h"

namespace {

std::map<std::string, int> g_loads;  // onLoad calls per page id
bool g_loggedIn = false;

}  // namespace

// guide: begin page
// One class for the plain pages: a title with the page's id. The id is the
// name the page was opened by; the page manager finds stacked and cached
// pages by it.
class TitledPage : public zel::ZELPage {
public:
    TitledPage(zel::ZELWidget* parent, const std::string& id, int kind)
        : zel::ZELPage(zel::getRuntime(), parent, id, ""), kind_(kind) {}

    void createParts() override {
        // A page of its own fills the screen; an embedded one its panel.
        if (kind_ != 2) setMainArg(0, 0, 800, 480, 0);
        setMainStyle(0, kind_ == 1 ? 0xE8F0F8 : 0xFFFFFF, 0xFFFFFF, 0, 255, 1, 0x2F6FB0, "");
        auto* title = new zel::ZELLabel(mRuntime, this, "title");  // the page owns its widgets
        title->setMainArg(20, 10, 400, 40, getId(), 0, 0, 0);
        if (getId() == "home") {
            slot_ = new zel::ZELPanel(mRuntime, this, "slot");  // where "detail" is embedded
            slot_->setMainArg(20, 80, 360, 200, 0);
        }
    }
    void onLoad() override { ++g_loads[getId()]; }
    zel::ZELPanel* slot() const { return slot_; }

private:
    int kind_;
    zel::ZELPanel* slot_ = nullptr;
};

// A page that checks something each time it is shown and may send the user
// elsewhere. The page manager notices that it was closed and touches it no
// more; open() then answers null.
class GatePage : public TitledPage {
public:
    using TitledPage::TitledPage;
    void onLoad() override {
        if (!g_loggedIn) mPageMgr->open("login", 0, nullptr);
    }
};
// guide: end page

class PagesApp : public zel::HmiAppBase {
public:
    // guide: begin factory
    // The page factory: the page manager calls it with the name asked for
    // ("" is the home page) and the kind it opens the page as.
    zel::IPage* buildPage(const std::string& name, int kind, zel::ZELWidget* parent) override {
        if (name.empty()) return new TitledPage(parent, "home", kind);
        if (name == "alarms" || name == "trends" || name == "detail" || name == "login")
            return new TitledPage(parent, name, kind);
        if (name == "recipes") return new GatePage(parent, name, kind);
        return nullptr;  // unknown: open() logs a WARN line and shows nothing new
    }

    void onReady() override {
        // Built once, then kept hidden in the cache when another page
        // replaces it; opened again it comes back as it was left.
        mPageMgr->addResidentPage("trends");
        // The home page opens inside init(), after onReady: the visit waits
        // in the user-interface looper until the loop runs.
        zel::ZelLooper::currentLooper()->enqueue(zel::makeZelTask(zel::zelOwnerOf(this), [this] { visit(); }));
    }
    // guide: end factory

private:
    std::string current() {
        zel::ZELWidget* page = mPageMgr->getCurrentPage();
        return page ? page->getId() : std::string("none");
    }

    void visit() {
        guide::expect(current() == "home", "the home page opened inside init()");
        // guide: begin kinds
        // Kind 1: on top of the current page, which stays underneath.
        mPageMgr->open("alarms", 1, nullptr);
        const bool homeBelow = mPageMgr->getPage("home") != nullptr;
        mPageMgr->close("alarms");  // back to the page below

        // Kind 0: replaces every open page. "trends" is resident: when
        // another page replaces it, it goes to the cache instead of being
        // deleted (the home page, opened by the empty name, closes it).
        zel::IPage* trends = mPageMgr->open("trends", 0, nullptr);
        mPageMgr->open("alarms", 0, nullptr);
        zel::IPage* again = mPageMgr->open("trends", 0, nullptr);  // the same page; onLoad runs again
        mPageMgr->open("", 0, nullptr);

        // Kind 2: built into a panel of the current page (its old content
        // goes). open() answers null for this kind.
        auto* home = dynamic_cast<TitledPage*>(mPageMgr->getCurrentPage());
        zel::ZELPanel* slot = home ? home->slot() : nullptr;
        mPageMgr->open("detail", 2, slot);
        // guide: end kinds
        guide::expect(homeBelow, "kind 1: home stays stacked under alarms");
        guide::expect(current() == "home", "close(alarms): home is current again");
        guide::expect(trends && trends == again, "kind 0: the resident page comes back from the cache");
        guide::expect(g_loads["trends"] == 2, "kind 0: onLoad runs at each opening");
        guide::expect(slot && slot->getChildCnt() == 1, "kind 2: the panel holds the embedded page");
        guide::expect(current() == "home", "kind 2: the current page does not change");

        zel::IPage* gate = mPageMgr->open("recipes", 0, nullptr);
        guide::expect(!gate && current() == "login", "a redirect from onLoad shows the page it opened");
        g_loggedIn = true;
        guide::expect(mPageMgr->open("recipes", 0, nullptr) && current() == "recipes",
                      "after the login the page shows");
        quit();
    }
};

int main() {
    zel::util::DEBUG::set(3, false);
    // The board first: the graphics layer and an 800 x 480 headless display.
    zel_simboard_init(800, 480, 0);
    (new PagesApp())->init();
    return guide::result("every page");
}
