/*
 * Drives a widget's text, colours, position and size from variables. Binding parses the JSON
 * settings, remembers the widget's present look and connects a queued handler; it applies no value
 * itself, so the current value shows at the next change or through refresh. Text and colour
 * handlers pick an entry by threshold and write when the choice differs from the last one. Move
 * and size handlers compute from the remembered home geometry, not from the current one, so
 * repeated changes do not add up. The home fields are shared by both moves and the size binding.
 */
#include "widgets/WidgetAnimleHelper.h"

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/IVariable.h"
#include "util/StringUtil.h"
#include "util/Util.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELStyle.h"
#include "widgets/ZELWidget.h"

namespace zel {

using util::StringUtil;

namespace {

// Style selector for a bar's indicator part; selector 0 is the main part in its default state.
constexpr int kIndicator = 0x20000;

// The "p" member of a settings text, with its document (released by the
// caller); null when the text does not parse.
json_object* animSettingsMember(const std::string& settings, json_object** doc) {
    *doc = json_tokener_parse(settings.c_str());
    json_object* p = nullptr;
    // The returned member is borrowed from the document, so it must be read before the caller
    // releases that document.
    if (*doc && json_object_object_get_ex(*doc, "p", &p)) return p;
    return nullptr;
}

// A string member's text; empty for any other type.
std::string animStringMember(json_object* obj, const char* key) {
    json_object* m = nullptr;
    // A JSON null arrives as a null pointer, which fails the type test and gives an empty text
    // too.
    if (!json_object_object_get_ex(obj, key, &m) || !json_object_is_type(m, json_type_string)) return std::string();
    return json_object_get_string(m);
}

// A double as an int32, truncated toward zero; 0 when not finite, clamped
// to the range.
int32_t animTruncate(double d) {
    // Casting NaN or an out-of-range double to an integer is undefined, so these tests must come
    // before the cast.
    if (!std::isfinite(d)) return 0;
    if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}

// Integers as they are, doubles truncated, other texts through safeStod,
// null and missing members 0.
int32_t animIntMember(json_object* obj, const char* key) {
    json_object* m = nullptr;
    if (!json_object_object_get_ex(obj, key, &m) || !m) return 0;
    // json-c itself limits a larger integer to the 32-bit range here.
    if (json_object_is_type(m, json_type_int)) return json_object_get_int(m);
    if (json_object_is_type(m, json_type_double)) return animTruncate(json_object_get_double(m));
    return animTruncate(StringUtil::safeStod(json_object_get_string(m)));
}

// Reads like animIntMember but keeps the fraction, so limits such as 0.5 work; a text that parses
// to NaN counts as 0.
double animDoubleMember(json_object* obj, const char* key) {
    json_object* m = nullptr;
    if (!json_object_object_get_ex(obj, key, &m) || !m) return 0;
    if (json_object_is_type(m, json_type_int) || json_object_is_type(m, json_type_double))
        return json_object_get_double(m);
    const double d = StringUtil::safeStod(json_object_get_string(m));
    return std::isnan(d) ? 0 : d;
}

// -1 below the first threshold; else the last entry, counting from the
// first, whose threshold is not above v.
template <class Entry>
int32_t animChoose(const std::vector<Entry>& entries, float v) {
    // The scan stops at the first threshold above v, so entries must be listed in ascending order.
    // With thresholds 0, 10, 20 a value of 12 gives index 1; listed as 0, 20, 10 the same value
    // stops at index 0.
    if (entries.empty() || entries[0].threshold > v) return -1;
    size_t i = 0;
    while (i + 1 < entries.size() && !(entries[i + 1].threshold > v)) ++i;
    return static_cast<int32_t>(i);
}

// A coordinate or size from a double: false when it is not a number or
// does not fit in 32 bits.
bool animFits(double d, int32_t& out) {
    // The bounds lie one beyond the 32-bit limits because the cast drops the fraction:
    // 2147483647.9 still fits as 2147483647, and -2147483648.5 as -2147483648.
    if (!std::isfinite(d) || d >= 2147483648.0 || d <= -2147483649.0) return false;
    out = static_cast<int32_t>(d);  // toward zero
    return true;
}

void animScreen(int32_t& w, int32_t& h) {
    // Both sizes come packed in one 64-bit number, the width in the low 32 bits and the height in
    // the high 32.
    const uint64_t s = util::Util::getScrSize();
    w = static_cast<int32_t>(s & 0xFFFFFFFFu);
    h = static_cast<int32_t>(s >> 32);
}

}  // namespace

WidgetAnimleHelper::WidgetAnimleHelper(ZELWidget* widget) : ZelObject(widget), widget_(widget) {}

// A variable is stored only together with its connection, so a non-null pointer tells exactly
// which handlers have to be disconnected.
WidgetAnimleHelper::~WidgetAnimleHelper() {
    // Also drops the deliveries still queued.
    if (textVar_) textVar_->changed.disconnect(this, &WidgetAnimleHelper::onTextDataChanged);
    if (fg_.variable) fg_.variable->changed.disconnect(this, &WidgetAnimleHelper::onForegroundDataChanged);
    if (bg_.variable) bg_.variable->changed.disconnect(this, &WidgetAnimleHelper::onBackgroundDataChanged);
    if (border_.variable) border_.variable->changed.disconnect(this, &WidgetAnimleHelper::onBorderDataChanged);
    if (hoz_.variable) hoz_.variable->changed.disconnect(this, &WidgetAnimleHelper::onHozDataChanged);
    if (ver_.variable) ver_.variable->changed.disconnect(this, &WidgetAnimleHelper::onVerDataChanged);
    if (size_.variable) size_.variable->changed.disconnect(this, &WidgetAnimleHelper::onSizeDataChanged);
}

// ------------------------------------------------------------------ settings

std::vector<WidgetAnimleHelper::TextEntry> WidgetAnimleHelper::readTexts(const std::string& settings) {
    std::vector<TextEntry> out;
    json_object* doc = nullptr;
    json_object* p = animSettingsMember(settings, &doc);
    // A missing or differently typed "p" gives an empty list, which the text and colour bindings
    // take as a reason not to bind.
    if (p && json_object_is_type(p, json_type_array)) {
        const size_t n = json_object_array_length(p);
        for (size_t i = 0; i < n; ++i) {
            json_object* e = json_object_array_get_idx(p, i);
            if (!e || !json_object_is_type(e, json_type_object)) continue;
            const std::string k = animStringMember(e, "k");
            const std::string v = animStringMember(e, "v");
            // Both members must be non-empty strings: a numeric "k" such as 10 without quotes
            // reads as empty and drops the entry.
            if (k.empty() || v.empty()) continue;
            out.push_back(TextEntry{StringUtil::safeStof(k), v});
        }
    }
    // Releases the whole document including p; the entries hold copies by now, and json-c accepts
    // null here when parsing failed.
    json_object_put(doc);
    return out;
}

std::vector<WidgetAnimleHelper::ColourEntry> WidgetAnimleHelper::readColours(const std::string& settings) {
    std::vector<ColourEntry> out;
    // Colours share the text format, so entries are skipped by the same rules before the hex text
    // is converted.
    for (const TextEntry& e : readTexts(settings))
        out.push_back(ColourEntry{e.threshold, StringUtil::hexToUInt(e.text)});
    return out;
}

// Gives limits of 0 for absent members or when "p" is not an object. The variable in the result is
// null, so a caller must set it after assigning the range.
WidgetAnimleHelper::Range WidgetAnimleHelper::readRange(const std::string& settings) {
    Range r;
    json_object* doc = nullptr;
    json_object* p = animSettingsMember(settings, &doc);
    if (p && json_object_is_type(p, json_type_object)) {
        // The geometry limits are whole numbers and lose any fraction, while the value limits vl
        // and vu stay doubles.
        r.ml = animIntMember(p, "ml");
        r.mu = animIntMember(p, "mu");
        r.vl = animDoubleMember(p, "vl");
        r.vu = animDoubleMember(p, "vu");
    }
    json_object_put(doc);
    return r;
}

// ------------------------------------------------------------------ bindings

void WidgetAnimleHelper::controlTextChange(IVariable* variable, std::string settings) {
    if (textVar_ || !variable) return;
    std::vector<TextEntry> entries = readTexts(settings);
    // Nothing has been stored yet, so a call with unusable settings leaves the kind free for a
    // later binding.
    if (entries.empty()) return;
    texts_ = std::move(entries);
    // The text must be captured before the handler is connected, since the handler replaces it and
    // later needs it to go back.
    originalText_ = currentText();
    // -1 stands for the original text, which is what the widget shows now.
    lastText_ = -1;
    textVar_ = variable;
    textVar_->changed.connect(this, &WidgetAnimleHelper::onTextDataChanged, CONNECT_QUEUED);
}

// Common part of the three colour bindings. The slot, the kind and the handler must belong
// together, because the handler and the destructor work on that same slot later.
void WidgetAnimleHelper::bindColours(Colours& c, ColourKind kind, IVariable* variable, const std::string& settings,
                                     void (WidgetAnimleHelper::*handler)(ZelObject*, IVariable*)) {
    if (c.variable || !variable) return;
    std::vector<ColourEntry> entries = readColours(settings);
    if (entries.empty()) return;
    c.entries = std::move(entries);
    // Read before connecting, while the widget still has its own colour; colourChanged puts it
    // back below the first threshold.
    c.original = getColour(kind);
    c.last = -1;
    c.variable = variable;
    c.variable->changed.connect(this, handler, CONNECT_QUEUED);
}

void WidgetAnimleHelper::controlForegroundChange(IVariable* variable, std::string settings) {
    bindColours(fg_, Foreground, variable, settings, &WidgetAnimleHelper::onForegroundDataChanged);
}

void WidgetAnimleHelper::controlBackgroundChange(IVariable* variable, std::string settings) {
    bindColours(bg_, Background, variable, settings, &WidgetAnimleHelper::onBackgroundDataChanged);
}

void WidgetAnimleHelper::controlBorderChange(IVariable* variable, std::string settings) {
    bindColours(border_, Border, variable, settings, &WidgetAnimleHelper::onBorderDataChanged);
}

void WidgetAnimleHelper::controlHozChange(IVariable* variable, std::string settings) {
    if (hoz_.variable || !variable) return;
    // This replaces the whole range, its variable included, so the variable is assigned
    // afterwards. Unlike texts and colours, a move binds even when the settings give no limits.
    hoz_ = readRange(settings);
    hoz_.variable = variable;
    // The stored position becomes the origin of later moves; without a widget it stays -1 and
    // moveChanged does nothing.
    homeX_ = widget_ ? widget_->storedX() : -1;
    variable->changed.connect(this, &WidgetAnimleHelper::onHozDataChanged, CONNECT_QUEUED);
}

void WidgetAnimleHelper::controlVezChange(IVariable* variable, std::string settings) {
    if (ver_.variable || !variable) return;
    ver_ = readRange(settings);
    ver_.variable = variable;
    homeY_ = widget_ ? widget_->storedY() : -1;
    variable->changed.connect(this, &WidgetAnimleHelper::onVerDataChanged, CONNECT_QUEUED);
}

void WidgetAnimleHelper::controlSizeChange(IVariable* variable, std::string settings) {
    if (size_.variable || !variable) return;
    size_ = readRange(settings);
    size_.variable = variable;
    if (widget_) {
        // The position is needed as well, because the handler checks whether the enlarged widget
        // still ends inside the screen.
        homeX_ = widget_->storedX();
        homeY_ = widget_->storedY();
        homeW_ = widget_->storedWidth();
        homeH_ = widget_->storedHeight();
    }
    variable->changed.connect(this, &WidgetAnimleHelper::onSizeDataChanged, CONNECT_QUEUED);
}

// Calls the handlers directly instead of through the queue. Texts and colours whose chosen entry
// is unchanged are not written again, while moves and size are computed anew.
void WidgetAnimleHelper::refresh() {
    if (textVar_) onTextDataChanged(nullptr, textVar_);
    if (fg_.variable) onForegroundDataChanged(nullptr, fg_.variable);
    if (bg_.variable) onBackgroundDataChanged(nullptr, bg_.variable);
    if (border_.variable) onBorderDataChanged(nullptr, border_.variable);
    if (hoz_.variable) onHozDataChanged(nullptr, hoz_.variable);
    if (ver_.variable) onVerDataChanged(nullptr, ver_.variable);
    if (size_.variable) onSizeDataChanged(nullptr, size_.variable);
}

// ------------------------------------------------------------------ texts and colours

std::string WidgetAnimleHelper::currentText() const {
    if (!widget_) return std::string();
    if (widget_->widgetType() == WidgetType::Label) {
        if (auto* label = dynamic_cast<ZELLabel*>(widget_)) return label->getText();
    } else if (widget_->widgetType() == WidgetType::Button) {
        if (auto* button = dynamic_cast<ZELButton*>(widget_)) {
            // A button of another kind than 0 has its text in a separate state label, which may
            // not exist; for kind 0 the button's own LVGL object is read as a label.
            if (button->kind() != 0) return button->getStateLabel() ? button->getStateLabel()->getText() : "";
            const char* t = button->getObj() ? lv_label_get_text(button->getObj()) : nullptr;
            return t ? t : "";
        }
    }
    return std::string();
}

void WidgetAnimleHelper::showText(const std::string& text) {
    if (!widget_) return;
    if (widget_->widgetType() == WidgetType::Label) {
        if (auto* label = dynamic_cast<ZELLabel*>(widget_)) label->setText(text);
    } else if (widget_->widgetType() == WidgetType::Button) {
        if (auto* button = dynamic_cast<ZELButton*>(widget_)) button->setText(text);
    }
}

int WidgetAnimleHelper::getColour(ColourKind kind) const {
    ZELStyle* st = widget_ ? widget_->getStyle() : nullptr;
    if (!st) return 0;
    switch (kind) {
    case Foreground:
        // A bar's foreground is the background colour of its indicator part, not a text colour.
        return widget_->widgetType() == WidgetType::Bar ? st->bg->getColor(kIndicator) : st->text->getColor(0);
    case Background:
        return st->bg->getColor(0);
    case Border:
        return st->border->getColor(0);
    }
    return 0;
}

// Must choose the same style slot as getColour for each kind, or the remembered original would be
// restored to a different place.
void WidgetAnimleHelper::setColour(ColourKind kind, int colour) {
    ZELStyle* st = widget_ ? widget_->getStyle() : nullptr;
    if (!st) return;
    switch (kind) {
    case Foreground:
        if (widget_->widgetType() == WidgetType::Bar)
            st->bg->setColor(colour, kIndicator);
        else
            st->text->setColor(colour, 0);
        break;
    case Background:
        st->bg->setColor(colour, 0);
        break;
    case Border:
        st->border->setColor(colour, 0);
        break;
    }
}

void WidgetAnimleHelper::onTextDataChanged(ZelObject*, IVariable*) {
    if (!textVar_) return;
    const int32_t i = animChoose(texts_, StringUtil::safeStof(textVar_->toStr(0)));
    // Values that stay between the same two thresholds cause no write, so a text set by other code
    // in the meantime remains until the choice changes.
    if (i == lastText_) return;
    lastText_ = i;
    // Below the first threshold the text of binding time comes back.
    showText(i >= 0 ? texts_[static_cast<size_t>(i)].text : originalText_);
}

void WidgetAnimleHelper::colourChanged(Colours& c, ColourKind kind) {
    if (!c.variable) return;
    const int32_t i = animChoose(c.entries, StringUtil::safeStof(c.variable->toStr(0)));
    // With thresholds 0 and 10, going from 3 to 7 keeps index 0 and leaves the style alone;
    // reaching 10 selects index 1.
    if (i == c.last) return;
    c.last = i;
    setColour(kind, i >= 0 ? static_cast<int>(c.entries[static_cast<size_t>(i)].colour) : c.original);
}

void WidgetAnimleHelper::onForegroundDataChanged(ZelObject*, IVariable*) { colourChanged(fg_, Foreground); }
void WidgetAnimleHelper::onBackgroundDataChanged(ZelObject*, IVariable*) { colourChanged(bg_, Background); }
void WidgetAnimleHelper::onBorderDataChanged(ZelObject*, IVariable*) { colourChanged(border_, Border); }

// ------------------------------------------------------------------ moves and size

void WidgetAnimleHelper::moveChanged(const Range& r, bool horizontal) {
    if (!r.variable || !widget_) return;
    // The value is read when the queued delivery runs, so several quick changes may all see the
    // newest one.
    const double v = StringUtil::safeStod(r.variable->toStr(0));
    const int32_t home = horizontal ? homeX_ : homeY_;
    int32_t sw = 0, sh = 0;
    animScreen(sw, sh);
    auto place = [&](int32_t at) {
        if (horizontal)
            widget_->setX(at);
        else
            widget_->setY(at);
    };
    // Both limits belong to the range. A NaN value fails the comparison and takes the way home
    // below.
    if (r.vl <= v && v <= r.vu) {
        // The value itself is scaled, not its distance from vl.
        const double to = home + (static_cast<double>(r.mu) - r.ml) / (r.vu - r.vl) * v;
        int32_t at = 0;
        // With home 50, ml 0, mu 100, vl 0 and vu 10, the value 4 gives 50 + 10 * 4 = 90. When vl
        // equals vu the division by zero yields infinity or NaN, which animFits rejects. The
        // screen test covers the position alone, not the widget's width or height, and a position
        // outside returns home instead of being clamped.
        const bool inside = animFits(to, at) && at >= 0 && at <= (horizontal ? sw : sh);
        place(inside ? at : home);
        return;
    }
    // Outside the value range the widget goes home, and the write is skipped when it is there
    // already.
    const int now = horizontal ? widget_->getX() : widget_->getY();
    if (now != home) place(home);
}

void WidgetAnimleHelper::onHozDataChanged(ZelObject*, IVariable*) { moveChanged(hoz_, true); }
void WidgetAnimleHelper::onVerDataChanged(ZelObject*, IVariable*) { moveChanged(ver_, false); }

void WidgetAnimleHelper::onSizeDataChanged(ZelObject*, IVariable*) {
    if (!size_.variable || !widget_) return;
    double v = StringUtil::safeStod(size_.variable->toStr(0));
    const Range& r = size_;
    // Only the lower limit is tested; vu merely shapes the factor, so values above it keep
    // enlarging the widget.
    if (v >= r.vl) {
        // Zero counts as one: with a factor of 10 both 0 and 1 add 10 to each side.
        if (v == 0) v = 1;
        // Subtracting in 64 bits keeps widely separated 32-bit limits from overflowing.
        const int64_t dm = static_cast<int64_t>(r.mu) - r.ml;
        const double dv = r.vu - r.vl;
        if (dm != 0 && dv != 0) {
            double k = static_cast<double>(dm) / dv;
            if (!(k > 1)) {
                if (k > 0 && k < 1) {
                    // Very small factors are raised to 0.01: a size span of 5 over 1000 values
                    // would give 0.005, but the value 1000 adds 10 rather than 5.
                    k = std::max(k, 0.01);
                } else {
                    widget_->setSize(homeW_, homeH_);
                    return;
                }
            }
            int32_t sw = 0, sh = 0;
            animScreen(sw, sh);
            int32_t w = 0, h = 0;
            // Width and height grow by the same amount, not in proportion: home size 100 by 40
            // with factor 5 and value 4 becomes 120 by 60. The edges are added in 64 bits so a
            // huge size cannot wrap around and pass the screen test.
            if (animFits(homeW_ + k * v, w) && animFits(homeH_ + k * v, h) && w >= 0 && h >= 0 &&
                static_cast<int64_t>(homeX_) + w <= sw && static_cast<int64_t>(homeY_) + h <= sh) {
                widget_->setSize(w, h);
                return;
            }
        }
    }
    // Reached when the value is below vl, when a span is zero, or when the new size does not fit;
    // the size falls back to home and is not cut to the screen.
    if (widget_->getWidth() != homeW_) widget_->setSize(homeW_, homeH_);
}

}  // namespace zel
