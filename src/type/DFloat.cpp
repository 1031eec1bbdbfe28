#include "type/DFloat.h"

#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <locale>
#include <memory>
#include <sstream>

#include "util/Debug.h"
#include "util/internal/CLocale.h"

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

void DFloat::set(const std::string& text) {
    // "." is the decimal point whatever locale the process runs in.
    set(strtof_l(text.c_str(), nullptr, util::internal::cLocale()));
}

void DFloat::setWith(ZelObject*, const std::string& text) { set(text); }

void DFloat::set(float value) {
    IDevice* device = writeTarget(true);
    if (!device) return;
    emitWrite(device, makeWriteCopy(value));
}

std::shared_ptr<DFloat> DFloat::makeWriteCopy(float value) const {
    auto copy = std::make_shared<DFloat>(getName(), std::string());
    copyCoordinatesTo(*copy);
    copy->value_.store(value);
    return copy;
}

float DFloat::get(uint8_t) const { return value_.load(); }

void DFloat::write(std::vector<uint8_t>& bytes) {
    uint8_t raw[4] = {};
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
    float v;
    std::memcpy(&v, data, 4);
    deliver(v);
}

void DFloat::deliver(float v) {
    if (value_.load() == v) return;
    value_.store(v);
    emitChange(nullptr);
    if (!getHaveRead()) setHaveRead(true);
}

void* DFloat::getPointerW() { return &value_; }

int DFloat::copyValue(uint8_t* out, int capacity) const {
    const float v = value_.load();
    const int n = capacity < 4 ? capacity : 4;
    if (n > 0) std::memcpy(out, &v, static_cast<size_t>(n));
    return n > 0 ? n : 0;
}

}  // namespace data
}  // namespace zel
