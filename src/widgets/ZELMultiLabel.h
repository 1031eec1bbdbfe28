#pragma once
// A label whose text and colours follow the bound variable through a table
// of states, optionally flashing:
//
//   auto* m = new ZELMultiLabel(runtime, page, 0, "pump");
//   m->setStateTitle("0", "Stopped", "{\"fc\":\"808080\"}");
//   m->setStateTitle("?>10", "Fast", "{\"fc\":\"FF0000\",\"ef\":1,\"ft\":2}");
//
// Keys are tried in insertion order; the first key equal to the value, or
// the first "?" key whose condition holds for it, wins. A value that matches
// no state hides the label. Style keys: "fc" text colour, "bc" background
// colour (hexadecimal), "ef" 1 with "ft" 0-2 flashes (1000, 500, 250 ms).
// User-interface thread only.
#include <string>

#include "widgets/ZELButtonInfo.h"
#include "widgets/ZELLabel.h"

namespace zel {

class MultiLabelFlickHelper;

struct ZELMultiLabelPrivate {
    int n = 0;  // kept, not read
    StateTable states;  // key -> {title, style JSON}
    std::string lastValue;
    MultiLabelFlickHelper* flicker = nullptr;  // a child of the label
};

class ZELMultiLabel : public ZELLabel {
public:
    ZELMultiLabel(IRuntime* runtime, ZELWidget* parent, int n, const std::string& id);
    ~ZELMultiLabel() override;

    // An empty key is ignored; an existing key keeps its first entry.
    ZELMultiLabel* setStateTitle(const std::string& state, const std::string& title, const std::string& style);
    // Selects the state of the variable's value (not for the label's own
    // writes; the same value again changes nothing).
    void onDataChanged(ZelObject* sender, IVariable* variable) override;
    // The title is translated anew at the next value change only.
    void onLanguageChanged(ZelObject* sender, IVariable* variable) override;

    const StateTable& states() const { return md_->states; }
    MultiLabelFlickHelper* flicker() const { return md_->flicker; }

private:
    ZELMultiLabelPrivate* md_;
};

}  // namespace zel
