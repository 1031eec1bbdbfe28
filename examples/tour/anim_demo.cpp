// The animation and flicker helpers as a project page binds them: a text
// chosen by thresholds, an x that moves with the value, a flashing colour.
#include <cstdio>
#include <string>

#include "base/AppRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "focus_demo.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELStyle.h"

void showWidgetHelpers() {
    zel::IVariable* level = zel::getRuntime()->getIVarMgr()->add("demo_level_anim", 0, "{}");
    if (!level) return;
    level->set(std::string("15"));
    auto* label = new zel::ZELLabel(zel::getRuntime(), nullptr, "demo_anim");
    label->setMainArg(20, 300, 120, 30, "", 0, 0, 0);
    label->opAnimObj(level, R"({"t":"0","p":[{"k":"0","v":"Low"},{"k":"10","v":"Mid"},{"k":"20","v":"High"}]})");
    label->opAnimObj(level, R"({"t":"4","p":{"ml":0,"mu":100,"vl":0,"vu":50}})");
    label->opFlickObj(level, R"({"c":"1","m":"1","x":"?>10","p":[{"k":"fc","v":"FF0000"}]})");
    // Bindings act on changes; refresh shows the current value at once.
    label->refresh();
    std::printf("tour: level 15 shows \"%s\" at x %d (home 20); the label flashes red while the level is above 10\n",
                label->getText().c_str(), label->getX());
    delete label;
}
