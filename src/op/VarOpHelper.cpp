#include "op/VarOpHelper.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/GlobalStatic.h"
#include "base/IDvcVariable.h"
#include "base/IVariable.h"
#include "core/RTThreadVarOpHelper.h"
#include "type/DFloat.h"
#include "type/DInt.h"
#include "type/DLong.h"
#include "type/TFloat.h"
#include "type/TInt.h"
#include "type/TLong.h"
#include "type/internal/IntegerText.h"
#include "util/StringUtil.h"
#include "util/internal/CLocale.h"
#include "util/internal/WideInt.h"

namespace zel {
namespace op {

namespace {

_RTThread_VarOpHelper& ticker() { return _RTThread_VarOpHelper::VarOpHelperThreadInstance(); }

// d = low 32 bits of `now` minus those of `last`, signed.
int32_t elapsed32(uint64_t now, uint64_t last) {
    return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(last));
}

// ------------------------------------------------------------------ families

enum class Fam { None, Int, Float, Long };

struct Kind {
    Fam fam = Fam::None;
    bool device = false;
    uint8_t type = 0;
};

Kind kindOf(IVariable* v) {
    Kind k;
    if (!v) return k;
    k.type = v->type();
    switch (k.type) {
    case 0: k.fam = Fam::Int; break;
    case 1: k.fam = Fam::Float; break;
    case 3: k.fam = Fam::Long; break;
    case 10: case 11: case 16: case 17: case 18: case 19: k.fam = Fam::Int; k.device = true; break;
    case 12: k.fam = Fam::Float; k.device = true; break;
    case 15: k.fam = Fam::Long; k.device = true; break;
    default: break;
    }
    return k;
}

// Integer arithmetic runs wide enough that no sum or difference of two
// 64-bit values overflows; results saturate to the family's width when
// written.
using Wide = util::internal::WideInt;

// A slot of the integer families: a 64-bit number, wide enough for every
// register (unsigned 32-bit included).
Wide slotInt(char* slot) {
    long long v = 0;
    GlobalStatic::getDWordsValue(slot, v);
    return v;
}

// An integer parameter, read as the variables read numbers ("1.5e3" is
// 1500, "-0.6" is -1) and kept as the number it is, so that a step stops at
// what the register holds however far beyond it a limit or step lies: a
// number beyond 64 bits or an infinity is the nearest end, a text without a
// number 0. The unsigned 16-bit register keeps one reading of a word: an
// upper limit written "-1" is its top, 65535, all sixteen bits set. Any
// other text, and every lower limit and step, is the number it reads as
// (a lower limit below 0 stops a step at the register's 0).
long long integerParameter(uint8_t type, const std::string& text, bool upperLimit) {
    using data::internal::IntegerText;
    if (upperLimit && type == 17 && text == "-1") return UINT16_MAX;
    const IntegerText::Reading r = IntegerText::read(text);
    switch (r.kind) {
    case IntegerText::Kind::Integer:
    case IntegerText::Kind::Number:
    case IntegerText::Kind::TooLarge:
        return r.value;
    case IntegerText::Kind::NotFinite: {
        // "inf" or "nan", signed or not: an infinity is the end of its sign.
        size_t at = text.find_first_not_of(" \t\n\r\f\v+-");
        if (at == std::string::npos || (text[at] != 'i' && text[at] != 'I')) return 0;
        at = text.find_first_not_of(" \t\n\r\f\v");
        return text[at] == '-' ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
    }
    default:
        return 0;
    }
}

// A float parameter: a whole text in decimal or exponent notation; beyond
// the double range, and "inf" or "infinity", the infinity of its sign (a
// step then stops at the float's end); any other text, not-a-number
// included, 0.
double floatParameter(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const int savedErrno = errno;
    const double v = strtod_l(begin, &end, util::internal::cLocale());
    errno = savedErrno;
    if (end == begin || end != begin + text.size() || std::isnan(v)) return 0;
    return v;
}

// A parameter text into the slot of its family.
void parseSlot(char* slot, IVariable* v, const std::string& text, bool upperLimit = false) {
    const Kind k = kindOf(v);
    if (k.fam == Fam::Int || k.fam == Fam::Long) {
        long long x = integerParameter(k.type, text, upperLimit);
        GlobalStatic::setDWordsValue(slot, x);
    } else if (k.fam == Fam::Float) {
        double x = floatParameter(text);
        GlobalStatic::setDWordsValue(slot, x);
    }
}

double slotDouble(char* slot) {
    double v = 0;
    GlobalStatic::getDWordsValue(slot, v);
    return v;
}

// The value of a plain (T) or device (D) variable of one family, and the
// write of one.
template <class T, class D>
auto familyValue(IVariable* v, const Kind& k) {
    return k.device ? static_cast<D*>(v)->get() : static_cast<T*>(v)->get();
}

template <class T, class D, class X>
void writeFamily(IVariable* v, const Kind& k, X value) {
    if (k.device)
        static_cast<D*>(v)->set(value);
    else
        static_cast<T*>(v)->set(value);
}

Wide currentInt(IVariable* v, const Kind& k) {
    if (!k.device) return static_cast<data::TInt*>(v)->get();
    const int raw = static_cast<data::DInt*>(v)->get();
    // A signed 16-bit register holds its 16 bits and an unsigned 32-bit one
    // its 32: read them as the number they are, as their text does.
    if (k.type == 16) return static_cast<int16_t>(raw);
    if (k.type == 11) return static_cast<uint32_t>(raw);
    return raw;
}

void writeInt(IVariable* v, const Kind& k, Wide x) {
    if (!k.device) {
        static_cast<data::TInt*>(v)->set(x.saturated<int>());
        return;
    }
    // A step stops at what the register holds: the number beyond it would
    // be refused by the variable.
    long long low = 0, high = 0;
    data::internal::IntegerText::range(k.type, low, high);
    x = x < low ? low : x > high ? high : x;
    static_cast<data::DInt*>(v)->setNumber(x.saturated<long long>());
}

Wide currentLong(IVariable* v, const Kind& k) { return familyValue<data::TLong, data::DLong>(v, k); }

void writeLong(IVariable* v, const Kind& k, Wide x) {
    writeFamily<data::TLong, data::DLong>(v, k, x.saturated<long long>());
}

double currentDouble(IVariable* v, const Kind& k) { return familyValue<data::TFloat, data::DFloat>(v, k); }

void writeDouble(IVariable* v, const Kind& k, double x) {
    // A step stops at the float's end, as an integer step stops at its
    // register's: a float register holds no infinity.
    if (x > FLT_MAX)
        x = FLT_MAX;
    else if (x < -FLT_MAX)
        x = -FLT_MAX;
    writeFamily<data::TFloat, data::DFloat>(v, k, static_cast<float>(x));
}

// ------------------------------------------------------------------ one step

template <class V>
struct Ctx {
    V c, s, lo, hi;
};

template <class V>
struct Out {
    bool write = false;
    V value{};
    int turn = -1;  // the new mode byte, or -1
    bool storeStep = false;
    V step{};
    static Out of(V v) {
        Out o;
        o.write = true;
        o.value = v;
        return o;
    }
    static Out none() { return Out(); }
    Out& turnTo(int mode) {
        turn = mode;
        return *this;
    }
};

template <class V>
V minOf(V a, V b) {
    return b < a ? b : a;
}
template <class V>
V maxOf(V a, V b) {
    return a < b ? b : a;
}

// The modes whose press or tick lowers the value: their step never raises
// it. A negative step there counts as none (the mode's own turn or wrap at
// a limit still happens), as a "-" press that raised a value would surprise
// the operator, whatever the step's text says.
bool fallingMode(uint8_t mode) {
    switch (mode) {
    case 8: case 10: case 13: case 15: case 17: case 19: case 21: case 23:
        return true;
    default:
        return false;
    }
}

// Reads the current value and the parameters in the variable's family,
// runs `rule(ctx, kind)` and writes what it returns. False for a kind
// outside the six families. An integer register's limits are taken within
// what it holds, so that a step turns or stops at the register's end where
// a limit lies beyond it (a lower limit of -1 on an unsigned register is
// its 0).
template <class Rule>
bool runStep(IVariable* v, VarOpParams& p, uint8_t mode, Rule&& rule, int& turn) {
    const Kind k = kindOf(v);
    turn = -1;
    const bool falling = fallingMode(mode);
    switch (k.fam) {
    case Fam::Int:
    case Fam::Long: {
        const bool ints = k.fam == Fam::Int;
        Ctx<Wide> x{ints ? currentInt(v, k) : currentLong(v, k), slotInt(p.step), slotInt(p.lower),
                    slotInt(p.upper)};
        if (ints) {
            long long low = INT32_MIN, high = INT32_MAX;
            if (k.device) data::internal::IntegerText::range(k.type, low, high);
            x.lo = x.lo < low ? Wide(low) : x.lo > high ? Wide(high) : x.lo;
            x.hi = x.hi < low ? Wide(low) : x.hi > high ? Wide(high) : x.hi;
        }
        if (falling && x.s < 0) x.s = 0;
        Out<Wide> o = rule(x, k);
        if (o.storeStep) {
            long long s = o.step.saturated<long long>();
            GlobalStatic::setDWordsValue(p.step, s);
        }
        if (o.write) {
            if (ints)
                writeInt(v, k, o.value);
            else
                writeLong(v, k, o.value);
        }
        turn = o.turn;
        return true;
    }
    case Fam::Float: {
        Ctx<double> x{currentDouble(v, k), slotDouble(p.step), slotDouble(p.lower), slotDouble(p.upper)};
        if (falling && x.s < 0) x.s = 0;
        Out<double> o = rule(x, k);
        if (o.storeStep) GlobalStatic::setDWordsValue(p.step, o.step);
        if (o.write) writeDouble(v, k, o.value);
        turn = o.turn;
        return true;
    }
    default:
        return false;
    }
}

// Wrap rising (20, 14, 22) and wrap falling (21, 15, 23).
template <class V>
Out<V> wrapUp(const Ctx<V>& x) {
    if (x.c < x.lo || x.c == x.hi) return Out<V>::of(x.lo);
    return Out<V>::of(minOf(x.c + x.s, x.hi));
}
template <class V>
Out<V> wrapDown(const Ctx<V>& x) {
    if (x.c > x.hi || x.c == x.lo) return Out<V>::of(x.hi);
    return Out<V>::of(maxOf(x.c - x.s, x.lo));
}
// Ping-pong rising, turning to `falling` at the top.
template <class V>
Out<V> pingUp(const Ctx<V>& x, int falling) {
    if (x.c < x.lo) return Out<V>::of(x.hi).turnTo(falling);
    const V v = x.c + x.s;
    if (v >= x.hi) return Out<V>::of(x.hi).turnTo(falling);
    return Out<V>::of(v);
}
// Down to the lower limit: lo once c is within a step of it.
template <class V>
Out<V> downTo(const Ctx<V>& x) {
    return Out<V>::of(x.c < x.lo + x.s ? x.lo : x.c - x.s);
}

}  // namespace

void VarOpParams::parse(IVariable* variable, const std::string& startText, const std::string& set,
                        const std::string& stepText, const std::string& lowerText, const std::string& upperText) {
    std::memset(start, 0, sizeof start);
    std::memset(step, 0, sizeof step);
    std::memset(lower, 0, sizeof lower);
    std::memset(upper, 0, sizeof upper);
    setText = set;
    if (!variable) return;
    parseSlot(start, variable, startText);
    parseSlot(step, variable, stepText);
    parseSlot(lower, variable, lowerText);
    parseSlot(upper, variable, upperText, true);
}

// ------------------------------------------------------------------ VarOpHelper

VarOpHelper::VarOpHelper(uint8_t event, IVariable* variable, int mode)
    : ZelObject(nullptr), event_(event), mode_(static_cast<uint8_t>(mode)), variable_(variable) {}

void VarOpHelper::sendEvent(uint8_t code, void*) {
    if (!variable_ || mode_ > 4) return;
    switch (mode_) {
    case 0:
        if (code == event_) GlobalStatic::setValue(variable_, 1);
        break;
    case 1:
        if (code == event_) GlobalStatic::setValue(variable_, 0);
        break;
    case 2:
        if (code == event_) {
            const int v = util::StringUtil::safeStoi(variable_->toStr(1));
            GlobalStatic::setValue(variable_, (v & 0xFF) == 0 ? 1 : 0);
        }
        break;
    case 3:
    case 4: {
        const int pressedValue = mode_ == 3 ? 1 : 0;
        if (code == 1)
            GlobalStatic::setValue(variable_, pressedValue);
        else if (code == 3 || code == 8)
            GlobalStatic::setValue(variable_, 1 - pressedValue);
        break;
    }
    default:
        break;
    }
}

// ------------------------------------------------------------------ VarOpHelper2

VarOpHelper2::VarOpHelper2(uint8_t event, IVariable* variable, int period)
    : ZelObject(nullptr), event_(event), period_(period), variable_(variable) {
    ticker().put(this);
    moveToThread(&ticker());
}

VarOpHelper2::~VarOpHelper2() { ticker().remove(this); }

void VarOpHelper2::sendTick(uint64_t now) {
    if (!running_.load() || !variable_) return;
    const int32_t d = elapsed32(now, lastToggle_.load());
    if (d < 0) {
        lastToggle_.store(now);
        return;
    }
    if (d < period_) return;
    GlobalStatic::setValue(variable_, variable_->toStr(0) == "0" ? 1 : 0);
    lastToggle_.store(now);
}

// ------------------------------------------------------------------ VarOpHelper3

VarOpHelper3::VarOpHelper3(uint8_t event, IVariable* variable)
    : ZelObject(nullptr), event_(event), variable_(variable) {}

void VarOpHelper3::set(uint8_t event, IVariable* variable, uint8_t mode, const std::string& start,
                       const std::string& setText, const std::string& step, const std::string& lower,
                       const std::string& upper) {
    event_ = event;
    variable_ = variable;
    mode_ = mode;
    p_.parse(variable, start, setText, step, lower, upper);
}

void VarOpHelper3::sendEvent(uint8_t code, void*) {
    if (!variable_ || code != event_) return;
    if (mode_ == 6) {
        variable_->set(p_.setText);
        return;
    }
    if (mode_ != 7 && mode_ != 8) return;
    const uint8_t mode = mode_;
    int turn = -1;
    runStep(
        variable_, p_, mode,
        [mode](auto x, const Kind& k) {
            using V = decltype(x.c);
            if (mode == 8) return Out<V>::of(maxOf(x.c - x.s, x.lo));
            const V v = x.c + x.s;
            // A device 64-bit register never goes below 0 here.
            if (k.fam == Fam::Long && k.device && v < 0) return Out<V>::of(V(0));
            return Out<V>::of(minOf(v, x.hi));
        },
        turn);
}

// ------------------------------------------------------------------ VarOpTicking

VarOpTicking::VarOpTicking(uint8_t event, IVariable* variable, int period)
    : ZelObject(nullptr), event_(event), variable_(variable), period_(period) {}

void VarOpTicking::configure(uint8_t event, IVariable* variable, uint8_t mode, const std::string& start,
                             const std::string& setText, const std::string& step, const std::string& lower,
                             const std::string& upper, int period) {
    event_ = event;
    variable_ = variable;
    period_ = period;
    p_.parse(variable, start, setText, step, lower, upper);
    mode_.store(mode);
}

// ------------------------------------------------------------------ VarOpHelper4

VarOpHelper4::VarOpHelper4(uint8_t event, IVariable* variable, int period) : VarOpTicking(event, variable, period) {
    ticker().put(this);
    moveToThread(&ticker());
}

VarOpHelper4::~VarOpHelper4() { ticker().remove(this); }

void VarOpHelper4::set(uint8_t event, IVariable* variable, uint8_t mode, const std::string& start,
                       const std::string& setText, const std::string& step, const std::string& lower,
                       const std::string& upper, int period) {
    std::lock_guard<std::mutex> lk(cfgMtx_);
    configure(event, variable, mode, start, setText, step, lower, upper, period);
}

void VarOpHelper4::sendEvent(uint8_t code, void*) {
    const uint8_t mode = mode_.load();
    if (mode != 9 && mode != 10 && (mode < 18 || mode > 21)) return;
    if (code == 1) {
        // The first tick after the press only records its time.
        lastStep_.store(0);
        pressed_.store(true);
    } else if (code == 3 || code == 8) {
        pressed_.store(false);
    }
}

void VarOpHelper4::sendTick(uint64_t now) {
    if (!pressed_.load()) return;
    std::lock_guard<std::mutex> lk(cfgMtx_);
    if (!variable_) return;
    const uint64_t last = lastStep_.load();
    if (last == 0) {
        lastStep_.store(now);
        return;
    }
    const int32_t d = elapsed32(now, last);
    if (d < 0) {
        lastStep_.store(now);
        return;
    }
    if (d < period_) return;
    const uint8_t mode = mode_.load();
    int turn = -1;
    runStep(
        variable_, p_, mode,
        [mode](auto x, const Kind& k) {
            using V = decltype(x.c);
            switch (mode) {
            case 9:
                // A device may not have taken the last write: ask again.
                if (!k.device && x.c == x.hi) return Out<V>::none();
                return Out<V>::of(minOf(x.c + x.s, x.hi));
            case 10:
                if (!k.device && x.c == x.lo) return Out<V>::none();
                return downTo(x);
            case 18:
                return pingUp(x, 19);
            case 19:
                if (k.device) {
                    if (x.c > x.hi || x.c <= x.lo + x.s) return Out<V>::of(x.lo).turnTo(18);
                } else if (x.c > x.hi || x.c < x.lo + x.s) {
                    return Out<V>::of(x.lo + x.s).turnTo(18);
                }
                return Out<V>::of(x.c - x.s);
            case 20:
                return wrapUp(x);
            case 21:
                return wrapDown(x);
            default:
                return Out<V>::none();
            }
        },
        turn);
    if (turn >= 0) mode_.store(static_cast<uint8_t>(turn));
    lastStep_.store(now);
}

// ------------------------------------------------------------------ VarOpHelper5

VarOpHelper5::VarOpHelper5(uint8_t event, IVariable* variable, int period) : VarOpTicking(event, variable, period) {}

VarOpHelper5::~VarOpHelper5() { ticker().remove(this); }

void VarOpHelper5::set(uint8_t event, IVariable* variable, uint8_t mode, const std::string& start,
                       const std::string& setText, const std::string& step, const std::string& lower,
                       const std::string& upper, int period) {
    {
        std::lock_guard<std::mutex> lk(cfgMtx_);
        configure(event, variable, mode, start, setText, step, lower, upper, period);
    }
    // Registered once: a second entry would outlive the owner's one remove.
    if (registered_) return;
    registered_ = true;
    ticker().put(this);
    moveToThread(&ticker());
}

void VarOpHelper5::sendEvent(uint8_t code, void*) {
    const uint8_t mode = mode_.load();
    if (code != 7 || (mode != 16 && mode != 17 && mode != 22 && mode != 23)) return;
    std::lock_guard<std::mutex> lk(cfgMtx_);
    step();
}

void VarOpHelper5::sendTick(uint64_t now) {
    std::lock_guard<std::mutex> lk(cfgMtx_);
    const int32_t d = elapsed32(now, lastStep_.load());
    if (d < period_) {
        if (d < 0) lastStep_.store(now);
        return;
    }
    const uint8_t mode = mode_.load();
    if (mode < 11 || mode > 15) return;
    // A device register not read yet is not stepped; the time moves on.
    const uint8_t type = variable_ ? variable_->type() : 0;
    const bool deviceVar = type >= 10 && type <= 19;
    if (variable_ && (!deviceVar || static_cast<IDvcVariable*>(variable_)->getHaveRead())) step();
    lastStep_.store(now);
}

void VarOpHelper5::step() {
    if (!variable_) return;
    const uint8_t mode = mode_.load();
    int turn = -1;
    runStep(
        variable_, p_, mode,
        [mode](auto x, const Kind& k) {
            using V = decltype(x.c);
            switch (mode) {
            case 11: {
                if (x.s > 0) {
                    if (x.c < x.lo) return Out<V>::of(x.lo);
                    const V v = x.c + x.s;
                    if (v < x.hi) return Out<V>::of(v);
                    Out<V> o = Out<V>::of(x.hi);
                    o.storeStep = true;
                    o.step = -x.s;
                    return o;
                }
                if (x.s < 0) {
                    if (x.c > x.hi) return Out<V>::of(x.hi);
                    const V v = x.c + x.s;
                    if (v > x.lo) return Out<V>::of(v);
                    Out<V> o = Out<V>::of(x.lo);
                    o.storeStep = true;
                    o.step = -x.s;
                    return o;
                }
                return Out<V>::of(x.c);  // no step (or not a number): rewrite
            }
            case 12:
                if (x.c == x.hi) return Out<V>::none();
                return Out<V>::of(minOf(x.c + x.s, x.hi));
            case 13:
                if (x.c == x.lo) return Out<V>::none();
                return downTo(x);
            case 14:
            case 22:
                return wrapUp(x);
            case 15:
            case 23:
                return wrapDown(x);
            case 16:
                return pingUp(x, 17);
            case 17:
                if (x.c > x.hi || x.c < x.lo + x.s) {
                    // The integer families restart a step above the limit.
                    const V restart = k.fam == Fam::Int ? x.lo + x.s : x.lo;
                    return Out<V>::of(restart).turnTo(16);
                }
                return Out<V>::of(x.c - x.s);
            default:
                return Out<V>::none();
            }
        },
        turn);
    if (turn >= 0) mode_.store(static_cast<uint8_t>(turn));
}

}  // namespace op
}  // namespace zel
