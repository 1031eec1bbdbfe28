#pragma once
// The two variables that set the ends of a value widget's range (slider,
// arc, bar). The widget class W offers the slots onMinDataChanged and
// onMaxDataChanged, which apply a variable's value to their end.
#include <string>

#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "core/ZelObject.h"

namespace zel {
namespace widgets {
namespace internal {

// `variable` read as an integer through the variable manager, by name: false
// when it is not registered or its text holds no integer.
inline bool readIntOf(IVariable* variable, int& value) {
    return variable && base::internal::Wiring::varManager()->getInt(variable->getName(), value, false) != 0;
}

template <class W>
class RangeLimits {
public:
    // For each non-empty name: leaves the end's earlier variable (its queued
    // changes for the widget go), follows the named one (queued; "$null"
    // for an unknown name) and applies its value. An empty name leaves that
    // end alone.
    void follow(W* w, const std::string& minName, const std::string& maxName) {
        if (!minName.empty()) bind(w, min_, minName, &W::onMinDataChanged);
        if (!maxName.empty()) bind(w, max_, maxName, &W::onMaxDataChanged);
    }
    // Leaves both variables; for the widget's destructor.
    void leave(W* w) {
        if (min_) min_->changed.disconnect(w, &W::onMinDataChanged);
        if (max_) max_->changed.disconnect(w, &W::onMaxDataChanged);
        min_ = max_ = nullptr;
    }
    IVariable* minVariable() const { return min_; }
    IVariable* maxVariable() const { return max_; }

private:
    using Slot = void (W::*)(ZelObject*, IVariable*);
    static void bind(W* w, IVariable*& held, const std::string& name, Slot slot) {
        if (held) held->changed.disconnect(w, slot);
        held = base::internal::Wiring::varManager()->get(name);
        if (!held) return;
        held->changed.connect(w, slot, CONNECT_QUEUED);
        (w->*slot)(nullptr, held);
    }

    IVariable* min_ = nullptr;
    IVariable* max_ = nullptr;
};

}  // namespace internal
}  // namespace widgets
}  // namespace zel
