// Widgets bound to variables: a level shown by a label and a bar, a pump
// switch that writes its variable, a set-point slider only some users may
// move, and a page handler that hears the switch. Runs on the simulated
// board's headless display; exits 0 when the widgets followed the variables
// and the switch wrote its own.
#include <cstdio>
#include <string>

#include "base/AppRuntime.h"
#include "GuideCheck.h"
#include "base/HmiAppBase.h"
#include "base/IPageManager.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "util/Debug.h"
#include "widgets/ZELBar.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELSlider.h"
#include "widgets/ZELSwitch.h"
#include "zel_board_input.h"

namespace {
int g_pumpEvents = 0;
}  // namespace

// guide: begin page
class TankPage : public zel::ZELPage {
public:
    explicit TankPage(zel::ZELWidget* parent) : zel::ZELPage(zel::getRuntime(), parent, "home", "") {}

    void createParts() override {
        setMainArg(0, 0, 800, 480, 0);
        zel::IVariable* level = mVarMgr->get("Level");

        // The raw value is in tenths of a per cent: 655 shows "65.5 %".
        level_ = new zel::ZELLabel(mRuntime, this, "levelText");
        level_->setMainArg(20, 20, 200, 40, "", 0, 0, 0);
        level_->setFormatNumerical(1, false, 1, 0.1, 0, 0, false, "", " %");
        level_->bindData(level);

        auto* bar = new zel::ZELBar(mRuntime, this, "levelBar");
        bar->setMainArg(20, 70, 300, 24, 0, 0, 1000);
        bar->bindData(level);

        // A flip by the user writes "1" or "0" to the variable; a change of
        // the variable moves the switch without writing anything.
        pump_ = new zel::ZELSwitch(mRuntime, this, "pump");
        pump_->setMainArg(20, 120, 80, 40, false, false);
        pump_->bindData(mVarMgr->get("Pump"));
        pump_->onEventHandler(LV_EVENT_VALUE_CHANGED, this, static_cast<zel::LvEventHandler>(&TankPage::onPump));

        // Only users of group 2 may move the set-point; for anyone else
        // the slider is disabled.
        setpoint_ = new zel::ZELSlider(mRuntime, this, "setpoint");
        setpoint_->setMainArg(20, 190, 300, 24, 0, 0, 1000, false);
        setpoint_->bindData(mVarMgr->get("Setpoint"));
        setpoint_->setAuth(true, "2");
    }

    // A page handler: a member function called with the event code and
    // the event; it runs after the switch wrote its variable.
    void onPump(uint16_t, zel::LvEvent) { ++g_pumpEvents; }

    zel::ZELLabel* level_ = nullptr;
    zel::ZELSwitch* pump_ = nullptr;
    zel::ZELSlider* setpoint_ = nullptr;
};
// guide: end page

class WidgetsApp : public zel::HmiAppBase {
public:
    zel::IPage* buildPage(const std::string& name, int, zel::ZELWidget* parent) override {
        return name.empty() ? new TankPage(parent) : nullptr;
    }
    // guide: begin vars
    void construct() override {
        mVarMgr->add("Level", 0, R"({"i":"0"})");            // TInt, starts at 0
        mVarMgr->add("Pump", 0, "");                          // TInt
        mVarMgr->add("Setpoint", 0, R"({"s":"1","i":"500"})");  // savable TInt
    }
    // guide: end vars
    void onReady() override {
        guide::later(this, [this] { step1(); });
    }

private:
    TankPage* page() { return dynamic_cast<TankPage*>(mPageMgr->getCurrentPage()); }
    void later(void (WidgetsApp::*next)()) {
        // A variable's change reaches its widgets queued: the check goes
        // behind it in the same looper.
        guide::later(this, [this, next] { (this->*next)(); });
    }
    void step1() {
        TankPage* p = page();
        guide::expect(p != nullptr, "the tank page is the home page");
        if (!p) return quit();
        guide::expect(p->setpoint_->hasState(LV_STATE_DISABLED), "no user logged in: the set-point is disabled");
        *mVarMgr->get("Level") = 655;
        *mVarMgr->get("Pump") = 1;
        later(&WidgetsApp::step2);
    }
    void step2() {
        TankPage* p = page();
        guide::expect(p->level_->getText() == "65.5 %", "the label shows the level");
        guide::expect(p->pump_->isOn(), "the switch follows its variable");
        // What a tap on the switch does: it turns off, then reports.
        lv_obj_clear_state(p->pump_->getObj(), LV_STATE_CHECKED);
        lv_event_send(p->pump_->getObj(), LV_EVENT_VALUE_CHANGED, nullptr);
        later(&WidgetsApp::step3);
    }
    void step3() {
        guide::expect(static_cast<int>(*mVarMgr->get("Pump")) == 0, "the switch wrote 0 to its variable");
        guide::expect(g_pumpEvents == 1, "the page handler heard the switch");
        quit();
    }
};

int main() {
    zel::util::DEBUG::set(3, false);
    zel_simboard_init(800, 480, 0);
    (new WidgetsApp())->init();
    return guide::result("widgets");
}
