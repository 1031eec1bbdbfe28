/*
 * Shows one of several titles, chosen by the value of a variable. setStateTitle fills the table of
 * states, and onDataChanged looks the value up there, sets text and colours and may start a
 * flicker helper. States should be registered before the value arrives, since a repeated value is
 * not looked up again.
 */
#include "widgets/ZELMultiLabel.h"

#include <vector>

#include "base/IVariable.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"
#include "util/Util.h"
#include "widgets/MultiLabelFlickHelper.h"
#include "widgets/ZELStyle.h"

namespace zel {

using util::StringUtil;

ZELMultiLabel::ZELMultiLabel(IRuntime* runtime, ZELWidget* parent, int n, const std::string& id)
    : ZELLabel(runtime, parent, id), md_(new ZELMultiLabelPrivate()) {
    md_->n = n;
}

// The flicker helper goes with the widget's children.
ZELMultiLabel::~ZELMultiLabel() {
    delete md_;
    md_ = nullptr;
}

ZELMultiLabel* ZELMultiLabel::setStateTitle(const std::string& state, const std::string& title,
                                            const std::string& style) {
    // An empty state is refused because an empty lookup result means that nothing matched.
    if (!state.empty()) md_->states.insert(state, KV_Str_Str{title, style});
    return this;
}

void ZELMultiLabel::onLanguageChanged(ZelObject*, IVariable*) {}

void ZELMultiLabel::onDataChanged(ZelObject* sender, IVariable* variable) {
    if (!getObj() || sender == this || !variable) return;
    const std::string value = variable->toStr(0);
    if (value.empty() || value == md_->lastValue) return;
    // The old state's flicker must end before the label changes.
    delete md_->flicker;
    md_->flicker = nullptr;
    // Hidden first, so a value without a matching state leaves no outdated title.
    setHidden(true);
    md_->lastValue = value;
    const std::string state = ZELButtonInfo::FindState(value, md_->states);
    if (state.empty()) return;
    const KV_Str_Str& entry = *md_->states.find(state);
    setText(entry.key);
    setHidden(false);

    std::vector<KV_Str_Str> style;
    util::KVUtil::build(style, "bc,ef,fc,ft,et", "");
    util::Util::getValsFromJsonc(entry.value, style);
    const std::string fc = util::KVUtil::getVal(style, "fc");
    const std::string bc = util::KVUtil::getVal(style, "bc");
    // A state without a colour keeps the one already set.
    if (!fc.empty()) getStyle()->text->setColor(static_cast<int>(StringUtil::hexToUInt(fc)), 0);
    if (!bc.empty()) getStyle()->bg->setColor(static_cast<int>(StringUtil::hexToUInt(bc)), 0);
    // Showing the title above must not override a helper that holds the label hidden.
    if (helperHoldsHidden()) setHidden(true);
    const std::string ef = util::KVUtil::getVal(style, "ef");
    const std::string ft = util::KVUtil::getVal(style, "ft");
    // "et" is read with the others and has no effect.
    if (!ef.empty() && StringUtil::safeStoi(ef) == 1 && !ft.empty()) {
        const int speed = StringUtil::safeStoi(ft);
        // Speeds other than 0, 1 and 2 give no flicker.
        if (speed >= 0 && speed <= 2) md_->flicker = new MultiLabelFlickHelper(this, static_cast<uint8_t>(speed));
    }
}

}  // namespace zel
