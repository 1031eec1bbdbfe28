/*
 * Keeps the last 64-bit integer a device register delivered and turns requests to change it into
 * write copies. A text is read by the shared integer reader and, unless refused, passed on as a
 * number; the copy goes to the device if there is a write target. The stored value changes only
 * through delivery.
 */
#include "type/DLong.h"

#include <cstring>
#include <memory>

#include "type/internal/IntegerText.h"
#include "util/Debug.h"

namespace zel {
namespace data {

static_assert(sizeof(std::atomic<int64_t>) == sizeof(int64_t),
              "drivers read the value in place through getPointerW()");

DLong::DLong(uint8_t code, std::string const& name, std::string const& settings)
    : IDvcVariable(name, settings) {
    if (code != 15) {
        ZLOG(2, "device variable [%s]: type %d is not a 64-bit register, taken as 15",
             name.c_str(), code);
        code = 15;
    }
    setTypeCode(code);
}

DLong::~DLong() = default;

uint8_t DLong::type() const { return IVariable::type(); }

std::string DLong::toStr(uint8_t) const { return std::to_string(static_cast<long long>(value_.load())); }

void DLong::set(const std::string& text) { setChecked(text); }

bool DLong::setChecked(const std::string& text) {
    long long v = 0;
    if (internal::IntegerText::forVariable(*this, type(), text, v) == internal::IntegerText::Take::Refused)
        return false;
    set(v);
    return true;
}

// The sender is dropped, since the request goes to the device and nothing is signalled here.
void DLong::setWith(ZelObject*, const std::string& text) { set(text); }

// No range check is needed, as each long long fits the register. Without a write target the
// request is dropped before a copy is made.
void DLong::set(long long value) {
    IDevice* device = writeTarget(true);
    if (!device) return;
    emitWrite(device, makeWriteCopy(value));
}

std::shared_ptr<DLong> DLong::makeWriteCopy(long long value) const {
    auto copy = std::make_shared<DLong>(type(), getName(), std::string());
    copyCoordinatesTo(*copy);
    // Set on the copy alone; this variable keeps its number until the driver delivers the
    // register.
    copy->value_.store(value);
    return copy;
}

long long DLong::get(uint8_t) const { return value_.load(); }

void DLong::write(std::vector<uint8_t>& bytes) {
    uint8_t raw[8] = {};
    std::memcpy(raw, bytes.data(), bytes.size() < 8 ? bytes.size() : 8);
    int64_t v;
    std::memcpy(&v, raw, 8);
    deliver(v);
}

void DLong::write(void* data, bool) {
    if (!data) {
        ZLOG(2, "device variable [%s]: null data ignored", getName().c_str());
        return;
    }
    // Eight bytes are read whatever the flag says, so `data` must hold that many; memcpy allows it
    // to be unaligned.
    int64_t v;
    std::memcpy(&v, data, 8);
    deliver(v);
}

void DLong::deliver(int64_t v) {
    // A repeated number ends here, so polling an unchanged register causes no signals.
    if (value_.load() == v) return;
    value_.store(v);
    emitChange(nullptr);
    if (!getHaveRead()) setHaveRead(true);
}

void* DLong::getPointerW() { return &value_; }

int DLong::copyValue(uint8_t* out, int capacity) const {
    const int64_t v = value_.load();
    const int n = capacity < 8 ? capacity : 8;
    if (n > 0) std::memcpy(out, &v, static_cast<size_t>(n));
    return n > 0 ? n : 0;
}

}  // namespace data
}  // namespace zel
