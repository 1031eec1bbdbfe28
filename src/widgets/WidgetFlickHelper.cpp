/*
 * Flashes a widget while a condition on a variable holds. The timer runs from construction on; a
 * variable change only updates active_, and the next tick acts on it. Mode 0 flips visibility,
 * mode 1 steps through the states of a button or image that has them, or else alternates colours.
 * Ticks are skipped while a visibility binding holds the widget hidden.
 */
#include "widgets/WidgetFlickHelper.h"

#include <vector>

#include "base/IVariable.h"
#include "util/StringUtil.h"
#include "util/Util.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELImage.h"
#include "widgets/ZELStyle.h"
#include "widgets/ZELWidget.h"
#include "widgets/internal/HelperCondition.h"

namespace zel {

using util::StringUtil;

WidgetFlickHelper::WidgetFlickHelper(ZELWidget* widget, IVariable* variable, std::string settings)
    : LVTimer(widget, 500, 0), variable_(variable), widget_(widget) {
    std::vector<KV_Str_Str> kv;
    util::KVUtil::build(kv, "c,p,m,s,x", "");
    util::Util::getValsFromJsonc(settings, kv);
    // Two bits are kept and 2 or 3 then fall back to 0, so 5 still means mode 1.
    mode_ = static_cast<uint8_t>(StringUtil::safeStoi(util::KVUtil::getVal(kv, "c")) & 3);
    if (mode_ > 1) mode_ = 0;
    polarity_ = static_cast<uint8_t>(StringUtil::safeStoi(util::KVUtil::getVal(kv, "m")) & 3);
    const uint8_t speed = static_cast<uint8_t>(StringUtil::safeStoi(util::KVUtil::getVal(kv, "s")) & 0xFF);
    condition_ = util::KVUtil::getVal(kv, "x");
    // Must run before the first flash, because it records the style's present colours as the
    // normal ones.
    readColourPairs(util::KVUtil::getVal(kv, "p"));
    if (variable_) variable_->changed.connect(this, &WidgetFlickHelper::onDataChanged, CONNECT_QUEUED);
    // Speed 0 gives 500 ms, 2 gives 100 ms and other values 200 ms; the speed was cut to 8 bits,
    // so 256 counts as 0.
    setPeriod(speed == 0 ? 500 : speed == 2 ? 100 : 200);
    onTimerHandler(this, static_cast<LvEventHandler>(&WidgetFlickHelper::doFlick));
    start();
}

WidgetFlickHelper::~WidgetFlickHelper() {
    // Also drops the deliveries still queued; the timer goes with the base.
    if (variable_) variable_->changed.disconnect(this, &WidgetFlickHelper::onDataChanged);
}

void WidgetFlickHelper::readColourPairs(const std::string& pairs) {
    if (pairs.empty() || !widget_) return;
    std::vector<std::vector<KV_Str_Str>> rows;
    util::Util::getArrayFromJsonc(pairs, rows);
    const uint8_t type = widget_->widgetType();
    const bool colourable = type == WidgetType::Label || type == WidgetType::TextArea || type == WidgetType::Button;
    for (const auto& row : rows) {
        const std::string k = util::KVUtil::getVal(row, "k");
        // A widget of another kind or an unknown key ends the reading.
        if (!colourable || (k != "fc" && k != "gc" && k != "bc")) return;
        if (colours_.count(k)) continue;  // the first pair of a key wins
        ZELStyle* st = widget_->getStyle();
        const int normal = k == "fc" ? st->text->getColor(0) : k == "gc" ? st->bg->getColor(0) : st->border->getColor(0);
        const unsigned flash = StringUtil::hexToUInt(util::KVUtil::getVal(row, "v"));
        // The pair's key holds the normal colour and its value the flashing one, both as decimal
        // text that alternateColours parses again.
        colours_[k] = KV_Str_Str{std::to_string(normal), std::to_string(flash)};
    }
}

void WidgetFlickHelper::onDataChanged(ZelObject*, IVariable*) {
    bool on = false;
    // Without a result the previous active_ stays, so a running flash goes on.
    if (!widgets::internal::helperActive(condition_, polarity_, variable_, on)) return;
    active_ = on;
}

void WidgetFlickHelper::refresh() {
    if (variable_) onDataChanged(nullptr, variable_);
}

void WidgetFlickHelper::doFlick(uint16_t, LvEvent) {
    if (!widget_ || widget_->helperHoldsHidden()) return;
    if (mode_ == 0) {
        if (!active_) {
            // applied_ records that this helper has been changing visibility: the first idle tick
            // shows the widget once, and later ones leave its hidden flag to others.
            if (applied_ == 1) widget_->setHidden(false);
            applied_ = 0;
            return;
        }
        applied_ = 1;
        widget_->setHidden(phase_ == 0);
        phase_ = phase_ ? 0 : 1;
        return;
    }
    const uint8_t type = widget_->widgetType();
    if (type == WidgetType::Button) {
        auto* button = dynamic_cast<ZELButton*>(widget_);
        if (button && button->kind() != 0) {
            stepButton();
            return;
        }
    } else if (type == WidgetType::Image) {
        if (dynamic_cast<ZELImage*>(widget_)) {
            stepStateImage();
            return;
        }
    }
    // Reached by buttons of kind 0 and by widgets that are neither buttons nor images.
    alternateColours();
}

void WidgetFlickHelper::stepButton() {
    auto* button = static_cast<ZELButton*>(widget_);
    const StateTable& states = button->states();
    const size_t n = states.size();
    // With fewer than two entries there is nothing to alternate, and the access to entry 0 below
    // needs at least one.
    if (n <= 1) return;
    if (active_) {
        // The step advances before it is shown: with three entries, step 0 leads to 1, then 2,
        // then back to 0.
        step_ = step_ < n - 1 ? static_cast<uint8_t>(step_ + 1) : 0;
        button->showEntry(step_);
        return;
    }
    // The current state is left as it is: while it is another entry, the
    // first one is shown again at every tick. A flash that stopped on
    // another entry goes back to the first one also when the current state
    // is the first.
    if (button->getState() == states.at(0).first && step_ == 0) return;
    step_ = 0;
    button->showEntry(0);
}

void WidgetFlickHelper::stepStateImage() {
    auto* image = static_cast<ZELImage*>(widget_);
    const auto& states = image->stateImages();
    const size_t n = states.size();
    if (n <= 1) return;
    if (active_) {
        step_ = step_ < n - 1 ? static_cast<uint8_t>(step_ + 1) : 0;
    } else {
        // Once the first state is current the idle ticks stop here, so the image is not set again
        // and again.
        if (image->currentState() == states.at(0).first) return;
        step_ = 0;
    }
    // A copy: the table may change under a handler.
    const std::string key = states.at(step_).first;
    image->setState(key);
}

void WidgetFlickHelper::alternateColours() {
    // Phase 1 selects the normal colours, so every idle tick restores them and a new flash begins
    // with them before switching.
    if (!active_) phase_ = 1;
    if (colours_.empty()) return;
    ZELStyle* st = widget_->getStyle();
    for (const auto& pair : colours_) {  // "bc", "fc", "gc"
        const int colour = StringUtil::safeStoi(phase_ == 1 ? pair.second.key : pair.second.value);
        if (pair.first == "fc")
            st->text->setColor(colour, 0);
        else if (pair.first == "gc")
            st->bg->setColor(colour, 0);
        else
            st->border->setColor(colour, 0);
    }
    // Flipped after the loop so that all colours of one tick use the same phase.
    if (active_) phase_ = phase_ ? 0 : 1;
}

}  // namespace zel
