#include "type/DInt.h"

#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "util/Debug.h"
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
        return std::to_string(static_cast<uint32_t>(v));
    case 14: {
        int bit = 0;
        bitOfAddress(getAddress(), bit);
        return std::to_string((static_cast<uint32_t>(v) >> bit) & 1u);
    }
    case 16:
        return std::to_string(static_cast<int16_t>(v));
    case 17:
        return std::to_string(static_cast<uint16_t>(v));
    default:
        return std::to_string(v);
    }
}

void DInt::set(const std::string& text) {
    intmax_t v = std::strtoimax(text.c_str(), nullptr, 10);
    const intmax_t high = type() == 11 ? intmax_t(UINT32_MAX) : intmax_t(INT32_MAX);
    if (v > high) v = high;
    if (v < INT32_MIN) v = INT32_MIN;
    set(static_cast<int>(static_cast<uint32_t>(v)));
}

void DInt::setWith(ZelObject*, const std::string& text) { set(text); }

void DInt::set(int value) {
    IDevice* device = writeTarget(true);
    if (!device) return;
    emitWrite(device, makeWriteCopy(value));
}

std::shared_ptr<DInt> DInt::makeWriteCopy(int value) const {
    const uint8_t code = type();
    auto copy = std::make_shared<DInt>(code, getName(), std::string());
    copyCoordinatesTo(*copy);
    int32_t raw = value;
    if (code == 18) {
        // Encoded as a 16-bit BCD word (sign in bit 15) so that the register
        // reads back as written; out-of-range values clamp with a warning.
        const int v = value > SHRT_MAX ? SHRT_MAX : value < SHRT_MIN ? SHRT_MIN : value;
        raw = static_cast<uint16_t>(Util::DecimalToBCD16(static_cast<short>(v)));
    } else if (code == 19) {
        raw = Util::DecimalToBCD32(value);
    }
    copy->value_.store(raw);
    return copy;
}

int DInt::get(uint8_t) const { return value_.load(); }

void DInt::write(std::vector<uint8_t>& bytes) {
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
    if (value_.load() == v) return;
    value_.store(v);
    emitChange(nullptr);
    if (!getHaveRead()) setHaveRead(true);
}

void* DInt::getPointerW() { return &value_; }

int DInt::copyValue(uint8_t* out, int capacity) const {
    const int32_t v = value_.load();
    const int n = capacity < 4 ? capacity : 4;
    if (n > 0) std::memcpy(out, &v, static_cast<size_t>(n));
    return n > 0 ? n : 0;
}

}  // namespace data
}  // namespace zel
