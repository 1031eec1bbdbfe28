/*
 * Keeps the decoded number of a device register whose width, sign and encoding depend on the type
 * code, and turns requests to change it into encoded write copies. Text and number requests meet
 * in one setter that checks the range, then encodes a copy for the device; the stored value stays
 * as it is until a driver's write is decoded and delivered. The static functions extend the same
 * checks to variables of other kinds, so a caller can try, test or read a text without knowing the
 * concrete class.
 */
#include "type/DInt.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

#include "type/DFloat.h"
#include "type/DLong.h"
#include "type/TInt.h"
#include "type/TLong.h"
#include "type/internal/IntegerText.h"
#include "util/Debug.h"
#include "util/StringUtil.h"
#include "util/Util.h"

namespace zel {
namespace data {

using util::Util;

static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t),
              "drivers read the value in place through getPointerW()");

bool DInt::isSubType(uint8_t code) {
    switch (code) {
    case 10:
    case 11:
    case 14:
    case 16:
    case 17:
    case 18:
    case 19:
        return true;
    default:
        return false;
    }
}

DInt::DInt(uint8_t code, std::string const& name, std::string const& settings)
    : IDvcVariable(name, settings) {
    // The code is settled before it is stored, because size, toStr, the range check and both
    // directions of the encoding branch on it.
    if (!isSubType(code)) {
        ZLOG(2, "device variable [%s]: type %d is not an integer register, taken as 10",
             name.c_str(), code);
        code = 10;
    }
    setTypeCode(code);
}

DInt::~DInt() = default;

uint8_t DInt::type() const { return IVariable::type(); }

int DInt::size() const {
    switch (type()) {
    case 14:
        return 1;
    case 16:
    case 17:
    case 18:
        return 2;
    default:
        return 4;
    }
}

std::string DInt::toStr(uint8_t) const {
    const int32_t v = value_.load();
    switch (type()) {
    case 11:
        // The 32 bits are kept in a signed int: a stored -1 is shown as 4294967295.
        return std::to_string(static_cast<uint32_t>(v));
    case 14: {
        int bit = 0;
        bitOfAddress(getAddress(), bit);
        // The whole word is stored, so the bit is picked here: word 5 with bit 2 gives (5 >> 2) &
        // 1 = 1. The unsigned cast keeps the shift free of sign bits.
        return std::to_string((static_cast<uint32_t>(v) >> bit) & 1u);
    }
    case 16:
        // deliver stores the low 16 bits without extending the sign, so -5 arrives as 65531 and
        // becomes -5 again in this cast; get() returns 65531.
        return std::to_string(static_cast<int16_t>(v));
    case 17:
        return std::to_string(static_cast<uint16_t>(v));
    default:
        return std::to_string(v);
    }
}

void DInt::writeRange(uint8_t code, long long& low, long long& high) { internal::IntegerText::range(code, low, high); }

bool DInt::holds(long long value) const {
    return internal::IntegerText::fits(*this, type(), value, std::to_string(value));
}

bool DInt::request(const std::string& text) {
    long long v = 0;
    if (internal::IntegerText::forVariable(*this, type(), text, v) == internal::IntegerText::Take::Refused)
        return false;
    return setNumber(v);
}

void DInt::set(const std::string& text) { request(text); }

void DInt::setWith(ZelObject*, const std::string& text) { request(text); }

bool DInt::setWithChecked(IVariable* v, ZelObject* sender, const std::string& text) {
    if (!v) return false;
    // Device registers and floats take no sender, while the internal integers are given it.
    // Variables that match no class here have no outcome to report, so they count as accepted.
    if (isSubType(v->type())) {
        if (auto* d = dynamic_cast<DInt*>(v)) return d->request(text);
    }
    if (auto* l = dynamic_cast<DLong*>(v)) return l->setChecked(text);
    if (auto* f = dynamic_cast<DFloat*>(v)) return f->setChecked(text);
    if (auto* i = dynamic_cast<TInt*>(v)) return i->setChecked(sender, text);
    if (auto* l = dynamic_cast<TLong*>(v)) return l->setChecked(sender, text);
    if (sender)
        v->setWith(sender, text);
    else
        v->set(text);
    return true;
}

bool DInt::takes(const IVariable* v, const std::string& text) {
    if (!v) return false;
    const uint8_t code = v->type();
    // Asked before the integer test, which would let a float through as a type that accepts any
    // text.
    if (auto* f = dynamic_cast<const DFloat*>(v)) return f->takes(text);
    if (!internal::IntegerText::isIntegerCode(code)) return true;
    long long ignored = 0;
    return internal::IntegerText::forVariable(*v, code, text, ignored) != internal::IntegerText::Take::Refused;
}

bool DInt::numberOf(const IVariable* v, const std::string& text, double& out) {
    if (!v) return false;
    const uint8_t code = v->type();
    if (internal::IntegerText::isIntegerCode(code)) {
        // Uses the plain reader and compares the range itself, where takes() goes through the
        // check that warns. For a bit, "2" reads as 2, lies outside 0..1 and gives false.
        const internal::IntegerText::Reading r = internal::IntegerText::read(text);
        if (r.kind != internal::IntegerText::Kind::Integer && r.kind != internal::IntegerText::Kind::Number)
            return false;
        long long low = 0, high = 0;
        internal::IntegerText::range(code, low, high);
        if (r.value < low || r.value > high) return false;
        out = static_cast<double>(r.value);
        return true;
    }
    if (code == 12) {
        float f = 0;
        if (!DFloat::read(text, f) || !std::isfinite(f)) return false;
        // Widened from the float, so "0.1" yields the nearest float, about 0.100000001, and not
        // the nearest double.
        out = f;
        return true;
    }
    if (code == 1) {
        // The internal float's reader: the whole text, narrowed (a number
        // beyond the float range would be stored as the largest float).
        double d = 0;
        // The limits are tested on the double before narrowing, so 1e39 is refused and never
        // reaches the cast.
        if (!util::StringUtil::safeStod(text, d) || d > FLT_MAX || d < -FLT_MAX) return false;
        out = static_cast<float>(d);
        return true;
    }
    return false;
}

bool DInt::set(int value) { return setNumber(value); }

bool DInt::setNumber(long long value) {
    // Must come before encodedCopy, which narrows the number without checking it.
    if (!holds(value)) return false;
    IDevice* device = writeTarget(true);
    if (device) emitWrite(device, encodedCopy(value));
    return true;
}

std::shared_ptr<DInt> DInt::makeWriteCopy(int value) const {
    if (!holds(value)) return nullptr;
    return encodedCopy(value);
}

std::shared_ptr<DInt> DInt::encodedCopy(long long value) const {
    const uint8_t code = type();
    auto copy = std::make_shared<DInt>(code, getName(), std::string());
    copyCoordinatesTo(*copy);
    // 11 carries its 32 bits unsigned in the int (the range is checked
    // before).
    int32_t raw = static_cast<int32_t>(static_cast<uint32_t>(value));
    if (code == 18) {
        // A 16-bit BCD word with the sign in bit 15, so that the register
        // reads back as written.
        raw = static_cast<uint16_t>(Util::DecimalToBCD16(static_cast<short>(value)));
    } else if (code == 19) {
        raw = Util::DecimalToBCD32(static_cast<int>(value));
    }
    // A copy holds the register's encoding, while the variable itself holds the decoded number;
    // deliver would decode it, so the value is stored directly.
    copy->value_.store(raw);
    return copy;
}

int DInt::get(uint8_t) const { return value_.load(); }

void DInt::write(std::vector<uint8_t>& bytes) {
    // The zeroed word supplies the bytes a short vector lacks.
    uint8_t word[4] = {};
    std::memcpy(word, bytes.data(), bytes.size() < 4 ? bytes.size() : 4);
    uint32_t w;
    std::memcpy(&w, word, 4);
    deliver(w);
}

void DInt::write(void* data, bool) {
    if (!data) {
        ZLOG(2, "device variable [%s]: null data ignored", getName().c_str());
        return;
    }
    uint32_t w;
    std::memcpy(&w, data, 4);
    deliver(w);
}

void DInt::deliver(uint32_t w) {
    int32_t v;
    switch (type()) {
    case 14:
    case 16:
    case 17:
        // For a bit variable the other bits are kept as well, so a change in a neighbouring bit of
        // the word also counts as a change and signals.
        v = static_cast<int32_t>(w & 0xFFFFu);
        break;
    case 18:
        v = Util::BCD16toDecimal(static_cast<short>(static_cast<uint16_t>(w)));
        break;
    case 19:
        v = Util::BCD32toDecimal(static_cast<int>(w));
        break;
    default:
        v = static_cast<int32_t>(w);
        break;
    }
    // Compared after decoding, so a register that repeats its number signals nothing. The new
    // value is stored before the signal, so that whoever reacts to it reads the new number.
    if (value_.load() == v) return;
    value_.store(v);
    emitChange(nullptr);
    if (!getHaveRead()) setHaveRead(true);
}

void* DInt::getPointerW() { return &value_; }

int DInt::copyValue(uint8_t* out, int capacity) const {
    // Gives the decoded number in up to four bytes, also for types whose size() is 1 or 2; a
    // capacity of 0 or less copies nothing.
    const int32_t v = value_.load();
    const int n = capacity < 4 ? capacity : 4;
    if (n > 0) std::memcpy(out, &v, static_cast<size_t>(n));
    return n > 0 ? n : 0;
}

}  // namespace data
}  // namespace zel
