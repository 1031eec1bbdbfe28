/*
 * Keeps the last float a device register delivered and turns requests to change it into write
 * copies. A text request is parsed, checked for a finite number and passed to the float setter,
 * which hands a copy to the device if there is a write target. The stored value is not touched on
 * that path; it changes when a driver calls one of the write methods, which end in the same
 * delivery step.
 */
#include "type/DFloat.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <locale>
#include <memory>
#include <sstream>

#include "type/internal/IntegerText.h"
#include "util/Debug.h"
#include "util/internal/CLocale.h"
#include "util/internal/FloatText.h"

namespace zel {
namespace data {

static_assert(sizeof(std::atomic<float>) == sizeof(float),
              "drivers read the value in place through getPointerW()");

DFloat::DFloat(std::string const& name, std::string const& settings) : IDvcVariable(name, settings) {}
DFloat::~DFloat() = default;

std::string DFloat::toStr(uint8_t fmt) const {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    if (fmt > 0) out << std::fixed << std::setprecision(fmt);
    out << static_cast<double>(value_.load());
    return out.str();
}

bool DFloat::read(const std::string& text, float& out) {
    // "." is the decimal point whatever locale the process runs in. A number
    // beyond the float range comes back as an infinity.
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtof_l sets errno for a number out of range; restoring it keeps this parse invisible to
    // callers that look at errno afterwards.
    const int savedErrno = errno;
    out = strtof_l(begin, &end, util::internal::cLocale());
    errno = savedErrno;
    return end != begin;
}

float DFloat::ofText(const std::string& text) {
    float f = 0;
    read(text, f);
    return f;
}

bool DFloat::holds(float value, const std::string& shown) const {
    if (std::isfinite(value)) return true;
    ZLOG(2, "device variable [%s]: %s is not a finite 32-bit float, not written", getName().c_str(), shown.c_str());
    return false;
}

bool DFloat::takes(const std::string& text) const {
    return holds(ofText(text), internal::IntegerText::shown(text));
}

bool DFloat::setChecked(const std::string& text) {
    const float value = ofText(text);
    // Checked here although set(float) checks again, so that the warning shows the text as it was
    // asked for: "1e99" would otherwise be reported as an infinity.
    if (!holds(value, internal::IntegerText::shown(text))) return false;
    return set(value);
}

void DFloat::set(const std::string& text) { setChecked(text); }

void DFloat::setWith(ZelObject*, const std::string& text) { setChecked(text); }

bool DFloat::set(float value) {
    if (!holds(value, util::internal::floatText(value))) return false;
    IDevice* device = writeTarget(true);
    if (device) emitWrite(device, makeWriteCopy(value));
    return true;
}

std::shared_ptr<DFloat> DFloat::makeWriteCopy(float value) const {
    if (!holds(value, util::internal::floatText(value))) return nullptr;
    auto copy = std::make_shared<DFloat>(getName(), std::string());
    copyCoordinatesTo(*copy);
    // Stored directly: going through deliver would signal a change on the copy.
    copy->value_.store(value);
    return copy;
}

float DFloat::get(uint8_t) const { return value_.load(); }

void DFloat::write(std::vector<uint8_t>& bytes) {
    uint8_t raw[4] = {};
    // Starts as zeros, so a short vector leaves the missing bytes 0, and memcpy needs no alignment
    // of the source.
    std::memcpy(raw, bytes.data(), bytes.size() < 4 ? bytes.size() : 4);
    float v;
    std::memcpy(&v, raw, 4);
    deliver(v);
}

void DFloat::write(void* data, bool) {
    if (!data) {
        ZLOG(2, "device variable [%s]: null data ignored", getName().c_str());
        return;
    }
    // Four bytes are read whatever the flag says, so `data` must point to at least that many.
    float v;
    std::memcpy(&v, data, 4);
    deliver(v);
}

void DFloat::deliver(float v) {
    // An equal value ends here without a signal; -0.0 equals 0.0, so it does not replace it.
    if (value_.load() == v) return;
    value_.store(v);
    emitChange(nullptr);
    if (!getHaveRead()) setHaveRead(true);
}

void* DFloat::getPointerW() { return &value_; }

int DFloat::copyValue(uint8_t* out, int capacity) const {
    const float v = value_.load();
    // A small buffer gets the leading bytes only; a zero or negative capacity copies nothing and
    // returns 0.
    const int n = capacity < 4 ? capacity : 4;
    if (n > 0) std::memcpy(out, &v, static_cast<size_t>(n));
    return n > 0 ? n : 0;
}

}  // namespace data
}  // namespace zel
