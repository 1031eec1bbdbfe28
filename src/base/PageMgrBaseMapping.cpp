// Page numbers: the numbers mapped to page names, the variable whose value
// opens the page of that number, and the opening by number.
#include "base/PageMgrBase.h"

#include <map>
#include <string>

#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/PageMgrPrivate.h"

namespace zel {

namespace {

// Page numbers to page names, filled by mapping().
std::map<int, std::string>& mapPage() {
    static auto* m = new std::map<int, std::string>();
    return *m;
}

}  // namespace

IPage* PageMgrBase::open2(int number, int kind, ZELWidget* parent) {
    if (!onUiThread("open2")) return nullptr;
    // An unmapped number opens the home page.
    std::string name = mapPage()[number];
    return open(name, kind, parent);
}

// ---- page numbers ---------------------------------------------------------

void PageMgrBase::mapping(int number, const std::string& name) {
    if (number < 0) return;
    mapPage()[number] = name;
}

void PageMgrBase::bindSwitchPageVar(IVariable* variable) {
    if (!variable) return;
    if (!variable->changed.connect(this, &PageMgrBase::onSwitchPageVarChanged, CONNECT_QUEUED)) return;
    d_->switchVars.push_back(variable);
}

void PageMgrBase::disbindSwitchPageVar(IVariable* variable) {
    if (!variable) return;
    variable->changed.disconnect(this, &PageMgrBase::onSwitchPageVarChanged);
    auto& vars = d_->switchVars;
    for (auto it = vars.begin(); it != vars.end(); ++it) {
        if (*it == variable) {
            vars.erase(it);
            break;
        }
    }
}

void PageMgrBase::onSwitchPageVarChanged(ZelObject*, IVariable* variable) {
    if (!variable || !runtime_) return;
    IVarManager* vars = runtime_->getIVarMgr();
    int value = 0;
    if (vars) vars->getInt(variable->getName(), value, false);
    open2(value, 0, nullptr);
}

}  // namespace zel
