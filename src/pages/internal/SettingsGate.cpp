#include "pages/internal/SettingsGate.h"

#include <functional>
#include <memory>

#include "base/IDialog.h"
#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "lvgl.h"
#include "pages/PagePrompt.h"
#include "pages/PageSet.h"
#include "pages/internal/CfgCodeCheck.h"
#include "util/Debug.h"
#include "util/Util.h"
#include "util/internal/CfgPassword.h"

namespace zel {
namespace pages {
namespace internal {

const char* const SettingsGate::kPromptTitle = "_L(\"请输入设置密码\")";
const char* const SettingsGate::kWrongPassword = "_L(\"密码错误\")";

namespace {

struct GateState {
    int live = 0;
    // Set for the one build the right password asked for.
    bool granted = false;
    // The prompt while it is shown.
    std::shared_ptr<bool> promptAlive;
    // The check of the typed password while it runs.
    CodeTicket check;
};

GateState& gate() {
    static GateState* const state = new GateState();
    return *state;
}

// The answer of the check, on the user-interface thread.
void passwordChecked(IRuntime* runtime, const std::string& name, bool right) {
    gate().check.reset();
    IPageManager* pm = runtime ? runtime->getIPageMgr() : nullptr;
    if (!pm) return;
    if (!right) {
        if (IDialog* box = pm->getMessageBox(SettingsGate::kWrongPassword, 0)) box->show();
        return;
    }
    gate().granted = true;
    pm->open(name, 0, nullptr);
    gate().granted = false;
}

void passwordEntered(IRuntime* runtime, const std::string& name, const std::string& password) {
    gate().check = checkCfgCode(password, [runtime, name](bool right) { passwordChecked(runtime, name, right); });
}

void askPassword(IRuntime* runtime, const std::string& name) {
    GateState& g = gate();
    // One question at a time: while it is shown or its answer is checked.
    if ((g.promptAlive && *g.promptAlive) || g.check) return;
    if (!lv_disp_get_default()) {
        ZLOG(2, "settings: %s needs the settings password, and there is no display to ask for it", name.c_str());
        return;
    }
    auto* prompt = new PagePrompt(runtime, nullptr, "");
    // As long as the kept password: one stored in clear by hand may be
    // longer than a new one may be, and must still open the pages.
    prompt->setPrompt(SettingsGate::kPromptTitle, util::internal::cfgTypedChars(),
                      [runtime, name](const std::string& password) { passwordEntered(runtime, name, password); });
    g.promptAlive = prompt->aliveToken();
    prompt->show();
}

}  // namespace

IPage* SettingsGate::open(IRuntime* runtime, const std::string& name, Make make) {
    GateState& g = gate();
    if (g.live == 0 && !g.granted && util::Util::hasCfgPassword()) {
        askPassword(runtime, name);
        return nullptr;
    }
    g.granted = false;
    PageSet* page = make(runtime, name);
    page->markStacked();
    ++g.live;
    std::function<void()> gone = [] { --gate().live; };
    page->addVarMsg(gone);
    page->show();
    return page;
}

int SettingsGate::livePages() { return gate().live; }

bool SettingsGate::prompting() {
    const GateState& g = gate();
    return (g.promptAlive && *g.promptAlive) || g.check;
}

}  // namespace internal
}  // namespace pages
}  // namespace zel
