#include "type/TInt.h"

#include "type/internal/IntegerText.h"

namespace zel {
namespace data {

TInt::TInt(std::string const& name) : IVariable(name) {}
TInt::~TInt() = default;

std::string TInt::toStr(uint8_t) const { return std::to_string(value_.load()); }

void TInt::set(const std::string& text) { setWith(nullptr, text); }

void TInt::setWith(ZelObject* sender, const std::string& text) { setChecked(sender, text); }

bool TInt::setChecked(ZelObject* sender, const std::string& text) {
    long long v = 0;
    const internal::IntegerText::Take take = internal::IntegerText::forVariable(*this, type(), text, v);
    if (take == internal::IntegerText::Take::Value) store(static_cast<int>(v), sender);
    return take != internal::IntegerText::Take::Refused;
}

void TInt::set(int value) { store(value, nullptr); }

int TInt::get(uint8_t) const { return value_.load(); }

// The model of every value class: compare, store, then signal. Comparing and
// storing are two steps, so two writers racing with different values may
// both signal; each signal still makes receivers read the latest value.
void TInt::store(int value, ZelObject* sender) {
    if (value_.load() == value) return;
    value_.store(value);
    emitChange(sender);
}

}  // namespace data
}  // namespace zel
