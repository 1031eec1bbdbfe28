/*
 * Shows text, numbers, dates, alarm rows or an icon glyph in an LVGL label, as told by one packed
 * format record, fd_. The setFormat methods store a kind and its parameters without redrawing; the
 * next setText or setValue goes through display, which formats the input for that kind, writes the
 * label and centres it with middle. A bound label is fed by onDataChanged, while an unbound one
 * shows its stored source text again on refresh or when the language variable changes. The kinds
 * share fields of the record, so changing one setting can alter what another kind reads.
 */
#include "widgets/ZELLabel.h"

#include <cstdio>

#include "base/Constants.h"
#include "base/IFontManager.h"
#include "base/ILanguageManager.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "type/TTable.h"
#include "util/DateUtil.h"
#include "util/StringUtil.h"
#include "util/internal/DateText.h"
#include "widgets/ZELStyle.h"
#include "zel_lvgl_ext.h"

namespace zel {

using base::internal::Wiring;
using util::StringUtil;

namespace {

// The kind sits in the low three bits of kindDecimals and the number of decimals in the upper
// five, so a kind has to stay within 0 to 7.
constexpr int kLabelKindText = 0;
constexpr int kLabelKindNumber = 1;
constexpr int kLabelKindCurrency = 2;
constexpr int kLabelKindDate = 3;
constexpr int kLabelKindPercent = 4;
constexpr int kLabelKindScience = 5;
constexpr int kLabelKindSymbol = 6;

constexpr uint8_t kLabelGrouping = 1u << 0;
// The same bit means "show the day" in a date format. A label has one kind at a time, and each
// format method that uses the bit sets or clears it itself.
constexpr uint8_t kLabelZeroFill = 1u << 3;

// Later than this many seconds since 1970 a time is a calendar time shown
// in local time; earlier ones are durations, shown in UTC.
constexpr long long kLabelCalendarFrom = 315360000;

// The variable's value as a 64-bit integer or a double, by its type code.
enum class StoredKind { None, Integer, Real };

// A type that is not listed gives None, and varToValue then reports failure without touching its
// output.
StoredKind storedKindOf(uint8_t type) {
    switch (type) {
        case 0:
        case 3:
        case 10:
        case 11:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19:
            return StoredKind::Integer;
        case 1:
        case 12:
            return StoredKind::Real;
        default:
            return StoredKind::None;
    }
}

}  // namespace

// False means a null variable or a type that is not numeric. A numeric variable whose text cannot
// be parsed still counts as success, with the value 0.
template <>
bool varToValue<double>(IVariable* variable, double& out) {
    if (!variable) return false;
    const StoredKind k = storedKindOf(variable->type());
    if (k == StoredKind::None) return false;
    // The value classes render their stored value exactly: integers in
    // full, floats as round-trip text, a bit variable as its bit.
    const std::string text = variable->toStr(0);
    if (k == StoredKind::Integer) {
        long long v = 0;
        if (!StringUtil::safeStoll(text, v)) v = 0;
        // A double holds integers exactly only up to 2^53: 9007199254740993 becomes
        // 9007199254740992.
        out = static_cast<double>(v);
        return true;
    }
    double v = 0;
    if (!StringUtil::safeStod(text, v)) v = 0;
    out = v;
    return true;
}

// Integers are parsed directly and not by way of a double, so large time values keep every digit.
template <>
bool varToValue<long long>(IVariable* variable, long long& out) {
    if (!variable) return false;
    const StoredKind k = storedKindOf(variable->type());
    if (k == StoredKind::None) return false;
    const std::string text = variable->toStr(0);
    if (k == StoredKind::Integer) {
        long long v = 0;
        if (!StringUtil::safeStoll(text, v)) v = 0;
        out = v;
        return true;
    }
    // 12.9 becomes 12 and -12.9 becomes -12. The upper bound is 2^63 itself, because INT64_MAX has
    // no exact double; casting a double of that size would be undefined.
    double v = 0;
    if (!StringUtil::safeStod(text, v)) v = 0;
    // Toward zero; out of range saturates rather than overflowing.
    if (v >= 9.2233720368547758e18)
        out = INT64_MAX;
    else if (v <= -9.2233720368547758e18)
        out = INT64_MIN;
    else
        out = static_cast<long long>(v);
    return true;
}

ZELLabel::ZELLabel(IRuntime* runtime, ZELWidget* parent, const std::string& id)
    : ZELWidget(runtime, parent, id), runtime_(runtime), fd_(new ZELLabelFormat()) {
    setType(WidgetType::Label);
    // With the widget pool on, the label lives on the active screen even when it has a parent,
    // which is why setPos then places it by absolute coordinates.
    lv_obj_t* host = (!enWidgetPool && parent && parent->getObj()) ? parent->getObj() : lv_scr_act();
    lv_obj_t* o = host ? lv_label_create(host) : nullptr;
    setObj(o);
    if (o) {
        lv_obj_set_user_data(o, this);
        lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler, LV_EVENT_ALL, nullptr);
        lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler, LV_EVENT_CLICKED, nullptr);
    }
    // Kept in a member so that the destructor disconnects from the same variable.
    language_ = Wiring::varManager()->get(constant::SysVar::Language);
    // connect refuses a second connection of this receiver and slot.
    if (language_) language_->changed.connect(this, &ZELLabel::onLanguageChanged, CONNECT_AUTO);
}

ZELLabel::~ZELLabel() {
    // Also drops this label's deliveries still queued.
    if (language_) language_->changed.disconnect(this, &ZELLabel::onLanguageChanged);
    lv_obj_t* o = getObj();
    // The object may already have been deleted along with its parent or screen.
    if (o && lv_obj_is_valid(o)) {
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler);
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler);
    }
    // Freed only after the language slot is disconnected, since that slot reads the record.
    delete fd_;
    fd_ = nullptr;
}

int ZELLabel::kind() const {
    // For example 0x11 is kind 1 with 2 decimals. The unused value 7 is read as plain text.
    const int k = fd_->kindDecimals & 0x07;
    return k == 7 ? kLabelKindText : k;
}

void ZELLabel::refresh() {
    if (!getVariable()) setText(fd_->source);
    ZELWidget::refresh();
}

void ZELLabel::onDataChanged(ZelObject* sender, IVariable* variable) {
    if (!getObj() || sender == this || !variable) return;
    // The text built from the table goes through setText and so becomes the source that getTag
    // returns. Other types go through setValue, which leaves the source alone.
    if (variable->type() == 6) {
        setText(alarmText(variable));
        return;
    }
    setValue(variable);
}

void ZELLabel::onLanguageChanged(ZelObject*, IVariable*) {
    // A bound label shows its variable: its source text is empty and would
    // show as a zero until the next value arrived.
    if (IVariable* v = getVariable()) {
        onDataChanged(nullptr, v);
        return;
    }
    setText(fd_->source);
}

ZELLabel* ZELLabel::setText(const std::string& text) {
    // A symbol label keeps its glyph: neither the text nor the source changes until a setFormat
    // method gives it another kind.
    if (kind() == kLabelKindSymbol) return this;
    // Stored before translation, so a language change can translate the original text again.
    fd_->source = text;
    display(text, nullptr);
    return this;
}

ZELLabel* ZELLabel::setValue(IVariable* variable) {
    if (kind() == kLabelKindSymbol || !variable) return this;
    // display ignores the text argument when it gets a variable.
    display("", variable);
    return this;
}

std::string ZELLabel::getText() const {
    const char* t = getObj() ? lv_label_get_text(getObj()) : nullptr;
    return t ? t : "";
}

// The text as it was given, before translation and formatting; getText returns what the label
// shows.
std::string ZELLabel::getTag() const { return fd_->source; }

std::string ZELLabel::translate(const std::string& text) const {
    // A label made without a runtime, or whose runtime has no language manager, shows its text
    // untranslated.
    ILanguageManager* lm = runtime_ ? runtime_->getILanguageMgr() : nullptr;
    return lm ? lm->getTag(text) : text;
}

// Formats the variable if there is one, else the text. Only the kind decides which fields of the
// record are read, so the format has to be complete before this runs.
void ZELLabel::display(const std::string& text, IVariable* variable) {
    const int k = kind();
    const int decimals = fd_->kindDecimals >> 3;
    const bool grouping = (fd_->flags & kLabelGrouping) != 0;
    const bool zeroFill = (fd_->flags & kLabelZeroFill) != 0;
    std::string shown;
    if (k == kLabelKindNumber || k == kLabelKindCurrency || k == kLabelKindPercent || k == kLabelKindScience) {
        double v = 0;
        const bool ok = variable ? varToValue<double>(variable, v) : StringUtil::safeStod(text, v);
        if (!ok) {
            // Input that is no number is shown as a zero in the label's format, without scale and
            // offset.
            shown = StringUtil::formatFloat(0, decimals, grouping, fd_->count, zeroFill, fd_->prefix, fd_->suffix);
        } else {
            // With scale 0.1 and offset 5, a value of 250 is shown as 30. A percent label
            // multiplies afterwards, so 0.25 with scale 1 and offset 0 becomes 25.
            v = fd_->scale * v + fd_->offset;
            if (k == kLabelKindPercent) v *= 100;
            // Scientific notation uses no grouping, width, prefix or suffix, and 0 decimals stands
            // for 6.
            shown = k == kLabelKindScience
                        ? StringUtil::formatScience(v, decimals > 0 ? decimals : 6)
                        : StringUtil::formatFloat(v, decimals, grouping, fd_->count, zeroFill, fd_->prefix,
                                                  fd_->suffix);
        }
    } else if (k == kLabelKindDate) {
        // For this kind prefix and suffix hold the date and time styles. A value of 3600 counts as
        // a duration in UTC, 1700000000 as a local calendar time. If no date can be made, a
        // variable's own text is shown and plain text gives an empty label.
        long long t = 0;
        const bool ok = variable ? varToValue<long long>(variable, t) : StringUtil::safeStoll(text, t);
        // Before 1970 too; a time past the calendar's range has no date.
        const uint8_t f = fd_->flags;
        if (!ok || !util::internal::formatDateAt(t, fd_->prefix, f & 0x02, f & 0x04, f & 0x08,
                                                 f & 0x10, f & 0x20, f & 0x40, f & 0x80, t > kLabelCalendarFrom,
                                                 shown))
            shown = variable ? variable->toStr(0) : "";
    } else {
        // Only plain text is translated; a variable's value is shown as it is.
        shown = variable ? variable->toStr(0) : translate(text);
    }
    if (!getObj()) return;
    lv_label_set_text(getObj(), shown.c_str());
    // Has to follow the new text, because it measures what the label holds now.
    middle();
}

// Builds one "<...>" group per current row from the columns chosen in columnMask. With mask 5 and
// the cells "A", "B", "C" a row gives "<A, C>"; empty cells are left out together with their
// comma.
std::string ZELLabel::alarmText(IVariable* variable) const {
    auto* view = dynamic_cast<data::TTable*>(variable);
    if (!view) return "";
    std::string out;
    int rows = 0;
    const int columns = view->getColumnCount();
    for (int r = 0; r < view->size(); ++r) {
        // Column 7 marks a row that is no longer current.
        if (!view->getValue(r, 7).empty()) continue;
        std::string line;
        for (int c = 0; c < columns; ++c) {
            // The mask has 32 bits, so column 33 shares the bit of column 1.
            if (!(fd_->columnMask & (1u << (c % 32)))) continue;
            const std::string cell = view->getValue(r, c);
            if (!cell.empty()) line += ", " + cell;
        }
        // Removes the separator in front of the first cell. A row without any chosen text stays
        // empty and is shown as "<>".
        if (line.size() > 2) line.erase(0, 2);
        out += "<" + line + ">";
        // Tested after the row is added, so a count of 0 gives one row, just as 1 does.
        if (++rows >= fd_->count) break;
    }
    return out;
}

ZELLabel* ZELLabel::setFormatText(int align, int longMode, int speed) {
    if (getObj()) lv_label_set_long_mode(getObj(), static_cast<lv_label_long_mode_t>(longMode));
    getStyle()->text->setAlign(align, 0);
    getStyle()->anim->setSpeed(speed, 0);
    // Clears the kind bits, which makes it plain text, and keeps the decimals.
    fd_->kindDecimals = static_cast<uint8_t>(fd_->kindDecimals & 0xF8);
    return this;
}

ZELLabel* ZELLabel::setFormatNumerical(int decimals, bool grouping, int kind, double scale, double offset,
                                       int width, bool zeroFill, const std::string& prefix,
                                       const std::string& suffix) {
    // Two decimals with kind 1 are stored as 0x11. Only five bits are kept for the decimals, so
    // they have to lie within 0 to 31.
    fd_->kindDecimals = static_cast<uint8_t>(((decimals & 0x1F) << 3) | (kind & 0x07));
    fd_->flags = static_cast<uint8_t>((fd_->flags & ~(kLabelGrouping | kLabelZeroFill)) |
                                      (grouping ? kLabelGrouping : 0) | (zeroFill ? kLabelZeroFill : 0));
    fd_->count = static_cast<uint8_t>(width);
    fd_->scale = scale;
    fd_->offset = offset;
    fd_->prefix = prefix;
    // The sign is only a default suffix; the multiplication by 100 happens in display whatever the
    // suffix is.
    fd_->suffix = ((kind & 0x07) == kLabelKindPercent && suffix.empty()) ? "%" : suffix;
    return this;
}

// Scale and offset are left as they are, so values from an earlier setFormatNumerical still apply
// to the amount.
ZELLabel* ZELLabel::setFormatCurrency(int decimals, bool grouping, const std::string& symbol) {
    fd_->kindDecimals = static_cast<uint8_t>(((decimals & 0x1F) << 3) | kLabelKindCurrency);
    fd_->flags = static_cast<uint8_t>((fd_->flags & ~(kLabelGrouping | kLabelZeroFill)) |
                                      (grouping ? kLabelGrouping : 0));
    fd_->count = 0;
    fd_->prefix = symbol;
    fd_->suffix.clear();
    return this;
}

ZELLabel* ZELLabel::setFormatDate(const std::string& dateStyle, const std::string& timeStyle, bool year,
                                  bool month, bool day, bool hour, bool minute, bool second, bool weekday) {
    fd_->kindDecimals = static_cast<uint8_t>((fd_->kindDecimals & 0xF8) | kLabelKindDate);
    fd_->prefix = dateStyle;
    fd_->suffix = timeStyle;
    const bool bits[7] = {year, month, day, hour, minute, second, weekday};
    // Bit 0, the grouping flag, is kept and bits 1 to 7 are rebuilt in argument order: year, month
    // and day alone give 0x0E. display passes the bits on in the same order.
    uint8_t f = static_cast<uint8_t>(fd_->flags & 0x01);
    for (int i = 0; i < 7; ++i)
        if (bits[i]) f = static_cast<uint8_t>(f | (1u << (i + 1)));
    fd_->flags = f;
    return this;
}

ZELLabel* ZELLabel::setSymbol(uint8_t symbol, int size) { return setSymbolGlyph(constant::ICON::get(symbol), size); }

ZELLabel* ZELLabel::setSymbolGlyph(const char* glyph, int size) {
    if (!glyph) return this;
    // From here on setText and setValue are ignored, so the glyph is written to the label directly
    // below instead of through display.
    fd_->kindDecimals = static_cast<uint8_t>((fd_->kindDecimals & 0xF8) | kLabelKindSymbol);
    IFontManager* fonts = runtime_ ? runtime_->getIFntMgr() : nullptr;
    void* font = fonts ? fonts->getFont(size) : nullptr;
    // Without a font of this size the label keeps the one it has.
    if (font) getStyle()->text->setFont(font, 0);
    if (getObj()) lv_label_set_text(getObj(), glyph);
    return this;
}

ZELLabel* ZELLabel::setWarningArg(int rows) {
    // The same field is the width of a number format, so a later setFormatNumerical or
    // setFormatCurrency overwrites the row limit.
    fd_->count = static_cast<uint8_t>(rows);
    return this;
}

ZELLabel* ZELLabel::setEventFlags(int mask) {
    // Bit n selects column n of the alarm table; alarmText reads the mask at the next change of
    // the data.
    fd_->columnMask = static_cast<uint32_t>(mask);
    return this;
}

ZELLabel* ZELLabel::setDataSourceOfEvent(int cls, int level) {
    // The day is taken once, when this is called, and handed over as decimal text.
    const std::string today = StringUtil::snprintf("%d", util::DateUtil::today());
    Wiring::alarmViews()->bind(this, true, cls, level, today, 255, true, true);
    return this;
}

ZELLabel* ZELLabel::setDataSourceOfEvent(int a, int b, int c) {
    const std::string today = StringUtil::snprintf("%d", util::DateUtil::today());
    Wiring::alarmViews()->bind2(this, true, a, b, c, today, today, 255, true, true);
    return this;
}

ZELLabel* ZELLabel::setPos(int x, int y) {
    ZELWidget::setPos(x, y);
    if (enWidgetPool && getObj()) {
        // A pooled label is not a child of its parent's object, so LVGL would place x and y
        // relative to the screen; they are converted first.
        const LvArea a = getAbsPosition(x, y);
        lv_obj_set_pos(getObj(), a.x1, a.y1);
        std::printf("label pos:%d,%d\n", x, y);
        std::fflush(stdout);
    }
    return this;
}

ZELLabel* ZELLabel::setMainArg(int x, int y, int w, int h, const std::string& text, int align, int, int) {
    setPos(x, y);
    setSize(w, h);
    // Only stored: an unbound label shows it at the next refresh. The last two arguments are not
    // used.
    fd_->source = text;
    getStyle()->text->setAlign(align, 0);
    return this;
}

ZELLabel* ZELLabel::setFonts(int colour, int size, const std::string& family, int style) {
    getStyle()->text->setColor(colour, 0);
    void* font = getFont(size, family, style);
    if (font) getStyle()->text->setFont(font, 0);
    return this;
}

ZELLabel* ZELLabel::setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth,
                                 int borderColour, int opa) {
    ZELStyle* st = getStyle();
    st->setRadius(radius, 0);
    // One opacity serves both the background and the border.
    st->bg->setColor(bgColour, 0)->setGradColor(gradColour, 0)->setGradDir(gradDir, 0)->setOpa(opa, 0);
    st->border->setWidth(borderWidth, 0)->setColor(borderColour, 0)->setOpa(opa, 0);
    return this;
}

ZELLabel* ZELLabel::setRecolor(bool on) {
    if (getObj()) lv_label_set_recolor(getObj(), on);
    return this;
}

ZELLabel* ZELLabel::setLongMode(int mode) {
    if (getObj()) lv_label_set_long_mode(getObj(), static_cast<lv_label_long_mode_t>(mode));
    return this;
}

int ZELLabel::getLongMode() const { return getObj() ? lv_label_get_long_mode(getObj()) : 0; }

// LVGL draws label text from the top, so the text is centred vertically through the top padding.
// Empty text leaves the earlier padding and measured height in place.
void ZELLabel::middle() {
    lv_obj_t* o = getObj();
    if (!o) return;
    const char* text = lv_label_get_text(o);
    if (!text || !*text) return;
    const lv_font_t* font = lv_obj_get_style_text_font(o, LV_PART_MAIN);
    if (!font) return;
    lv_point_t size{0, 0};
    // Measured with the widget's width as the limit, so wrapped lines count toward the height.
    lv_txt_get_size(&size, text, font, lv_obj_get_style_text_letter_space(o, LV_PART_MAIN),
                    lv_obj_get_style_text_line_space(o, LV_PART_MAIN), mW, lv_label_get_text_flags(o));
    fd_->textHeight = static_cast<uint16_t>(size.y);
    lv_obj_refresh_self_size(o);
    const int border = lv_obj_get_style_border_width(o, LV_PART_MAIN);
    // With a height of 40, text 16 high and a border of 2, the padding is (40 - 16) / 2 - 2 = 10.
    // The border is taken off because LVGL adds it to the padding.
    getStyle()->pad->setTop((mH - static_cast<int>(size.y)) / 2 - border, 0);
    lv_obj_invalidate(o);
}

int ZELLabel::getTextOneLineWidth() const {
    lv_obj_t* o = getObj();
    if (!o) return 0;
    const char* text = lv_label_get_text(o);
    if (!text || !*text) return 0;
    const lv_font_t* font = lv_obj_get_style_text_font(o, LV_PART_MAIN);
    if (!font) return 0;
    lv_point_t size{0, 0};
    // The limit of 9999 replaces the widget's width, so ordinary text is not wrapped; with line
    // breaks in the text the result is the widest line.
    lv_txt_get_size(&size, text, font, lv_obj_get_style_text_letter_space(o, LV_PART_MAIN),
                    lv_obj_get_style_text_line_space(o, LV_PART_MAIN), 9999, lv_label_get_text_flags(o));
    return size.x;
}

// The height found by the last middle that had text to measure. setFonts does not measure again,
// so a new font counts only after the next text or value.
int ZELLabel::getTextHeight() const { return fd_->textHeight; }

}  // namespace zel
