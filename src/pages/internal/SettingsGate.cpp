#include "pages/internal/SettingsGate.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/IDialog.h"
#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "base/internal/PageLife.h"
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

// A page counts until it is closed, not until the main loop frees it.
bool stillOpen(const IPage* page, const std::shared_ptr<bool>& alive) {
    return alive && *alive && !base::internal::PageLife::isRetired(page);
}

struct GateState {
    // The pages it let through, with their tokens of life.
    std::vector<std::pair<const IPage*, std::shared_ptr<bool>>> pages;
    // Set for the one build the right password asked for.
    bool granted = false;
    // The prompt while it is shown.
    const IPage* prompt = nullptr;
    std::shared_ptr<bool> promptAlive;

    int live() {
        pages.erase(std::remove_if(pages.begin(), pages.end(),
                                   [](const auto& p) { return !stillOpen(p.first, p.second); }),
                    pages.end());
        return static_cast<int>(pages.size());
    }
    bool promptShown() const { return stillOpen(prompt, promptAlive); }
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
    if (g.promptShown() || g.check) return;
    if (!lv_disp_get_default()) {
        ZLOG(2, "settings: %s needs the settings password, and there is no display to ask for it", name.c_str());
        return;
    }
    auto* prompt = new PagePrompt(runtime, nullptr, "");
    // As long as the kept password: one stored in clear by hand may be
    // longer than a new one may be, and must still open the pages.
    prompt->setPrompt(SettingsGate::kPromptTitle, util::internal::cfgTypedChars(),
                      [runtime, name](const std::string& password) { passwordEntered(runtime, name, password); });
    g.prompt = prompt;
    g.promptAlive = prompt->aliveToken();
    prompt->show();
}

}  // namespace

IPage* SettingsGate::open(IRuntime* runtime, const std::string& name, Make make) {
    GateState& g = gate();
    if (g.live() == 0 && !g.granted && util::Util::hasCfgPassword()) {
        askPassword(runtime, name);
        return nullptr;
    }
    g.granted = false;
    PageSet* page = make(runtime, name);
    page->markStacked();
    g.pages.emplace_back(page, page->aliveToken());
    page->show();
    return page;
}

int SettingsGate::livePages() { return gate().live(); }

bool SettingsGate::prompting() {
    const GateState& g = gate();
    return g.promptShown() || g.check;
}

}  // namespace internal
}  // namespace pages
}  // namespace zel
