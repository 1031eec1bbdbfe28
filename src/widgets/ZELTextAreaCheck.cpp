// The text area's checks and its commit: whether a keystroke or a whole
// text may go in (the field's number format, the variable's type range and
// the limits) and the write of an accepted text to the variable. They stand
// apart from the field's event handling, which only decides when to ask.
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "type/DFloat.h"
#include "type/DInt.h"
#include "type/internal/IntegerText.h"
#include "type/internal/LimitCompare.h"
#include "util/Debug.h"
#include "util/StringUtil.h"
#include "util/internal/FloatText.h"
#include "widgets/ZELTextArea.h"
#include "widgets/internal/TextAreaInput.h"
#include "zel_lvgl_ext.h"

namespace zel {

using base::internal::Wiring;
using util::StringUtil;

namespace {

// Unset limits take these ends.
constexpr double kTaOpenEnd = 1e10;

bool taIsNumericType(uint8_t t) {
    switch (t) {
    case 0: case 1: case 3: case 10: case 11: case 12: case 14: case 15: case 16: case 17: case 18: case 19:
        return true;
    default:
        return false;
    }
}

// The leading number of a text as the C library's atof reads it, always
// with "." as the point, whatever the process locale; 0 when none.
double taLeadingNumber(const std::string& text) {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (c == static_cast<locale_t>(0)) return StringUtil::safeStod(text);
    return strtod_l(text.c_str(), nullptr, c);
}

// Whether two texts give an integer variable the same number.
bool taSameInteger(const std::string& a, const std::string& b) {
    const data::internal::IntegerText::Reading x = data::internal::IntegerText::read(a);
    const data::internal::IntegerText::Reading y = data::internal::IntegerText::read(b);
    using Kind = data::internal::IntegerText::Kind;
    const auto number = [](Kind k) { return k == Kind::Integer || k == Kind::Number; };
    return (x.kind == y.kind || (number(x.kind) && number(y.kind))) && x.value == y.value;
}

// The integer a text gives an integer variable, as its reader takes it
// (rounded from the digits; beyond 64 bits the nearest end); 0 for no
// number, as a partial entry ("-", ".") is.
long long taIntegerOf(const std::string& text) { return data::internal::IntegerText::read(text).value; }

// The number a float variable of `type` takes from a text, as its reader
// takes it: a float register the nearest float (an infinity beyond the
// range), an internal float the double narrowed, stopping at the largest.
double taFloatOf(uint8_t type, const std::string& text) {
    float f = 0;
    if (type == 12) return data::DFloat::read(text, f) ? f : 0.0;
    const double d = taLeadingNumber(text);
    return static_cast<double>(static_cast<float>(d > FLT_MAX ? FLT_MAX : d < -FLT_MAX ? -FLT_MAX : d));
}

// Byte offset of character `index` in UTF-8 text (the end beyond it).
size_t taByteOffset(const std::string& text, uint32_t index) {
    size_t i = 0;
    for (uint32_t n = 0; i < text.size() && n < index; ++n) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
}

// What an integer variable of `type` holds, as the check compares it (the
// bit variable, 14, has a check of its own); false for other types.
bool taTypeRange(uint8_t type, long long& low, long long& high) {
    switch (type) {
    case 0:
        low = -2147483648LL;
        high = 2147483647LL;
        return true;
    case 3:
        low = -281474976710656LL;
        high = 281474976710656LL;
        return true;
    case 10: case 11: case 15: case 16: case 17: case 18: case 19:
        // What the register holds, no more and no less: a number passing
        // here is one the variable writes.
        data::internal::IntegerText::range(type, low, high);
        return true;
    default:
        return false;
    }
}

// An integer as a field with `fracDigits` shows it, every digit exact.
std::string taIntegerShown(long long n, int fracDigits) {
    std::string text = std::to_string(n);
    if (fracDigits > 0) text += "." + std::string(static_cast<size_t>(fracDigits), '0');
    return text;
}

// A number as the field shows its variable's value.
std::string taShown(double v, int fracDigits) { return StringUtil::formatFloat(v, fracDigits, false, 0, false, "", ""); }

// Whether typed text holds a character no number holds (a letter, an
// ideograph, a blank); control keys (a line feed, a tab) are none.
bool taNoNumberKey(const std::string& text) {
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) continue;
        if ((c < '0' || c > '9') && c != '+' && c != '-' && c != '.') return true;
    }
    return false;
}

const char kTaNumberPattern[] = "^(\\-|\\+)?[0-9]*\\.?[0-9]*$";

// A limit as the check meets it: a number, or an integer exactly where it
// came from an integer variable.
struct TaBound {
    double number = 0;
    bool isInteger = false;
    long long integer = 0;
};

TaBound taBound(double number) { return TaBound{number, false, 0}; }

// A limit as the log names it: an integer limit exactly, a number with
// six decimals and a 0, as the field's log has always said it.
std::string taLimitText(const TaBound& b) {
    if (b.isInteger) return std::to_string(b.integer);
    return StringUtil::formatFloat(b.number, 6, false, 0, false, "", "") + "0";
}

// A number as the check compares it with a limit, in the variable's own
// type: an integer variable's exactly, a float variable's as the float it
// holds against the limit as the float it would hold for it.
struct TaNumber {
    bool isFloat = false;
    long long integer = 0;
    float value = 0;
    int against(double limit) const {
        return isFloat ? data::internal::compareFloat(value, limit) : data::internal::compareInteger(integer, limit);
    }
    int against(const TaBound& b) const {
        if (!b.isInteger) return against(b.number);
        if (isFloat) return data::internal::compareFloat(value, static_cast<double>(static_cast<float>(b.integer)));
        return integer < b.integer ? -1 : integer > b.integer ? 1 : 0;
    }
    // Nearer 0 than the limit: more digits typed may still reach it.
    bool nearerZeroThan(const TaBound& b) const {
        if (b.isInteger && !isFloat) {
            const unsigned long long m = b.integer < 0 ? 0ULL - static_cast<unsigned long long>(b.integer)
                                                       : static_cast<unsigned long long>(b.integer);
            const unsigned long long n = integer < 0 ? 0ULL - static_cast<unsigned long long>(integer)
                                                     : static_cast<unsigned long long>(integer);
            return n < m;
        }
        const double m = std::fabs(b.isInteger ? static_cast<double>(b.integer) : b.number);
        return against(-m) > 0 && against(m) < 0;
    }
};

// The bound and pattern checks shared by the integer and float tests. The
// log names the number as typed.
bool taCheckValue(const std::string& candidate, const TaNumber& v, const std::string& pattern, const TaBound& low,
                  const TaBound& high, bool partial) {
    if (!StringUtil::match(kTaNumberPattern, candidate)) {
        util::DEBUG::LOG(1, __FILE__, __LINE__, "input value %s is not a number.", candidate.c_str());
        return false;
    }
    if (v.against(low) < 0 && !(partial && v.nearerZeroThan(low))) {
        util::DEBUG::LOG(1, __FILE__, __LINE__, "input value %s less then low limit %s", candidate.c_str(),
                         taLimitText(low).c_str());
        return false;
    }
    if (v.against(high) > 0 && !(partial && v.nearerZeroThan(high))) {
        util::DEBUG::LOG(1, __FILE__, __LINE__, "input value %s larger then up limit %s", candidate.c_str(),
                         taLimitText(high).c_str());
        return false;
    }
    if (!StringUtil::match(pattern, candidate)) {
        util::DEBUG::LOG(1, __FILE__, __LINE__, "input value %s is not match the format %s.", candidate.c_str(),
                         pattern.c_str());
        return false;
    }
    return true;
}

}  // namespace

// ---- the check ----

bool ZELTextArea::textAreaPreInputCheck(ZELTextArea* field, const std::string& inserted, bool partial) {
    if (!field || !field->getObj()) return true;
    IVariable* var = field->getVariable();
    if (!var) return true;
    std::string candidate = lv_textarea_get_text(field->getObj());
    if (partial)
        candidate.insert(taByteOffset(candidate, lv_textarea_get_cursor_pos(field->getObj())), inserted);
    const uint8_t type = var->type();
    if (!textAreaTypeCheck(field, candidate, partial)) return false;
    // A complete entry for a number is a number: "", "-" or "." may only
    // grow into one.
    double whole = 0;
    if (!partial && taIsNumericType(type) && !StringUtil::safeStod(candidate, whole)) {
        util::DEBUG::LOG(1, __FILE__, __LINE__, "input value %s is not a number.", candidate.c_str());
        return false;
    }
    return true;
}

bool ZELTextArea::textAreaTypeCheck(ZELTextArea* field, const std::string& candidate, bool partial) {
    Input& in = *field->in_;
    const uint8_t type = field->getVariable()->type();
    // The limits as the field holds them: a number, or the exact integer
    // of an integer limit variable.
    const auto bound = [](double limit, bool fromInteger, long long integer, double open) {
        if (std::fabs(limit - Input::kNoLimit) < 1e-6) return taBound(open);
        return fromInteger ? TaBound{limit, true, integer} : taBound(limit);
    };
    const TaBound lo = bound(in.low, in.lowIsInteger, in.lowInteger, -kTaOpenEnd);
    const TaBound hi = bound(in.up, in.upIsInteger, in.upInteger, kTaOpenEnd);
    // The numbers checked are the numbers written, each read as the variable
    // reads it: an integer variable's from the digits, rounded once (a
    // double may hold a half where the text is below it), also where the
    // field shows fraction digits (the integer is written unscaled), and
    // compared exactly; the register's range is met by the number the
    // commit writes, converted when the field converts units, the limits by
    // the number shown.
    TaNumber shown, written;
    if (!candidate.empty() && data::internal::IntegerText::isIntegerCode(type)) {
        shown.integer = written.integer = taIntegerOf(candidate);
        std::string text;
        if (in.exchActive() && writtenText(in, type, candidate, text)) written.integer = taIntegerOf(text);
    }
    const int intDigits = static_cast<int8_t>(in.intDigits) < 1 ? 10 : in.intDigits;
    const int fracDigits = in.fracDigits < 0 ? 16 : in.fracDigits;
    const std::string i = std::to_string(intDigits), f = std::to_string(fracDigits);
    const std::string pattern = "^(\\-|\\+)?[0-9]{0," + i + "}(\\.[0-9]{0," + f + "})?$|^0(\\.[0-9]{0," + f + "})?$";
    long long typeLow = 0, typeHigh = 0;
    if (taTypeRange(type, typeLow, typeHigh)) {
        const TaBound typeLowBound{static_cast<double>(typeLow), true, typeLow};
        const TaBound typeHighBound{static_cast<double>(typeHigh), true, typeHigh};
        return taCheckValue(candidate, shown, pattern, lo, hi, partial) &&
               taCheckValue(candidate, written, pattern, typeLowBound, typeHighBound, partial);
    }
    switch (type) {
    case 14:
        in.intDigits = 1;
        in.fracDigits = 0;
        in.low = 0;
        in.up = 1;
        return StringUtil::match("^[0-1]{0,1}$", candidate);
    case 1: case 12: {
        // The value as the 32-bit float the variable holds, and the limits
        // as the floats it would hold for them.
        TaNumber value;
        value.isFloat = true;
        value.value = candidate.empty() ? 0.0f : static_cast<float>(taFloatOf(type, candidate));
        return taCheckValue(candidate, value, pattern, lo, hi, partial);
    }
    default:
        return true;
    }
}

bool ZELTextArea::lvTaPreInputCheckHandler(lv_obj_t* obj, const char* inserted) {
    Wiring::notifyEvdevInput(false);
    // The field that owns the object, whatever its user data was set to: the
    // check holds for it all the same.
    ZELWidget* w = ownerOf(obj);
    auto* field = w && w->widgetType() == WidgetType::TextArea ? static_cast<ZELTextArea*>(w) : nullptr;
    const std::string text = inserted ? inserted : "";
    // While a box of the field is up (or its refusal is on its way), the
    // keys a keyboard still sends it are dropped, whatever they are: one
    // Close gives the screen back, and OK writes what the box names.
    if (field && field->boxTakesTheKeys()) return false;
    if (textAreaPreInputCheck(field, text, true)) {
        base::internal::ICellEditor* cells = Wiring::cellEditor();
        if (field && cells->isCellEdit()) cells->onTyped();
        return true;
    }
    // A digit past the limits or the format is simply not taken; a letter
    // or an ideograph in a number field would be refused as silently,
    // leaving the operator wondering: it is said, as a refused entry is.
    IVariable* var = field ? field->getVariable() : nullptr;
    if (var && taIsNumericType(var->type()) && taNoNumberKey(text)) field->refuseTypedLater();
    return false;
}

bool ZELTextArea::rangeText(std::string& out) const {
    IVariable* var = getVariable();
    const uint8_t type = var ? var->type() : IVariable::kUntyped;
    if (!taIsNumericType(type)) return false;
    const Input& in = *in_;
    const bool hasLow = std::fabs(in.low - Input::kNoLimit) >= 1e-6;
    const bool hasUp = std::fabs(in.up - Input::kNoLimit) >= 1e-6;
    std::string low = taShown(hasLow ? in.low : -kTaOpenEnd, in.fracDigits);
    std::string up = taShown(hasUp ? in.up : kTaOpenEnd, in.fracDigits);
    // Where the variable holds less than the limits, its own ends: in the
    // field's units when it converts them, as exact integers when not.
    long long typeLow = 0, typeHigh = 0;
    if (type == 14) {
        low = "0";
        up = "1";
    } else if (taTypeRange(type, typeLow, typeHigh) && in.exchActive()) {
        const double a = in.shownOf(static_cast<double>(typeLow)), b = in.shownOf(static_cast<double>(typeHigh));
        if (!hasLow || std::min(a, b) > in.low) low = taShown(std::min(a, b), in.fracDigits);
        if (!hasUp || std::max(a, b) < in.up) up = taShown(std::max(a, b), in.fracDigits);
    } else if (taTypeRange(type, typeLow, typeHigh)) {
        if (!hasLow || static_cast<double>(typeLow) > in.low) low = taIntegerShown(typeLow, in.fracDigits);
        if (!hasUp || static_cast<double>(typeHigh) < in.up) up = taIntegerShown(typeHigh, in.fracDigits);
    }
    out = low + " - " + up;
    return true;
}

// ---- the commit ----

// "%f" as long as the variable reads the number meant from it; otherwise
// the number's exact text: the typed text itself, or the converted number's
// round-trip text.
bool ZELTextArea::writtenText(const Input& in, uint8_t type, const std::string& text, std::string& out) {
    double d = 0;
    if (!StringUtil::safeStod(text, d)) return false;
    if (in.exchActive()) d = in.storedOf(d);
    out = StringUtil::formatFloat(d, 6, false, 0, false, "", "");
    if (data::internal::IntegerText::isIntegerCode(type)) {
        // A double does not hold every 64-bit integer, nor every number
        // just below a half: an integer variable is given the number as
        // typed (it reads the digits exactly and rounds them once) where the
        // double's text would be another number, a 64-bit register always.
        if (!in.exchActive() && (type == 15 || !taSameInteger(out, text))) out = text;
    } else if (type == 1 || type == 12) {
        // Six decimals hold neither 0.0000004 nor 0.1234567.
        const std::string exact = in.exchActive() ? util::internal::doubleText(d) : text;
        if (taFloatOf(type, out) != taFloatOf(type, exact)) out = exact;
    }
    return true;
}

bool ZELTextArea::shownOfWritten(const Input& in, uint8_t type, const std::string& text, std::string& out) {
    std::string written;
    if (!writtenText(in, type, text, written)) return false;
    const int digits = in.fracDigits;
    if (data::internal::IntegerText::isIntegerCode(type)) {
        const data::internal::IntegerText::Reading n = data::internal::IntegerText::read(written);
        using Kind = data::internal::IntegerText::Kind;
        if (n.kind != Kind::Integer && n.kind != Kind::Number) return false;
        out = in.exchActive() ? taShown(in.shownOf(static_cast<double>(n.value)), digits)
                              : taIntegerShown(n.value, digits);
        std::string again;
        return writtenText(in, type, out, again) && taSameInteger(again, written);
    }
    if (type != 1 && type != 12) return false;
    const double f = taFloatOf(type, written);
    if (!std::isfinite(f)) return false;
    if (in.exchActive()) {
        out = taShown(in.shownOf(f), digits);
    } else if (digits >= 0) {
        out = taShown(f, digits);
    } else {
        // An unfixed display: the float's shortest text, not six digits of it.
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(f), std::chars_format::fixed);
        if (r.ec != std::errc()) return false;
        out.assign(buf, r.ptr);
    }
    std::string again;
    return writtenText(in, type, out, again) && taFloatOf(type, again) == f;
}

bool ZELTextArea::lvTaValueChangedEventHandlerCb(ZELTextArea* field) {
    if (!field || !field->getObj()) return false;
    const std::string text = lv_textarea_get_text(field->getObj());
    Input& in = *field->in_;
    IVariable* var = field->getVariable();
    bool write = var && !in.exchBlocksValue();
    std::string value = text;
    if (write && taIsNumericType(var->type())) write = writtenText(in, var->type(), text, value);
    // The old text for the log row, taken before a receiver of the variable
    // may delete the field.
    const std::string before = in.valueText;
    if (write) {
        const std::shared_ptr<bool> alive = field->aliveToken();
        const bool taken = data::DInt::setWithChecked(var, field, value);
        if (!*alive) return false;
        if (!taken) {
            // The variable refused the value (a device register that cannot
            // hold it) and said so: nothing changed, the field shows its
            // value again.
            field->showValue();
            return false;
        }
        // The written text is what a later cancel or refusal returns to.
        in.valueText = text;
        in.keyTyped = false;
    }
    if (field->hasFlagBit(WidgetFlag::OpLog)) {
        // A password is never written to the log.
        const bool secret = lv_textarea_get_password_mode(field->getObj());
        field->addOpLog("change", secret ? "****** -> ******" : before + " -> " + text);
    }
    return true;
}

}  // namespace zel
