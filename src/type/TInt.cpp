#include "type/TInt.h"

#include "util/StringUtil.h"

namespace zel {
namespace data {

TInt::TInt(std::string const& name) : IVariable(name) {}
TInt::~TInt() = default;

std::string TInt::toStr(uint8_t) const { return std::to_string(value_.load()); }

void TInt::set(const std::string& text) { setWith(nullptr, text); }

void TInt::setWith(ZelObject* sender, const std::string& text) {
    int v = 0;
    if (util::StringUtil::safeStoi(text, v)) store(v, sender);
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
