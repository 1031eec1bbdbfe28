#include "type/internal/TypedWrite.h"

#include <string>

#include "base/IVariable.h"
#include "type/DInt.h"
#include "type/internal/IntegerText.h"
#include "util/internal/FloatText.h"

namespace zel {
namespace data {
namespace internal {

bool TypedWrite::intFits(IVariable& v, long long value) {
    const uint8_t type = v.type();
    return !IntegerText::isIntegerCode(type) || IntegerText::fits(v, type, value, std::to_string(value));
}

bool TypedWrite::ofInt(IVariable* v, int value) {
    // The int is the number itself (a write copy's int would carry -5 to an
    // unsigned register as its 32 bits).
    return v && intFits(*v, value) && DInt::setWithChecked(v, nullptr, std::to_string(value));
}

bool TypedWrite::ofFloat(IVariable* v, float value) {
    if (!v) return false;
    if (IntegerText::isIntegerCode(v->type())) {
        // An integer variable takes the number itself (rounded), never the
        // leading digits of its text ("2e+09").
        long long n = 0;
        if (IntegerText::forNumber(*v, v->type(), value, n) != IntegerText::Take::Value) return false;
        return DInt::setWithChecked(v, nullptr, std::to_string(n));
    }
    return DInt::setWithChecked(v, nullptr, util::internal::floatText(value));
}

bool TypedWrite::ofLong(IVariable* v, long long value) {
    return v && DInt::setWithChecked(v, nullptr, std::to_string(value));
}

}  // namespace internal
}  // namespace data
}  // namespace zel
