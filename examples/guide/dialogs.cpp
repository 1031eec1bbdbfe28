// Dialogs and whose handler runs when: a confirm box answered OK runs the
// key handlers, then the OK callback, then the dispose callback; a box whose
// handler's receiver is gone by the time it answers skips that handler. The
// boxes are answered the way their buttons answer. Runs on the simulated
// board's headless display; exits 0 when the order was as described.
#include <cstdio>
#include <string>
#include <vector>

#include "base/AppRuntime.h"
#include "base/ConfirmDialog.h"
#include "GuideCheck.h"
#include "base/HmiAppBase.h"
#include "base/IDialog.h"
#include "base/IPageManager.h"
#include "util/Debug.h"
#include "widgets/ZELPage.h"
#include "zel_board_input.h"

namespace {
std::vector<std::string> g_order;

// What a tap on the box's OK or Cancel button does.
void answer(zel::IDialog* box, bool ok) {
    auto* confirm = dynamic_cast<zel::ConfirmDialog*>(box);
    if (!confirm) return;
    if (ok)
        confirm->onbtnOKClicked(LV_EVENT_CLICKED, zel::LvEvent{});
    else
        confirm->onbtnCancelClicked(LV_EVENT_CLICKED, zel::LvEvent{});
}
}  // namespace

// guide: begin ask
class RecipePage : public zel::ZELPage {
public:
    explicit RecipePage(zel::ZELWidget* parent) : zel::ZELPage(zel::getRuntime(), parent, "home", "") {}

    // Asks before applying a recipe. The box owns itself once shown and
    // deletes itself when it closes: keep no pointer to it past its answer.
    zel::IDialog* askApply() {
        zel::IDialog* box = mPageMgr->getConfirmBox(R"(_L("应用配方?"))");
        box->onEventHandler(1, this, static_cast<zel::LvEventHandler>(&RecipePage::onApply))  // key 1: OK
            ->onEventHandler(0, this, static_cast<zel::LvEventHandler>(&RecipePage::onKeep))  // key 0: Cancel
            ->onOK([] { g_order.push_back("OK callback"); })
            ->onCancel([] { g_order.push_back("Cancel callback"); })
            ->onDispose([] { g_order.push_back("dispose callback"); });
        box->show();
        return box;
    }
    void onApply(uint16_t, zel::LvEvent) { g_order.push_back("page handler: apply"); }
    void onKeep(uint16_t, zel::LvEvent) { g_order.push_back("page handler: keep"); }
};
// guide: end ask

class DialogsApp : public zel::HmiAppBase {
public:
    zel::IPage* buildPage(const std::string& name, int, zel::ZELWidget* parent) override {
        return name.empty() ? new RecipePage(parent) : nullptr;
    }
    void onReady() override {
        guide::later(this, [this] { visit(); });
    }

private:
    void visit() {
        auto* page = dynamic_cast<RecipePage*>(mPageMgr->getCurrentPage());
        if (!page) {
            guide::expect(false, "the home page is open");
            return quit();
        }
        answer(page->askApply(), true);
        guide::expect(g_order == std::vector<std::string>{"page handler: apply", "OK callback", "dispose callback"},
                      "OK: key-1 handlers, OK callback, dispose callback");

        // A handler's receiver that goes before the answer is skipped.
        g_order.clear();
        auto* other = new RecipePage(nullptr);
        zel::IDialog* box = other->askApply();
        delete other;
        answer(box, false);
        guide::expect(g_order == std::vector<std::string>{"Cancel callback", "dispose callback"},
                      "Cancel after the receiver went: callbacks only");
        quit();
    }
};

int main() {
    zel::util::DEBUG::set(3, false);
    zel_simboard_init(800, 480, 0);
    (new DialogsApp())->init();
    return guide::result("dialogs");
}
