/*
 * Keeps one float in an atomic and signals after storing a new value. Text takes the longer path:
 * it is parsed as a double, compared, then narrowed, and a text that does not parse ends without a
 * store or signal.
 */
#include "type/TFloat.h"

#include <cfloat>
#include <iomanip>
#include <locale>
#include <sstream>

#include "util/StringUtil.h"

namespace zel {
namespace data {

TFloat::TFloat(std::string const& name) : IVariable(name) {}
TFloat::~TFloat() = default;

std::string TFloat::toStr(uint8_t fmt) const {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    if (fmt > 0) out << std::fixed << std::setprecision(fmt);
    out << static_cast<double>(value_.load());
    return out.str();
}

void TFloat::set(const std::string& text) { setWith(nullptr, text); }

void TFloat::setWith(ZelObject* sender, const std::string& text) {
    double d = 0;
    if (!util::StringUtil::safeStod(text, d)) return;
    if (d == static_cast<double>(value_.load())) return;
    // Narrowing a double beyond the float range is undefined; such texts
    // store the largest float of their sign.
    float f;
    // 1e39 stores about 3.4e38, and since the two still differ, setting 1e39 again signals again.
    if (d > FLT_MAX) {
        f = FLT_MAX;
    } else if (d < -FLT_MAX) {
        f = -FLT_MAX;
    } else {
        f = static_cast<float>(d);
    }
    value_.store(f);
    emitChange(sender);
}

void TFloat::set(float value) {
    // 0.0 and -0.0 compare equal, so neither replaces the other.
    if (value_.load() == value) return;
    value_.store(value);
    emitChange(nullptr);
}

float TFloat::get(uint8_t) const { return value_.load(); }

}  // namespace data
}  // namespace zel
